#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QObject>

#include <memory>

class FavoritePhoneTypeStrategyPrivate;

/// Proposes, for each candidate of a request to call a contact for which the driver named no phone
/// type, the type of that contact's most-called number.
///
/// The numbers and their call counts come from the run's context database (the manager's, in the manager's run); only numbers that
/// the contact still has in the address book are proposed.
///
/// Created and owned by the ContextManager, it lives in the manager's thread, where its slots run;
/// run() executes in the manager's worker. The address-book service is not owned.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT FavoritePhoneTypeStrategy final : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    /// Creates the strategy and asks the service registry for the address book.
    FavoritePhoneTypeStrategy();
    /// Disconnects from the address book.
    ~FavoritePhoneTypeStrategy() override;

    using AbstractStrategy::run;
    /// Proposes phone types for the hints of a request to call a contact (gen::INTENT_Phone_DialByContact).
    ///
    /// A hint without a phone type (slot gen::RECOG_SLOT_Com_Phonetype), with a contact id and without a number
    /// prefix or suffix gets the phone type and a context confidence of 1 (slot
    /// gen::RECOG_SLOT_Main_Context_Confidence). True when the lookup ran for every hint (it may still have found
    /// no number to propose); false when some hint was skipped or its contact has no stored number, and for other
    /// intents.
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

private:
    Q_DISABLE_COPY(FavoritePhoneTypeStrategy)
    friend class FavoritePhoneTypeStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    FavoritePhoneTypeStrategyPrivate* const d;
};
