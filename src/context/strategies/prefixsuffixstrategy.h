#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QObject>

#include <memory>

class PrefixSuffixStrategyPrivate;

/// For Mandarin Chinese: a title or form of address spoken with a contact's name is matched against
/// the stored contacts' name prefixes or suffixes, and the hint of the contact that has it is put
/// first.
///
/// The stored contacts come from the run's context database (the manager's, in the manager's run).
///
/// Created and owned by the ContextManager, it lives in the manager's thread, where its slots run;
/// run() executes in the manager's worker. The address-book service is not owned.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT PrefixSuffixStrategy final : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    /// Creates the strategy and asks the service registry for the address book.
    PrefixSuffixStrategy();
    /// Disconnects from the address book.
    ~PrefixSuffixStrategy() override;

    using AbstractStrategy::run;
    /// Matches the prefix or suffix (slot gen::RECOG_SLOT_Com_Contact_Prefix or
    /// gen::RECOG_SLOT_Com_Contact_Suffix) of a phone or message intent (gen::INTENT_Nav_SetDestinationByContact,
    /// gen::INTENT_Phone_DialByContact, gen::INTENT_Mes_ReadOutMessages, gen::INTENT_Mes_ReadOutMessageSubject,
    /// gen::INTENT_Mes_AnswerMessage, gen::INTENT_Mes_SendMessageToContact, gen::INTENT_Phone_ShowContactSlot)
    /// while the run's language (the manager's, in the manager's run) is Mandarin Chinese.
    ///
    /// The affix slots are taken out of every hint; the first hint whose contact has that stored
    /// affix gets it back and changes places with the first hint. When no contact has it, a hint
    /// with contact id 0, empty names and the affix is put in front; a hint without a contact id is
    /// skipped with a warning. False, with nothing changed, in any other language, without a
    /// manager, for hints without an affix and, logged as a warning, without the address book or
    /// when the context database could not be read.
    /// False, logged as a warning, when the hints carry both kinds of affix or more than one of a
    /// kind; the affix slots are then taken out all the same.
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

private:
    bool processValue(RecognizerIntent& intent);

    Q_DISABLE_COPY(PrefixSuffixStrategy)
    friend class PrefixSuffixStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    PrefixSuffixStrategyPrivate* const d;
};
