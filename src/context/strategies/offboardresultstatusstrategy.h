#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <memory>

class OffboardResultStatusStrategyPrivate;

/// Tells the dialog, for intents that carry the offboard server status slot, whether the result
/// came back as recognised ("true") or not ("false"). Runs for every result type it is given.
///
/// Created and owned by the ContextManager; not a QObject. run() executes in the manager's worker.
/// The manager hands it only recognised results, so through the manager it writes "true".
/// \ingroup kov_context
class KOVCONTEXT_EXPORT OffboardResultStatusStrategy final : public AbstractStrategy
{
public:
    /// Creates the strategy for `manager` (not owned; the manager passes null and sets itself when
    /// it adds the strategy), with the result type needed.
    explicit OffboardResultStatusStrategy(ContextManager* manager);
    /// Destroys the strategy.
    ~OffboardResultStatusStrategy() override;

    using AbstractStrategy::run;
    /// Writes the offboard server status slot (gen::RECOG_SLOT_Main_OffboardServerStatus) into every hint of an
    /// intent whose definition has that slot: "true" for a recognised result, "false" for any other type. An
    /// intent without hints gets one onboard hint of confidence 0 that carries only the slot. False for other
    /// intents.
    bool run(RecognizerIntent& intent, RecognizerResult::ResultType type) override;
    ContextManager::StrategyType id() const override;

private:
    Q_DISABLE_COPY(OffboardResultStatusStrategy)
    friend class OffboardResultStatusStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    OffboardResultStatusStrategyPrivate* const d;
};
