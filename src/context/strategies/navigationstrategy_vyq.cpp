/*
 * Looks up names and phonetics for the ids in a recognised navigation intent and hands the hints
 * to the navigation service as speech entries. run() takes a turn, tidies the hints, opens speech
 * input for addresses with ids, fetches an orthography file, merges its rows into the hints and
 * sends the entries. An incomplete intent is parked in pendingIntent instead, and
 * sendResultsToNavigation() later sends it from a one-thread pool. The service answers by signal,
 * so blockingCall() turns each request into a wait that the matching _q_ slot ends. callMutex
 * guards the proxy pointer, the open calls and the parked intent.
 */
#include "context/strategies/private/navigationstrategy_vyq_p.h"

#include "context/strategies/private/intentset_p.h"

#include "services/servicefactory.h"
#include "services/systemsettings.h"
#include "context/private/logging_p.h"

#include <QFileInfo>
#include <QtConcurrent>
#include <QtDebug>

#include <algorithm>

namespace {

// Runs when the library or program is loaded, through Q_CONSTRUCTOR_FUNCTION below. Qt needs the
// registered name to carry this type as an argument of a queued signal.
void registerNavigationVyqMetaTypes()
{
    qRegisterMetaType<VYQ::ResultType>("VYQ::ResultType");
}

struct SlotInputField
{
    gen::NluSlot slot;
    NavigationProxy::InputFieldType type;
};

// Country and state slots share one field type, so the receiver cannot tell them apart by type. A
// slot that is not listed gets InputFieldUndefined from inputFieldType().
constexpr SlotInputField s_slotInputFields[] = {
    {gen::RECOG_SLOT_Nav_CityID, NavigationProxy::InputFieldCity},
    {gen::RECOG_SLOT_Nav_CountryID, NavigationProxy::InputFieldCountryOrState},
    {gen::RECOG_SLOT_Nav_IntersectionID, NavigationProxy::InputFieldIntersection},
    {gen::RECOG_SLOT_Nav_StateProvinceID, NavigationProxy::InputFieldCountryOrState},
    {gen::RECOG_SLOT_Nav_StreetID, NavigationProxy::InputFieldStreet},
    {gen::RECOG_SLOT_Nav_ZIPCodeID, NavigationProxy::InputFieldZipCode},
    {gen::RECOG_SLOT_Nav_Housenumber, NavigationProxy::InputFieldHousenumber},
};

// Column names of the orthography file. They must match its header exactly: parseOrthographyFile()
// refuses a file without the first three and merely warns when the fourth is absent.
const QString EntryId = QStringLiteral("Entry_ID");
const QString EntryOrtho = QStringLiteral("Entry_Ortho");
const QString EntryPho = QStringLiteral("Entry_Pho");
const QString EntryNamedObjId = QStringLiteral("Entry_namedObjID");

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerNavigationVyqMetaTypes)

NavigationStrategyVyqPrivate::NavigationStrategyVyqPrivate(NavigationStrategy* strategy)
    : QObject(nullptr)
    , NavigationStrategyAbstractPrivate(strategy)
{
    // One thread makes queued reports run one after another, in the order they were started.
    reports.setMaxThreadCount(1);
    // The callback takes nothing from the factory; subscribeToNavigationProxy() looks the instance
    // up again and copes with a new, an unchanged or a missing one.
    ServiceFactory::watch<NavigationProxy>(this, [this] { subscribeToNavigationProxy(); });
}

NavigationStrategyVyqPrivate::~NavigationStrategyVyqPrivate()
{
    shutDown();
    unsubscribeFromNavigationProxy();
}

void NavigationStrategyVyqPrivate::waitForBackgroundWork()
{
    reports.waitForDone();
}

NavigationProxy::InputFieldType NavigationStrategyVyqPrivate::inputFieldType(int slot)
{
    for (const SlotInputField& entry : s_slotInputFields) {
        if (entry.slot == slot)
            return entry.type;
    }
    return NavigationProxy::InputFieldUndefined;
}

