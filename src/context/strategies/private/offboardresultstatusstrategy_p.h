#pragma once

#include "context/strategies/offboardresultstatusstrategy.h"

class OffboardResultStatusStrategyPrivate
{
public:
    explicit OffboardResultStatusStrategyPrivate(OffboardResultStatusStrategy* strategy)
        : q(strategy) {}

    static OffboardResultStatusStrategyPrivate* get(const OffboardResultStatusStrategy* strategy)
    {
        return strategy->d.get();
    }

    OffboardResultStatusStrategy* const q;
};
