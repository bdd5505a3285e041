#pragma once

#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include <atomic>
#include <optional>

// Stands at the top of a strategy's run(). A strategy called on its own, as a host's test calls it
// after setContextManager(), has no run lent: for that call it gets one with its manager's
// database, language and speech manager, as the manager's worker would lend it, so it works as it
// does within the manager's run. Within a lent run, or without a manager, it does nothing but take
// the strategy's turn for the call: a call from a second thread waits until the first has ended,
// and no lend ends under the call.
class StandaloneRun
{
public:
    explicit StandaloneRun(AbstractStrategy* strategy);
    ~StandaloneRun();
    StandaloneRun(const StandaloneRun&) = delete;
    StandaloneRun& operator=(const StandaloneRun&) = delete;

private:
    // Taken first and given back last: the check for a lent run and the lend are one step.
    const AbstractStrategyPrivate::Turn m_turn;
    std::optional<ContextRun> m_run;
    std::optional<AbstractStrategyPrivate::RunLend> m_lend;
};
