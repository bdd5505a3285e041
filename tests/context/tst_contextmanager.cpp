/*
 * Tests ContextManager from a host's side: a recognized result goes through the registered
 * strategies in a worker thread and comes back by signal, while other result types come back
 * inside analyze(). Most tests replace the strategies with recorders that write their id to a
 * shared RunJournal, and can make one of them wait so that the host acts at a known point of the
 * run. HostView notes the signals in the order they reach the host. The remaining tests cover
 * ownership of strategies and harvesters, the database, shared contact lookups, the properties a
 * QML host reads, and refused calls.
 */
#include "context/contextmanager.h"

#include "contactfixture.h"
#include "lentrun.h"
#include "strategyfixture.h"

#include "context/strategies/contactdetailsstrategy.h"

#include "contextdatabase/contact.h"
#include "contextdatabase/contextdatabase.h"
#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "services/speechmanager.h"
#include "services/systemsettings.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QMetaMethod>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <cstring>

#include <memory>
#include <thread>

namespace {

// Two intents, so tests can tell this result from an empty one: if 4180 is missing from the
// output, the output did not come from this input.
RecognizerResult sampleResult()
{
    RecognizerResult result;
    result.append(makeIntent(4180, QStringLiteral("call")));
    result.append(makeIntent(4099, QStringLiteral("drive")));
    return result;
}

// The journal holds ids as text, so expected id lists are converted before comparing: 8, 3 becomes
// "8", "3".
QStringList ids(const QList<int>& list)
{
    QStringList out;
    for (int id : list)
        out.append(QString::number(id));
    return out;
}

// What the host saw, in the order it saw it.
struct HostView
{
    // The handlers are tied to `context`, which lives in the thread that built the view. A signal
    // emitted there runs its handler at once; one from a worker thread would wait for the event
    // loop. The type is written as its number, so Recognized reads "finished:1".
    explicit HostView(ContextManager* manager)
    {
        QObject::connect(manager, &ContextManager::finished, &context,
                         [this](RecognizerResult::ResultType type, const RecognizerResult& result) {
                             events.append(QStringLiteral("finished:%1").arg(type));
                             results.append(result);
                             threads.append(QThread::currentThread());
                         });
        QObject::connect(manager, &ContextManager::aborted, &context, [this] {
            events.append(QStringLiteral("aborted"));
            threads.append(QThread::currentThread());
        });
    }

    // Runs the event loop until `count` signals have arrived.
    bool waitForSignals(int count)
    {
        // The count runs from the creation of the view, not from the last wait: a test that has
        // seen one signal waits for 2 to get the next. After 30 seconds the wait gives up and
        // returns false.
        return QTest::qWaitFor([&] { return events.size() >= count; }, 30000);
    }

    QObject context;
    QStringList events;
    QList<RecognizerResult> results;
    QList<QThread*> threads;
};

// analyze() with a type argument holding a number that is none of ResultType's, as QML can hand
// one over: stored, never cast or loaded as the enumeration (either is undefined for such a value).
void analyzeStoredType(ContextManager& manager, int number, const RecognizerResult& result)
{
    static_assert(sizeof(RecognizerResult::ResultType) == sizeof number, "stored as an int");
    // A plain byte array may start at any address, so it is given the enumeration's alignment
    // before a pointer to that type is formed from it.
    alignas(RecognizerResult::ResultType) unsigned char storage[sizeof number];
    std::memcpy(storage, &number, sizeof number);
    manager.analyze(*static_cast<const RecognizerResult::ResultType*>(static_cast<const void*>(storage)), result);
}

// One intent with two readings in the context's order: the first has the lower confidence.
RecognizerResult rankedResult()
{
    RecognizerIntent call = makeIntent(4180, QStringLiteral("call anna"));
    // The lower confidence comes first on purpose. Ranks that follow position give 310 rank 1 and
    // 520 rank 2; ranks by confidence would swap them.
    for (quint16 confidence : {quint16(310), quint16(520)}) {
        RecognizerHint hint;
        hint.confidence = confidence;
        hint.origin = QStringLiteral("onboard");
        call.hints.append(hint);
    }
    RecognizerResult result;
    result.append(call);
    return result;
}

// Records the speech manager of each run it is lent.
class SpeechManagerReader : public AbstractStrategy
{
public:
    SpeechManagerReader()
        : AbstractStrategy(nullptr, false)
    {
    }
    using AbstractStrategy::run;
    // Called by the worker. It notes null when there is no current run, and returns false because
    // it leaves the result as it was.
    bool run(RecognizerResult&, RecognizerResult::ResultType) override
    {
        const ContextRun* run = AbstractStrategyPrivate::runOf(this);
        seen.store(run ? run->speechManager() : nullptr);
        return false;
    }
    ContextManager::StrategyType id() const override { return ContextManager::StrategyPhonetizationStatus; }

    // Written in the worker and read by the test's thread, hence atomic.
    std::atomic<SpeechManager*> seen{nullptr};
};

// Counts the stored contacts in the run's worker. With semaphores it lets the host know it has
// counted and waits until the host has written.
class ContactCounter : public AbstractStrategy
{
public:
    // The semaphores are borrowed, not owned. Without them the strategy only counts and goes on.
    ContactCounter(ContextManager::StrategyType id, QSemaphore* counted = nullptr, QSemaphore* written = nullptr)
        : AbstractStrategy(nullptr, false)
        , m_id(id)
        , m_counted(counted)
        , m_written(written)
    {
    }
    bool run(RecognizerResult&, RecognizerResult::ResultType) override
    {
        // The count is taken before the host is told, so a write the host makes after `counted`
        // cannot be part of this entry.
        seen.append(contextManager()->database()->count(QStringLiteral("Contacts")));
        if (m_counted)
            m_counted->release();
        // The wait is bounded: if the host's test has already failed and never releases, the
        // worker still goes on after 30 seconds.
        if (m_written)
            m_written->tryAcquire(1, 30000);
        return false;
    }
    ContextManager::StrategyType id() const override { return m_id; }

    // Has no lock. The test reads it only after the finished signal of the run that appended to it
    // has arrived.
    QList<int> seen;

private:
    const ContextManager::StrategyType m_id;
    QSemaphore* const m_counted;
    QSemaphore* const m_written;
};

} // namespace

// Qt Test calls init() and cleanup() around each test function, and again for each row of its
// _data function, so rows share neither a platform root nor changed settings.
class TestContextManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void metaObjectHasTheHostInterface();
    void executionOrderPerVariant_data();
    void executionOrderPerVariant();
    void otherResultTypesComeBackAtOnce_data();
    void otherResultTypesComeBackAtOnce();
    void finishedCarriesTheRewrittenCopy();
    void secondAnalyzeAbortsTheFirst();
    void otherTypeDuringARunComesBeforeTheAbort();
    void abortDuringAWaitingStrategy();
    void abortWhenIdleDoesNothing();
    void destroyingTheManagerMidRun();
    void registration();
    void harvesterRegistration();
    void removedStrategyIsReplacedAtItsPlace();
    void strategyOutsideTheOrderNeverRuns();
    void settingsAndDatabase();
    void databaseBelowARootPreparedInNoWay_data();
    void databaseBelowARootPreparedInNoWay();
    void runReadsOneStateWhileTheHostWrites();
    void contactStrategiesShareTheAddressBooksAnswers_data();
    void contactStrategiesShareTheAddressBooksAnswers();
    void resultIsSetBeforeFinishedWithEachReadingsRank_data();
    void resultIsSetBeforeFinishedWithEachReadingsRank();
    void refusesAnUnknownResultType_data();
    void refusesAnUnknownResultType();
    void languageByCode_data();
    void languageByCode();
    void runTakesTheRegisteredSpeechManager_data();
    void runTakesTheRegisteredSpeechManager();
    void deletedInItsOwnHandler_data();
    void deletedInItsOwnHandler();
    void analyzeFromAnotherThreadIsRefused();
    void errorKindOfEachRefusal_data();
    void errorKindOfEachRefusal();