// Brings the connections in line with the factory's present proxy. An unchanged proxy returns
// early, since connecting twice would deliver each answer twice. With no proxy the old one is
// still dropped.
void NavigationStrategyVyqPrivate::subscribeToNavigationProxy()
{
    auto* proxy = qobject_cast<NavigationProxy*>(
        ServiceFactory::instanceOf(NavigationProxy::staticMetaObject.className()));
    {
        // The lock ends with this block because unsubscribeFromNavigationProxy() takes callMutex
        // itself.
        QMutexLocker locker(&callMutex);
        if (proxy == navigationProxy)
            return;
    }
    unsubscribeFromNavigationProxy();
    if (!proxy)
        return;
    // Direct: the answers are recorded under our lock from whichever thread the proxy answers
    // in, so they never wait for an event loop that a blocking call may be holding up.
    connect(proxy, &NavigationProxy::getSpeechOrthographiesSucceeded, this,
            &NavigationStrategyVyqPrivate::_q_getSpeechOrthographiesSucceeded, Qt::DirectConnection);
    connect(proxy, &NavigationProxy::getSpeechOrthographiesFailed, this,
            &NavigationStrategyVyqPrivate::_q_getSpeechOrthographiesFailed, Qt::DirectConnection);
    connect(proxy, &NavigationProxy::setRecognizedSpeechInputSucceeded, this,
            &NavigationStrategyVyqPrivate::_q_setRecognizedSpeechInputSucceeded, Qt::DirectConnection);
    connect(proxy, &NavigationProxy::setRecognizedSpeechInputFailed, this,
            &NavigationStrategyVyqPrivate::_q_setRecognizedSpeechInputFailed, Qt::DirectConnection);
    // The fakeStartSpeechInput signals are what answers a startSpeechInput() request here; their
    // slots close the StartSpeechInputCall.
    connect(proxy, &NavigationProxy::fakeStartSpeechInputSucceeded, this,
            &NavigationStrategyVyqPrivate::_q_startSpeechInputSucceeded, Qt::DirectConnection);
    connect(proxy, &NavigationProxy::fakeStartSpeechInputFailed, this,
            &NavigationStrategyVyqPrivate::_q_startSpeechInputFailed, Qt::DirectConnection);
    connect(proxy, &QObject::destroyed, this, &NavigationStrategyVyqPrivate::unsubscribeFromNavigationProxy);
    // The pointer is published after the connections are made, so a call that finds a proxy here
    // also has its answer signals connected.
    QMutexLocker locker(&callMutex);
    navigationProxy = proxy;
    callChanged.wakeAll();
}

// Also runs on the proxy's destroyed signal. The pointer is cleared under the lock first, so no
// new call can pick up the old proxy, and waiters are woken to notice the change.
void NavigationStrategyVyqPrivate::unsubscribeFromNavigationProxy()
{
    NavigationProxy* proxy;
    {
        QMutexLocker locker(&callMutex);
        proxy = navigationProxy;
        navigationProxy = nullptr;
        callChanged.wakeAll();
    }
    // Done outside callMutex, as directly connected answers need that mutex too. One call removes
    // the connections from this proxy to this object, the one to destroyed included.
    if (proxy)
        disconnect(proxy, nullptr, this, nullptr);
}

void NavigationStrategyVyqPrivate::_q_getSpeechOrthographiesSucceeded(const QString& filePath)
{
    // An empty path counts as a failed call, because there would be no file to parse.
    answerCall(OrthographiesCall, !filePath.isEmpty(), filePath);
}

void NavigationStrategyVyqPrivate::_q_getSpeechOrthographiesFailed(VYQ::ResultType result)
{
    Q_UNUSED(result)
    answerCall(OrthographiesCall, false);
}

void NavigationStrategyVyqPrivate::_q_setRecognizedSpeechInputSucceeded()
{
    answerCall(RecognizedInputCall, true);
}

void NavigationStrategyVyqPrivate::_q_setRecognizedSpeechInputFailed(VYQ::ResultType result)
{
    Q_UNUSED(result)
    answerCall(RecognizedInputCall, false);
}

void NavigationStrategyVyqPrivate::_q_startSpeechInputSucceeded()
{
    answerCall(StartSpeechInputCall, true);
}

void NavigationStrategyVyqPrivate::_q_startSpeechInputFailed(VYQ::ResultType result)
{
    Q_UNUSED(result)
    answerCall(StartSpeechInputCall, false);
}

