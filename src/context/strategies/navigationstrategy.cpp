/*
 * Gives navigation intents to a platform back end and holds the parts such back ends share:
 * reading and filtering address slots, and waiting for answers from a navigation service.
 * NavigationStrategy is a thin front whose calls do nothing when there is no back end. A service
 * call is opened, given its handle, answered through answerCall and collected by waitForCall,
 * while acquireTurn and releaseTurn let one job at a time hold the turn. The calls, the turn and
 * the shutdown flag share one mutex and one wait condition, so each waiter checks its own state
 * again after a wake-up.
 */
#include "context/strategies/navigationstrategy.h"

#include "context/private/backends_p.h"
#include "context/private/logging_p.h"
#include "context/strategies/private/hintslot_p.h"
#include "context/strategies/private/intentset_p.h"
#include "context/strategies/private/navigationstrategy_p.h"

#include "core/applicationexit.h"
#include "services/systemsettings.h"

#include <QDeadlineTimer>
#include <QtDebug>

#include <algorithm>

namespace {

// Id slot -> the slots of its name and of its phonetics.
struct IdSlotTexts
{
    gen::NluSlot idSlot;
    gen::NluSlot nameSlot;
    gen::NluSlot phoneticSlot;
};

// A house number has no separate id, so its slot stands in both the id and the name column.
constexpr IdSlotTexts s_idSlotTexts[] = {
    {gen::RECOG_SLOT_Nav_CityID, gen::RECOG_SLOT_Nav_CityName, gen::RECOG_SLOT_Nav_CityPhonetics},
    {gen::RECOG_SLOT_Nav_CountryID, gen::RECOG_SLOT_Nav_CountryName, gen::RECOG_SLOT_Nav_CountryPhonetics},
    {gen::RECOG_SLOT_Nav_IntersectionID, gen::RECOG_SLOT_Nav_IntersectionName,
     gen::RECOG_SLOT_Nav_IntersectionPhonectics},
    {gen::RECOG_SLOT_Nav_StateProvinceID, gen::RECOG_SLOT_Nav_StateProvinceName,
     gen::RECOG_SLOT_Nav_StateProvincePhonetics},
    {gen::RECOG_SLOT_Nav_DistrictID, gen::RECOG_SLOT_Nav_DistrictName, gen::RECOG_SLOT_Nav_DistrictPhonetics},
    {gen::RECOG_SLOT_Nav_StreetID, gen::RECOG_SLOT_Nav_StreetName, gen::RECOG_SLOT_Nav_StreetPhonetics},
    {gen::RECOG_SLOT_Nav_LevelID, gen::RECOG_SLOT_Nav_LevelName, gen::RECOG_SLOT_Nav_LevelReading},
    {gen::RECOG_SLOT_Nav_ZIPCodeID, gen::RECOG_SLOT_Nav_ZIP, gen::RECOG_SLOT_Nav_ZIPPhonetics},
    {gen::RECOG_SLOT_Nav_Housenumber, gen::RECOG_SLOT_Nav_Housenumber, gen::RECOG_SLOT_Nav_HousenumberPhonetics},
};

const IdSlotTexts* idSlotTexts(quint16 id)
{
    for (const IdSlotTexts& entry : s_idSlotTexts) {
        if (entry.idSlot == id)
            return &entry;
    }
    return nullptr;
}

} // namespace

// House numbers are kept apart from the id slots: recognizedSlots counts both sets, but the id
// lists treat a house number differently from an id.
NavigationStrategyAbstractPrivate::NavigationStrategyAbstractPrivate(NavigationStrategy* strategy)
    : AbstractStrategyPrivate(strategy, nullptr, false)
    , q(strategy)
    , idSlots({gen::RECOG_SLOT_Nav_CityID, gen::RECOG_SLOT_Nav_CountryID, gen::RECOG_SLOT_Nav_DistrictID,
               gen::RECOG_SLOT_Nav_IntersectionID, gen::RECOG_SLOT_Nav_StateProvinceID, gen::RECOG_SLOT_Nav_StreetID,
               gen::RECOG_SLOT_Nav_ZIPCodeID, gen::RECOG_SLOT_Nav_LevelID})
    , housenumberSlots({gen::RECOG_SLOT_Nav_Housenumber})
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
    // The locker's scope has to be closed by now. A waiting job needs callMutex to leave
    // waitForCall and to release its turn, so waiting here with the mutex held would never end.
    waitForBackgroundWork();
}

