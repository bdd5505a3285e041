#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/remoteproviderstrategy.h"

#include <QByteArray>
#include <QList>

#include <atomic>

class RemoteProviderStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit RemoteProviderStrategyPrivate(RemoteProviderStrategy* strategy) : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static RemoteProviderStrategyPrivate* get(const RemoteProviderStrategy* strategy)
    {
        return strategy->d;
    }

    // What the log shows of a secret (a cookie's value, a session id): its length only. A log is
    // read by more people, and kept longer, than the provider's session lasts.
    static QByteArray hidden(const QByteArray& secret);
    // A cookie line with its value hidden; its name and attributes as they are. A line without
    // "=" is sent back whole, so its text before the attributes is the credential: hidden too.
    static QByteArray loggableCookie(const QByteArray& line);
    // What the log shows of a cookie's name: the name, or for a cookie without "=" (whose text is
    // its name) its length only.
    static QByteArray loggableCookieName(const QByteArray& pair);
    // The request as it goes out (with its body, or its header only), the values of its cookies,
    // of the named headers and of the named query items of its request line hidden.
    static QByteArray loggableRequest(const HttpData& request, bool withBody,
                                      const QList<QByteArray>& secretHeaders = {},
                                      const QList<QByteArray>& secretQueryItems = {});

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
