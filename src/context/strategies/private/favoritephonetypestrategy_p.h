/*
 * Holds the address-book pointer of the phone-type strategy and declares its steps, which go from
 * a hint to a contact and on to single stored numbers.
 */
#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/favoritephonetypestrategy.h"

#include "contextdatabase/phonenumber.h"

#include <QMutex>

class PimContact;
class PimService;

class FavoritePhoneTypeStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit FavoritePhoneTypeStrategyPrivate(FavoritePhoneTypeStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static FavoritePhoneTypeStrategyPrivate* get(const FavoritePhoneTypeStrategy* strategy) { return strategy->d; }

    // The value of the phone-type slot for a stored phone type.
    static int speechPhoneType(int storedType);

    PimService* service() const;
    // These steps are const, so their results leave through the hint reference or the return
    // value.
    bool processValue(RecognizerHint& hint) const;
    bool processContact(PimContact const& contact, RecognizerHint& hint) const;
    int calculateScore(PhoneNumber const& number) const;
    void proposePhoneType(PhoneNumber const& number, RecognizerHint& hint) const;

    FavoritePhoneTypeStrategy* const q;
    // Mutable so that const methods can lock it.
    mutable QMutex mutex; // guards `pim` (written in the owner's thread)
    PimService* pim = nullptr;
};
