/*
 * Decides whether navigating to a contact is worth offering next to an address or a place. run()
 * first rules out results with nothing to weigh up, then looks through the contact hints for one
 * whose contact has an address, and removes the contact intent if there is none. The return value
 * tells whether the result could be judged, not whether it was changed: true also comes back when
 * the contact intent stays.
 */
#include "context/strategies/destinationbycontactstrategy.h"

#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include "context/private/contactlookup_p.h"
#include "context/private/servicesubscription_p.h"

#include "context/strategies/private/destinationbycontactstrategy_p.h"
#include "context/strategies/private/hintslot_p.h"

#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "context/private/hostneeds_p.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"
#include "context/strategies/private/standalonerun_p.h"

#include <QtDebug>

namespace {

// An intent may be present with no hints or with empty ones only; neither counts as a usable
// alternative. An absent intent gives false as well.
bool hasHintWithValues(const RecognizerResult& result, int intentId)
{
    const auto it = result.intents.constFind(intentId);
    if (it == result.intents.constEnd())
        return false;
    for (const RecognizerHint& hint : it->hints) {
        if (!hint.values.isEmpty())
            return true;
    }
    return false;
}

} // namespace

DestinationByContactStrategy::DestinationByContactStrategy()
    : QObject(nullptr)
    , AbstractStrategy(*new DestinationByContactStrategyPrivate(this))
    , d(static_cast<DestinationByContactStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
    // Comes after d is initialised, since it passes the mutex and the service pointer held there.
    Kov::followService(this, d->mutex, d->pim);
}

DestinationByContactStrategy::~DestinationByContactStrategy()
{
    Kov::unsubscribeService(d->mutex, d->pim, this);
}

ContextManager::StrategyType DestinationByContactStrategy::id() const
{
    return ContextManager::StrategyDestinationByContact;
}

bool DestinationByContactStrategy::run(RecognizerResult& result, RecognizerResult::ResultType type)
{
    const StandaloneRun standalone(this);
    Q_UNUSED(type)
    PimService* book = d->service();
    // Checked before the result is looked at, so without a service the answer is false even for
    // results that have no contact intent.
    if (!book) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "PimService is not initialized here.";
        Kov::warnMissing(Kov::HostNeed::AddressBook, Q_FUNC_INFO);
        return false;
    }
    if (result.order.isEmpty() || !result.intents.contains(gen::INTENT_Nav_SetDestinationByContact))
        return false;
    // With no rival intent the contact is the only destination on offer, so it stays even if no
    // address is known.
    if (!result.intents.contains(gen::INTENT_Nav_SetDestinationByPOI)
        && !result.intents.contains(gen::INTENT_Nav_SetDestinationByAddress))
        return true;
    if (!hasHintWithValues(result, gen::INTENT_Nav_SetDestinationByPOI)
        && !hasHintWithValues(result, gen::INTENT_Nav_SetDestinationByAddress))
        return true;
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Processing a matching use-case.";

    // The lookup cannot insert an empty intent, as contains() has confirmed the key above. The
    // reference points into the result and must not be used after the remove() below.
    const RecognizerIntent& byContact = result.intents[gen::INTENT_Nav_SetDestinationByContact];
    if (byContact.hints.isEmpty()) {
        qCCritical(lcKovContext) << Q_FUNC_INFO << "No slots found. Stopping.";
        return false;
    }
    bool keep = false;
    // The walk ends at the first contact with an address, so hint order matters: ids 7, 0 keep the
    // intent if contact 7 has an address, while 0, 7 stop with false at once.
    for (const RecognizerHint& hint : byContact.hints) {
        const quint16 contactId = quint16(Kov::slotNumber(hint, gen::RECOG_SLOT_Com_ContactID));
        if (contactId == 0) {
            qCCritical(lcKovContext) << Q_FUNC_INFO << "Got contactId 0. Stopping.";
            return false;
        }
        if (!ContextRun::addressBookContact(AbstractStrategyPrivate::runOf(this), book, contactId).addresses().isEmpty()) {
            qCDebug(lcKovContext) << Q_FUNC_INFO << "Found a contact with an address.";
            keep = true;
            break;
        }
    }
    if (keep)
        return true;
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Removing unwanted result.";
    // The intent is taken out of both containers, or order would still list an id that intents no
    // longer has.
    result.intents.remove(gen::INTENT_Nav_SetDestinationByContact);
    result.order.removeAll(gen::INTENT_Nav_SetDestinationByContact);
    return true;
}
