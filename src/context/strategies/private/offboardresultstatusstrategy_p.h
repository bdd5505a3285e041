/*
 * Joins the private half of OffboardResultStatusStrategy to its public object: get() leads from
 * the public side to this one, and q leads back.
 */
#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/offboardresultstatusstrategy.h"

class OffboardResultStatusStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit OffboardResultStatusStrategyPrivate(OffboardResultStatusStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, true)
        , q(strategy) {}

    static OffboardResultStatusStrategyPrivate* get(const OffboardResultStatusStrategy* strategy)
    {
        return strategy->d;
    }

    OffboardResultStatusStrategy* const q;
};
