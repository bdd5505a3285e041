/*
 * Checks a strategy that writes one status, "1" or "0", into an intent's hints, depending on the
 * NLU service, the entertainment service and the phonetizer's queue. It mostly runs in a second
 * thread and asks the NLU service, which lives in the test's thread, so that thread must process
 * events for an answer to arrive. The NLU service outlasts single tests, which makes their order
 * matter, while the platform root and the registered services are renewed for each test and data
 * row.
 */
#include "context/strategies/phonetizationstatusstrategy.h"

#include "context/contextmanager.h"

#include "speech/phonetizer.h"

#include "services/entertainmentservice.h"
#include "services/servicefactory.h"
#include "services/speechmanager.h"

#include "../speech/nluservicefixture.h"
#include "lentrun.h"

#include "hinttext.h"
#include "logcapture.h"
#include "tempplatformroot.h"

#include <QThread>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {

enum : int {
    SlotDataPhonetized = 8380
};

// Each hint holds its own index as text under 8207, so two hints hold "0" and "1". truthTable()
// uses this to see that hints keep their order and their earlier value.
RecognizerIntent musicIntent(int id, int hints)
{
    return intentWithNumberedHints(id, hints, 8207);
}

// Runs the strategy in a pool thread, as the manager's worker does, while this thread answers.
bool runInWorker(PhonetizationStatusStrategy& strategy, RecognizerIntent& intent)
{
    QFuture<bool> future = QtConcurrent::run([&strategy, &intent] { return strategy.run(intent); });
    // Processes this thread's events while waiting, so that a question queued to the NLU service
    // gets its answer. Going straight to result() would block this thread and leave the worker
    // without one.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 30000))
        return false;
    return future.result();
}

} // namespace

// Its own process: the first test needs a process without the speech service.
class TestPhonetizationStatusStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Has to stay first: Qt Test runs the slots in the order of their declaration, and later tests
    // fetch the NLU service from the fixture.
    void withoutSpeechServiceNothingIsCreated();
    void init();
    void cleanup();
    void cleanupTestCase();
    void truthTable_data();
    void truthTable();
    void otherIntentsUntouched();
    void serviceThatDoesNotAnswer();

private:
    std::unique_ptr<TempPlatformRoot> m_root;
};

// Without a service the run returns false and the hint keeps its single 8207 value: no status is
// written, not even "0".
void TestPhonetizationStatusStrategy::withoutSpeechServiceNothingIsCreated()
{
    LogCapture log;
    PhonetizationStatusStrategy strategy;
    RecognizerIntent intent = musicIntent(4201, 1);
    QVERIFY(!runInWorker(strategy, intent));
    QCOMPARE(intent.hints.at(0).values.size(), 1);
    QCOMPARE(NluServiceManager::existingInstance(), nullptr);
    const QStringList critical = log.messages(QtCriticalMsg);
    QCOMPARE(critical.size(), 1);
    QVERIFY(critical.at(0).endsWith(" Nlu service manager not available"));
    // Compilers space the `&` in a signature differently, so the spaces go before comparing. The
    // copy is needed because remove() changes the string in place.
    QVERIFY(QString(critical.at(0)).remove(' ').startsWith(
        "boolPhonetizationStatusStrategy::addPhonetizationStatus(RecognizerIntent&)"));
}

void TestPhonetizationStatusStrategy::init()
{
    m_root.reset(new TempPlatformRoot);
    ServiceFactory::reset();
}

void TestPhonetizationStatusStrategy::cleanup()
{
    ServiceFactory::reset();
    m_root.reset();
}

void TestPhonetizationStatusStrategy::cleanupTestCase()
{
    // When only the first test was selected, no service exists and there is nothing to tear down.
    if (NluServiceManager::existingInstance())
        NluServiceFixture::tearDown();
}

// The status is "1" only if the NLU service is available, no device is initialising and no media
// is queued. A missing entertainment service or phonetizer does not hold it back, nor does a
// queued address book.
void TestPhonetizationStatusStrategy::truthTable_data()
{
    QTest::addColumn<bool>("available");
    QTest::addColumn<int>("entertainment"); // 0 missing, 1 idle, 2 a device initialising
    QTest::addColumn<int>("phonetizer"); // 0 missing, 1 empty queue, 2 media queued, 3 address book queued
    QTest::addColumn<int>("hints");
    QTest::addColumn<QString>("status");
    QTest::newRow("all clear") << true << 1 << 1 << 2 << "1";
    QTest::newRow("all clear, no hint") << true << 1 << 1 << 0 << "1";
    QTest::newRow("device initialising") << true << 2 << 1 << 1 << "0";
    QTest::newRow("media queued") << true << 1 << 2 << 1 << "0";
    QTest::newRow("only an address book queued") << true << 1 << 3 << 1 << "1";
    QTest::newRow("no entertainment service") << true << 0 << 1 << 1 << "1";
    QTest::newRow("no phonetizer") << true << 1 << 0 << 1 << "1";
    QTest::newRow("initialising and queued") << true << 2 << 2 << 1 << "0";
    QTest::newRow("service not available") << false << 1 << 1 << 1 << "0";
    QTest::newRow("not available, no hint") << false << 0 << 0 << 0 << "0";
    QTest::newRow("not available, queued") << false << 2 << 2 << 1 << "0";
}

