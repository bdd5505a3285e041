#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QObject>

#include <memory>

class FavoriteContactStrategyPrivate;

// Orders the candidate contacts of a request to call a contact by how often they were called,
// most called first; relation hints ("my mother") stay in front.
class KOVCONTEXT_EXPORT FavoriteContactStrategy : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    FavoriteContactStrategy();
    ~FavoriteContactStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

public Q_SLOTS:
    void subscribeToPimService();
    void unsubscribeFromPimService();

private:
    Q_DISABLE_COPY(FavoriteContactStrategy)
    friend class FavoriteContactStrategyPrivate;
    std::unique_ptr<FavoriteContactStrategyPrivate> const d;
};