void NavigationStrategyVyqPrivate::abort()
{
    // The run's cancellation is already set; wake its wait so that it sees it.
    QMutexLocker locker(&callMutex);
    // Waking under callMutex keeps the signal from falling between a waiter's check of the
    // cancellation and its going to sleep.
    callChanged.wakeAll();
}

// Cancelling a run ends abortable work alone, so a report, which passes false, goes on after an
// abort. Shutting down ends both kinds.
bool NavigationStrategyVyqPrivate::stopped(bool abortable) const
{
    if (abortable && isAborted())
        return true;
    QMutexLocker locker(&callMutex);
    return shuttingDown;
}

// The work sits in runInTurn() so that each of its early returns still passes releaseTurn(). If
// the turn was not obtained there is nothing to release.
bool NavigationStrategyVyqPrivate::run(RecognizerIntent& intent)
{
    // A report still in flight finishes first: both talk to the same proxy.
    if (!acquireTurn(true))
        return false;
    const bool result = runInTurn(intent);
    releaseTurn();
    return result;
}

bool NavigationStrategyVyqPrivate::runInTurn(RecognizerIntent& intent)
{
    {
        QMutexLocker locker(&callMutex);
        if (!navigationProxy)
            return false;
    }
    // Comes before the intent is parked or its ids are collected, so that dropped hints reach
    // neither the pending intent nor the request.
    removeRedundantStates(intent);

    // An incomplete intent is parked for sendResultsToNavigation() and nothing is sent now; the
    // run still counts as successful. A newer incomplete intent overwrites the parked one.
    if (isIncomplete(intent)) {
        QMutexLocker locker(&callMutex);
        pendingIntent.id = intent.id;
        pendingIntent.confidence = intent.confidence;
        pendingIntent.orthography = intent.orthography;
        pendingIntent.hints = intent.hints;
        return true;
    }

    QStringList ids;
    if (Kov::isIntentIn(AddressIntents, intent.id) && !intent.hints.isEmpty()) {
        // Duplicates go first, so the ids are collected from the hints that remain.
        removeDuplicatedAddresses(intent);
        prepareIdListVyq(intent, ids);
        if (!ids.isEmpty()) {
            // An address with a state in one of its hints is started as FullWord with criterion 1,
            // others as OneShot with criterion 312.
            const bool started = containsState(intent)
                ? startSpeechInput(NavigationContext::FullWord, 1, true)
                : startSpeechInput(NavigationContext::OneShot, 312, true);
            // A refused start is logged and the run goes on; it is the check below that ends a
            // cancelled run.
            if (!started)
                qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to call StartSpeechInput";
            if (stopped(true)) {
                qCDebug(lcKovContext) << Q_FUNC_INFO << "Navigation strategy was aborted";
                return false;
            }
        }
    } else {
        prepareIdListVyq(intent, ids);
    }

    if (intent.id == gen::INTENT_Nav_SpellCity || intent.id == gen::INTENT_Nav_SpellCitySlot)
        removeDuplicatedSlots(intent, gen::RECOG_SLOT_Nav_CityID);
    else if (intent.id == gen::INTENT_Nav_SpellStreet || intent.id == gen::INTENT_Nav_SpellStreetSlot)
        removeDuplicatedSlots(intent, gen::RECOG_SLOT_Nav_StreetID);

    return processResults(intent, ids, true);
}

// Used by report(), which has just the parked intent and must collect the ids afresh.
bool NavigationStrategyVyqPrivate::processResults(RecognizerIntent& intent, bool abortable)
{
    QStringList ids;
    prepareIdListVyq(intent, ids);
    return processResults(intent, ids, abortable);
}

