/*
 * Completes the hints of a navigation intent through the MOST navigation controller: it drops
 * duplicates, fills in missing parent ids, sends the ids for translation and writes the returned
 * texts and phonetics into the hints. run() leads through these steps and keeps an array window
 * open around the translation. Service calls go through blockingCall(), which registers an open
 * call, sends the request and waits until a signal handler reports the answer through
 * answerCall(). The controller pointer and the open calls are shared between threads under
 * callMutex, and callChanged wakes the waiters.
 */
#include "context/strategies/private/navigationstrategy_most_p.h"

#include "context/strategies/private/hintslot_p.h"
#include "context/strategies/private/intentset_p.h"

#include "services/servicefactory.h"
#include "services/systemsettings.h"
#include "context/private/logging_p.h"

#include <QtConcurrent>
#include <QtDebug>

#include <algorithm>

namespace {

// A set of texts in a log line, written as QDebug writes a set but in text order.
struct TextsInOrder
{
    const QSet<QString>& texts;
};

QDebug operator<<(QDebug debug, const TextsInOrder& set)
{
    // QSet has no defined iteration order; sorting makes equal sets give equal log lines, so "b"
    // and "a" are written as QSet("a", "b").
    QStringList sorted(set.texts.cbegin(), set.texts.cend());
    sorted.sort();
    const QDebugStateSaver saver(debug);
    debug.nospace() << "QSet(";
    for (int i = 0; i < sorted.size(); ++i)
        debug << (i ? ", " : "") << sorted.at(i);
    debug << ')';
    return debug;
}

const quint16 PhoneticCriterion = 330;

} // namespace

NavigationStrategyMostPrivate::NavigationStrategyMostPrivate(NavigationStrategy* strategy)
    : QObject(nullptr)
    , NavigationStrategyAbstractPrivate(strategy)
{
    ServiceFactory::watch<NavigationStdController>(this, [this] { subscribeToNavigationStdController(); });
}

// shutDown() has to be called here and not in the base destructor: it calls
// waitForBackgroundWork(), and by then this class's version and the cleanups pool would be gone.
NavigationStrategyMostPrivate::~NavigationStrategyMostPrivate()
{
    // A closing still in flight uses the controller and our lock.
    shutDown();
    unsubscribeFromNavigationStdController();
}

void NavigationStrategyMostPrivate::waitForBackgroundWork()
{
    cleanups.waitForDone();
}

// Gives the descriptor codes whose text may fill a slot. They depend on the region: 257 marks a
// city with Korean navigation but a state or province elsewhere. The order within a list carries
// no weight, and a slot without an entry gets an empty list and so no text.
QList<quint16> NavigationStrategyMostPrivate::criteria(quint16 slot)
{
    const bool korea = SystemSettings::isKoreaNavigation();
    switch (slot) {
    case gen::RECOG_SLOT_Nav_CityID:
        return korea ? QList<quint16>{2, 329, 257} : QList<quint16>{2, 329, 258};
    case gen::RECOG_SLOT_Nav_StateProvinceID:
        return korea ? QList<quint16>{9, 329, 256} : QList<quint16>{9, 329, 257};
    case gen::RECOG_SLOT_Nav_DistrictID:
        return korea ? QList<quint16>{10, 258} : QList<quint16>{10, 259};
    case gen::RECOG_SLOT_Nav_StreetID:
        return {3};
    case gen::RECOG_SLOT_Nav_LevelID:
        return {260, 261, 262, 263, 293};
    case gen::RECOG_SLOT_Nav_Housenumber:
        return {337, 5};
    default:
        return {};
    }
}

