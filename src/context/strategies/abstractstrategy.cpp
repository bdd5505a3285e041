#include "context/strategies/abstractstrategy.h"

#include "context/private/contextmanager_p.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

AbstractStrategy::AbstractStrategy(ContextManager* manager, bool resultTypeNeeded)
    : d(new AbstractStrategyPrivate(this, manager, resultTypeNeeded))
{
}

AbstractStrategy::~AbstractStrategy() = default;

bool AbstractStrategy::run(RecognizerResult& result, RecognizerResult::ResultType type)
{
    if (!d->resultTypeNeeded && type != RecognizerResult::Recognized)
        return false;
    bool changed = false;
    for (int i = 0; i < result.order.size(); ++i) {
        if (d->manager && (!d->manager->isProcessing() || isAborted()))
            break;
        if (d->resultTypeNeeded)
            changed |= run(result.at(i), type);
        else
            changed |= run(result.at(i));
    }
    return changed;
}

bool AbstractStrategy::run(RecognizerIntent& intent)
{
    Q_UNUSED(intent)
    return false;
}

bool AbstractStrategy::run(RecognizerIntent& intent, RecognizerResult::ResultType type)
{
    Q_UNUSED(intent)
    Q_UNUSED(type)
    return false;
}

void AbstractStrategy::abort()
{
}

void AbstractStrategy::attachHarvester(AbstractHarvester* harvester)
{
    Q_UNUSED(harvester)
}

void AbstractStrategy::detachHarvester(int type)
{
    Q_UNUSED(type)
}

void AbstractStrategy::setContextManager(ContextManager* manager)
{
    d->manager = manager;
}

ContextManager* AbstractStrategy::contextManager() const
{
    return d->manager;
}

bool AbstractStrategy::isResultTypeNeeded() const
{
    return d->resultTypeNeeded;
}

bool AbstractStrategy::isAborted() const
{
    return d->manager && ContextManagerPrivate::get(d->manager)->isCancelled();
}

bool AbstractStrategy::waitUnlessAborted(QWaitCondition& condition, QMutex& mutex, int timeoutMs) const
{
    if (isAborted())
        return false;
    condition.wait(&mutex, QDeadlineTimer(timeoutMs));
    return !isAborted();
}