private:
    std::unique_ptr<TempPlatformRoot> m_root;
};

void TestContextManager::init()
{
    // The root must exist before a test builds its manager, because the manager opens its database
    // below it.
    m_root.reset(new TempPlatformRoot);
    QVERIFY(m_root->isValid());
    SystemSettings::reset();
}

void TestContextManager::cleanup()
{
    SystemSettings::reset();
    m_root.reset();
}

void TestContextManager::metaObjectHasTheHostInterface()
{
    const QMetaObject& meta = ContextManager::staticMetaObject;
    QStringList methods;
    // Starting at methodOffset() leaves out what is inherited from QObject, so the list holds only
    // what ContextManager itself declares. Adding, renaming or moving a signal or slot there
    // breaks this comparison.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        methods.append(QString::fromLatin1(method.methodSignature())
                       + (method.methodType() == QMetaMethod::Signal ? QStringLiteral(" signal") : QStringLiteral(" slot")));
    }
    // The host interface in its order, then what a QML host reads and calls besides: change
    // signals of the properties, and the setters as slots.
    QCOMPARE(methods, QStringList({QStringLiteral("finished(RecognizerResult::ResultType,RecognizerResult) signal"),
                                   QStringLiteral("aborted() signal"),
                                   QStringLiteral("languageChanged() signal"),
                                   QStringLiteral("harvestedChanged() signal"),
                                   QStringLiteral("resultChanged() signal"),
                                   QStringLiteral("resultReady(int,QVariantMap) signal"),
                                   QStringLiteral("errorStringChanged() signal"),
                                   QStringLiteral("analyze(RecognizerResult::ResultType,RecognizerResult) slot"),
                                   QStringLiteral("abort() slot"),
                                   QStringLiteral("setLanguage(Language) slot"),
                                   QStringLiteral("setLanguageCode(QString) slot"),
                                   QStringLiteral("setSpeechManager(SpeechManager*) slot")}));
    // The recognizer's finished signal connects straight to analyze.
    QVERIFY(QMetaObject::checkConnectArgs("finished(RecognizerResult::ResultType,RecognizerResult)",
                                          "analyze(RecognizerResult::ResultType,RecognizerResult)"));
}

void TestContextManager::executionOrderPerVariant_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QList<int>>("expected");
    // The run order by strategy id, which is not numeric order. Ids 7 and 13 are absent because
    // they run only in certain navigation variants, leaving 15 of the 17 ids.
    const QList<int> common{8, 3, 4, 1, 2, 5, 6, 9, 10, 11, 14, 12, 15, 16, 17};
    QList<int> withHotline = common;
    withHotline.prepend(7);
    QList<int> withJapanPoi = common;
    // Inserted directly after 12, so the tail reads 14, 12, 13, 15, 16, 17.
    withJapanPoi.insert(withJapanPoi.indexOf(12) + 1, 13);
    QTest::newRow("variant 1") << 1 << common;
    QTest::newRow("variant 2") << 2 << common;
    QTest::newRow("variant 3: destination by poi after destination by contact") << 3 << withJapanPoi;
    QTest::newRow("variant 4: hotline details first") << 4 << withHotline;
    QTest::newRow("variant 7") << 7 << common;
}

void TestContextManager::executionOrderPerVariant()
{
    QFETCH(int, variant);
    QFETCH(QList<int>, expected);
    // Has to come before the manager is built, since the variant is read during construction.
    SystemSettings::setNavigationVariant(variant);
    RunJournal journal;
    ContextManager manager;
    // Asked once for each optional strategy while the manager is built, and once by the
    // navigation strategy choosing its back end.
    QCOMPARE(SystemSettings::navigationVariantReads(), 3);
    installRecorders(manager, &journal);
    HostView host(&manager);

    // An empty result still goes through every strategy, so the journal shows the full order
    // without needing any intents.
    manager.analyze(RecognizerResult::Recognized, RecognizerResult());
    QVERIFY(host.waitForSignals(1));
    QCOMPARE(host.events, QStringList{QStringLiteral("finished:1")});
    QCOMPARE(journal.entries(), ids(expected));
    // One worker, not the host's thread; the signal came back to the host's thread.
    QCOMPARE(journal.threads().size(), 1);
    QVERIFY(!journal.threads().contains(QThread::currentThreadId()));
    QCOMPARE(host.threads.first(), QThread::currentThread());
}

void TestContextManager::otherResultTypesComeBackAtOnce_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("timed out") << int(RecognizerResult::TimedOut);
    QTest::newRow("not recognized") << int(RecognizerResult::NotRecognized);
}

void TestContextManager::otherResultTypesComeBackAtOnce()
{
    QFETCH(int, type);
    RunJournal journal;
    ContextManager manager;
    installRecorders(manager, &journal);
    QSignalSpy spy(&manager, &ContextManager::finished);
    QThread* emitter = nullptr;
    // The spy records the arguments but not the thread, so a second handler notes that.
    connect(&manager, &ContextManager::finished, this, [&] { emitter = QThread::currentThread(); });

    const RecognizerResult input = sampleResult();
    manager.analyze(RecognizerResult::ResultType(type), input);
    // Before any event loop ran: emitted inside analyze, in the caller's thread.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(emitter, QThread::currentThread());
    QCOMPARE(spy.at(0).at(0).value<RecognizerResult::ResultType>(), RecognizerResult::ResultType(type));
    const auto output = spy.at(0).at(1).value<RecognizerResult>();
    QCOMPARE(output.order, input.order);
    QCOMPARE(output.intents.keys().size(), input.intents.size());
    // The result comes back with the content it was given, and the empty journal below shows that
    // no strategy touched it.
    QCOMPARE(output.intents.value(4180).orthography, QStringLiteral("call"));
    QVERIFY(!manager.isProcessing());
    QVERIFY(journal.entries().isEmpty());
}

void TestContextManager::finishedCarriesTheRewrittenCopy()
{
    RunJournal journal;
    ContextManager manager;
    const auto recorders = installRecorders(manager, &journal);
    // Leaves only strategies 8 and 3, so the trace they write into the result is short enough to
    // compare exactly.
    for (int id : recorders.keys()) {
        if (id != ContextManager::StrategyContactDetails && id != ContextManager::StrategyRadioStationData) {
            // remove() hands the strategy back to the caller, who must then delete it.
            QVERIFY(manager.remove(recorders.value(id)));
            delete recorders.value(id);
        }
    }
    HostView host(&manager);
    const RecognizerResult input = sampleResult();
    manager.analyze(RecognizerResult::Recognized, input);
    QVERIFY(host.waitForSignals(1));
    QCOMPARE(host.events, QStringList{QStringLiteral("finished:1")});
    // Each recorder adds its id to the text of intent 4097, so "8;3;" shows that the second
    // strategy received what the first had written. The order list stays as it was: 4097 is added
    // to the intents only.
    QCOMPARE(host.results.first().intents.value(4097).orthography, QStringLiteral("8;3;"));
    QCOMPARE(host.results.first().order, input.order);
    // The host's own result is untouched.
    QVERIFY(!input.intents.contains(4097));
}

