#pragma once

#include "context/contextmanager.h"
#include "context/kovcontext_export.h"

#include <memory>

class AbstractHarvesterPrivate;

// Base of the objects that collect data in the background for the strategies. initialize()
// runs before the harvester is registered, so its manager is still null then. A harvester that
// needs signals and slots derives from QObject first and from this class second.
class KOVCONTEXT_EXPORT AbstractHarvester
{
public:
    explicit AbstractHarvester(ContextManager* manager);
    virtual ~AbstractHarvester();

    virtual void initialize();
    virtual ContextManager::HarvesterType id() const = 0;

    void setContextManager(ContextManager* manager);
    ContextManager* contextManager() const;

private:
    Q_DISABLE_COPY(AbstractHarvester)
    friend class AbstractHarvesterPrivate;
    std::unique_ptr<AbstractHarvesterPrivate> const d;
};
