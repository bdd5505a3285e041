/*
 * Settles which contact a spoken form of address belongs to. run() lets through contact intents in
 * Mandarin Chinese; processValue() then collects the affix slots of the hints, insists on one
 * distinct value and looks for a stored contact that has it. A hint's contact id leads to an
 * address-book contact, whose first and last name select the database contacts with their affixes.
 * The outcome is written into the intent itself, as reordered hints or an extra one in front.
 */
#include "context/strategies/prefixsuffixstrategy.h"

#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include "context/private/servicesubscription_p.h"

#include "context/private/contactlookup_p.h"
#include "context/strategies/private/prefixsuffixstrategy_p.h"
#include "context/strategies/private/hintslot_p.h"
#include "context/strategies/private/intentset_p.h"

#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "context/private/hostneeds_p.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"
#include "context/strategies/private/standalonerun_p.h"

#include <QStringList>
#include <QtDebug>

PrefixSuffixStrategy::PrefixSuffixStrategy()
    : QObject(nullptr)
    , AbstractStrategy(*new PrefixSuffixStrategyPrivate(this))
    , d(static_cast<PrefixSuffixStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
    // Comes after the initializers because it is handed the mutex and the service pointer through
    // `d`.
    Kov::followService(this, d->mutex, d->pim);
}

PrefixSuffixStrategy::~PrefixSuffixStrategy()
{
    // Runs while the mutex and the pointer still exist: the base deletes the private object only
    // after this body.
    Kov::unsubscribeService(d->mutex, d->pim, this);
}

ContextManager::StrategyType PrefixSuffixStrategy::id() const
{
    return ContextManager::StrategyPrefixSuffix;
}

bool PrefixSuffixStrategy::run(RecognizerIntent& intent)
{
    // Declared before runOf() and kept until run() returns, since processValue() asks for the run
    // again.
    const StandaloneRun standalone(this);
    const ContextRun* run = AbstractStrategyPrivate::runOf(this);
    if (!run || run->language() != Language_cmn_CN || !Kov::isIntentIn(Kov::ContactIntents, intent.id)
        || intent.hints.isEmpty())
        return false;
    return processValue(intent);
}

bool PrefixSuffixStrategy::processValue(RecognizerIntent& intent)
{
    // Without the address book the spoken affix cannot be matched; it stays where it is.
    PimService* book = d->service();
    if (!book) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "PimService is not initialized here.";
        Kov::warnMissing(Kov::HostNeed::AddressBook, Q_FUNC_INFO);
        return false;
    }

    QStringList prefixes;
    QStringList suffixes;
    for (RecognizerHint& hint : intent.hints) {
        if (hint.values.contains(gen::RECOG_SLOT_Com_Contact_Prefix)) {
            // take() also removes the slot, so after this loop only a matching hint or the added
            // one carries an affix. Equal values count once: three hints with the same prefix
            // leave one entry, two different prefixes leave two and end the processing below.
            const QString value = hint.values.take(gen::RECOG_SLOT_Com_Contact_Prefix);
            if (!prefixes.contains(value))
                prefixes.append(value);
        }
        if (hint.values.contains(gen::RECOG_SLOT_Com_Contact_Suffix)) {
            const QString value = hint.values.take(gen::RECOG_SLOT_Com_Contact_Suffix);
            if (!suffixes.contains(value))
                suffixes.append(value);
        }
    }
    if (prefixes.isEmpty() && suffixes.isEmpty())
        return false;
    if (!prefixes.isEmpty() && !suffixes.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Mixed result with both prefix and suffix. No further processing.";
        return false;
    }
    if (prefixes.size() > 1 || suffixes.size() > 1) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "More than one prefix or suffix returned by Nuance. No further processing.";
        return false;
    }
    const bool isPrefix = !prefixes.isEmpty();
    const QString affix = isPrefix ? prefixes.constFirst() : suffixes.constFirst();
    const int affixSlot = isPrefix ? gen::RECOG_SLOT_Com_Contact_Prefix : gen::RECOG_SLOT_Com_Contact_Suffix;

    ContextRun* run = AbstractStrategyPrivate::runOf(this);
    ContextDatabase* database = run ? run->database() : nullptr;
    for (int i = 0; i < intent.hints.size(); ++i) {
        RecognizerHint& hint = intent.hints[i];
        if (!hint.values.contains(gen::RECOG_SLOT_Com_ContactID)) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Skip invalid contact";
            continue;
        }
        // The slot's text is read as a decimal number, so "12" asks for contact 12, while text
        // that is no number asks for contact 0.
        const PimContact contact
            = ContextRun::addressBookContact(run, book, quint16(Kov::slotNumber(hint, gen::RECOG_SLOT_Com_ContactID)));
        bool failed = false;
        const QList<Contact> stored
            = ContactLookup::contactsNamed(database, contact.firstName(), contact.lastName(), &failed);
        // An unread database is no proof that no contact has the affix (warned of by the lookup).
        if (failed)
            return false;
        // Several stored contacts can share the name; one whose affix equals the spoken one
        // exactly is enough.
        for (const Contact& candidate : stored) {
            const QString storedAffix = isPrefix ? candidate.prefixName() : candidate.suffixName();
            if (storedAffix == affix) {
                // Must precede the swap, after which `hint` would refer to the hint that moved to
                // position i.
                hint.values.insert(affixSlot, affix);
                // A swap, not a shift: hints A, B, C with the match at 2 become C, B, A.
                intent.hints.swapItemsAt(0, i);
                return true;
            }
        }
    }

    qCDebug(lcKovContext) << Q_FUNC_INFO << "No matching contact found, adding empty slot.";
    RecognizerHint empty;
    empty.origin = QStringLiteral("Onboard");
    empty.confidence = 0;
    empty.values.insert(gen::RECOG_SLOT_Com_ContactID, QStringLiteral("0"));
    empty.values.insert(gen::RECOG_SLOT_Com_Contact_FirstName, QLatin1String(""));
    empty.values.insert(gen::RECOG_SLOT_Com_Contact_LastName, QLatin1String(""));
    empty.values.insert(affixSlot, affix);
    intent.hints.prepend(empty);
    return true;
}
