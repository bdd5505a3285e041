#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

/// Turns a "destination by point of interest" result into an online search for the spoken search
/// phrase (Japanese navigation).
///
/// Made by the manager only for navigation variant 3, and owned by it; not a QObject. run()
/// executes in the manager's worker.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT JapanDestinationByPoiStrategy final : public AbstractStrategy
{
public:
    /// Creates the strategy without a manager.
    JapanDestinationByPoiStrategy();
    /// Destroys the strategy.
    ~JapanDestinationByPoiStrategy() override;

    using AbstractStrategy::run;
    /// Replaces the point-of-interest intents (gen::INTENT_Nav_SetDestinationByPOI,
    /// gen::INTENT_Nav_SetDestinationByPOISlot) of `result` with one online search intent
    /// (gen::INTENT_Nav_POI_OnlineSearch_Slot) for the search phrase (slot gen::RECOG_SLOT_Nav_Search_Phrase), at
    /// the place of the intents it replaces.
    ///
    /// The phrase of the last hint counts; an earlier search intent is replaced too. True, with
    /// nothing changed, when there is no point-of-interest intent. False for an empty result and,
    /// logged as critical and with nothing changed, when an intent has no hints or a hint has no or
    /// an empty phrase. The type is not looked at.
    bool run(RecognizerResult& result, RecognizerResult::ResultType type) override;
    ContextManager::StrategyType id() const override;

private:
    Q_DISABLE_COPY(JapanDestinationByPoiStrategy)
};