void TestContextManager::secondAnalyzeAbortsTheFirst()
{
    RunJournal journal;
    ContextManager manager;
    const auto recorders = installRecorders(manager, &journal);
    // Only one run waits. The second run passes the same strategy without stopping and can finish.
    recorders.value(ContextManager::StrategyContactDetails)->setWaitingRuns(1);
    HostView host(&manager);

    manager.analyze(RecognizerResult::Recognized, sampleResult());
    // Waiting for this entry makes sure the worker is inside strategy 8 when the second analyze()
    // arrives; otherwise the first run might not have started or might already be over.
    QVERIFY(journal.waitFor(QStringLiteral("8:waiting")));
    QVERIFY(manager.isProcessing());
    manager.analyze(RecognizerResult::Recognized, RecognizerResult());
    QVERIFY(host.waitForSignals(2));
    QCOMPARE(host.events, QStringList({QStringLiteral("aborted"), QStringLiteral("finished:1")}));
    // The first run stopped at the waiting strategy; the second ran everything.
    const QStringList entries = journal.entries();
    QCOMPARE(entries.mid(0, 3), QStringList({QStringLiteral("8"), QStringLiteral("8:waiting"), QStringLiteral("8:aborted")}));
    QCOMPARE(entries.mid(3).first(), QStringLiteral("8"));
    // Three entries from the run that was cut short and 15 from the complete one.
    QCOMPARE(entries.size(), 3 + 15);
    // The one finished result belongs to the second, empty input. Intent 4180 here would mean that
    // the aborted run had delivered its result.
    QVERIFY(!host.results.first().intents.contains(4180));
}

void TestContextManager::otherTypeDuringARunComesBeforeTheAbort()
{
    RunJournal journal;
    ContextManager manager;
    installRecorders(manager, &journal).value(ContextManager::StrategyContactDetails)->setWaitingRuns(1);
    HostView host(&manager);
    manager.analyze(RecognizerResult::Recognized, sampleResult());
    QVERIFY(journal.waitFor(QStringLiteral("8:waiting")));
    // A result of another type also ends the current run, but its own answer comes first: finished
    // is emitted inside this call, and aborted arrives only once the event loop runs.
    manager.analyze(RecognizerResult::TimedOut, RecognizerResult());
    QCOMPARE(host.events, QStringList{QStringLiteral("finished:2")});
    QVERIFY(host.waitForSignals(2));
    QCOMPARE(host.events, QStringList({QStringLiteral("finished:2"), QStringLiteral("aborted")}));
}

void TestContextManager::abortDuringAWaitingStrategy()
{
    RunJournal journal;
    ContextManager manager;
    auto recorders = installRecorders(manager, &journal);
    RecordingStrategy* waiting = recorders.value(ContextManager::StrategyContactDetails);
    // Holds the first run only, so the analyze() after the abort can complete with the same
    // recorder.
    waiting->setWaitingRuns(1);
    HostView host(&manager);

    manager.analyze(RecognizerResult::Recognized, sampleResult());
    QVERIFY(journal.waitFor(QStringLiteral("8:waiting")));
    manager.abort();
    // abort() returned with the worker ended, woken by the cancellation, not by its own time-out.
    QVERIFY(!manager.isProcessing());
    QCOMPARE(waiting->abortCalls(), 1);
    QCOMPARE(journal.entries(), QStringList({QStringLiteral("8"), QStringLiteral("8:waiting"), QStringLiteral("8:aborted")}));
    QVERIFY(host.waitForSignals(1));
    QCOMPARE(host.events, QStringList{QStringLiteral("aborted")});
    // Nothing later arrives, and the manager is usable again.
    manager.analyze(RecognizerResult::Recognized, RecognizerResult());
    QVERIFY(host.waitForSignals(2));
    QCOMPARE(host.events, QStringList({QStringLiteral("aborted"), QStringLiteral("finished:1")}));
}

void TestContextManager::abortWhenIdleDoesNothing()
{
    RunJournal journal;
    ContextManager manager;
    const auto recorders = installRecorders(manager, &journal);
    HostView host(&manager);
    manager.abort();
    // Delivers anything that might have been queued, so that the empty list proves no signal was
    // sent at all, not merely that none had arrived yet.
    QCoreApplication::processEvents();
    QVERIFY(host.events.isEmpty());
    QCOMPARE(recorders.value(ContextManager::StrategyContactDetails)->abortCalls(), 0);
}

void TestContextManager::destroyingTheManagerMidRun()
{
    RunJournal journal;
    auto* manager = new ContextManager;
    installRecorders(*manager, &journal).value(ContextManager::StrategyRadioStationData)->setWaitingRuns(1);
    // An id can be held by one harvester at a time, so one the manager may have brought along has
    // to leave before the recorder can take its id.
    if (AbstractHarvester* own = manager->harvester(ContextManager::HarvesterMobileOffice)) {
        QVERIFY(manager->remove(own));
        delete own;
    }
    auto* harvester = new RecordingHarvester(ContextManager::HarvesterMobileOffice, &journal);
    QVERIFY(manager->add(harvester));
    HostView host(manager);

    manager->analyze(RecognizerResult::Recognized, sampleResult());
    // Strategy 3 comes second in the order, so by now 8 has finished and the worker is held inside
    // 3.
    QVERIFY(journal.waitFor(QStringLiteral("3:waiting")));
    delete manager;
    // The running strategy returned before anything was deleted; harvesters go first.
    const QStringList entries = journal.entries();
    QCOMPARE(entries.mid(0, 4), QStringList({QStringLiteral("8"), QStringLiteral("3"), QStringLiteral("3:waiting"),
                                             QStringLiteral("3:aborted")}));
    QCOMPARE(entries.at(4), QStringLiteral("harvester1:deleted"));
    // The harvester and all 17 recorders are deleted with the manager, including 7 and 13, which
    // may be registered without having a place in the run order.
    QCOMPARE(entries.filter(QStringLiteral(":deleted")).size(), 1 + 17);
    // Gives signals still queued for the view a chance to arrive. Destroying the manager in the
    // middle of a run must announce neither finished nor aborted.
    QCoreApplication::processEvents();
    QVERIFY(host.events.isEmpty());
}

