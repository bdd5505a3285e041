#pragma once

#include "context/private/contextrun_p.h"
#include "context/strategies/abstractstrategy.h"

#include <atomic>
#include <mutex>
#include <vector>

class AbstractStrategyPrivate
{
public:
    AbstractStrategyPrivate(AbstractStrategy* strategy, ContextManager* manager, bool resultTypeNeeded)
        : q(strategy)
        , manager(manager)
        , resultTypeNeeded(resultTypeNeeded)
    {
    }
    // A strategy's own private object derives from this one, which the base owns.
    virtual ~AbstractStrategyPrivate() = default;

    static AbstractStrategyPrivate* get(const AbstractStrategy* strategy) { return strategy->d.get(); }

    // The run lent to the strategy, or null outside one: what the strategy reads of the database,
    // the language and the speech manager comes from it.
    static ContextRun* runOf(const AbstractStrategy* strategy) { return get(strategy)->run.load(); }

    // A strategy's turn: one thread at a time uses the run lent to it. Held by a call for as
    // long as it reads the run (the default walk, a direct call's StandaloneRun) and, briefly, by
    // a lend as it starts and as it ends; recursive, since a call nests a call or a lend within
    // its own. So a lend cannot end under a call that reads its run, and a call from a second
    // thread waits until the first has returned. A lend may be made in one thread for a call in
    // another (a test that cancels the run from its own thread).
    using Turn = std::unique_lock<std::recursive_mutex>;
    static Turn takeTurn(const AbstractStrategy* strategy) { return Turn(get(strategy)->turn); }

    // Lends a run to a strategy for the lender's lifetime: the manager's worker around each
    // strategy's run, a test around a direct call. Lends nest: the latest one still going is the
    // one the strategy sees, whichever order they end in.
    // Inline, like runOf(): only the run's own cancellation flag is read of it.
    class RunLend
    {
    public:
        RunLend(AbstractStrategy* strategy, ContextRun* run)
            : m_d(get(strategy))
        {
            const Turn turn(m_d->turn);
            m_d->lends.push_back({this, run, run ? &run->cancellation() : nullptr});
            m_d->showLatestLend();
        }
        ~RunLend()
        {
            const Turn turn(m_d->turn);
            for (auto it = m_d->lends.end(); it != m_d->lends.begin();) {
                --it;
                if (it->lender == this) {
                    m_d->lends.erase(it);
                    break;
                }
            }
            m_d->showLatestLend();
        }

    private:
        Q_DISABLE_COPY(RunLend)
        AbstractStrategyPrivate* const m_d;
    };

    AbstractStrategy* const q;
    // Only who the strategy is registered with; the strategy reads nothing from it but a direct
    // call's settings (StandaloneRun), possibly in another thread.
    std::atomic<ContextManager*> manager;
    const bool resultTypeNeeded;
    // See takeTurn().
    std::recursive_mutex turn;
    struct Lend
    {
        const RunLend* lender;
        ContextRun* run;
        const std::atomic<bool>* cancellation;
    };
    // The lends still going, the latest last; under the turn.
    std::vector<Lend> lends;
    // The latest lend's run, published under the turn.
    std::atomic<ContextRun*> run{nullptr};
    // The lent run's cancellation flag, which outlives the run: isAborted() reads it from any
    // thread without touching the run itself.
    std::atomic<const std::atomic<bool>*> cancellation{nullptr};

private:
    void showLatestLend()
    {
        run.store(lends.empty() ? nullptr : lends.back().run);
        cancellation.store(lends.empty() ? nullptr : lends.back().cancellation);
    }
};