// Missing orthographies do not end the work: rows stays empty, the hints keep their values, and
// house numbers, which need no row, can still be sent. A hint with a city id and house number 12
// then yields an entry with the house number alone. With no entries left the result is true
// without a request.
bool NavigationStrategyVyqPrivate::processResults(RecognizerIntent& intent, const QStringList& ids, bool abortable)
{
    QMap<QString, EcoFile::Row> rows;
    if (!ids.isEmpty()) {
        QString path;
        const bool ok = getSpeechOrthographies(intent, ids, abortable, &path);
        qCDebug(lcKovContext) << Q_FUNC_INFO << ok << path;
        // Checked before the answer is used, since a cancelled wait also looks like a failed call.
        if (stopped(abortable)) {
            qCDebug(lcKovContext) << Q_FUNC_INFO << "Navigation strategy was aborted";
            return false;
        }
        // The order matters: for the city spelling intents the recognised name first replaces the
        // one in the row, and modifyValues() then copies the row into the hints. The entries built
        // below read the same changed rows.
        if (ok && parseOrthographyFile(path, rows)) {
            if (intent.id == gen::INTENT_Nav_SpellCitySlot || intent.id == gen::INTENT_Nav_SpellCity)
                setOrthographiesFromResult(gen::RECOG_SLOT_Nav_CityID, gen::RECOG_SLOT_Nav_CityName, intent, rows);
            modifyValues(intent.hints, rows);
        }
    }

    QList<NavigationProxy::RecognizedSpeechEntry> entries;
    prepareRecognizedSpeechEntries(intent, rows, entries);
    if (entries.isEmpty())
        return true;
    const bool set = setRecognizedSpeechInput(entries, abortable);
    if (!set)
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not set recognized speech input!";
    return set;
}

// The two intersection intents take their rows from the file at ecoFilePath and make no service
// call. path is filled in even if that file does not exist; the return value tells.
bool NavigationStrategyVyqPrivate::getSpeechOrthographies(const RecognizerIntent& intent, const QStringList& ids,
                                                          bool abortable, QString* path)
{
    if (intent.id == gen::INTENT_Nav_EnterIntersectionSlot || intent.id == gen::INTENT_Nav_SpellIntersectionSlot) {
        *path = ecoFilePath;
        return QFileInfo::exists(ecoFilePath);
    }
    return getSpeechOrthographiesFilePath(ids, abortable, path);
}

// Sends one request and blocks the caller until it is answered or given up. False covers a missing
// proxy, a failed answer and no answer alike; value is written on success alone.
bool NavigationStrategyVyqPrivate::blockingCall(CallKind kind, bool abortable,
                                                const std::function<void(NavigationProxy*)>& request,
                                                QString* value)
{
    // Capturing request by reference is sound because result() below keeps the caller, and with it
    // the referenced function, in place until the task has ended.
    auto task = [this, kind, abortable, &request, value]() -> bool {
        // Lives on the task's stack while openCalls holds its address, so the entry must not
        // outlive this function.
        ServiceCall call;
        call.kind = kind;
        call.abortable = abortable;
        NavigationProxy* proxy;
        {
            QMutexLocker locker(&callMutex);
            proxy = navigationProxy;
            if (!proxy)
                return false;
            // Open before the request: an answer given inside it must not be lost.
            openCalls.append(&call);
        }
        // Called without callMutex: a directly connected answer may arrive inside the request and
        // needs the mutex to be recorded.
        request(proxy);
        const bool answered = waitForCall(&call);
        if (value && answered && call.succeeded)
            *value = call.value;
        return answered && call.succeeded;
    };
    return QtConcurrent::run(QThreadPool::globalInstance(), task).result();
}

bool NavigationStrategyVyqPrivate::startSpeechInput(NavigationContext::Mode mode, quint16 criterion, bool abortable)
{
    NavigationProxy* proxy;
    {
        QMutexLocker locker(&callMutex);
        proxy = navigationProxy;
    }
    if (!proxy)
        return false;
    const bool running = proxy->isStartSpeechInputRunning();
    qCDebug(lcKovContext) << Q_FUNC_INFO << running;
    // A start already in progress is not joined or repeated; the caller gets false, as for a
    // missing proxy.
    if (running)
        return false;
    NavigationContext context;
    context.mode = mode;
    LocationDescriptor descriptor;
    descriptor.selectionCriterion = criterion;
    descriptor.dataType = 1;
    context.descriptors.append(descriptor);
    return blockingCall(StartSpeechInputCall, abortable,
                        [context](NavigationProxy* p) { p->startSpeechInput(context, true); }, nullptr);
}