void TestContextManager::registration()
{
    RunJournal journal;
    ContextManager manager;
    installRecorders(manager, &journal);
    LogCapture log;

    // A null pointer is refused without a warning, unlike an id that is already taken.
    QVERIFY(!manager.add(static_cast<AbstractStrategy*>(nullptr)));
    QCOMPARE(log.count(QtWarningMsg), 0);

    AbstractStrategy* registered = manager.strategy(ContextManager::StrategyWeather);
    QVERIFY(registered);
    QCOMPARE(registered->contextManager(), &manager);
    // Two cases lead to the same refusal: the very object that is registered, and below it another
    // object with the same id. Neither replaces the registered one, and the refused twin gets no
    // manager.
    QVERIFY(!manager.add(registered));
    auto* twin = new RecordingStrategy(ContextManager::StrategyWeather, &journal, QStringLiteral("twin"));
    QVERIFY(!manager.add(twin));
    QCOMPARE(twin->contextManager(), nullptr);
    QCOMPARE(manager.strategy(ContextManager::StrategyWeather), registered);
    // Each refusal says why, in the message the adding call logs.
    QCOMPARE(log.texts(QtWarningMsg), (QStringList{QStringLiteral("Strategy already added."), QStringLiteral("Strategy already added.")}));

    QVERIFY(!manager.remove(static_cast<AbstractStrategy*>(nullptr)));
    QVERIFY(!manager.remove(twin));
    // Removing clears the strategy's link to the manager and frees its id, but does not delete the
    // object.
    QVERIFY(manager.remove(registered));
    QCOMPARE(registered->contextManager(), nullptr);
    QCOMPARE(manager.strategy(ContextManager::StrategyWeather), nullptr);
    QVERIFY(!manager.remove(registered));
    // Now the id is free.
    QVERIFY(manager.add(twin));
    QCOMPARE(manager.strategy(ContextManager::StrategyWeather), twin);
    // The test owns it since the removal. The twin now belongs to the manager and is deleted with
    // it.
    delete registered;
}

void TestContextManager::harvesterRegistration()
{
    RunJournal journal;
    LogCapture log;
    // Created on the heap because an accepted harvester is deleted by its manager. The second one
    // can live on the stack, as it is never accepted.
    auto* first = new RecordingHarvester(ContextManager::HarvesterEntertainment, &journal);
    RecordingHarvester second(ContextManager::HarvesterEntertainment, &journal);
    {
        // The inner scope ends the manager's life before the journal is read, so the deletion is
        // already recorded.
        ContextManager manager;
        if (AbstractHarvester* existing = manager.harvester(ContextManager::HarvesterEntertainment)) {
            manager.remove(existing);
            delete existing;
        }
        QVERIFY(!manager.add(static_cast<AbstractHarvester*>(nullptr)));
        QVERIFY(manager.add(first));
        QCOMPARE(first->contextManager(), &manager);
        QVERIFY(!manager.add(first));
        QVERIFY(!manager.add(&second));
        QCOMPARE(manager.harvester(ContextManager::HarvesterEntertainment), first);
        const QStringList warnings = log.messages(QtWarningMsg);
        QCOMPARE(warnings.size(), 2);
        for (const QString& warning : warnings)
            QVERIFY2(warning.endsWith(QStringLiteral(" Harvester already added.")), qPrintable(warning));
        QVERIFY(!manager.remove(&second));
        QVERIFY(manager.remove(first));
        QCOMPARE(first->contextManager(), nullptr);
        // Added again after its removal so that the manager owns it when the scope ends; otherwise
        // nothing would delete it.
        QVERIFY(manager.add(first));
    }
    // The manager deleted the one it owned, and only that one.
    QCOMPARE(journal.entries().filter(QStringLiteral("harvester2:deleted")).size(), 1);
}

void TestContextManager::removedStrategyIsReplacedAtItsPlace()
{
    RunJournal journal;
    ContextManager manager;
    auto recorders = installRecorders(manager, &journal);
    RecordingStrategy* old = recorders.value(ContextManager::StrategyRadioStationGenre);
    QVERIFY(manager.remove(old));
    delete old;
    // While nobody holds the id, its step is skipped.
    HostView host(&manager);
    manager.analyze(RecognizerResult::Recognized, RecognizerResult());
    QVERIFY(host.waitForSignals(1));
    // The deletion just above is the first entry; then 8 and 3 run, and 1 follows directly where 4
    // would have been.
    QCOMPARE(journal.entries().mid(0, 4), QStringList({QStringLiteral("4:deleted"), QStringLiteral("8"),
                                                       QStringLiteral("3"), QStringLiteral("1")}));
    // Starts the count of entries afresh, so that the first four belong to the second run alone.
    journal.clear();
    // Has the same id but writes "new", which shows that the run picks up the newly added object.
    // It runs third, where the old one stood, although it was added last: the place depends on the
    // id and not on when it was registered.
    QVERIFY(manager.add(new RecordingStrategy(ContextManager::StrategyRadioStationGenre, &journal, QStringLiteral("new"))));
    manager.analyze(RecognizerResult::Recognized, RecognizerResult());
    QVERIFY(host.waitForSignals(2));
    QCOMPARE(journal.entries().mid(0, 4), QStringList({QStringLiteral("8"), QStringLiteral("3"), QStringLiteral("new"),
                                                       QStringLiteral("1")}));
}

void TestContextManager::strategyOutsideTheOrderNeverRuns()
{
    // Variant 1 uses neither optional strategy, so the manager creates none for 7 and 13.
    SystemSettings::setNavigationVariant(1);
    RunJournal journal;
    ContextManager manager;
    QCOMPARE(manager.strategy(ContextManager::StrategyHotlineDetails), nullptr);
    QCOMPARE(manager.strategy(ContextManager::StrategyJapanDestinationByPoi), nullptr);
    // Now recorders hold 7 and 13 as well. Being registered is not enough to run: the order was
    // settled for variant 1, and 15 entries result from 17 recorders.
    installRecorders(manager, &journal);
    HostView host(&manager);
    manager.analyze(RecognizerResult::Recognized, RecognizerResult());
    QVERIFY(host.waitForSignals(1));
    QVERIFY(!journal.entries().contains(QStringLiteral("7")));
    QVERIFY(!journal.entries().contains(QStringLiteral("13")));
    QCOMPARE(journal.entries().size(), 15);
}

void TestContextManager::settingsAndDatabase()
{
    ContextManager manager;
    // A new manager starts with the no-language placeholder and without a speech manager.
    QCOMPARE(manager.currentLanguage(), Language_00_00);
    QCOMPARE(manager.speechManager(), nullptr);
    manager.setLanguage(Language_cmn_CN);
    QCOMPARE(manager.currentLanguage(), Language_cmn_CN);
    SpeechManager speechManager;
    manager.setSpeechManager(&speechManager);
    QCOMPARE(manager.speechManager(), &speechManager);
    QVERIFY(manager.database());
    // Repeated calls return the same object, so callers may hold on to the pointer while the
    // manager lives.
    QCOMPARE(manager.database(), manager.database());
    QVERIFY(!manager.isProcessing());
}

void TestContextManager::databaseBelowARootPreparedInNoWay_data()
{
    QTest::addColumn<QString>("blocker"); // a file put at this fixed path first; empty for none
    QTest::addColumn<bool>("opens");
    QTest::newRow("empty root") << QString() << true;
    // With a plain file at /mnt/share, the folder /mnt/share/speech cannot be made below it, and
    // the database file has nowhere to go.
    QTest::newRow("file where the folder goes") << QStringLiteral("/mnt/share") << false;
}

