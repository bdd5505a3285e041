/*
 * Holds what the navigation back ends share: the slot tables, the building of id lists, the
 * removal of duplicate hints, the host's settings and the matching of service answers to waiting
 * calls. A call is put into openCalls before its request is sent, gets its handle through
 * setCallHandle() if it has one, and is then waited for in waitForCall(), while answerCall()
 * delivers the result from the service's side. callMutex guards this state, and callChanged is the
 * one condition for answers, turns, cancellation and shutdown.
 */
#include "context/strategies/private/nlu/navigation/navigationstrategy_p.h"

#include "services/systemsettings.h"
#include "context/private/logging_p.h"

#include <QDeadlineTimer>
#include <QtDebug>

#include <algorithm>

namespace {

const quint16 OneShotIncomplete = 8329;

// Never destroyed, like the table below: strategies may still run while the process exits.
const QSet<int>& s_navigationIntents = *new QSet<int>{4521, 4520, 4528, 4526, 4530, 4624, 4524, 4523,
                                                      4104, 4105, 4522, 4527, 4525, 4139, 4144, 4142};

// Maps an id slot to the slots for its name and its phonetics. Every member of idSlots and
// housenumberSlots has an entry; one added there without an entry here would get 0 as its target
// and receive no text.
const QHash<quint16, QPair<gen::NluSlot, gen::NluSlot>>& s_idSlotNameAndPhoneticSlots =
    *new QHash<quint16, QPair<gen::NluSlot, gen::NluSlot>>{
    {8314, {gen::RECOG_SLOT_Nav_CityName, gen::RECOG_SLOT_Nav_CityPhonetics}},
    {8315, {gen::RECOG_SLOT_Nav_CountryName, gen::RECOG_SLOT_Nav_CountryPhonetics}},
    {8317, {gen::RECOG_SLOT_Nav_IntersectionName, gen::RECOG_SLOT_Nav_IntersectionPhonectics}},
    {8318, {gen::RECOG_SLOT_Nav_StateProvinceName, gen::RECOG_SLOT_Nav_StateProvincePhonetics}},
    {8316, {gen::RECOG_SLOT_Nav_DistrictName, gen::RECOG_SLOT_Nav_DistrictPhonetics}},
    {8319, {gen::RECOG_SLOT_Nav_StreetName, gen::RECOG_SLOT_Nav_StreetPhonetics}},
    {8322, {gen::RECOG_SLOT_Nav_LevelName, gen::RECOG_SLOT_Nav_LevelReading}},
    {8326, {gen::RECOG_SLOT_Nav_ZIP, gen::RECOG_SLOT_Nav_ZIPPhonetics}},
    {8213, {gen::RECOG_SLOT_Nav_Housenumber, gen::RECOG_SLOT_Nav_HousenumberPhonetics}},
};

} // namespace

QList<int> NavigationStrategyAbstractPrivate::sortedSlots(const RecognizerHint& hint)
{
    // A QHash gives its keys in no defined order; sorting keeps the order of the ids sent to the
    // service stable.
    QList<int> slotIds = hint.values.keys();
    std::sort(slotIds.begin(), slotIds.end());
    return slotIds;
}

NavigationStrategyAbstractPrivate::NavigationStrategyAbstractPrivate(NavigationStrategy* strategy)
    : q(strategy)
    , idSlots({8314, 8315, 8316, 8317, 8318, 8319, 8326, 8322})
    , housenumberSlots({8213})
{
}

NavigationStrategyAbstractPrivate::~NavigationStrategyAbstractPrivate() = default;

void NavigationStrategyAbstractPrivate::shutDown()
{
    // A job still in flight uses the service and our lock: end its wait, then let it go.
    {
        QMutexLocker locker(&callMutex);
        shuttingDown = true;
        callChanged.wakeAll();
    }
    // Waited for after the lock is released, since the jobs need callMutex to finish.
    waitForBackgroundWork();
}

void NavigationStrategyAbstractPrivate::abort()
{
}

void NavigationStrategyAbstractPrivate::sendResultsToNavigation()
{
}

const QSet<int>& NavigationStrategyAbstractPrivate::navigationIntents()
{
    return s_navigationIntents;
}

const QHash<quint16, QPair<gen::NluSlot, gen::NluSlot>>& NavigationStrategyAbstractPrivate::idSlotNameAndPhoneticSlots()
{
    return s_idSlotNameAndPhoneticSlots;
}

// Returns 0 when the slot has no entry, which callers take as no target.
quint16 NavigationStrategyAbstractPrivate::slotIdToSlotName(quint16 id) const
{
    const auto it = s_idSlotNameAndPhoneticSlots.constFind(id);
    return it == s_idSlotNameAndPhoneticSlots.constEnd() ? 0 : quint16(it->first);
}

quint16 NavigationStrategyAbstractPrivate::slotIdToSlotPhonetic(quint16 id) const
{
    const auto it = s_idSlotNameAndPhoneticSlots.constFind(id);
    return it == s_idSlotNameAndPhoneticSlots.constEnd() ? 0 : quint16(it->second);
}

