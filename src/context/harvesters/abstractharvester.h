#pragma once

#include "context/contextmanager.h"
#include "context/kovcontext_export.h"

#include <memory>

class AbstractHarvesterPrivate;

/// Base of the objects that collect data in the background for the strategies.
///
/// A harvester is created in the manager's thread and owned by the ContextManager it is added to
/// (ContextManager::remove() gives ownership back). initialize() runs before the harvester is
/// registered, so its manager is still null then. A harvester that needs signals and slots derives
/// from QObject first and from this class second.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT AbstractHarvester
{
public:
    /// Sets the manager the harvester works for (null until ContextManager::add() sets it); not
    /// owned.
    explicit AbstractHarvester(ContextManager* manager);
    /// Destroys the harvester; the manager deletes the harvesters it owns in its own destructor.
    virtual ~AbstractHarvester();

    /// Prepares the harvester; called by the manager once, before it registers the harvester. The
    /// default does nothing.
    virtual void initialize();
    /// The harvester's fixed id; the manager keeps one harvester per id.
    virtual ContextManager::HarvesterType id() const = 0;

    /// Sets the manager the harvester works for, or null; not owned. Called by
    /// ContextManager::add() and ContextManager::remove().
    void setContextManager(ContextManager* manager);
    /// The manager the harvester is registered with, or null.
    ContextManager* contextManager() const;

protected:
    /// For the library's own harvesters: the harvester keeps `dd`, its one private object, which
    /// derives from the base's and which the base owns from now on.
    explicit AbstractHarvester(AbstractHarvesterPrivate& dd);

    /// Reserved for later additions without a new virtual function: a call the library adds is
    /// made with its own `id`, and `data` points to its arguments and result. The default does
    /// nothing; an override passes ids it does not know on to its base class.
    virtual void virtual_hook(int id, void* data);

private:
    Q_DISABLE_COPY(AbstractHarvester)
    friend class AbstractHarvesterPrivate;
    std::unique_ptr<AbstractHarvesterPrivate> const d;
};
