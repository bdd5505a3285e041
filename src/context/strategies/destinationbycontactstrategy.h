#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QObject>

#include <memory>

class DestinationByContactStrategyPrivate;

/// When a result offers both navigation to a contact and to an address or place, the contact
/// alternative is dropped unless one of its contacts has an address in the address book.
///
/// Created and owned by the ContextManager, it lives in the manager's thread, where its slots run;
/// run() executes in the manager's worker. The address-book service is not owned.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT DestinationByContactStrategy final : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    /// Creates the strategy and asks the service registry for the address book.
    DestinationByContactStrategy();
    /// Disconnects from the address book.
    ~DestinationByContactStrategy() override;

    using AbstractStrategy::run;
    /// Drops the navigation-to-contact intent (gen::INTENT_Nav_SetDestinationByContact) from `result` when the
    /// result also has an address (gen::INTENT_Nav_SetDestinationByAddress) or place
    /// (gen::INTENT_Nav_SetDestinationByPOI) intent with values and none of the contact intent's contacts has an
    /// address.
    ///
    /// False without the address book (logged as a warning), for a result without the contact
    /// intent, and, logged as critical, when the contact intent has no hints or a hint with contact
    /// id 0; the result is then left as it is. The type is not looked at.
    bool run(RecognizerResult& result, RecognizerResult::ResultType type) override;
    ContextManager::StrategyType id() const override;

private:
    Q_DISABLE_COPY(DestinationByContactStrategy)
    friend class DestinationByContactStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    DestinationByContactStrategyPrivate* const d;
};