// The manager makes its database's folder; a database that cannot open all the same is named in
// one warning, and results still come back through finished().
void TestContextManager::databaseBelowARootPreparedInNoWay()
{
    QFETCH(QString, blocker);
    QFETCH(bool, opens);
    // Takes the place of the root made in init() while this test runs, this time without anything
    // prepared in it.
    TempPlatformRoot root(TempPlatformRoot::Empty);
    if (!blocker.isEmpty())
        root.writeFile(blocker, "not a folder");
    LogCapture log;
    ContextManager manager;
    const QString path = ContextDatabase::defaultPath();
    QCOMPARE(path, root.path(QStringLiteral("/mnt/share/speech/context.v2.db.sqlite")));
    // The file must be there as soon as the manager is built, before anything has asked for the
    // database.
    QCOMPARE(QFileInfo(path).isFile(), opens);
    // An open database without contacts counts 0; -1 tells that the query could not be made at
    // all.
    QCOMPARE(manager.database()->count(QStringLiteral("Contacts")), opens ? 0 : -1);
    const QStringList warnings = log.messages(QtWarningMsg).filter(QStringLiteral("Cannot open the context database"));
    QCOMPARE(warnings.size(), opens ? 0 : 1);
    if (!opens)
        QVERIFY2(warnings.first().contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(warnings.first()));

    HostView host(&manager);
    const RecognizerResult input = sampleResult();
    manager.analyze(RecognizerResult::Recognized, input);
    QVERIFY(host.waitForSignals(1));
    QCOMPARE(host.events, QStringList{QStringLiteral("finished:1")});
    QVERIFY(host.results.first().intents.contains(4099));
}

// The strategies of one run read the database in one state; the host's writes meanwhile go ahead
// and are seen by the next run.
void TestContextManager::runReadsOneStateWhileTheHostWrites()
{
    ContextManager manager;
    ContextDatabase* db = manager.database();
    Contact stored;
    stored.setFirstName(QStringLiteral("Ann"));
    stored.setSourceDevicesBluetoothAddresses(QStringLiteral("a1"));
    // One contact is stored before the run, so a count of 1 means the state at the start and 2
    // means the host's later write was seen.
    QVERIFY(db->insert(stored, &Contact::staticMetaObject));

    QSemaphore counted;
    QSemaphore written;
    // The first counter stops the run between two reads and the later one reads after the host has
    // written. Strategy 8 is first in the order, so the other always follows it.
    auto* first = new ContactCounter(ContextManager::StrategyContactDetails, &counted, &written);
    auto* later = new ContactCounter(ContextManager::StrategyFavoritePhoneType);
    for (ContactCounter* counter : {first, later}) {
        AbstractStrategy* old = manager.strategy(counter->id());
        QVERIFY(manager.remove(old));
        delete old;
        QVERIFY(manager.add(counter));
    }
    HostView host(&manager);
    manager.analyze(RecognizerResult::Recognized, sampleResult());
    // Returns once the worker has made its first count, which places the insert below between the
    // two counts of one run.
    QVERIFY(counted.tryAcquire(1, 30000));
    Contact added;
    added.setFirstName(QStringLiteral("Bob"));
    added.setSourceDevicesBluetoothAddresses(QStringLiteral("a1"));
    // Must succeed while the run is still reading: a run may not lock the host out of the
    // database.
    QVERIFY(db->insert(added, &Contact::staticMetaObject));
    written.release();
    QVERIFY(host.waitForSignals(1));
    QCOMPARE(first->seen, QList<int>{1});
    // This counter read after Bob was stored and still found one contact, so the whole run kept
    // the state it began with.
    QCOMPARE(later->seen, QList<int>{1});

    // Released ahead of time, so the first counter does not wait in the second run.
    written.release();
    manager.analyze(RecognizerResult::Recognized, sampleResult());
    QVERIFY(host.waitForSignals(2));
    QCOMPARE(first->seen, QList<int>({1, 2}));
    QCOMPARE(later->seen, QList<int>({1, 2}));
}

void TestContextManager::contactStrategiesShareTheAddressBooksAnswers_data()
{
    QTest::addColumn<QList<SlotValues>>("hints");

    QTest::newRow("candidates in the book") << QList<SlotValues>{{{8193, "1"}}, {{8193, "2"}}, {{8193, "3"}}};
    // The book answers id 7 with contact 3, so the id asked for and the id of the contact returned
    // differ. A shared answer has to respect that.
    QTest::newRow("an id the book answers for another contact")
        << QList<SlotValues>{{{8193, "1"}}, {{8193, "7"}}, {{8193, "2"}}};
    QTest::newRow("a candidate missing from the book")
        << QList<SlotValues>{{{8193, "1"}}, {{8193, "50"}}, {{8193, "2"}}};
    // Id 8 is answered with 9, but no contact 9 is in the book, so the lookup has an id and still
    // finds nobody.
    QTest::newRow("the book fails to give the contact of an id it answered")
        << QList<SlotValues>{{{8193, "8"}}, {{8193, "3"}}};
    QTest::newRow("a relation the host assigned to two contacts")
        << QList<SlotValues>{{{8193, "60"}, {8198, "1"}}, {{8193, "1"}}};
    // Relation 2 is missing from the table set in the test, which assigns only relation 1, to
    // contacts 2 and 3.
    QTest::newRow("an unassigned relation leaves the ranking out")
        << QList<SlotValues>{{{8193, "3"}}, {{8193, "60"}, {8198, "2"}}, {{8193, "1"}}};
    QTest::newRow("a phone type named by the driver") << QList<SlotValues>{{{8193, "2"}, {8194, "1"}}, {{8193, "3"}}};
}

