/*
 * Finds hints in a call-by-contact request that name a hotline and moves them into a dial-number
 * intent at the head of the result. The constructor hands the mutex and the service pointer to the
 * registry helper and the destructor withdraws them, so the pointer may change between runs. run()
 * reads the pointer once, lets processHotlineResult() sort the hints without touching the result,
 * and edits the result only when at least one hint was converted.
 */
#include "context/strategies/hotlinedetailsstrategy.h"

#include "context/private/servicesubscription_p.h"

#include "context/strategies/private/hotlinedetailsstrategy_p.h"
#include "context/strategies/private/hintslot_p.h"

#include "services/hotlineservice.h"
#include "services/servicefactory.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"

#include <QtDebug>

HotlineService* HotlineDetailsStrategyPrivate::service() const
{
    // This is the mutex given to followService() and unsubscribeService(), so the pointer must not
    // be read without it.
    QMutexLocker locker(&mutex);
    return hotline;
}

bool HotlineDetailsStrategyPrivate::processHotlineResult(HotlineService* service,
                                                         const QList<RecognizerHint>& hints,
                                                         QList<RecognizerHint>& matched,
                                                         QList<RecognizerHint>& created) const
{
    // The two output lists grow in step: entry n of created is the dial hint made from entry n of
    // matched. A hint that fails a check is skipped and stays with the contact intent.
    if (!service)
        return false;
    bool converted = false;
    for (const RecognizerHint& hint : hints) {
        // Only a bare name reading (contact id and first name, nothing else) can be a hotline.
        if (hint.values.size() != 2 || !hint.values.contains(gen::RECOG_SLOT_Com_ContactID)
            || !hint.values.contains(gen::RECOG_SLOT_Com_Contact_FirstName))
            continue;
        const quint16 contactId = quint16(Kov::slotNumber(hint, gen::RECOG_SLOT_Com_ContactID));
        const QString name = hint.values.value(gen::RECOG_SLOT_Com_Contact_FirstName);
        // The recognised name only has to be present. It is not compared with the entry, whose own
        // first name goes into the dial hint.
        if (!service->isValidContactId(contactId) || name.isEmpty())
            continue;
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Valid hotline result:" << contactId << name;
        const PimContact entry = service->contactById(contactId);
        // constFirst() below needs a non-empty list, so an entry without a number must be dropped
        // here.
        if (entry.phoneNumbers().isEmpty() || entry.firstName().isEmpty()) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Mismatched hotline entry" << entry;
            continue;
        }
        RecognizerHint dial;
        dial.origin = QStringLiteral("onboard");
        dial.confidence = 0;
        dial.values.insert(gen::RECOG_SLOT_Com_NumberString, entry.phoneNumbers().constFirst().number());
        dial.values.insert(gen::RECOG_SLOT_Com_ContactName, entry.firstName());
        created.append(dial);
        matched.append(hint);
        converted = true;
    }
    return converted;
}

HotlineDetailsStrategy::HotlineDetailsStrategy()
    : QObject(nullptr)
    , AbstractStrategy(*new HotlineDetailsStrategyPrivate(this))
    , d(static_cast<HotlineDetailsStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
    Kov::followService(this, d->mutex, d->hotline);
}

HotlineDetailsStrategy::~HotlineDetailsStrategy()
{
    // d is still valid here, because the base that owns it is destroyed after this body.
    Kov::unsubscribeService(d->mutex, d->hotline, this);
}

ContextManager::StrategyType HotlineDetailsStrategy::id() const
{
    return ContextManager::StrategyHotlineDetails;
}

bool HotlineDetailsStrategy::run(RecognizerResult& result, RecognizerResult::ResultType type)
{
    Q_UNUSED(type)
    if (result.order.isEmpty() || !result.intents.contains(gen::INTENT_Phone_DialByContact))
        return false;
    HotlineService* service = d->service();
    if (!service) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "No HotlineService registered: hotline contacts are not resolved.";
        return false;
    }
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Processing.";

    RecognizerIntent& byContact = result.intents[gen::INTENT_Phone_DialByContact];
    if (byContact.hints.isEmpty()) {
        qCCritical(lcKovContext) << Q_FUNC_INFO << "Invalid result without slots, stopping.";
        return false;
    }
    QList<RecognizerHint> matched;
    QList<RecognizerHint> created;
    // Finding no hotline is a normal outcome and leaves the result unchanged.
    if (!d->processHotlineResult(service, byContact.hints, matched, created))
        return true;

    RecognizerIntent dialNumber;
    dialNumber.id = gen::INTENT_Phone_DialNumber;
    dialNumber.confidence = byContact.confidence;
    dialNumber.orthography = byContact.orthography;
    dialNumber.hints = created;
    // removeAll() drops equal hints together, so for a hotline listed twice the second pass finds
    // nothing left.
    for (const RecognizerHint& hint : qAsConst(matched))
        byContact.hints.removeAll(hint);
    // Read before the insert below, so that the byContact reference is not used once the container
    // has changed.
    const bool byContactEmpty = byContact.hints.isEmpty();

    result.intents.insert(gen::INTENT_Phone_DialNumber, dialNumber);
    result.order.prepend(gen::INTENT_Phone_DialNumber);
    // With order [DialByContact, X] the prepend gives [DialNumber, DialByContact, X]; if every
    // hint was converted, this leaves [DialNumber, X].
    if (byContactEmpty) {
        result.intents.remove(gen::INTENT_Phone_DialByContact);
        result.order.removeAll(gen::INTENT_Phone_DialByContact);
    }
    return true;
}
