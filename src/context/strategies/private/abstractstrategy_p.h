#pragma once

#include "context/private/contextrun_p.h"
#include "context/strategies/abstractstrategy.h"

#include <atomic>
#include <mutex>

class AbstractStrategyPrivate
{
public:
    AbstractStrategyPrivate(AbstractStrategy* strategy, ContextManager* manager, bool resultTypeNeeded)
        : q(strategy)
        , manager(manager)
        , resultTypeNeeded(resultTypeNeeded)
    {
    }

    static AbstractStrategyPrivate* get(const AbstractStrategy* strategy) { return strategy->d.get(); }

    // The run lent to the strategy, or null outside one: what the strategy reads of the database,
    // the language and the speech manager comes from it.
    static ContextRun* runOf(const AbstractStrategy* strategy) { return get(strategy)->run.load(); }

    // A strategy's turn: one thread at a time calls it with a run lent, the others wait for the
    // turn. Held by every lend and every direct call; recursive, since a lend's thread nests a
    // lend or a call within its own (a direct call's StandaloneRun, a strategy wrapping another).
    // So lends of one strategy always end in the reverse order of their start, and what a call
    // reads of a run is never another call's run, which may already be gone.
    using Turn = std::unique_lock<std::recursive_mutex>;
    static Turn takeTurn(const AbstractStrategy* strategy) { return Turn(get(strategy)->turn); }

    // Lends a run to a strategy for the lender's lifetime: the manager's worker around each
    // strategy's run, a test around a direct call. Lends nest within the strategy's turn (the
    // earlier one comes back); a lend from another thread waits for the turn.
    // Inline, like runOf(): only the run's own cancellation flag is read of it.
    class RunLend
    {
    public:
        RunLend(AbstractStrategy* strategy, ContextRun* run)
            : m_d(get(strategy))
            , m_turn(m_d->turn)
            , m_previousRun(m_d->run.exchange(run))
            , m_previousCancellation(m_d->cancellation.exchange(run ? &run->cancellation() : nullptr))
        {
        }
        ~RunLend()
        {
            m_d->cancellation.store(m_previousCancellation);
            m_d->run.store(m_previousRun);
        }

    private:
        Q_DISABLE_COPY(RunLend)
        AbstractStrategyPrivate* const m_d;
        const Turn m_turn;
        ContextRun* const m_previousRun;
        const std::atomic<bool>* const m_previousCancellation;
    };

    AbstractStrategy* const q;
    // Only who the strategy is registered with; the strategy reads nothing from it but a direct
    // call's settings (StandaloneRun), possibly in another thread.
    std::atomic<ContextManager*> manager;
    const bool resultTypeNeeded;
    // See takeTurn().
    std::recursive_mutex turn;
    // Written by the thread that has the turn as it lends and takes back the run.
    std::atomic<ContextRun*> run{nullptr};
    // The lent run's cancellation flag, which outlives the run: isAborted() reads it from any
    // thread without touching the run itself.
    std::atomic<const std::atomic<bool>*> cancellation{nullptr};
};