void NavigationStrategyAbstractPrivate::abort()
{
}

void NavigationStrategyAbstractPrivate::sendResultsToNavigation()
{
}

bool NavigationStrategyAbstractPrivate::isNavigationIntent(int id)
{
    return Kov::isIntentIn(NavigationIntents, id);
}

// Returns 0 for a slot that is not in the table, as slotIdToSlotPhonetic does too.
quint16 NavigationStrategyAbstractPrivate::slotIdToSlotName(quint16 id) const
{
    const IdSlotTexts* entry = idSlotTexts(id);
    return entry ? quint16(entry->nameSlot) : 0;
}

quint16 NavigationStrategyAbstractPrivate::slotIdToSlotPhonetic(quint16 id) const
{
    const IdSlotTexts* entry = idSlotTexts(id);
    return entry ? quint16(entry->phoneticSlot) : 0;
}

// Collects the kinds of address slot found over all hints together, not per hint. The id list
// methods use the size of this set to tell a plain choice among, say, cities from a composed
// address.
QSet<int> NavigationStrategyAbstractPrivate::recognizedSlots(const RecognizerIntent& intent) const
{
    QSet<int> recognized;
    for (const RecognizerHint& hint : intent.hints) {
        for (auto it = hint.values.constBegin(); it != hint.values.constEnd(); ++it) {
            // The range is checked before the cast, since a key such as 65537 would otherwise wrap
            // to 1 and could pass for another slot.
            if (it.key() >= 0 && it.key() <= 0xFFFF
                && (idSlots.contains(quint16(it.key())) || housenumberSlots.contains(quint16(it.key()))))
                recognized.insert(it.key());
        }
    }
    return recognized;
}

