#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QObject>

#include <memory>

class DestinationByContactStrategyPrivate;

// When a result offers both navigation to a contact and to an address or place, the contact
// alternative is dropped unless one of its contacts has an address in the address book.
class KOVCONTEXT_EXPORT DestinationByContactStrategy : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    DestinationByContactStrategy();
    ~DestinationByContactStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerResult& result, RecognizerResult::ResultType type) override;
    ContextManager::StrategyType id() const override;

public Q_SLOTS:
    void subscribeToPimService();
    void unsubscribeFromPimService();

private:
    Q_DISABLE_COPY(DestinationByContactStrategy)
    friend class DestinationByContactStrategyPrivate;
    std::unique_ptr<DestinationByContactStrategyPrivate> const d;
};