void NavigationStrategyMostPrivate::subscribeToNavigationStdController()
{
    auto* controller = qobject_cast<NavigationStdController*>(
        ServiceFactory::instanceOf(NavigationStdController::staticMetaObject.className()));
    {
        QMutexLocker locker(&callMutex);
        if (controller == navigationStdController)
            return;
    }
    unsubscribeFromNavigationStdController();
    if (!controller)
        return;
    // Direct: each answer is matched to its call under our lock in the thread it comes from,
    // so a blocking call never depends on the event loop of the thread it holds up.
    connect(controller, &NavigationStdController::inputResultListChanged, this,
            &NavigationStrategyMostPrivate::_q_inputResultListChanged, Qt::DirectConnection);
    connect(controller, &NavigationStdController::sdsTranslateListFailed, this,
            &NavigationStrategyMostPrivate::_q_sdsTranslateListFailed, Qt::DirectConnection);
    connect(controller, &NavigationStdController::createArrayWindowSucceeded, this,
            &NavigationStrategyMostPrivate::_q_createArrayWindowSucceeded, Qt::DirectConnection);
    connect(controller, &NavigationStdController::createArrayWindowFailed, this,
            &NavigationStrategyMostPrivate::_q_createArrayWindowFailed, Qt::DirectConnection);
    connect(controller, &NavigationStdController::destroyArrayWindowSucceeded, this,
            &NavigationStrategyMostPrivate::_q_destroyArrayWindowSucceeded, Qt::DirectConnection);
    connect(controller, &NavigationStdController::destroyArrayWindowFailed, this,
            &NavigationStrategyMostPrivate::_q_destroyArrayWindowFailed, Qt::DirectConnection);
    connect(controller, &QObject::destroyed, this,
            &NavigationStrategyMostPrivate::unsubscribeFromNavigationStdController);
    // Published after the connections are made, so that a call which sees the pointer also gets
    // its answer delivered.
    QMutexLocker locker(&callMutex);
    navigationStdController = controller;
    callChanged.wakeAll();
}

void NavigationStrategyMostPrivate::unsubscribeFromNavigationStdController()
{
    NavigationStdController* controller;
    {
        QMutexLocker locker(&callMutex);
        controller = navigationStdController;
        navigationStdController = nullptr;
        // Waiting calls wake and check again whether they still have a service, instead of
        // sleeping until their deadline.
        callChanged.wakeAll();
    }
    if (controller)
        disconnect(controller, nullptr, this, nullptr);
}

void NavigationStrategyMostPrivate::_q_inputResultListChanged()
{
    // This signal carries no handle, so the answer goes to the first open translation call that is
    // still unanswered.
    answerCall(TranslateCall, true);
}

void NavigationStrategyMostPrivate::_q_sdsTranslateListFailed(quint8 code, const QByteArray& info)
{
    Q_UNUSED(code)
    Q_UNUSED(info)
    answerCall(TranslateCall, false);
}

void NavigationStrategyMostPrivate::_q_createArrayWindowSucceeded(const SenderHandle& handle, quint16 window)
{
    Q_UNUSED(window)
    answerCall(CreateWindowCall, handle, true);
}

void NavigationStrategyMostPrivate::_q_createArrayWindowFailed(const SenderHandle& handle, quint8 code,
                                                               const QByteArray& info)
{
    Q_UNUSED(code)
    Q_UNUSED(info)
    answerCall(CreateWindowCall, handle, false);
}

void NavigationStrategyMostPrivate::_q_destroyArrayWindowSucceeded(const SenderHandle& handle)
{
    answerCall(DestroyWindowCall, handle, true);
}

void NavigationStrategyMostPrivate::_q_destroyArrayWindowFailed(const SenderHandle& handle, quint8 code,
                                                                const QByteArray& info)
{
    Q_UNUSED(code)
    Q_UNUSED(info)
    answerCall(DestroyWindowCall, handle, false);
}

void NavigationStrategyMostPrivate::abort()
{
    // The run's cancellation is already set; wake its wait so that it sees it.
    QMutexLocker locker(&callMutex);
    // Waking under the lock closes the gap between a waiter's check for cancellation and its
    // sleep; without it the wake could be lost.
    callChanged.wakeAll();
}