// On failure path becomes empty, since blockingCall() leaves answer untouched.
bool NavigationStrategyVyqPrivate::getSpeechOrthographiesFilePath(const QStringList& ids, bool abortable, QString* path)
{
    QString answer;
    const bool ok = blockingCall(OrthographiesCall, abortable,
                                 [ids](NavigationProxy* p) { p->getSpeechOrthographies(ids); }, &answer);
    *path = answer;
    return ok && !answer.isEmpty();
}

bool NavigationStrategyVyqPrivate::setRecognizedSpeechInput(
    const QList<NavigationProxy::RecognizedSpeechEntry>& entries, bool abortable)
{
    return blockingCall(RecognizedInputCall, abortable,
                        [entries](NavigationProxy* p) { p->setRecognizedSpeechInput(entries); }, nullptr);
}

// Fills rows by entry id. The format is checked before the first insert, so a refused file leaves
// the map as it was. A file without data rows is accepted with a warning and adds nothing.
bool NavigationStrategyVyqPrivate::parseOrthographyFile(const QString& path, QMap<QString, EcoFile::Row>& rows)
{
    EcoFile eco;
    if (!eco.parse(path))
        return false;
    const QStringList& columns = eco.header().columns();
    if (!columns.contains(EntryId) || !columns.contains(EntryOrtho) || !columns.contains(EntryPho)) {
        qCCritical(lcKovContext) << Q_FUNC_INFO << "Orthography ECO file has wrong format!";
        return false;
    }
    if (!columns.contains(EntryNamedObjId))
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Orthography ECO file does not contain Entry_namedObjID field!";
    if (eco.rows().isEmpty())
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Orthography ECO file does not contain data!";
    // insert() replaces, so of two rows with the same id the later one counts.
    for (const EcoFile::Row& row : eco.rows())
        rows.insert(row[EntryId], row);
    return true;
}

// Changes rows that exist and adds none: a hint without the id slot, without the name slot or with
// an unknown id is skipped. If two hints share an id, the later hint's name stays.
void NavigationStrategyVyqPrivate::setOrthographiesFromResult(quint16 idSlot, quint16 nameSlot,
                                                              const RecognizerIntent& intent,
                                                              QMap<QString, EcoFile::Row>& rows)
{
    for (const RecognizerHint& hint : intent.hints) {
        const auto id = hint.values.constFind(idSlot);
        if (id == hint.values.constEnd())
            continue;
        const auto row = rows.find(id.value());
        if (row == rows.end() || !hint.values.contains(nameSlot))
            continue;
        (*row)[EntryOrtho] = hint.values.value(nameSlot);
    }
}

// For each id slot, writes the row's orthography to the matching name slot and the first phonetic
// variant to the matching phonetic slot. An id without a row gets a default-constructed one, so
// both slots are overwritten in that case too.
void NavigationStrategyVyqPrivate::modifyValues(QList<RecognizerHint>& hints, const QMap<QString, EcoFile::Row>& rows)
{
    for (RecognizerHint& hint : hints) {
        // A copy of the keys, because the loop adds entries to the map it would otherwise be
        // walking.
        const QList<int> slotIds = hint.values.keys();
        for (int slot : slotIds) {
            // The range is tested before narrowing; otherwise slot 65541 would wrap to 5 and pass
            // for another slot.
            if (slot < 0 || slot > 0xFFFF || !idSlots.contains(quint16(slot)))
                continue;
            const EcoFile::Row row = rows.value(hint.values.value(slot));
            const QString phonetics = row[EntryPho];
            // Keeps the part before the first blank: for "abc def" blank is 3 and "abc" remains.
            // Without a blank it is -1 and the whole text is kept.
            const int blank = phonetics.indexOf(QLatin1Char(' '));
            hint.values[slotIdToSlotName(quint16(slot))] = row[EntryOrtho];
            hint.values[slotIdToSlotPhonetic(quint16(slot))] = blank < 0 ? phonetics : phonetics.left(blank);
        }
    }
}

