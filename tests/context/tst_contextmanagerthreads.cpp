#include "context/contextmanager.h"

#include "strategyfixture.h"

#include "context/harvesters/entertainmentharvester.h"
#include "context/strategies/entertainmentstrategy.h"
#include "context/strategies/private/entertainmentstrategy_p.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

#include <memory>
#include <thread>

namespace {

RecognizerResult sampleResult()
{
    RecognizerResult result;
    result.append(makeIntent(4180, QStringLiteral("call")));
    return result;
}

// Replaces the manager's harvester of that id with `harvester`; the old one is deleted.
void replaceHarvester(ContextManager& manager, AbstractHarvester* harvester)
{
    if (AbstractHarvester* existing = manager.harvester(harvester->id())) {
        manager.remove(existing);
        delete existing;
    }
    QVERIFY(manager.add(harvester));
}

const QString OtherThread = QStringLiteral("called from a thread other than the manager's");

} // namespace

// Which of the manager's calls a host may make from any thread and which belong to the manager's
// thread; and that the objects a host takes back are no longer used by a run or a strategy.
class TestContextManagerThreads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void callFromAnotherThread_data();
    void callFromAnotherThread();
    void removingARunningStrategyEndsTheRun();
    void removedHarvesterIsForgottenByTheStrategies();

private:
    std::unique_ptr<TempPlatformRoot> m_root;
};

void TestContextManagerThreads::init()
{
    m_root.reset(new TempPlatformRoot);
    QVERIFY(m_root->isValid());
}

void TestContextManagerThreads::cleanup()
{
    m_root.reset();
}

void TestContextManagerThreads::callFromAnotherThread_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("refused");
    // The manager's thread only: each changes what a run or the manager's thread reads unlocked.
    QTest::newRow("add strategy") << "add(AbstractStrategy*)" << true;
    QTest::newRow("add harvester") << "add(AbstractHarvester*)" << true;
    QTest::newRow("remove strategy") << "remove(AbstractStrategy*)" << true;
    QTest::newRow("remove harvester") << "remove(AbstractHarvester*)" << true;
    QTest::newRow("language by code") << "setLanguageCode()" << true;
    QTest::newRow("abort") << "abort()" << true;
    // Any thread, while a run is going on.
    QTest::newRow("strategy") << "strategy()" << false;
    QTest::newRow("harvester") << "harvester()" << false;
    QTest::newRow("language") << "setLanguage()" << false;
    QTest::newRow("processing") << "isProcessing()" << false;
}