// On false the hints may already have lost duplicates or gained ids. True means that the run
// reached its end, even if the translation failed and no text was added.
bool NavigationStrategyMostPrivate::run(RecognizerIntent& intent)
{
    qCDebug(lcKovContext) << Q_FUNC_INFO;
    NavigationStdController* controller;
    {
        QMutexLocker locker(&callMutex);
        controller = navigationStdController;
    }
    if (!controller)
        return false;

    if (SystemSettings::isJapanKoreaNavigation())
        removeDuplicatedResults(intent);
    else if (SystemSettings::isChineseNavigation())
        removeDuplicatedSpecialCities(intent);
    addMissingIdsIfNeeded(intent);

    QStringList ids;
    prepareIdListMost(intent, ids);
    if (ids.isEmpty() || intent.hints.isEmpty())
        return false;

    // An unconfirmed window does not end the run; the translation is still tried.
    if (!createArrayWindow())
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Array window not confirmed";
    if (isAborted()) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Navigation strategy was aborted";
        // Closed even if the opening was not confirmed, as the request may still have gone out. In
        // the background, so that a cancelled run returns without waiting for the answer.
        cleanupArrayWindow(false);
        return false;
    }

    const bool translated = callSdsTranslateList(ids.join(QLatin1Char(';')), generateTranslationOptions(intent));
    if (isAborted()) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Navigation strategy was aborted";
        cleanupArrayWindow(false);
        return false;
    }

    // Only this call's own answer may fill the hints: after a failure or a time-out the list
    // still holds an earlier translation.
    if (translated) {
        QList<LocationInputResult> results;
        {
            // Read again because the controller may have gone during the wait; the results then
            // stay empty and no hint changes.
            QMutexLocker locker(&callMutex);
            controller = navigationStdController;
        }
        if (controller)
            results = controller->locationInputResultList();
        addOrthographies(intent, results);
    } else {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Translation failed or not answered; hints left unchanged";
    }
    cleanupArrayWindow(true);
    return true;
}

// Sends one request and waits for its answer; true only if the answer came and reported success. A
// missing controller, a shutdown, a time-out or, for an abortable call, a cancellation gives
// false. withHandle selects matching by the returned handle instead of by kind alone.
bool NavigationStrategyMostPrivate::blockingCall(CallKind kind, bool abortable,
                                                 const std::function<SenderHandle(NavigationStdController*)>& request,
                                                 bool withHandle)
{
    // Capturing request by reference works because result() below keeps this function from
    // returning before the task has ended.
    auto task = [this, kind, abortable, &request, withHandle]() -> bool {
        ServiceCall call;
        call.kind = kind;
        call.abortable = abortable;
        NavigationStdController* controller;
        {
            QMutexLocker locker(&callMutex);
            controller = navigationStdController;
            if (!controller || shuttingDown)
                return false;
            // Open before the request: an answer given inside it must not be lost.
            openCalls.append(&call);
        }
        // Sent without holding callMutex: the handlers are connected directly, so an answer given
        // inside the request locks that mutex in this same thread.
        const SenderHandle handle = request(controller);
        if (withHandle)
            setCallHandle(&call, handle);
        // Also takes the call out of openCalls, which must happen before this local object goes
        // away.
        const bool answered = waitForCall(&call);
        return answered && call.succeeded;
    };
    return QtConcurrent::run(QThreadPool::globalInstance(), task).result();
}

bool NavigationStrategyMostPrivate::createArrayWindow()
{
    return blockingCall(CreateWindowCall, true,
                        [](NavigationStdController* c) { return c->initializeArrayWindow(); }, true);
}

bool NavigationStrategyMostPrivate::destroyArrayWindow()
{
    // Not cut short by a cancellation: the window is closed whatever happened to the run.
    return blockingCall(DestroyWindowCall, false,
                        [](NavigationStdController* c) { return c->destroyArrayWindow(); }, true);
}

bool NavigationStrategyMostPrivate::callSdsTranslateList(const QString& ids, const QString& options)
{
    return blockingCall(TranslateCall, true,
                        [ids, options](NavigationStdController* c) {
                            c->sdsTranslateList(ids, QString(), QString(), options);
                            return SenderHandle();
                        },
                        false);
}

// With wait, the closing has been answered or given up on return; without it, the closing runs on
// the cleanups pool, which shutDown() waits for.
void NavigationStrategyMostPrivate::cleanupArrayWindow(bool wait)
{
    if (wait)
        destroyArrayWindow();
    else
        cleanups.start([this] { destroyArrayWindow(); });
}

bool NavigationStrategyMostPrivate::waitForCleanups(int timeoutMs)
{
    return cleanups.waitForDone(timeoutMs);
}

