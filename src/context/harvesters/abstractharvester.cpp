#include "context/harvesters/abstractharvester.h"

#include "context/harvesters/private/abstractharvester_p.h"

AbstractHarvester::AbstractHarvester(ContextManager* manager)
    : d(new AbstractHarvesterPrivate(this, manager))
{
}

AbstractHarvester::~AbstractHarvester() = default;

void AbstractHarvester::initialize()
{
}

void AbstractHarvester::setContextManager(ContextManager* manager)
{
    d->manager = manager;
}

ContextManager* AbstractHarvester::contextManager() const
{
    return d->manager;
}