// The contact strategies of one run ask the address book once for a contact and share its answer:
// the result is the one they give each asking for itself, and the next run asks again.
void TestContextManager::contactStrategiesShareTheAddressBooksAnswers()
{
    QFETCH(QList<SlotValues>, hints);
    ServiceFactory::reset();
    PimService book;
    book.setContacts({PimContact(1, "A", "One", {PimPhoneNumber("0101", PimPhoneNumber::Mobile)}),
                      PimContact(2, "B", "Two",
                                 {PimPhoneNumber("0201", PimPhoneNumber::Work), PimPhoneNumber("0202", PimPhoneNumber::Home)}),
                      PimContact(3, "C", "Three", {PimPhoneNumber("0301", PimPhoneNumber::Work)})});
    book.setValidatedId(7, 3);
    book.setValidatedId(8, 9); // a contact the book does not have
    QVERIFY(book.registerService());
    ContextManager manager;
    deliverSubscriptions();
    // The offboard status strategy marks every hint; the strategies compared below do not run it.
    dropStrategy(manager, ContextManager::StrategyOffboardResultStatus);
    // The relation table can be set only on the concrete class, so the manager's own strategy is
    // fetched and cast. The check stops the test if something else holds the id.
    auto* details = dynamic_cast<ContactDetailsStrategy*>(manager.strategy(ContextManager::StrategyContactDetails));
    QVERIFY(details);
    details->setAssignedRelations({{1, {PimContact(2, "B", "Two"), PimContact(3, "C", "Three")}}});
    ContextDatabase* db = manager.database();
    QVERIFY(storeContact(db, "A", "One", {{"0101", 4, 3}}));
    QVERIFY(storeContact(db, "B", "Two", {{"0201", 2, 1}, {"0202", 3, 4}}));
    QVERIFY(storeContact(db, "C", "Three", {{"0301", 2, 2}}));

    QList<RecognizerHint> recognised;
    for (const SlotValues& values : qAsConst(hints))
        recognised.append(makeHint(values));
    const RecognizerIntent call = intentWith(4180, recognised);

    // Each strategy on its own, in the run's order, each asking the book itself.
    RecognizerIntent alone = call;
    for (auto type : {ContextManager::StrategyContactDetails, ContextManager::StrategyFavoriteContact,
                      ContextManager::StrategyFavoritePhoneType})
        runWith(manager, manager.strategy(type), alone);
    const QList<QueryService::Call> asked = book.calls("contactById");
    // A set drops repeats, so its size is the number of different contacts that were needed,
    // however often each was asked for.
    QSet<quint16> askedIds;
    for (const QueryService::Call& lookup : asked)
        askedIds.insert(quint16(lookup.arguments.value(0).toUInt()));
    // Makes sure the row has something to share. If no contact were asked for twice here, the
    // count in the loop below would prove nothing.
    QVERIFY(asked.size() > askedIds.size()); // the strategies need the same contacts

    HostView host(&manager);
    for (int run = 1; run <= 2; ++run) {
        // Forgets the lookups made so far, so that each round counts its own. The second round
        // must ask the book again, which shows that answers are not kept from one run to the next.
        book.clearCalls();
        manager.analyze(RecognizerResult::Recognized, makeResult({call}, {4180}));
        QVERIFY(host.waitForSignals(run));
        QCOMPARE(host.events.value(run - 1), QStringLiteral("finished:1"));
        QCOMPARE(describeHints(host.results.value(run - 1).intents.value(4180).hints), describeHints(alone.hints));
        QSet<quint16> sharedIds;
        for (const QueryService::Call& lookup : book.calls("contactById"))
            sharedIds.insert(quint16(lookup.arguments.value(0).toUInt()));
        QCOMPARE(sharedIds, askedIds);
        // Together with the equal sets this means one lookup for each contact: if three different
        // ids were needed, exactly three calls are allowed.
        QCOMPARE(book.callCount("contactById"), askedIds.size());
    }
    ServiceFactory::reset();
}

void TestContextManager::resultIsSetBeforeFinishedWithEachReadingsRank_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("refusedBefore");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("readyReceiver");
    QTest::newRow("recognized, from the run")
        << int(RecognizerResult::Recognized) << false
        << QStringList{"resultChanged:1", "finished:1", "resultReady:1"} << true;
    QTest::newRow("timed out, at once")
        << int(RecognizerResult::TimedOut) << false
        << QStringList{"resultChanged:2", "finished:2", "resultReady:2"} << true;
    // Type 0 is refused first, which sets the text; the accepted call then empties it before the
    // new result is announced. That makes two text changes ahead of the three signals of the
    // result.
    QTest::newRow("after a refused type: the text is cleared first")
        << int(RecognizerResult::Recognized) << true
        << QStringList{"errorStringChanged:refused", "errorStringChanged:", "resultChanged:1", "finished:1",
                       "resultReady:1"} << true;
    // The property is made when read: the same without a receiver of resultReady().
    QTest::newRow("recognized, nothing connected to resultReady")
        << int(RecognizerResult::Recognized) << false << QStringList{"resultChanged:1", "finished:1"} << false;
    QTest::newRow("timed out, nothing connected to resultReady")
        << int(RecognizerResult::TimedOut) << false << QStringList{"resultChanged:2", "finished:2"} << false;
}

// Every property is set, and its change signal emitted, before the signal that announces the
// event: a QML handler of finished() reads a current binding. Each event notes what the
// properties were when it came. Each reading says its place in the context's order.
void TestContextManager::resultIsSetBeforeFinishedWithEachReadingsRank()
{
    QFETCH(int, type);
    QFETCH(bool, refusedBefore);
    QFETCH(QStringList, events);
    QFETCH(bool, readyReceiver);
    RunJournal journal;
    auto* manager = new ContextManager;
    const std::unique_ptr<ContextManager> owner(manager);
    installRecorders(*manager, &journal);
    QStringList seen;
    QVariantMap resultInFinished;
    QVariantMap readyMap;
    // The result type the bound property holds, as QML's binding would read it.
    const auto bound = [manager] { return manager->result().value(QStringLiteral("type")).toString(); };
    connect(manager, &ContextManager::finished, this, [&] {
        seen.append(QStringLiteral("finished:") + bound());
        resultInFinished = manager->result();
    });
    if (readyReceiver) {
        connect(manager, &ContextManager::resultReady, this, [&](int, const QVariantMap& map) {
            seen.append(QStringLiteral("resultReady:") + bound());
            readyMap = map;
        });
    }
    connect(manager, &ContextManager::resultChanged, this,
            [&] { seen.append(QStringLiteral("resultChanged:") + bound()); });
    connect(manager, &ContextManager::errorStringChanged, this, [&] {
        seen.append(QStringLiteral("errorStringChanged:")
                    + (manager->errorString().isEmpty() ? QString() : QStringLiteral("refused")));
    });

    if (refusedBefore) {
        // Keeps the expected warning of the refused call in a capture that ends with this block.
        const LogCapture log;
        analyzeStoredType(*manager, 0, rankedResult());
    }
    manager->analyze(RecognizerResult::ResultType(type), rankedResult());
    // For a result that comes back at once, everything has arrived already and this returns
    // immediately; for a run it lets the event loop deliver the signals. The count alone is not
    // enough, so the exact sequence is compared next.
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), events.size(), 30000);
    QCOMPARE(seen, events);
    // The map read inside the finished handler must equal the one read now: nothing is filled in
    // afterwards.
    QCOMPARE(resultInFinished, manager->result());
    if (readyReceiver)
        QCOMPARE(readyMap, manager->result());
    QCOMPARE(resultInFinished.value(QStringLiteral("type")).toInt(), type);
    const QVariantList intents = resultInFinished.value(QStringLiteral("intents")).toList();
    QVERIFY(!intents.isEmpty());
    QVariantList readings;
    for (const QVariant& intent : intents) {
        if (intent.toMap().value(QStringLiteral("id")).toInt() == 4180)
            readings = intent.toMap().value(QStringLiteral("readings")).toList();
    }
    QCOMPARE(readings.size(), 2);
    QCOMPARE(readings.at(0).toMap().value(QStringLiteral("confidence")).toInt(), 310);
    // Ranks start at 1 and follow the position in the list, so the reading with the lower
    // confidence keeps rank 1.
    QCOMPARE(readings.at(0).toMap().value(QStringLiteral("rank")).toInt(), 1);
    QCOMPARE(readings.at(1).toMap().value(QStringLiteral("confidence")).toInt(), 520);
    QCOMPARE(readings.at(1).toMap().value(QStringLiteral("rank")).toInt(), 2);
}

void TestContextManager::refusesAnUnknownResultType_data()
{
    QTest::addColumn<int>("type");
    // The valid types lie between 0 and 4, so those two are the nearest numbers that must be
    // refused, and -7 and 99 lie further away on either side.
    QTest::newRow("negative") << -7;
    QTest::newRow("zero") << 0;
    QTest::newRow("one past the last") << 4;
    QTest::newRow("far out") << 99;
}

