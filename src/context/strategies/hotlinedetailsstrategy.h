#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QObject>

#include <memory>

class HotlineDetailsStrategyPrivate;

// Turns a request to call a contact that names one of the car maker's service hotlines into a
// request to dial the hotline's number, put in front of the result.
class KOVCONTEXT_EXPORT HotlineDetailsStrategy : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    HotlineDetailsStrategy();
    ~HotlineDetailsStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerResult& result, RecognizerResult::ResultType type) override;
    ContextManager::StrategyType id() const override;

public Q_SLOTS:
    void subscribeToHotlineService();
    void unsubscribeFromHotlineService();

private:
    Q_DISABLE_COPY(HotlineDetailsStrategy)
    friend class HotlineDetailsStrategyPrivate;
    std::unique_ptr<HotlineDetailsStrategyPrivate> const d;
};
