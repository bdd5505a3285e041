#include "context/strategies/private/standalonerun_p.h"

#include "context/contextmanager.h"

StandaloneRun::StandaloneRun(AbstractStrategy* strategy)
{
    const AbstractStrategyPrivate* d = AbstractStrategyPrivate::get(strategy);
    ContextManager* manager = d->manager;
    if (d->run.load() || !manager)
        return;
    m_run.emplace(manager->database(), manager->currentLanguage(), manager->speechManager(), m_cancelled);
    m_lend.emplace(strategy, &*m_run);
}

// The lend ends before the run it lent.
StandaloneRun::~StandaloneRun()
{
    m_lend.reset();
    m_run.reset();
}