// A number that is no result type is refused with a warning and errorString(); the run in
// progress goes on as if nothing had come.
void TestContextManager::refusesAnUnknownResultType()
{
    QFETCH(int, type);
    RunJournal journal;
    ContextManager manager;
    RecordingStrategy* waiting = installRecorders(manager, &journal).value(ContextManager::StrategyContactDetails);
    // Keeps a run in progress while the refused call comes in, so that the test can see whether it
    // was disturbed.
    waiting->setWaitingRuns(1);
    HostView host(&manager);
    QSignalSpy errorChanged(&manager, &ContextManager::errorStringChanged);
    manager.analyze(RecognizerResult::Recognized, sampleResult());
    QVERIFY(journal.waitFor(QStringLiteral("8:waiting")));

    LogCapture log;
    analyzeStoredType(manager, type, sampleResult());
    const QString text = QStringLiteral("%1 is no result type").arg(type);
    QVERIFY2(log.containsPart(QtWarningMsg, text), qPrintable(log.messages().join(QLatin1Char('\n'))));
    QCOMPARE(manager.errorKind(), ContextManager::InvalidArgument);
    QVERIFY(!manager.errorString().isEmpty());
    QCOMPARE(errorChanged.count(), 1);
    QVERIFY(host.events.isEmpty());
    // The run is still held in its strategy and nobody has told that strategy to stop, so the
    // refusal took effect before anything was aborted.
    QVERIFY(manager.isProcessing());
    QCOMPARE(waiting->abortCalls(), 0);

    // The next result that is accepted clears the text.
    manager.analyze(RecognizerResult::TimedOut, sampleResult());
    QVERIFY(manager.errorString().isEmpty());
    QCOMPARE(manager.errorKind(), ContextManager::NoError);
    // One change for setting the text and one for clearing it.
    QCOMPARE(errorChanged.count(), 2);
    // Being accepted, the timed-out result does end the waiting run, and so its own finished is
    // followed by aborted.
    QVERIFY(host.waitForSignals(2));
    QCOMPARE(host.events, QStringList({QStringLiteral("finished:2"), QStringLiteral("aborted")}));
}

void TestContextManager::languageByCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("language"); // 0: refused, the language stays
    QTest::newRow("en_US") << QStringLiteral("en_US") << int(Language_en_US);
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << int(Language_de_DE);
    QTest::newRow("unknown code") << QStringLiteral("xx_XX") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("the no-language placeholder") << QStringLiteral("00_00") << 0;
}

// The language by its code, as QML sets the property; a code of no language is refused.
void TestContextManager::languageByCode()
{
    QFETCH(QString, code);
    QFETCH(int, language);
    ContextManager manager;
    QCOMPARE(manager.languageCode(), QString());
    // Starts from a language that is neither the default nor used in any row, so a refused code
    // can be seen to leave it unchanged.
    manager.setLanguage(Language_fr_FR);
    QCOMPARE(manager.property("languageCode").toString(), QStringLiteral("fr_FR"));
    QSignalSpy changed(&manager, &ContextManager::languageChanged);
    QSignalSpy errorChanged(&manager, &ContextManager::errorStringChanged);
    LogCapture log;
    // setProperty() returns true because the property exists and was written to, even when the
    // setter refuses the code. Only errorString() and errorKind() tell the refusal.
    QVERIFY(manager.setProperty("languageCode", code));
    if (language) {
        QCOMPARE(int(manager.currentLanguage()), language);
        QCOMPARE(manager.languageCode(), code);
        QCOMPARE(changed.count(), 1);
        QVERIFY(manager.errorString().isEmpty());
        QCOMPARE(log.count(QtWarningMsg), 0);
    } else {
        QCOMPARE(manager.currentLanguage(), Language_fr_FR);
        // The language did not change, so its signal must stay silent; only the error text is
        // announced.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(errorChanged.count(), 1);
        QCOMPARE(manager.errorKind(), ContextManager::InvalidArgument);
        QVERIFY(!manager.errorString().isEmpty());
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("\"%1\" names no language").arg(code)));
        // The next accepted code clears the text of the refusal.
        manager.setLanguageCode(QStringLiteral("en_US"));
        QVERIFY(manager.errorString().isEmpty());
        QCOMPARE(manager.errorKind(), ContextManager::NoError);
        QCOMPARE(errorChanged.count(), 2);
    }
}

void TestContextManager::runTakesTheRegisteredSpeechManager_data()
{
    QTest::addColumn<bool>("hostSetsOne");
    QTest::newRow("registered only") << false;
    QTest::newRow("the host's wins") << true;
}

// A host that cannot hand over a speech manager (a QML screen) has the platform's registered one
// in every run.
void TestContextManager::runTakesTheRegisteredSpeechManager()
{
    QFETCH(bool, hostSetsOne);
    SpeechManager registered;
    // Registered before the manager is built, and taken out again by the reset at the end, before
    // the local object is destroyed.
    QVERIFY(ServiceFactory::registerService(&registered));
    SpeechManager hosts;
    ContextManager manager;
    // The reader reports this id as its own, so the id must be free before it can be added.
    dropStrategy(manager, ContextManager::StrategyPhonetizationStatus);
    auto* reader = new SpeechManagerReader;
    QVERIFY(manager.add(reader));
    if (hostSetsOne)
        manager.setSpeechManager(&hosts);
    QSignalSpy finished(&manager, &ContextManager::finished);
    manager.analyze(RecognizerResult::Recognized, sampleResult());
    QVERIFY(finished.wait(30000));
    QCOMPARE(reader->seen.load(), hostSetsOne ? &hosts : &registered);
    // The getter reports only what the host has set. With nothing set it stays null, even though
    // the run was lent the registered one.
    QCOMPARE(manager.speechManager(), hostSetsOne ? &hosts : nullptr);
    ServiceFactory::reset();
}

