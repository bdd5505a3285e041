#pragma once

#include "context/strategies/remoteproviderstrategy.h"



#include <atomic>

class RemoteProviderStrategyPrivate
{
public:
    explicit RemoteProviderStrategyPrivate(RemoteProviderStrategy* strategy) : q(strategy) {}

    static RemoteProviderStrategyPrivate* get(const RemoteProviderStrategy* strategy)
    {
        return strategy->d.get();
    }

    RemoteProviderStrategy* const q;
    std::atomic<quint16> capabilities{0};
    HttpBackendClient* connection = nullptr;
    // Set and cleared in the manager's thread, read in the worker.
    std::atomic<OffboardServices*> offboardServices{nullptr};
    std::atomic<NetworkPermissionsTracker*> permissionsTracker{nullptr};
    QString huVersion;
    std::atomic<bool> aborted{false};
    std::atomic<int> sliceLength{500};
};
