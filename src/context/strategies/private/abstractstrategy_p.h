#pragma once

#include "context/strategies/abstractstrategy.h"

class AbstractStrategyPrivate
{
public:
    AbstractStrategyPrivate(AbstractStrategy* strategy, ContextManager* manager, bool resultTypeNeeded)
        : q(strategy)
        , manager(manager)
        , resultTypeNeeded(resultTypeNeeded)
    {
    }

    static AbstractStrategyPrivate* get(const AbstractStrategy* strategy) { return strategy->d.get(); }

    AbstractStrategy* const q;
    ContextManager* manager;
    const bool resultTypeNeeded;
};