// One marked hint is enough. A hint without the slot yields an empty string, which does not equal
// "true".
bool NavigationStrategyAbstractPrivate::isIncomplete(const RecognizerIntent& intent)
{
    for (const RecognizerHint& hint : intent.hints) {
        if (hint.values.value(gen::RECOG_SLOT_Nav_OneShot_Incomplete_KOV).compare(QLatin1String("true"),
                                                                                  Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Appends the ids of all hints to one flat list. With a single kind of slot recognized, each hint
// adds just that id, and nothing if the kind is the house number. Otherwise it adds city and
// street where present, in that order, preceded by the state or province in variant 2.
void NavigationStrategyAbstractPrivate::prepareIdListVyq(const RecognizerIntent& intent, QStringList& ids) const
{
    const QSet<int> recognized = recognizedSlots(intent);
    for (const RecognizerHint& hint : intent.hints) {
        if (recognized.size() == 1) {
            for (int slot : Kov::sortedSlots(hint)) {
                if (idSlots.contains(quint16(slot)))
                    ids.append(hint.values.value(slot));
            }
            continue;
        }
        if (SystemSettings::navigationVariant() == 2 && hint.values.contains(gen::RECOG_SLOT_Nav_StateProvinceID))
            ids.append(hint.values.value(gen::RECOG_SLOT_Nav_StateProvinceID));
        if (hint.values.contains(gen::RECOG_SLOT_Nav_CityID))
            ids.append(hint.values.value(gen::RECOG_SLOT_Nav_CityID));
        if (hint.values.contains(gen::RECOG_SLOT_Nav_StreetID))
            ids.append(hint.values.value(gen::RECOG_SLOT_Nav_StreetID));
    }
}

// Unlike prepareIdListVyq, this gives each hint of a composed address the same number of ids, so
// the flat list can be divided evenly again. A hint that has none of the four ids is skipped.
void NavigationStrategyAbstractPrivate::prepareIdListMost(const RecognizerIntent& intent, QStringList& ids) const
{
    const QSet<int> recognized = recognizedSlots(intent);
    for (const RecognizerHint& hint : intent.hints) {
        QStringList hintIds;
        if (recognized.size() == 1) {
            for (int slot : Kov::sortedSlots(hint)) {
                if (idSlots.contains(quint16(slot)))
                    hintIds.append(hint.values.value(slot));
            }
        } else {
            // The order runs from the widest area to the narrowest; the trimming below relies on
            // it.
            for (int slot : {gen::RECOG_SLOT_Nav_StateProvinceID, gen::RECOG_SLOT_Nav_CityID,
                             gen::RECOG_SLOT_Nav_DistrictID, gen::RECOG_SLOT_Nav_StreetID}) {
                if (hint.values.contains(slot))
                    hintIds.append(hint.values.value(slot));
            }
            if (hintIds.isEmpty()) {
                qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to handle empty id list";
                continue;
            }
            // Only the two narrowest ids are kept: state 5, city 12 and street 90 become 12 and
            // 90.
            if (hintIds.size() >= 3)
                hintIds = hintIds.mid(hintIds.size() - 2);
            // A lone id is filled up to two entries, so city 12 alone becomes 0 and 12.
            if (hintIds.size() == 1)
                hintIds.prepend(QStringLiteral("0"));
            // The test looks at the slots of the whole intent, not of this hint. As soon as one
            // hint has a house number, each hint gets a third entry, "0" where it has none, and
            // the groups stay equally long.
            if (SystemSettings::isChineseNavigation() && recognized.contains(gen::RECOG_SLOT_Nav_Housenumber))
                hintIds.append(hint.values.value(gen::RECOG_SLOT_Nav_Housenumber, QStringLiteral("0")));
        }
        ids.append(hintIds);
    }
}

// Keeps the first hint for each pair of street id and house number, in the original order. Hints
// lacking a city or street id are not compared and stay. A missing house number counts as an empty
// one, so two hints for the same street without a number are duplicates.
void NavigationStrategyAbstractPrivate::removeDuplicatedAddresses(RecognizerIntent& intent)
{
    qCDebug(lcKovContext) << Q_FUNC_INFO;
    QHash<QString, QSet<QString>> seen;
    QList<RecognizerHint> kept;
    for (const RecognizerHint& hint : qAsConst(intent.hints)) {
        if (!hint.values.contains(gen::RECOG_SLOT_Nav_CityID) || !hint.values.contains(gen::RECOG_SLOT_Nav_StreetID)) {
            kept.append(hint);
            continue;
        }
        const QString street = hint.values.value(gen::RECOG_SLOT_Nav_StreetID);
        const QString house = hint.values.value(gen::RECOG_SLOT_Nav_Housenumber);
        QSet<QString>& houses = seen[street];
        if (houses.contains(house)) {
            qCDebug(lcKovContext) << Q_FUNC_INFO << "Remove duplicated address:" << Kov::SlotValuesInOrder{hint};
            continue;
        }
        houses.insert(house);
        kept.append(hint);
    }
    intent.hints = kept;
}

// Keeps the first hint for each value of the slot. Hints that lack the slot are dropped as well,
// in contrast to removeDuplicatedAddresses, which keeps what it cannot compare.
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

// Registers a call so that answers can find it. The list holds the bare pointer, so the call must
// stay alive until waitForCall has taken it out again. Opening it before the request is sent keeps
// a quick answer from being missed.
void NavigationStrategyAbstractPrivate::openCall(ServiceCall* call)
{
    QMutexLocker locker(&callMutex);
    openCalls.append(call);
}

void NavigationStrategyAbstractPrivate::setCallHandle(ServiceCall* call, const SenderHandle& handle)
{
    QMutexLocker locker(&callMutex);
    // Without a valid handle no answer could ever be matched, so the call is finished as failed at
    // once and its waiter need not sit out the timeout.
    if (!handle.valid) {
        call->answered = true;
        call->succeeded = false;
    } else {
        call->handle = handle;
        call->handleKnown = true;
        // The answer may have come in before the handle was known. answerCall has parked such
        // answers here, and the one with this handle completes the call now.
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

// For answers that carry no handle: the call of this kind that was opened first and is still
// unanswered gets it. If there is none, the answer is dropped.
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

void NavigationStrategyAbstractPrivate::answerCall(int kind, const SenderHandle& handle, bool succeeded)
{
    QMutexLocker locker(&callMutex);
    for (ServiceCall* call : qAsConst(openCalls)) {
        if (call->kind != kind || call->answered)
            continue;
        if (!call->handleKnown) {
            // It is still open whether this answer belongs to the call, so it is parked for
            // setCallHandle. The loop goes on, because a later call may already own the handle.
            call->early.append(qMakePair(handle, succeeded));
        } else if (call->handle == handle) {
            call->answered = true;
            call->succeeded = succeeded;
            callChanged.wakeAll();
            return;
        }
    }
}

// Must be called with callMutex held. An abort ends only calls marked abortable, while shutdown or
// the loss of the service ends every wait.
bool NavigationStrategyAbstractPrivate::stopsLocked(const ServiceCall* call) const
{
    return shuttingDown || !hasServiceLocked() || (call->abortable && isAborted());
}

// Returns whether an answer came, not whether it was a good one; that is in the call's succeeded
// field. The call leaves the open list on every outcome, so later answers no longer reach it.
bool NavigationStrategyAbstractPrivate::waitForCall(ServiceCall* call)
{
    QDeadlineTimer deadline(timeout.load());
    QMutexLocker locker(&callMutex);
    // The stop conditions are looked at only after a wake-up, so whoever changes one of them has
    // to wake callChanged, or the waiter notices it no sooner than the deadline.
    while (!call->answered && !stopsLocked(call)) {
        if (!callChanged.wait(&callMutex, deadline))
            break;
    }
    openCalls.removeOne(call);
    // Read with the mutex still held, so an answer that arrived just as the time ran out still
    // counts.
    return call->answered;
}

// Waits without a time limit until no other job holds the turn. Only a caller that got true may
// call releaseTurn; after false the turn may belong to another job.
bool NavigationStrategyAbstractPrivate::acquireTurn(bool abortable)
{
    QMutexLocker locker(&callMutex);
    while (busy) {
        if (shuttingDown || (abortable && isAborted()))
            return false;
        callChanged.wait(&callMutex);
    }
    // Needed besides the check in the loop: the turn may be free from the start, or become free in
    // the same moment as a shutdown or abort.
    if (shuttingDown || (abortable && isAborted()))
        return false;
    busy = true;
    return true;
}

void NavigationStrategyAbstractPrivate::releaseTurn()
{
    QMutexLocker locker(&callMutex);
    busy = false;
    // Jobs waiting for answers sleep on the same condition, so waking a single thread could pick
    // one that has no use for the turn.
    callChanged.wakeAll();
}

// The back end receives this before the base class and the members are constructed, so during its
// own construction it can keep the pointer but must not use the strategy through it.
NavigationStrategy::NavigationStrategy()
    : NavigationStrategy(Kov::Backends::createNavigationStrategy(this))
{
}

// Without a navigation back end on this platform the strategy has the base's private object only.
NavigationStrategy::NavigationStrategy(NavigationStrategyAbstractPrivate* backEnd)
    : AbstractStrategy(backEnd ? *backEnd : *new AbstractStrategyPrivate(this, nullptr, false))
    , d(backEnd)
{
    // A report in the background pool may wait on the service for long; it must not outlive
    // the application object (nor keep its destructor waiting).
    if (d)
        ApplicationExit::add(this, [this] { d->shutDown(); });
}

NavigationStrategy::~NavigationStrategy()
{
    // The registered callback captures this and must not be run once the object is gone. The
    // removal is also requested when no back end existed and nothing was added.
    ApplicationExit::remove(this);
}

// Returns false without touching the intent if there is no back end or the intent is not a
// navigation one; otherwise the back end's result is passed on.
bool NavigationStrategy::run(RecognizerIntent& intent)
{
    if (!d || !NavigationStrategyAbstractPrivate::isNavigationIntent(intent.id))
        return false;
    return d->run(intent);
}

ContextManager::StrategyType NavigationStrategy::id() const
{
    return ContextManager::StrategyNavigation;
}

void NavigationStrategy::abort()
{
    if (d)
        d->abort();
}

void NavigationStrategy::sendResultsToNavigation()
{
    if (d)
        d->sendResultsToNavigation();
}

void NavigationStrategy::setSpecialCitiesMapping(const QHash<QByteArray, QByteArray>& mapping)
{
    if (d)
        d->setSpecialCitiesMapping(mapping);
}

void NavigationStrategy::setNavigationFilter(const QHash<unsigned short, QByteArray>& filter)
{
    if (d)
        d->setNavigationFilter(filter);
}

// A default context is stored without a warning and does not use up the single one, because it is
// compared before the flag is exchanged.
void NavigationStrategy::setNavigationContext(const NavigationContext& context)
{
    if (!d)
        return;
    // Neither navigation service takes the host's context (the proxy's speech input is started
    // with a context of its own), so a host that sets one hears once that it changes nothing.
    if (context != NavigationContext() && !d->warnedNavigationContext.exchange(true))
        qCWarning(lcKovContext).noquote()
            << Q_FUNC_INFO
            << "The navigation context is stored only: no navigation service takes it, so it changes no "
               "result (this warning comes once)";
    d->setNavigationContext(context);
}

void NavigationStrategy::setEcoFilePath(const QString& path)
{
    if (d)
        d->setEcoFilePath(path);
}