// Collects the distinct slots over all hints together: three hints with one city each give one
// slot, while a city hint and a street hint give two. The id list builders choose their layout by
// this count.
QSet<int> NavigationStrategyAbstractPrivate::recognizedSlots(const RecognizerIntent& intent) const
{
    QSet<int> recognized;
    for (const RecognizerHint& hint : intent.hints) {
        for (auto it = hint.values.constBegin(); it != hint.values.constEnd(); ++it) {
            if (it.key() >= 0 && it.key() <= 0xFFFF
                && (idSlots.contains(quint16(it.key())) || housenumberSlots.contains(quint16(it.key()))))
                recognized.insert(it.key());
        }
    }
    return recognized;
}

// One marked hint is enough to make the whole intent incomplete; a hint without the mark reads as
// an empty string and does not count.
bool NavigationStrategyAbstractPrivate::isIncomplete(const RecognizerIntent& intent)
{
    for (const RecognizerHint& hint : intent.hints) {
        if (hint.values.value(OneShotIncomplete).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// With a single recognized slot its ids are listed as they are. Otherwise each hint adds its city
// and street, preceded by the province for variant 2: province 5, city 12 and street 34 give 5,
// 12, 34 there and 12, 34 for variant 1.
void NavigationStrategyAbstractPrivate::prepareIdListVyq(const RecognizerIntent& intent, QStringList& ids) const
{
    const QSet<int> recognized = recognizedSlots(intent);
    for (const RecognizerHint& hint : intent.hints) {
        if (recognized.size() == 1) {
            for (int slot : sortedSlots(hint)) {
                if (idSlots.contains(quint16(slot)))
                    ids.append(hint.values.value(slot));
            }
            continue;
        }
        if (SystemSettings::navigationVariant() == 2 && hint.values.contains(StateProvinceId))
            ids.append(hint.values.value(StateProvinceId));
        if (hint.values.contains(CityId))
            ids.append(hint.values.value(CityId));
        if (hint.values.contains(StreetId))
            ids.append(hint.values.value(StreetId));
    }
}

// With several recognized slots each hint is reduced to a fixed number of entries, so that the
// joined list can be split evenly again. Province 5, city 12 and street 34 become 12, 34, the two
// most detailed ids; a lone street 34 becomes 0, 34. Chinese navigation adds a third entry once a
// housenumber occurs in some hint, with 0 for hints that lack one.
void NavigationStrategyAbstractPrivate::prepareIdListMost(const RecognizerIntent& intent, QStringList& ids) const
{
    const QSet<int> recognized = recognizedSlots(intent);
    for (const RecognizerHint& hint : intent.hints) {
        QStringList hintIds;
        if (recognized.size() == 1) {
            for (int slot : sortedSlots(hint)) {
                if (idSlots.contains(quint16(slot)))
                    hintIds.append(hint.values.value(slot));
            }
        } else {
            for (int slot : {StateProvinceId, CityId, DistrictId, StreetId}) {
                if (hint.values.contains(slot))
                    hintIds.append(hint.values.value(slot));
            }
            if (hintIds.isEmpty()) {
                qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to handle empty id list";
                continue;
            }
            if (hintIds.size() >= 3)
                hintIds = hintIds.mid(hintIds.size() - 2);
            if (hintIds.size() == 1)
                hintIds.prepend(QStringLiteral("0"));
            if (SystemSettings::isChineseNavigation() && recognized.contains(Housenumber))
                hintIds.append(hint.values.value(Housenumber, QStringLiteral("0")));
        }
        ids.append(hintIds);
    }
}

// Keeps the first hint for each pair of street id and housenumber; the city must be present but is
// not compared. A missing housenumber counts as an empty one, so a second hint for the same street
// without a number is dropped. Hints lacking a city or street are kept.
void NavigationStrategyAbstractPrivate::removeDuplicatedAddresses(RecognizerIntent& intent)
{
    qCDebug(lcKovContext) << Q_FUNC_INFO;
    QHash<QString, QSet<QString>> seen;
    QList<RecognizerHint> kept;
    for (const RecognizerHint& hint : qAsConst(intent.hints)) {
        if (!hint.values.contains(CityId) || !hint.values.contains(StreetId)) {
            kept.append(hint);
            continue;
        }
        const QString street = hint.values.value(StreetId);
        const QString house = hint.values.value(Housenumber);
        QSet<QString>& houses = seen[street];
        if (houses.contains(house)) {
            qCDebug(lcKovContext) << Q_FUNC_INFO << "Remove duplicated address:" << hint.values;
            continue;
        }
        houses.insert(house);
        kept.append(hint);
    }
    intent.hints = kept;
}

// Keeps the first hint for each value of the slot; a hint without the slot is dropped altogether.
void NavigationStrategyAbstractPrivate::removeDuplicatedSlots(RecognizerIntent& intent, quint16 slot)
{
    QSet<QString> seen;
    QList<RecognizerHint> kept;
    for (const RecognizerHint& hint : qAsConst(intent.hints)) {
        const auto it = hint.values.constFind(slot);
        if (it == hint.values.constEnd())
            continue;
        if (seen.contains(it.value())) {
            qCDebug(lcKovContext) << Q_FUNC_INFO << "Remove duplicated slot:" << slot << ":" << it.value();
            continue;
        }
        seen.insert(it.value());
        kept.append(hint);
    }
    intent.hints = kept;
}

// The setters take no lock, so they must not be called while a run reads these values.
void NavigationStrategyAbstractPrivate::setSpecialCitiesMapping(const QHash<QByteArray, QByteArray>& mapping)
{
    specialCitiesMapping = mapping;
}

void NavigationStrategyAbstractPrivate::setNavigationFilter(const QHash<unsigned short, QByteArray>& filter)
{
    navigationFilter = filter;
}

void NavigationStrategyAbstractPrivate::setNavigationContext(const NavigationContext& context)
{
    navigationContext.mode = context.mode;
    navigationContext.descriptors = context.descriptors;
    navigationContext.language = context.language;
}

void NavigationStrategyAbstractPrivate::setEcoFilePath(const QString& path)
{
    ecoFilePath = path;
}

bool NavigationStrategyAbstractPrivate::isAborted() const
{
    return q->isAborted();
}

// Must come before the request, or an early answer finds no call. The list does not own the call,
// which has to live until waitForCall() has removed it.
void NavigationStrategyAbstractPrivate::openCall(ServiceCall* call)
{
    QMutexLocker locker(&callMutex);
    openCalls.append(call);
}

// An invalid handle settles the call as failed, so that waitForCall() returns at once. With a
// valid one, the answers that arrived before the handle was known are searched for a match, and
// the rest are discarded as belonging to other calls.
void NavigationStrategyAbstractPrivate::setCallHandle(ServiceCall* call, const SenderHandle& handle)
{
    QMutexLocker locker(&callMutex);
    if (!handle.valid) {
        call->answered = true;
        call->succeeded = false;
    } else {
        call->handle = handle;
        call->handleKnown = true;
        for (const auto& answer : qAsConst(call->early)) {
            if (answer.first == handle) {
                call->answered = true;
                call->succeeded = answer.second;
                break;
            }
        }
        call->early.clear();
    }
    callChanged.wakeAll();
}

void NavigationStrategyAbstractPrivate::answerCall(int kind, bool succeeded, const QString& value)
{
    QMutexLocker locker(&callMutex);
    for (ServiceCall* call : qAsConst(openCalls)) {
        if (call->kind == kind && !call->answered) {
            call->answered = true;
            call->succeeded = succeeded;
            call->value = value;
            callChanged.wakeAll();
            return;
        }
    }
}

// While a call's handle is unknown, the answer is noted in its early list and the search goes on,
// because it may belong to another call. An answer that comes after its call has timed out finds
// no match and is ignored.
void NavigationStrategyAbstractPrivate::answerCall(int kind, const SenderHandle& handle, bool succeeded)
{
    QMutexLocker locker(&callMutex);
    for (ServiceCall* call : qAsConst(openCalls)) {
        if (call->kind != kind || call->answered)
            continue;
        if (!call->handleKnown) {
            call->early.append(qMakePair(handle, succeeded));
        } else if (call->handle == handle) {
            call->answered = true;
            call->succeeded = succeeded;
            callChanged.wakeAll();
            return;
        }
    }
}

// To be called with callMutex held.
bool NavigationStrategyAbstractPrivate::stopsLocked(const ServiceCall* call) const
{
    return shuttingDown || !hasServiceLocked() || (call->abortable && isAborted());
}

bool NavigationStrategyAbstractPrivate::waitForCall(ServiceCall* call)
{
    // One deadline covers the whole wait; wakes meant for other waiters do not extend it.
    QDeadlineTimer deadline(timeout.load());
    QMutexLocker locker(&callMutex);
    while (!call->answered && !stopsLocked(call)) {
        if (!callChanged.wait(&callMutex, deadline))
            break;
    }
    // Once removed under the lock, the call can no longer be touched by a late answer, so the
    // caller may destroy it. An answer that arrived together with a cancellation still counts.
    openCalls.removeOne(call);
    return call->answered;
}

// Lets one holder at a time proceed. The wait has no deadline and ends through releaseTurn(),
// shutdown or, if abortable, a cancellation that wakes callChanged. After false the turn is not
// held and must not be released.
bool NavigationStrategyAbstractPrivate::acquireTurn(bool abortable)
{
    QMutexLocker locker(&callMutex);
    while (busy) {
        if (shuttingDown || (abortable && isAborted()))
            return false;
        callChanged.wait(&callMutex);
    }
    if (shuttingDown || (abortable && isAborted()))
        return false;
    busy = true;
    return true;
}

void NavigationStrategyAbstractPrivate::releaseTurn()
{
    QMutexLocker locker(&callMutex);
    busy = false;
    // Wakes all, because waiters for answers share this condition and a single wake could reach
    // one of them instead of the next in turn.
    callChanged.wakeAll();
}