void TestContextManagerThreads::callFromAnotherThread()
{
    QFETCH(QString, call);
    QFETCH(bool, refused);

    RunJournal journal;
    ContextManager manager;
    auto recorders = installRecorders(manager, &journal);
    auto* harvester = new RecordingHarvester(ContextManager::HarvesterEntertainment, &journal);
    replaceHarvester(manager, harvester);
    RecordingStrategy* registered = recorders.value(ContextManager::StrategyContactDetails);
    // A strategy and a harvester of ids the manager has none of, for add().
    dropStrategy(manager, ContextManager::StrategyWeather);
    auto newStrategy = std::make_unique<RecordingStrategy>(ContextManager::StrategyWeather, &journal);
    auto newHarvester = std::make_unique<RecordingHarvester>(ContextManager::HarvesterMobileOffice, &journal);
    if (AbstractHarvester* existing = manager.harvester(ContextManager::HarvesterMobileOffice)) {
        manager.remove(existing);
        delete existing;
    }
    manager.setLanguage(Language_en_US);

    // A run waits in its first strategy meanwhile.
    registered->setWaitingRuns(1);
    manager.analyze(RecognizerResult::Recognized, sampleResult());
    QVERIFY(journal.waitFor(QStringLiteral("8:waiting")));

    LogCapture log;
    bool answer = false;
    std::thread caller([&] {
        if (call == QLatin1String("add(AbstractStrategy*)"))
            answer = manager.add(newStrategy.get());
        else if (call == QLatin1String("add(AbstractHarvester*)"))
            answer = manager.add(newHarvester.get());
        else if (call == QLatin1String("remove(AbstractStrategy*)"))
            answer = manager.remove(registered);
        else if (call == QLatin1String("remove(AbstractHarvester*)"))
            answer = manager.remove(harvester);
        else if (call == QLatin1String("setLanguageCode()"))
            manager.setLanguageCode(QStringLiteral("de_DE"));
        else if (call == QLatin1String("abort()"))
            manager.abort();
        else if (call == QLatin1String("strategy()"))
            answer = manager.strategy(ContextManager::StrategyContactDetails) == registered;
        else if (call == QLatin1String("harvester()"))
            answer = manager.harvester(ContextManager::HarvesterEntertainment) == harvester;
        else if (call == QLatin1String("setLanguage()"))
            manager.setLanguage(Language_de_DE);
        else if (call == QLatin1String("isProcessing()"))
            answer = manager.isProcessing();
    });
    caller.join();

    const QStringList warnings = log.messages(QtWarningMsg);
    if (refused) {
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(call + QStringLiteral(" was ") + OtherThread), qPrintable(warnings.first()));
        QTRY_COMPARE_WITH_TIMEOUT(manager.errorKind(), ContextManager::WrongThread, 30000);
        QVERIFY(!manager.errorString().isEmpty());
        // Nothing changed: the run still waits, everything stays registered as it was.
        QVERIFY(!answer);
        QVERIFY(manager.isProcessing());
        QCOMPARE(registered->abortCalls(), 0);
        QCOMPARE(manager.strategy(ContextManager::StrategyContactDetails), registered);
        QCOMPARE(manager.harvester(ContextManager::HarvesterEntertainment), harvester);
        QVERIFY(!manager.strategy(ContextManager::StrategyWeather));
        QVERIFY(!manager.harvester(ContextManager::HarvesterMobileOffice));
        QCOMPARE(manager.currentLanguage(), Language_en_US);
    } else {
        QCOMPARE(warnings, QStringList());
        QCOMPARE(answer, call != QLatin1String("setLanguage()"));
        if (call == QLatin1String("setLanguage()"))
            QCOMPARE(manager.currentLanguage(), Language_de_DE);
    }
    manager.abort();
    QVERIFY(!manager.isProcessing());
    QCOMPARE(registered->abortCalls(), 1);
}

// The host owns a strategy it removed and may delete it at once: the run that was using it is
// cancelled and has ended when remove() returns.
void TestContextManagerThreads::removingARunningStrategyEndsTheRun()
{
    RunJournal journal;
    ContextManager manager;
    auto recorders = installRecorders(manager, &journal);
    RecordingStrategy* waiting = recorders.value(ContextManager::StrategyContactDetails);
    waiting->setWaitingRuns(1);
    QSignalSpy aborted(&manager, &ContextManager::aborted);

    manager.analyze(RecognizerResult::Recognized, sampleResult());
    QVERIFY(journal.waitFor(QStringLiteral("8:waiting")));
    QVERIFY(manager.remove(waiting));
    QVERIFY(!manager.isProcessing());
    QCOMPARE(waiting->abortCalls(), 1);
    QVERIFY(journal.entries().contains(QStringLiteral("8:aborted")));
    delete waiting;
    QVERIFY(aborted.count() == 1 || aborted.wait(30000));
    QVERIFY(!manager.strategy(ContextManager::StrategyContactDetails));
}

// A harvester the host took back may be deleted: no strategy keeps it.
void TestContextManagerThreads::removedHarvesterIsForgottenByTheStrategies()
{
    ContextManager manager;
    dropStrategy(manager, ContextManager::StrategyEntertainment);
    auto* strategy = new EntertainmentStrategy;
    QVERIFY(manager.add(strategy));
    auto* harvester = new EntertainmentHarvester;
    replaceHarvester(manager, harvester);
    strategy->attachHarvester(harvester);
    QCOMPARE(EntertainmentStrategyPrivate::get(strategy)->harvester.load(), harvester);

    QVERIFY(manager.remove(harvester));
    QCOMPARE(EntertainmentStrategyPrivate::get(strategy)->harvester.load(), nullptr);
    QCOMPARE(harvester->contextManager(), nullptr);
    delete harvester;
}

QTEST_GUILESS_MAIN(TestContextManagerThreads)
#include "tst_contextmanagerthreads.moc"