// Must agree with the id list from prepareIdListMost(), which branches on the same count of
// recognized slots. Two hints that each hold just a city count as one slot and give case=single; a
// city and a street give case=double, and a housenumber on top gives case=double_housenumber.
QString NavigationStrategyMostPrivate::generateTranslationOptions(const RecognizerIntent& intent) const
{
    if (intent.hints.isEmpty())
        return QStringLiteral("case=single");
    const QSet<int> recognized = recognizedSlots(intent);
    if (recognized.size() == 1) {
        if (recognized.contains(gen::RECOG_SLOT_Nav_Housenumber))
            return QStringLiteral("case=housenumber");
        if (recognized.contains(gen::RECOG_SLOT_Nav_ZIPCodeID))
            return QStringLiteral("case=zipcode");
        return QStringLiteral("case=single");
    }
    return recognized.contains(gen::RECOG_SLOT_Nav_Housenumber) ? QStringLiteral("case=double_housenumber")
                                            : QStringLiteral("case=double");
}

// Adds at most one id per hint, taken from the navigation filter. A lone street gets a city or,
// outside the address intents, the filter's district if there is one; a district gets a city, and
// a city gets a province. The branches exclude each other, so a street that has just received a
// city gets no province in the same pass. An empty filter value inserts nothing.
void NavigationStrategyMostPrivate::addMissingIdsIfNeeded(RecognizerIntent& intent)
{
    qCDebug(lcKovContext) << Q_FUNC_INFO;
    QByteArray province;
    QByteArray city;
    extractOneShotFilterIds(navigationFilter, province, city);
    const QString provinceText = QString::fromUtf8(province);
    const QString cityText = QString::fromUtf8(city);
    for (RecognizerHint& hint : intent.hints) {
        QHash<int, QString>& values = hint.values;
        if (values.contains(gen::RECOG_SLOT_Nav_StreetID) && !values.contains(gen::RECOG_SLOT_Nav_DistrictID)
            && !values.contains(gen::RECOG_SLOT_Nav_CityID)
            && !values.contains(gen::RECOG_SLOT_Nav_StateProvinceID)) {
            if (Kov::isIntentIn(AddressIntents, intent.id)) {
                if (!cityText.isEmpty())
                    values.insert(gen::RECOG_SLOT_Nav_CityID, cityText);
            } else {
                const QString district = QString::fromUtf8(navigationFilter.value(10));
                if (district.isEmpty()) {
                    if (!cityText.isEmpty())
                        values.insert(gen::RECOG_SLOT_Nav_CityID, cityText);
                } else {
                    values.insert(gen::RECOG_SLOT_Nav_DistrictID, district);
                }
            }
        } else if (values.contains(gen::RECOG_SLOT_Nav_DistrictID) && !values.contains(gen::RECOG_SLOT_Nav_CityID)
                   && !values.contains(gen::RECOG_SLOT_Nav_StateProvinceID)) {
            if (!cityText.isEmpty())
                values.insert(gen::RECOG_SLOT_Nav_CityID, cityText);
        } else if (values.contains(gen::RECOG_SLOT_Nav_CityID)
                   && !values.contains(gen::RECOG_SLOT_Nav_StateProvinceID)) {
            if (!provinceText.isEmpty())
                values.insert(gen::RECOG_SLOT_Nav_StateProvinceID, provinceText);
        }
    }
}

// Collects the ids without their slots, so hints with the same ids in different slots count as
// equal.
QSet<QString> NavigationStrategyMostPrivate::extractsIds(const RecognizerHint& hint) const
{
    QSet<QString> ids;
    for (auto it = hint.values.constBegin(); it != hint.values.constEnd(); ++it) {
        // A key beyond 16 bits would wrap in the cast below: 73850 would become 8314 and pass for
        // an id slot.
        if (it.key() < 0 || it.key() > 0xFFFF)
            continue;
        if (idSlots.contains(quint16(it.key())) || housenumberSlots.contains(quint16(it.key())))
            ids.insert(it.value());
    }
    return ids;
}

// Keeps the first hint of each id set, in the given order. Hints without ids share the empty set,
// so the second of them is dropped too.
void NavigationStrategyMostPrivate::removeDuplicatedResults(RecognizerIntent& intent)
{
    QList<QSet<QString>> seen;
    QList<RecognizerHint> kept;
    for (const RecognizerHint& hint : qAsConst(intent.hints)) {
        const QSet<QString> ids = extractsIds(hint);
        if (seen.contains(ids)) {
            qCDebug(lcKovContext) << Q_FUNC_INFO << "Remove duplicated hint:" << TextsInOrder{ids};
            continue;
        }
        seen.append(ids);
        kept.append(hint);
    }
    intent.hints = kept;
}

