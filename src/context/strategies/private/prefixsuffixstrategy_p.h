#pragma once

#include "context/strategies/prefixsuffixstrategy.h"

#include <QMutex>

class PimService;

class PrefixSuffixStrategyPrivate
{
public:
    explicit PrefixSuffixStrategyPrivate(PrefixSuffixStrategy* strategy)
        : q(strategy) {}

    static PrefixSuffixStrategyPrivate* get(const PrefixSuffixStrategy* strategy) { return strategy->d.get(); }

    PimService* service() const
    {
        QMutexLocker locker(&mutex);
        return pim;
    }

    PrefixSuffixStrategy* const q;
    mutable QMutex mutex; // guards `pim` (written in the owner's thread)
    PimService* pim = nullptr;
};
