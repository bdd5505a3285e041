#pragma once

#include "context/harvesters/abstractharvester.h"

#include "core/language.h"

#include <atomic>
#include <functional>

class ContextDatabase;

class AbstractHarvesterPrivate
{
public:
    AbstractHarvesterPrivate(AbstractHarvester* harvester, ContextManager* manager)
        : q(harvester)
        , manager(manager)
    {
    }
    // A harvester's own private object derives from this one, which the base owns.
    virtual ~AbstractHarvesterPrivate() = default;

    static AbstractHarvesterPrivate* get(const AbstractHarvester* harvester) { return harvester->d.get(); }

    AbstractHarvester* const q;
    // Set by the manager's thread, read from any.
    std::atomic<ContextManager*> manager;
    // Set by the manager that registers the harvester: how it is told that the harvest is in, so
    // the harvester need not reach into the manager.
    std::function<void()> reportHarvested;
    // Lent by the same manager, and taken back when it removes the harvester: the database the
    // harvest goes into and the manager's language, which the manager keeps current and the
    // strategies' worker reads. The harvester works with what it is lent and never asks its
    // manager.
    ContextDatabase* database = nullptr;
    const std::atomic<int>* language = nullptr;

    // The lent language, or none while the harvester is not registered.
    Language currentLanguage() const
    {
        return language ? static_cast<Language>(language->load()) : Language_00_00;
    }
};
