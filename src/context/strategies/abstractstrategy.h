#pragma once

#include "context/contextmanager.h"
#include "context/kovcontext_export.h"

#include "speech/recognizerresult.h"

#include <memory>

class AbstractHarvester;
class AbstractStrategyPrivate;
class QMutex;
class QWaitCondition;

/// Base of the strategies that rewrite a result in the context manager's worker.
///
/// A result-level strategy overrides run(RecognizerResult&, RecognizerResult::ResultType); an
/// intent-level one overrides run(RecognizerIntent&) and relies on the default result-level walk (a
/// subclass that overrides one run() adds `using AbstractStrategy::run;`). A strategy that also
/// needs signals and slots derives from QObject first and from this class second.
///
/// A strategy is created in the manager's thread and owned by the ContextManager it is added to
/// (ContextManager::remove() gives ownership back); its run() executes in the manager's pool
/// worker, the rest of its public functions in the manager's thread unless a subclass says
/// otherwise. run() may also be called directly, from any thread: calls of one strategy take
/// turns (a call from a second thread, or the manager's worker, waits until the first has
/// returned), so each call sees only its own run.
///
/// What a strategy reads besides the result (the context database, the language, the host's
/// speech manager) comes with the run the manager hands it while it runs the strategy, never
/// through the manager itself: outside the manager's run a strategy works without them.
///
/// Cancellation: the run's cancellation is isAborted(), which stays true until the run has ended; a
/// strategy never keeps a flag of its own that a new intent resets. abort() is called from the
/// manager's thread while run() executes in the worker, possibly just before run() begins or just
/// after it has returned; it only wakes what run() waits on. A strategy that waits checks
/// isAborted() under the same mutex that its abort() takes to wake it, e.g. with
/// waitUnlessAborted(), so a cancellation is never missed between the check and the wait.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT AbstractStrategy
{
public:
    /// Sets the manager the strategy works for (null until ContextManager::add() sets it; the
    /// manager is not owned) and whether the intent-level run also gets the result type, in which
    /// case results of every type are walked.
    AbstractStrategy(ContextManager* manager, bool resultTypeNeeded);
    /// Destroys the strategy; the manager deletes the strategies it owns in its own destructor.
    virtual ~AbstractStrategy();

    /// Rewrites `result` in place; called by the manager once per run, in its worker.
    ///
    /// The default walks the intents of the result's order (re-reading its size before every
    /// intent) and runs the intent-level run on each, while the run has not been cancelled; an id of
    /// the order without an intent gets an empty intent first. Results of a type other than
    /// Recognized are left alone unless the strategy needs the result type. A strategy registered
    /// with a manager but called outside the manager's run visits no intent. True when some
    /// intent-level run returned true (the manager does not use the value).
    virtual bool run(RecognizerResult& result, RecognizerResult::ResultType type);
    /// Rewrites one intent in place; called by the default result-level run, in the worker. The
    /// default changes nothing and returns false; an override returns true when it changed the
    /// intent.
    virtual bool run(RecognizerIntent& intent);
    /// Rewrites one intent in place, knowing the result's type; called instead of
    /// run(RecognizerIntent&) when isResultTypeNeeded() is true. The default changes nothing and
    /// returns false.
    virtual bool run(RecognizerIntent& intent, RecognizerResult::ResultType type);
    /// The strategy's fixed id, which also gives its place in the manager's order.
    virtual ContextManager::StrategyType id() const = 0;
    /// Asks a running run() to stop as soon as it can; the default does nothing.
    ///
    /// Called from the manager's thread, possibly while run() executes in the worker, just before
    /// it begins or just after it has returned; an override must be safe then and should only wake
    /// what run() waits on.
    virtual void abort();
    /// Gives the strategy a harvester to consult, which stays owned by the manager; the default
    /// ignores it.
    virtual void attachHarvester(AbstractHarvester* harvester);
    /// Makes the strategy forget its harvester of that ContextManager::HarvesterType value; the
    /// default does nothing.
    virtual void detachHarvester(int type);

    /// Sets the manager the strategy is registered with, or null; not owned. Called by
    /// ContextManager::add() and ContextManager::remove(). The strategy reads nothing through it.
    void setContextManager(ContextManager* manager);
    /// The manager the strategy is registered with, or null.
    ContextManager* contextManager() const;
    /// Whether the intent-level run gets the result type and runs for results of every type.
    bool isResultTypeNeeded() const;

    /// True while the strategy runs in a run that has been cancelled; false outside the manager's
    /// run. Any thread.
    bool isAborted() const;

protected:
    /// For the library's own strategies: the strategy keeps `dd`, its one private object, which
    /// derives from the base's and which the base owns from now on.
    explicit AbstractStrategy(AbstractStrategyPrivate& dd);

    /// Reserved for later additions without a new virtual function: a call the library adds is
    /// made with its own `id`, and `data` points to its arguments and result. The default does
    /// nothing; an override passes ids it does not know on to its base class.
    virtual void virtual_hook(int id, void* data);

    /// Waits on `condition` (with `mutex` locked by the caller) until woken, the time-out has
    /// passed or the run is cancelled; false when the run is cancelled.
    ///
    /// `timeoutMs` is in milliseconds; -1 waits without a time-out. Returns at once, false, when
    /// the run is already cancelled. The mutex is locked again on return.
    bool waitUnlessAborted(QWaitCondition& condition, QMutex& mutex, int timeoutMs) const;

private:
    Q_DISABLE_COPY(AbstractStrategy)
    friend class AbstractStrategyPrivate;
    std::unique_ptr<AbstractStrategyPrivate> const d;
};
