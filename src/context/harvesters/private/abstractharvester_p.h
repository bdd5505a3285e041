#pragma once

#include "context/harvesters/abstractharvester.h"

#include <functional>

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
    // Set by the manager that registers the harvester: how it is told that the harvest is in, so
    // the harvester need not reach into the manager.
    std::function<void()> reportHarvested;
};