// Drops a city hint when another hint names the same place as a state or province. If city 100
// maps to province 7, {city 100} becomes the candidate {province 7} and is dropped if a hint with
// exactly that table exists; the province hint stays. Other values count as well, so {city 100,
// street 5} is kept beside {province 7}.
void NavigationStrategyMostPrivate::removeDuplicatedSpecialCities(RecognizerIntent& intent)
{
    QList<QHash<int, QString>> stateTables;
    for (const RecognizerHint& hint : qAsConst(intent.hints)) {
        if (hint.values.contains(gen::RECOG_SLOT_Nav_StateProvinceID))
            stateTables.append(hint.values);
    }
    QList<RecognizerHint> kept;
    for (const RecognizerHint& hint : qAsConst(intent.hints)) {
        if (!hint.values.contains(gen::RECOG_SLOT_Nav_CityID)) {
            kept.append(hint);
            continue;
        }
        QHash<int, QString> candidate = hint.values;
        candidate.insert(gen::RECOG_SLOT_Nav_StateProvinceID,
                         QString::fromUtf8(
                             specialCitiesMapping.value(hint.values.value(gen::RECOG_SLOT_Nav_CityID).toUtf8())));
        // Without the city id, a hint that holds both ids cannot match its own table.
        candidate.remove(gen::RECOG_SLOT_Nav_CityID);
        if (!stateTables.contains(candidate))
            kept.append(hint);
    }
    intent.hints = kept;
}

// Fills each hint from the result whose position is the hint's index plus one, so index 0 takes
// position 1. A hint without a result stays as it is, and an empty text or phonetic overwrites
// nothing.
void NavigationStrategyMostPrivate::addOrthographies(RecognizerIntent& intent, const QList<LocationInputResult>& results)
{
    QList<RecognizerHint> hints = intent.hints;
    for (int i = 0; i < hints.size(); ++i) {
        const auto result = std::find_if(results.cbegin(), results.cend(),
                                         [i](const LocationInputResult& r) { return r.position == i + 1; });
        if (result == results.cend()) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Kov didn't get LocationInputResultList";
            continue;
        }
        RecognizerHint& hint = hints[i];
        QList<int> keys = Kov::sortedSlots(hint);
        // Lets a street hint without a district id still receive the district's name if the result
        // carries one.
        if (keys.contains(gen::RECOG_SLOT_Nav_StreetID) && !keys.contains(gen::RECOG_SLOT_Nav_DistrictID))
            keys.append(gen::RECOG_SLOT_Nav_DistrictID);
        for (int key : qAsConst(keys)) {
            if (key < 0 || key > 0xFFFF)
                continue;
            quint16 textTarget = 0;
            if (idSlots.contains(quint16(key)))
                textTarget = slotIdToSlotName(quint16(key));
            else if (housenumberSlots.contains(quint16(key)))
                textTarget = quint16(key);
            if (textTarget == 0)
                continue;
            // For the address intents the phonetic goes into the city's slot whichever key is
            // being handled; otherwise each key has its own target.
            const quint16 phoneticTarget =
                Kov::isIntentIn(AddressIntents, intent.id) ? quint16(gen::RECOG_SLOT_Nav_CityPhonetics)
                                                           : slotIdToSlotPhonetic(quint16(key));
            const QList<quint16> codes = criteria(quint16(key));
            QString text;
            QString phonetic;
            // The last matching descriptor wins, as the loop does not stop at a match.
            for (const LocationDescriptor& descriptor : result->descriptors) {
                if (codes.contains(descriptor.selectionCriterion))
                    text = descriptor.dataToString();
                if (descriptor.selectionCriterion == PhoneticCriterion)
                    phonetic = descriptor.dataToString();
            }
            if (!text.isEmpty())
                hint.values[textTarget] = text;
            if (phoneticTarget != 0 && !phonetic.isEmpty())
                hint.values[phoneticTarget] = phonetic;
        }
    }
    intent.hints = hints;
}
