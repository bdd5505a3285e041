#pragma once

#include "context/harvesters/abstractharvester.h"

class AbstractHarvesterPrivate
{
public:
    AbstractHarvesterPrivate(AbstractHarvester* harvester, ContextManager* manager)
        : q(harvester)
        , manager(manager)
    {
    }

    static AbstractHarvesterPrivate* get(const AbstractHarvester* harvester) { return harvester->d.get(); }

    AbstractHarvester* const q;
    ContextManager* manager;
};