void NavigationStrategyVyqPrivate::prepareRecognizedSpeechEntries(
    const RecognizerIntent& intent, const QMap<QString, EcoFile::Row>& rows,
    QList<NavigationProxy::RecognizedSpeechEntry>& entries)
{
    for (const RecognizerHint& hint : intent.hints) {
        NavigationProxy::RecognizedSpeechEntry entry;
        // Keeps the low 16 bits, so 70000 would become 4464; values from 0 to 65535 pass
        // unchanged.
        entry.confidence = quint16(hint.confidence & 0xFFFF);
        for (auto it = hint.values.constBegin(); it != hint.values.constEnd(); ++it) {
            const int slot = it.key();
            if (slot < 0 || slot > 0xFFFF)
                continue;
            NavigationProxy::InputField field;
            field.type = inputFieldType(slot);
            if (idSlots.contains(quint16(slot))) {
                const auto row = rows.constFind(it.value());
                // Unlike in modifyValues(), an id without a row is left out here, so no field goes
                // out with empty texts for it.
                if (row == rows.constEnd())
                    continue;
                field.orthography = (*row)[EntryOrtho];
                // The full phonetic text goes to navigation, not the shortened one that
                // modifyValues() puts into the hint.
                field.phonetic = (*row)[EntryPho];
                field.namedObjectId = (*row)[EntryNamedObjId];
                entry.fields.append(field);
            } else if (housenumberSlots.contains(quint16(slot))) {
                field.orthography = it.value();
                entry.fields.append(field);
            }
        }
        // A hint that gave no field adds no entry. The stable sort keeps fields that compare equal
        // in the order the loop added them.
        if (!entry.fields.isEmpty()) {
            std::stable_sort(entry.fields.begin(), entry.fields.end());
            entries.append(entry);
        }
    }
}

void NavigationStrategyVyqPrivate::removeRedundantStates(RecognizerIntent& intent)
{
    qCDebug(lcKovContext) << Q_FUNC_INFO;
    // Applies to address intents in navigation variant 2; others keep their hints.
    if (!Kov::isIntentIn(AddressIntents, intent.id) || SystemSettings::navigationVariant() != 2)
        return;
    int states = 0;
    for (const RecognizerHint& hint : qAsConst(intent.hints)) {
        if (hint.values.contains(gen::RECOG_SLOT_Nav_StateProvinceID))
            ++states;
    }
    // One state hint changes nothing; from two on, the list is cut to its first hint.
    if (states >= 2) {
        qCDebug(lcKovContext) << Q_FUNC_INFO
                 << "ROVO-240634: intent contains only states, take the first one and remove all other";
        intent.hints = intent.hints.mid(0, 1);
    }
}

bool NavigationStrategyVyqPrivate::containsState(const RecognizerIntent& intent) const
{
    for (const RecognizerHint& hint : intent.hints) {
        if (hint.values.contains(gen::RECOG_SLOT_Nav_StateProvinceID))
            return true;
    }
    return false;
}

// Takes the parked intent and queues its report without waiting for it. Cleared hints mark the
// place as empty, so a second call sends nothing. An intent outside AddressIntents is taken out
// and dropped.
void NavigationStrategyVyqPrivate::sendResultsToNavigation()
{
    RecognizerIntent intent;
    {
        QMutexLocker locker(&callMutex);
        intent = pendingIntent;
        // Taken now, so that an intent a later run stores is not cleared with this one.
        pendingIntent.hints.clear();
    }
    if (intent.hints.isEmpty() || !Kov::isIntentIn(AddressIntents, intent.id))
        return;
    // The lambda holds its own copy of the intent, so the report does not depend on pendingIntent
    // any more.
    reports.start([this, intent] { report(intent); });
}

// Runs in the reports thread. It takes the same turn as run(), so the two never talk to the proxy
// at once, and passes false throughout so that aborting a run does not cut it short.
void NavigationStrategyVyqPrivate::report(RecognizerIntent intent)
{
    if (!acquireTurn(false))
        return;
    if (!startSpeechInput(NavigationContext::FullWord, 1, false))
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to call StartSpeechInput";
    processResults(intent, false);
    releaseTurn();
}

// False means that reports were still running when the time was up. A negative timeout waits
// without limit, as QThreadPool defines it.
bool NavigationStrategyVyqPrivate::waitForReports(int timeoutMs)
{
    return reports.waitForDone(timeoutMs);
}

RecognizerIntent NavigationStrategyVyqPrivate::pendingIntentCopy() const
{
    // The lock is held while the copy is made, as a run may be storing a new intent in another
    // thread.
    QMutexLocker locker(&callMutex);
    return pendingIntent;
}
