#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QObject>

#include <memory>

class FavoritePhoneTypeStrategyPrivate;

// Proposes, for each candidate of a request to call a contact for which the driver named no
// phone type, the type of that contact's most-called number.
class KOVCONTEXT_EXPORT FavoritePhoneTypeStrategy : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    FavoritePhoneTypeStrategy();
    ~FavoritePhoneTypeStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

public Q_SLOTS:
    void subscribeToPimService();
    void unsubscribeFromPimService();

private:
    Q_DISABLE_COPY(FavoritePhoneTypeStrategy)
    friend class FavoritePhoneTypeStrategyPrivate;
    std::unique_ptr<FavoritePhoneTypeStrategyPrivate> const d;
};
