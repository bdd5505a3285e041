#pragma once

#include "context/private/contextrun_p.h"
#include "context/strategies/abstractstrategy.h"

#include <atomic>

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

    // Lends a run to a strategy for the lender's lifetime: the manager's worker around each
    // strategy's run, a test around a direct call. Lends nest (the earlier one comes back).
    // Inline, like runOf(): only the run's own cancellation flag is read of it.
    class RunLend
    {
    public:
        RunLend(AbstractStrategy* strategy, ContextRun* run)
            : m_d(get(strategy))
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
        ContextRun* const m_previousRun;
        const std::atomic<bool>* const m_previousCancellation;
    };

    AbstractStrategy* const q;
    // Only who the strategy is registered with; the strategy reads nothing from it.
    ContextManager* manager;
    const bool resultTypeNeeded;
    // Written by the run's thread as it lends and takes back the run.
    std::atomic<ContextRun*> run{nullptr};
    // The lent run's cancellation flag, which outlives the run: isAborted() reads it from any
    // thread without touching the run itself.
    std::atomic<const std::atomic<bool>*> cancellation{nullptr};
};
