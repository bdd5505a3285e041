/*
 * Keeps the harvester's state in one private object, created here or handed in by a derived class,
 * and gives the optional virtual functions defaults that do nothing.
 */
#include "context/harvesters/abstractharvester.h"

#include "context/harvesters/private/abstractharvester_p.h"

AbstractHarvester::AbstractHarvester(ContextManager* manager)
    : d(new AbstractHarvesterPrivate(this, manager))
{
}

AbstractHarvester::AbstractHarvester(AbstractHarvesterPrivate& dd)
    : d(&dd)
{
}

// Defined where AbstractHarvesterPrivate is complete, as unique_ptr needs to delete it.
AbstractHarvester::~AbstractHarvester() = default;

void AbstractHarvester::virtual_hook(int id, void* data)
{
    Q_UNUSED(id)
    Q_UNUSED(data)
}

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
