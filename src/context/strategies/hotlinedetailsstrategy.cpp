#include "context/strategies/hotlinedetailsstrategy.h"

#include "context/private/servicesubscription_p.h"

#include "context/strategies/private/hotlinedetailsstrategy_p.h"
#include "context/strategies/private/hintslot_p.h"

#include "services/hotlineservice.h"
#include "services/servicefactory.h"
#include "context/private/logging_p.h"

#include <QtDebug>

namespace {

enum : int {
    IntentDialNumber = 4178,
    IntentDialByContact = 4180,
    SlotContactId = 8193,
    SlotContactName = 8196,
    SlotNumberString = 8199,
    SlotFirstName = 8259
};

} // namespace

HotlineService* HotlineDetailsStrategyPrivate::service() const
{
    QMutexLocker locker(&mutex);
    return hotline;
}

bool HotlineDetailsStrategyPrivate::processHotlineResult(HotlineService* service,
                                                         const QList<RecognizerHint>& hints,
                                                         QList<RecognizerHint>& matched,
                                                         QList<RecognizerHint>& created) const
{
    if (!service)
        return false;
    bool converted = false;
    for (const RecognizerHint& hint : hints) {
        // Only a bare name reading (contact id and first name, nothing else) can be a hotline.
        if (hint.values.size() != 2 || !hint.values.contains(SlotContactId)
            || !hint.values.contains(SlotFirstName))
            continue;
        const quint16 contactId = quint16(Kov::slotNumber(hint, SlotContactId));
        const QString name = hint.values.value(SlotFirstName);
        if (!service->isValidContactId(contactId) || name.isEmpty())
            continue;
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Valid hotline result:" << contactId << name;
        const PimContact entry = service->contactById(contactId);
        if (entry.phoneNumbers().isEmpty() || entry.firstName().isEmpty()) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Mismatched hotline entry" << entry;
            continue;
        }
        RecognizerHint dial;
        dial.origin = QStringLiteral("onboard");
        dial.confidence = 0;
        dial.values.insert(SlotNumberString, entry.phoneNumbers().constFirst().number());
        dial.values.insert(SlotContactName, entry.firstName());
        created.append(dial);
        matched.append(hint);
        converted = true;
    }
    return converted;
}

HotlineDetailsStrategy::HotlineDetailsStrategy()
    : QObject(nullptr)
    , AbstractStrategy(nullptr, false)
    , d(new HotlineDetailsStrategyPrivate(this))
{
    ServiceFactory::watchForService(HotlineService::staticMetaObject.className(), this,
                                    SLOT(subscribeToHotlineService()));
}

HotlineDetailsStrategy::~HotlineDetailsStrategy()
{
    unsubscribeFromHotlineService();
}

ContextManager::StrategyType HotlineDetailsStrategy::id() const
{
    return ContextManager::StrategyHotlineDetails;
}

bool HotlineDetailsStrategy::run(RecognizerResult& result, RecognizerResult::ResultType type)
{
    Q_UNUSED(type)
    HotlineService* service = d->service();
    if (!service || result.order.isEmpty() || !result.intents.contains(IntentDialByContact))
        return false;
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Processing.";

    RecognizerIntent& byContact = result.intents[IntentDialByContact];
    if (byContact.hints.isEmpty()) {
        qCCritical(lcKovContext) << Q_FUNC_INFO << "Invalid result without slots, stopping.";
        return false;
    }
    QList<RecognizerHint> matched;
    QList<RecognizerHint> created;
    if (!d->processHotlineResult(service, byContact.hints, matched, created))
        return true;

    RecognizerIntent dialNumber;
    dialNumber.id = IntentDialNumber;
    dialNumber.confidence = byContact.confidence;
    dialNumber.orthography = byContact.orthography;
    dialNumber.hints = created;
    for (const RecognizerHint& hint : qAsConst(matched))
        byContact.hints.removeAll(hint);
    const bool byContactEmpty = byContact.hints.isEmpty();

    result.intents.insert(IntentDialNumber, dialNumber);
    result.order.prepend(IntentDialNumber);
    if (byContactEmpty) {
        result.intents.remove(IntentDialByContact);
        result.order.removeAll(IntentDialByContact);
    }
    return true;
}

void HotlineDetailsStrategy::subscribeToHotlineService()
{
    Kov::subscribeService(d->mutex, d->hotline, this, &HotlineDetailsStrategy::unsubscribeFromHotlineService);
}

void HotlineDetailsStrategy::unsubscribeFromHotlineService()
{
    Kov::unsubscribeService(d->mutex, d->hotline, this);
}
