#include "context/strategies/abstractstrategy.h"

#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

AbstractStrategy::AbstractStrategy(ContextManager* manager, bool resultTypeNeeded)
    : d(new AbstractStrategyPrivate(this, manager, resultTypeNeeded))
{
}

AbstractStrategy::AbstractStrategy(AbstractStrategyPrivate& dd)
    : d(&dd)
{
}

AbstractStrategy::~AbstractStrategy() = default;

void AbstractStrategy::virtual_hook(int id, void* data)
{
    Q_UNUSED(id)
    Q_UNUSED(data)
}

bool AbstractStrategy::run(RecognizerResult& result, RecognizerResult::ResultType type)
{
    if (!d->resultTypeNeeded && type != RecognizerResult::Recognized)
        return false;
    // The walk reads the lent run throughout: no other thread's lend may end under it.
    const AbstractStrategyPrivate::Turn turn = AbstractStrategyPrivate::takeTurn(this);
    // Within a run the walk stops when the run is cancelled. A strategy registered with a manager
    // but called outside its run (no run lent) visits nothing; one on its own visits every intent.
    const ContextRun* lent = d->run.load();
    if (!lent && d->manager.load())
        return false;
    bool changed = false;
    for (int i = 0; i < result.order.size(); ++i) {
        if (lent && lent->isCancelled())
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
    return d->manager.load();
}

bool AbstractStrategy::isResultTypeNeeded() const
{
    return d->resultTypeNeeded;
}

bool AbstractStrategy::isAborted() const
{
    const std::atomic<bool>* cancellation = d->cancellation.load();
    return cancellation && cancellation->load();
}

bool AbstractStrategy::waitUnlessAborted(QWaitCondition& condition, QMutex& mutex, int timeoutMs) const
{
    if (isAborted())
        return false;
    condition.wait(&mutex, QDeadlineTimer(timeoutMs));
    return !isAborted();
}
