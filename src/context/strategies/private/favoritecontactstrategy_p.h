#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/favoritecontactstrategy.h"

#include <QList>
#include <QMutex>

class PimService;

class FavoriteContactStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit FavoriteContactStrategyPrivate(FavoriteContactStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static FavoriteContactStrategyPrivate* get(const FavoriteContactStrategy* strategy) { return strategy->d; }

    PimService* service() const;
    bool processValue(QList<RecognizerHint>& hints);
    // How often the address-book contact's stored numbers were called; -1 when it cannot be
    // told (no run, no address book, unknown contact).
    int calculateScore(int contactId);

    FavoriteContactStrategy* const q;
    mutable QMutex mutex; // guards `pim` (written in the owner's thread)
    PimService* pim = nullptr;
};
