#pragma once

#include "context/contextmanager.h"
#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include <atomic>

// A run lent to one strategy for the helper's lifetime, as the manager's worker lends its run to
// each strategy while it runs it: by default with the manager's database, language and speech
// manager as they are now. Not around writes of the same thread (the run reads one state).
class LentRun
{
public:
    LentRun(AbstractStrategy* strategy, const ContextManager& manager)
        : LentRun(strategy, manager.database(), manager.currentLanguage(), manager.speechManager())
    {
    }
    LentRun(AbstractStrategy* strategy, ContextDatabase* database, Language language,
            SpeechManager* speechManager = nullptr)
        : m_run(database, language, speechManager, m_cancelled)
        , m_lend(strategy, &m_run)
    {
    }

    void cancel() { m_cancelled.store(true); }
    ContextRun& run() { return m_run; }

private:
    std::atomic<bool> m_cancelled{false};
    ContextRun m_run;
    AbstractStrategyPrivate::RunLend m_lend;
};

// The strategy's intent-level run under a run lent as LentRun(strategy, manager) lends it.
inline bool runWith(const ContextManager& manager, AbstractStrategy* strategy, RecognizerIntent& intent)
{
    const LentRun lent(strategy, manager);
    return strategy->run(intent);
}
