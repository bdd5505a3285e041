#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <memory>

class ContactDetailsStrategyPrivate;
class PimContact;

/// Resolves the contacts named in the phone and message intents against the phone's address book.
///
/// Each hint gets the contact's id and names, relation hints ("my mother") become the contacts the
/// host assigned to the relation, and each contact keeps one hint only, the one with the most
/// slots.
///
/// Created and owned by the ContextManager, it lives in the manager's thread, where its slots run;
/// run() executes in the manager's worker. The address-book service is not owned.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT ContactDetailsStrategy final : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    /// Creates the strategy and asks the service registry for the address book.
    ContactDetailsStrategy();
    /// Disconnects from the address book.
    ~ContactDetailsStrategy() override;

    using AbstractStrategy::run;
    /// Resolves the hints of a phone or message intent (gen::INTENT_Nav_SetDestinationByContact,
    /// gen::INTENT_Phone_DialByContact, gen::INTENT_Mes_ReadOutMessages, gen::INTENT_Mes_ReadOutMessageSubject,
    /// gen::INTENT_Mes_AnswerMessage, gen::INTENT_Mes_SendMessageToContact, gen::INTENT_Phone_ShowContactSlot)
    /// that has hints; false, with the intent untouched, for other intents or without the address book.
    ///
    /// A hint with a relation but no contact id is dropped (logged as a warning), as is one whose
    /// contact is unknown and names no relation; a relation nobody was assigned to stays in front
    /// of the contact hints.
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    /// The contacts the host assigned to each relation kind; replaces the earlier table. Safe while
    /// a run is in progress: a run uses the table as it was when the run reached the intent. The
    /// table is copied and kept until replaced.
    void setAssignedRelations(QHash<unsigned char, QList<PimContact>> const& relations);

private:
    Q_DISABLE_COPY(ContactDetailsStrategy)
    friend class ContactDetailsStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    ContactDetailsStrategyPrivate* const d;
};
