/*
 * Keeps the PimService that the strategy works with, written in the owner's thread and read from
 * others through service(). The mutex covers the copying of the pointer, not what a caller then
 * does with the service.
 */
#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/prefixsuffixstrategy.h"

#include <QMutex>

class PimService;

class PrefixSuffixStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit PrefixSuffixStrategyPrivate(PrefixSuffixStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static PrefixSuffixStrategyPrivate* get(const PrefixSuffixStrategy* strategy) { return strategy->d; }

    PimService* service() const
    {
        QMutexLocker locker(&mutex);
        return pim;
    }

    PrefixSuffixStrategy* const q;
    mutable QMutex mutex; // guards `pim` (written in the owner's thread)
    PimService* pim = nullptr;
};
