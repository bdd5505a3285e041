#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

// Turns a "destination by point of interest" result into an online search for the spoken
// search phrase (Japanese navigation).
class KOVCONTEXT_EXPORT JapanDestinationByPoiStrategy : public AbstractStrategy
{
public:
    JapanDestinationByPoiStrategy();
    ~JapanDestinationByPoiStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerResult& result, RecognizerResult::ResultType type) override;
    ContextManager::StrategyType id() const override;

private:
    Q_DISABLE_COPY(JapanDestinationByPoiStrategy)
};
