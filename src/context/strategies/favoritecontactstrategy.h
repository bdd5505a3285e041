#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QObject>

#include <memory>

class FavoriteContactStrategyPrivate;

/// Orders the candidate contacts of a request to call a contact by how often they were called, most
/// called first; relation hints ("my mother") stay in front.
///
/// A contact's count is the number of calls of every number of every stored contact of its names,
/// read from the context database of the run (the manager's, in the manager's run).
///
/// Created and owned by the ContextManager, it lives in the manager's thread, where its slots run;
/// run() executes in the manager's worker. The address-book service is not owned.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT FavoriteContactStrategy final : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    /// Creates the strategy and asks the service registry for the address book.
    FavoriteContactStrategy();
    /// Disconnects from the address book.
    ~FavoriteContactStrategy() override;

    using AbstractStrategy::run;
    /// Orders the hints of a request to call a contact (gen::INTENT_Phone_DialByContact) that has two or more.
    ///
    /// False, with the hints as they were, when a hint names a prefix or suffix or no contact, when
    /// a contact is not in the address book, or outside a run or without the address book. Hints of
    /// equal count keep their order.
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

private:
    Q_DISABLE_COPY(FavoriteContactStrategy)
    friend class FavoriteContactStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    FavoriteContactStrategyPrivate* const d;
};