void TestPhonetizationStatusStrategy::truthTable()
{
    QFETCH(bool, available);
    QFETCH(int, entertainment);
    QFETCH(int, phonetizer);
    QFETCH(int, hints);
    QFETCH(QString, status);

    // The service keeps its state from row to row, so a row switches it only when it differs from
    // the one wanted.
    NluServiceManager* service = NluServiceFixture::service();
    const bool up = service->state() == NluServiceManager::Available;
    if (available && !up)
        QVERIFY(NluServiceFixture::bringUp());
    if (!available && up)
        NluServiceFixture::tearDown();

    std::unique_ptr<EntertainmentService> media;
    if (entertainment) {
        media.reset(new EntertainmentService);
        media->setAnyDeviceInInitialization(entertainment == 2);
        QVERIFY(media->registerService());
    }
    // Declared before speechManager and manager because locals are destroyed in reverse order: the
    // queue outlives the speech manager that points to it, and that one outlives the manager.
    Phonetizer queue;
    if (phonetizer == 2)
        queue.enqueue(QStringLiteral("/dev/shmem/media.eco"), PhonetizerFileType_MediaLibrary);
    if (phonetizer == 3)
        queue.enqueue(QStringLiteral("/dev/shmem/contacts.eco"), PhonetizerFileType_AddressBook);
    SpeechManager speechManager;
    speechManager.setPhonetizer(phonetizer ? &queue : nullptr);
    ContextManager manager;
    manager.setSpeechManager(&speechManager);

    LogCapture log;
    PhonetizationStatusStrategy strategy;
    strategy.setContextManager(&manager);
    RecognizerIntent intent = musicIntent(4605, hints);
    {
        const LentRun lent(&strategy, nullptr, manager.currentLanguage(), manager.speechManager());
        QVERIFY(runInWorker(strategy, intent));
    }

    if (hints == 0) {
        QCOMPARE(intent.hints.size(), 1);
        QCOMPARE(intent.hints.at(0).origin, QStringLiteral("onboard"));
        QCOMPARE(intent.hints.at(0).confidence, quint16(0));
        // Comparing the whole hash shows that the hint made for an empty intent holds the status
        // and nothing else.
        QCOMPARE(intent.hints.at(0).values, (QHash<int, QString>{{SlotDataPhonetized, status}}));
    } else {
        QCOMPARE(intent.hints.size(), hints);
        for (int i = 0; i < hints; ++i) {
            QCOMPARE(intent.hints.at(i).values.value(SlotDataPhonetized), status);
            QCOMPARE(intent.hints.at(i).values.value(8207), QString::number(i));
        }
    }
    QCOMPARE(log.containsPart(QtWarningMsg, "Entertainment service not available"), entertainment == 0);
    QCOMPARE(log.containsPart(QtWarningMsg, "Cannot access phonetizer"), phonetizer == 0);
    // One question per run, not per hint. It is also asked when the NLU service is unavailable,
    // although "0" is then already certain.
    if (media)
        QCOMPARE(media->callCount("isAnyDeviceInInitialization"), 1);
}

void TestPhonetizationStatusStrategy::otherIntentsUntouched()
{
    PhonetizationStatusStrategy strategy;
    QCOMPARE(strategy.id(), ContextManager::StrategyPhonetizationStatus);
    // An empty intent shows the difference best: a handled one would have been given a hint.
    RecognizerIntent intent = musicIntent(4432, 0);
    QVERIFY(!strategy.run(intent));
    QVERIFY(intent.hints.isEmpty());
}

void TestPhonetizationStatusStrategy::serviceThatDoesNotAnswer()
{
    // The service's thread runs no event loop: the question times out, the status is "0", and an
    // abort ends the wait at once.
    NluServiceFixture::service();
    LogCapture log;
    PhonetizationStatusStrategy strategy;
    RecognizerIntent intent = musicIntent(4197, 1);
    bool result = false;
    // A plain thread and a blocking wait() replace runInWorker(), whose event processing would let
    // the service answer. Since wait() returns after the thread has ended, `result` can be read
    // without a lock.
    std::unique_ptr<QThread> worker(QThread::create([&strategy, &intent, &result] { result = strategy.run(intent); }));
    worker->start();
    QVERIFY(worker->wait(30000)); // blocks this (the service's) thread: nobody answers
    QVERIFY(result);
    QCOMPARE(intent.hints.at(0).values.value(SlotDataPhonetized), QStringLiteral("0"));
    QVERIFY(log.containsPart(QtWarningMsg, "Nlu service manager did not tell its availability"));
    QCoreApplication::processEvents(); // the late answer finds nobody waiting
}

QTEST_GUILESS_MAIN(TestPhonetizationStatusStrategy)
#include "tst_phonetizationstatusstrategy.moc"
