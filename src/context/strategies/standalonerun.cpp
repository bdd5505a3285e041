#include "context/strategies/private/standalonerun_p.h"

#include "context/contextmanager.h"

namespace {

// Nobody cancels a call made on a strategy directly (its abort() still wakes it). Shared by every
// such call and never destroyed, so that isAborted() in another thread never reads a call's flag
// that has gone with its call.
constexpr std::atomic<bool> neverCancelled{false};

} // namespace

StandaloneRun::StandaloneRun(AbstractStrategy* strategy)
    : m_turn(AbstractStrategyPrivate::takeTurn(strategy))
{
    const AbstractStrategyPrivate* d = AbstractStrategyPrivate::get(strategy);
    ContextManager* manager = d->manager.load();
    if (d->run.load() || !manager)
        return;
    m_run.emplace(manager->database(), manager->currentLanguage(), manager->speechManager(), neverCancelled);
    m_lend.emplace(strategy, &*m_run);
}

// The lend ends before the run it lent.
StandaloneRun::~StandaloneRun()
{
    m_lend.reset();
    m_run.reset();
}
