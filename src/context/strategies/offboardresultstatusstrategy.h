#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <memory>

class OffboardResultStatusStrategyPrivate;

// Tells the dialog, for intents that carry the offboard server status slot, whether the result
// came back as recognised ("true") or not ("false"). Runs for every result type it is given.
class KOVCONTEXT_EXPORT OffboardResultStatusStrategy : public AbstractStrategy
{
public:
    explicit OffboardResultStatusStrategy(ContextManager* manager);
    ~OffboardResultStatusStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent, RecognizerResult::ResultType type) override;
    ContextManager::StrategyType id() const override;

private:
    Q_DISABLE_COPY(OffboardResultStatusStrategy)
    friend class OffboardResultStatusStrategyPrivate;
    std::unique_ptr<OffboardResultStatusStrategyPrivate> const d;
};
