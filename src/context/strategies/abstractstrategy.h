#pragma once

#include "context/contextmanager.h"
#include "context/kovcontext_export.h"

#include "speech/recognizerresult.h"

#include <memory>

class AbstractHarvester;
class AbstractStrategyPrivate;
class QMutex;
class QWaitCondition;

// Base of the strategies that rewrite a result in the context manager's worker.
//
// A result-level strategy overrides run(RecognizerResult&, ResultType); an intent-level one
// overrides run(RecognizerIntent&) and relies on the default result-level walk (a subclass that
// overrides one run() adds `using AbstractStrategy::run;`). A strategy that also needs signals
// and slots derives from QObject first and from this class second.
//
// Cancellation: the run's cancellation is isAborted(), which stays true until the run has
// ended; a strategy never keeps a flag of its own that a new intent resets. abort() is called
// from the manager's thread while run() executes in the worker, possibly just before run()
// begins or just after it has returned; it only wakes what run() waits on. A strategy that
// waits checks isAborted() under the same mutex that its abort() takes to wake it, e.g. with
// waitUnlessAborted(), so a cancellation is never missed between the check and the wait.
class KOVCONTEXT_EXPORT AbstractStrategy
{
public:
    AbstractStrategy(ContextManager* manager, bool resultTypeNeeded);
    virtual ~AbstractStrategy();

    // Walks the intents of the result's order (re-reading its size before every intent) and
    // runs the intent-level run on each, while the manager is processing and the run has not
    // been cancelled. Results of a type other than Recognized are left alone unless the
    // strategy needs the result type. True when some intent-level run returned true.
    virtual bool run(RecognizerResult& result, RecognizerResult::ResultType type);
    virtual bool run(RecognizerIntent& intent);
    virtual bool run(RecognizerIntent& intent, RecognizerResult::ResultType type);
    virtual ContextManager::StrategyType id() const = 0;
    virtual void abort();
    virtual void attachHarvester(AbstractHarvester* harvester);
    virtual void detachHarvester(int type);

    void setContextManager(ContextManager* manager);
    ContextManager* contextManager() const;
    bool isResultTypeNeeded() const;

    // True once the manager's current run has been cancelled; false without a manager.
    bool isAborted() const;

protected:
    // Waits on `condition` (with `mutex` locked by the caller) until woken, the time-out has
    // passed or the run is cancelled; false when the run is cancelled.
    bool waitUnlessAborted(QWaitCondition& condition, QMutex& mutex, int timeoutMs) const;

private:
    Q_DISABLE_COPY(AbstractStrategy)
    friend class AbstractStrategyPrivate;
    std::unique_ptr<AbstractStrategyPrivate> const d;
};
