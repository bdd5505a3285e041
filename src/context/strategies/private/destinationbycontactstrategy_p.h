/*
 * Keeps the address-book pointer of one strategy, which the owner's thread writes and other code
 * copies through service().
 */
#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/destinationbycontactstrategy.h"

#include <QMutex>

class PimService;

class DestinationByContactStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit DestinationByContactStrategyPrivate(DestinationByContactStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static DestinationByContactStrategyPrivate* get(const DestinationByContactStrategy* strategy) { return strategy->d; }

    PimService* service() const
    {
        // The lock covers only the copying of the pointer and is released before the caller uses
        // it; null means no service is set.
        QMutexLocker locker(&mutex);
        return pim;
    }

    DestinationByContactStrategy* const q;
    mutable QMutex mutex; // guards `pim` (written in the owner's thread)
    PimService* pim = nullptr;
};