void TestContextManager::deletedInItsOwnHandler_data()
{
    QTest::addColumn<QString>("signal");
    // A finished signal has two rows because it can come from two places: from a completed run
    // through the event loop, or directly inside analyze(). In the second case the manager is
    // deleted while its own method is still on the call stack.
    for (const char* name : {"finished", "finished at once", "resultReady", "resultChanged", "aborted",
                             "errorStringChanged", "languageChanged"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// A host may delete the manager in a handler of any of its signals.
void TestContextManager::deletedInItsOwnHandler()
{
    QFETCH(QString, signal);
    RunJournal journal;
    // Becomes null by itself when the manager is deleted, which is how the test learns that the
    // handler ran. The journal is declared earlier and so outlives the manager, whose recorders
    // write to it as they are deleted.
    QPointer<ContextManager> manager(new ContextManager);
    RecordingStrategy* details = installRecorders(*manager, &journal).value(ContextManager::StrategyContactDetails);
    const auto deleteIt = [&manager] { delete manager.data(); };
    // The receiver is an object apart from the manager, so it is still there after the handler has
    // deleted the sender.
    QObject context;
    if (signal.startsWith(QLatin1String("finished")))
        connect(manager, &ContextManager::finished, &context, deleteIt);
    else if (signal == QLatin1String("resultReady"))
        connect(manager, &ContextManager::resultReady, &context, deleteIt);
    else if (signal == QLatin1String("resultChanged"))
        connect(manager, &ContextManager::resultChanged, &context, deleteIt);
    else if (signal == QLatin1String("aborted"))
        connect(manager, &ContextManager::aborted, &context, deleteIt);
    else if (signal == QLatin1String("errorStringChanged"))
        connect(manager, &ContextManager::errorStringChanged, &context, deleteIt);
    else
        connect(manager, &ContextManager::languageChanged, &context, deleteIt);

    LogCapture log;
    if (signal == QLatin1String("finished at once")) {
        manager->analyze(RecognizerResult::TimedOut, sampleResult());
    } else if (signal == QLatin1String("aborted")) {
        // Holds the run in strategy 8, since abort() announces nothing when no run is in progress.
        details->setWaitingRuns(1);
        manager->analyze(RecognizerResult::Recognized, sampleResult());
        QVERIFY(journal.waitFor(QStringLiteral("8:waiting")));
        manager->abort();
    } else if (signal == QLatin1String("errorStringChanged")) {
        analyzeStoredType(*manager, -7, sampleResult());
    } else if (signal == QLatin1String("languageChanged")) {
        manager->setLanguageCode(QStringLiteral("en_US"));
    } else {
        manager->analyze(RecognizerResult::Recognized, sampleResult());
    }
    // For signals emitted inside the call the pointer is null already; for the others this runs
    // the event loop until the handler has been called. `details` must not be used from here on,
    // as it was deleted with the manager.
    QTRY_VERIFY_WITH_TIMEOUT(manager.isNull(), 30000);
    // Nothing of it is reached afterwards (the sanitizers see to it), and no later event comes.
    QCoreApplication::processEvents();
}

// The manager's run, result and error text belong to its thread: a direct call from another
// thread is refused with a warning and the reason, and nothing runs.
void TestContextManager::analyzeFromAnotherThreadIsRefused()
{
    RunJournal journal;
    ContextManager manager;
    installRecorders(manager, &journal);
    HostView host(&manager);
    LogCapture log;
    // A plain call, not a queued one: analyze() itself runs in the foreign thread and has to
    // notice that.
    std::thread caller([&manager] { manager.analyze(RecognizerResult::Recognized, sampleResult()); });
    caller.join();
    const QString text = QStringLiteral("called from a thread other than the manager's");
    QVERIFY2(log.containsPart(QtWarningMsg, text), qPrintable(log.messages().join(QLatin1Char('\n'))));
    // The warning can be checked right after the join, but the error kind is awaited with the
    // event loop running, because it is set in the manager's own thread.
    QTRY_COMPARE_WITH_TIMEOUT(manager.errorKind(), ContextManager::WrongThread, 30000);
    QVERIFY(!manager.errorString().isEmpty());
    QVERIFY(!manager.isProcessing());
    QVERIFY(host.events.isEmpty());
    // In its own thread the next call is accepted and clears the text.
    manager.analyze(RecognizerResult::Recognized, sampleResult());
    QVERIFY(manager.errorString().isEmpty());
    QCOMPARE(manager.errorKind(), ContextManager::NoError);
    QVERIFY(host.waitForSignals(1));
}

void TestContextManager::errorKindOfEachRefusal_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("otherThread");
    QTest::addColumn<int>("kind");
    QTest::newRow("analyze() of no result type") << "analyze()" << false << int(ContextManager::InvalidArgument);
    QTest::newRow("setLanguageCode() of no language") << "setLanguageCode()" << false
                                                       << int(ContextManager::InvalidArgument);
    QTest::newRow("analyze() from another thread") << "analyze()" << true << int(ContextManager::WrongThread);
    QTest::newRow("setLanguageCode() from another thread") << "setLanguageCode()" << true
                                                            << int(ContextManager::WrongThread);
    QTest::newRow("abort() from another thread") << "abort()" << true << int(ContextManager::WrongThread);
}

// Each refusal gives its kind beside the text, set before the change is announced, readable by
// name as QML reads it; an accepted request clears both.
void TestContextManager::errorKindOfEachRefusal()
{
    QFETCH(QString, call);
    QFETCH(bool, otherThread);
    QFETCH(int, kind);
    ContextManager manager;
    QCOMPARE(manager.errorKind(), ContextManager::NoError);
    // Filled with what the handler reads when the signal comes, so a kind set only after the
    // announcement would be caught here.
    QList<QPair<int, QString>> announced;
    connect(&manager, &ContextManager::errorStringChanged, this,
            [&] { announced.append({int(manager.errorKind()), manager.errorString()}); });
    LogCapture log;
    const auto refused = [&] {
        // From another thread the arguments are valid ones, a known type and a known code, so that
        // the thread is the only reason to refuse. In the manager's own thread the argument is the
        // reason: 42 is no result type and xx_XX no language.
        if (call == QLatin1String("analyze()"))
            analyzeStoredType(manager, otherThread ? int(RecognizerResult::Recognized) : 42, sampleResult());
        else if (call == QLatin1String("setLanguageCode()"))
            manager.setLanguageCode(otherThread ? QStringLiteral("en_US") : QStringLiteral("xx_XX"));
        else
            manager.abort();
    };
    if (otherThread) {
        std::thread caller(refused);
        caller.join();
        // From another thread the announcement arrives through the event loop; in the branch below
        // it must have come by the time the call returns.
        QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 1, 30000);
    } else {
        refused();
        QCOMPARE(announced.size(), 1);
    }
    QCOMPARE(announced.first().first, kind);
    // The text is the contract here: one sentence for a screen, no dump, no doubled spaces.
    const QString text = announced.first().second;
    QVERIFY(!text.isEmpty());
    QVERIFY2(text.at(0).isUpper() && text.endsWith(QLatin1Char('.')) && !text.contains(QLatin1String("  "))
                 && !text.contains(QLatin1String("::")),
             qPrintable(text));
    QCOMPARE(int(manager.errorKind()), kind);
    QCOMPARE(manager.property("errorKind").toInt(), kind);
    // The property has to carry the enumeration itself and not a bare number, so that the kind can
    // be looked up by name: both routes must give the same key for the same value.
    const QMetaEnum kinds = QMetaEnum::fromType<ContextManager::ErrorKind>();
    QCOMPARE(QByteArray(manager.metaObject()->property(manager.metaObject()->indexOfProperty("errorKind"))
                            .enumerator()
                            .valueToKey(kind)),
             QByteArray(kinds.valueToKey(kind)));
    // No refused call may take effect in part. This matters most for the row that passes en_US
    // from another thread, where the code by itself would have been accepted.
    QCOMPARE(manager.currentLanguage(), Language_00_00);

    manager.setLanguageCode(QStringLiteral("en_US"));
    QCOMPARE(announced.size(), 2);
    // Kind and text are cleared together, in a single announcement.
    QCOMPARE(announced.last(), qMakePair(int(ContextManager::NoError), QString()));
    QCOMPARE(manager.errorKind(), ContextManager::NoError);
}

// Runs with a QCoreApplication, enough for the event loop and without a display. The moc output is
// included below because the test class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestContextManager)
#include "tst_contextmanager.moc"
