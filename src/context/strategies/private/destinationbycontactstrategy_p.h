#pragma once

#include "context/strategies/destinationbycontactstrategy.h"

#include <QMutex>

class PimService;

class DestinationByContactStrategyPrivate
{
public:
    explicit DestinationByContactStrategyPrivate(DestinationByContactStrategy* strategy)
        : q(strategy) {}

    static DestinationByContactStrategyPrivate* get(const DestinationByContactStrategy* strategy) { return strategy->d.get(); }

    PimService* service() const
    {
        QMutexLocker locker(&mutex);
        return pim;
    }

    DestinationByContactStrategy* const q;
    mutable QMutex mutex; // guards `pim` (written in the owner's thread)
    PimService* pim = nullptr;
};
