/*
 * Checks how HotlineDetailsStrategy turns a contact intent, 4180, that names a known hotline into
 * a dial intent, 4178. Before each test a temporary platform root is set up and a HotlineService
 * with two hotlines is registered. Most tests build a RecognizerResult by hand, run the strategy
 * on it directly and compare the result; the last one sends a result through a ContextManager and
 * waits for its signal. A strategy is created first, then deliverSubscriptions() is called, and
 * then run(), because the strategy learns of the service through a subscription.
 */
#include "context/strategies/hotlinedetailsstrategy.h"

#include "contactfixture.h"
#include "strategyfixture.h"

#include "services/hotlineservice.h"
#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

RecognizerIntent intent(int id, const QList<RecognizerHint>& hints, int confidence = 0,
                        const QString& orthography = QString())
{
    RecognizerIntent result;
    result.id = id;
    result.confidence = confidence;
    result.orthography = orthography;
    result.hints = hints;
    return result;
}

// Slot 8193 holds the id and 8259 the name. Both agree with hotline 5 from init(), so this hint is
// the one to be replaced; the next hint has id 12, which no hotline has, and stays a contact.
const RecognizerHint roadsideHint = makeHint({{8193, "5"}, {8259, "Roadside"}}, 40);
const RecognizerHint annHint = makeHint({{8193, "12"}, {8259, "Ann"}, {8260, "Lee"}}, 30);
// The expected replacement: the first of hotline 5's two numbers goes into slot 8199 and the name
// into 8196. The second number, 0800 222, must not appear.
const RecognizerHint dialRoadside = makeHint({{8199, "0800 111"}, {8196, "Roadside"}});

} // namespace

class TestHotlineDetailsStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row too, so a row does not see the
    // queries recorded for an earlier one.
    void init();
    void cleanup();

    void hotlineResults_data();
    void hotlineResults();
    void withoutServiceNothingChanges();
    void mismatchedHotlineEntryIsLeftAlone();
    void intentWithoutHintsStops();
    void runsFirstInTheHotlineVariant();

private:
    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<HotlineService> m_hotlines;
};

void TestHotlineDetailsStrategy::init()
{
    ServiceFactory::reset();
    SystemSettings::reset();
    m_root.reset(new TempPlatformRoot);
    m_hotlines.reset(new HotlineService);
    m_hotlines->setHotlines({PimContact(5, QStringLiteral("Roadside"), QString(),
                                        {PimPhoneNumber(QStringLiteral("0800 111"), PimPhoneNumber::Other),
                                         PimPhoneNumber(QStringLiteral("0800 222"), PimPhoneNumber::Other)}),
                             PimContact(6, QStringLiteral("Broken"), QString())});
    QVERIFY(m_hotlines->registerService());
}

void TestHotlineDetailsStrategy::cleanup()
{
    // Teardown reverses init(): the service goes before the factory it registered with is reset,
    // and the temporary root goes last.
    m_hotlines.reset();
    ServiceFactory::reset();
    SystemSettings::reset();
    m_root.reset();
}

void TestHotlineDetailsStrategy::hotlineResults_data()
{
    QTest::addColumn<RecognizerResult>("input");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("expected");

    const QString dial = describeHints({dialRoadside}).join(QString());
    const QString ann = describeHints({annHint}).join(QString());

    // The input order names 4180 twice. Both entries must go, and 4178 takes the front, which
    // leaves 4178, 4099. The other intent keeps its place although it has no hints.
    QTest::newRow("hotline only: dial intent first, contact intent gone")
        << makeResult({intent(4180, {roadsideHint}, 70, "call roadside"), intent(4099, {})}, {4180, 4099, 4180})
        << true << QStringList{"4178 [4178] " + dial, "4099 [4099] "};
    QTest::newRow("hotline and a contact: the contact stays")
        << makeResult({intent(4180, {roadsideHint, annHint})}, {4180})
        << true << QStringList{"4178 [4178] " + dial, "4180 [4180] " + ann};
    // The result stays as it was here, yet run() is expected to return true: the return value
    // tells that the intent was processed, not that a hotline was found.
    QTest::newRow("a third value: no hotline")
        << makeResult({intent(4180, {makeHint({{8193, "5"}, {8259, "Roadside"}, {8260, "X"}})})}, {4180})
        << true << QStringList{"4180 [4180] onboard/0 8193=5 8259=Roadside 8260=X"};
    QTest::newRow("unknown id: no hotline")
        << makeResult({intent(4180, {makeHint({{8193, "7"}, {8259, "Roadside"}})})}, {4180})
        << true << QStringList{"4180 [4180] onboard/0 8193=7 8259=Roadside"};
    QTest::newRow("empty name: no hotline")
        << makeResult({intent(4180, {makeHint({{8193, "5"}, {8259, ""}})})}, {4180})
        << true << QStringList{"4180 [4180] onboard/0 8193=5 8259="};
    // 65541 is 65536 + 5, so its low 16 bits are 5 and it matches hotline 5.
    QTest::newRow("id taken as 16 bits")
        << makeResult({intent(4180, {makeHint({{8193, "65541"}, {8259, "Roadside"}})})}, {4180})
        << true << QStringList{"4178 [4178] " + dial};
    QTest::newRow("an earlier dial intent: replaced, its order entry stays")
        << makeResult({intent(4178, {makeHint({{8199, "1"}})}), intent(4180, {roadsideHint})}, {4180, 4178})
        << true << QStringList{"4178 [4178] " + dial, "4178 [4178] " + dial};
    QTest::newRow("no contact intent") << makeResult({intent(4178, {roadsideHint})}, {4178})
        << false << QStringList{"4178 [4178] " + describeHints({roadsideHint}).join(QString())};
    // The expected list is empty although the result still holds an intent, because
    // describeResult() lists intents by their entries in the order.
    QTest::newRow("empty order") << makeResult({intent(4180, {roadsideHint})}, {}) << false << QStringList();
}

void TestHotlineDetailsStrategy::hotlineResults()
{
    QFETCH(RecognizerResult, input);
    QFETCH(bool, changed);
    QFETCH(QStringList, expected);
    HotlineDetailsStrategy strategy;
    deliverSubscriptions();
    RecognizerResult output = input;
    QCOMPARE(strategy.run(output, RecognizerResult::Recognized), changed);
    QCOMPARE(describeResult(output), expected);
    // The dial intent takes over confidence and orthography from the contact intent. The check is
    // skipped for rows that do not produce a dial intent from a contact one.
    if (output.intents.contains(4178) && input.intents.contains(4180)) {
        QCOMPARE(output.intents.value(4178).confidence, input.intents.value(4180).confidence);
        QCOMPARE(output.intents.value(4178).orthography, input.intents.value(4180).orthography);
    }
    // Queries come from the thread that runs the strategy.
    for (const QueryService::Call& call : m_hotlines->calls())
        QCOMPARE(call.thread, QThread::currentThreadId());
}

void TestHotlineDetailsStrategy::withoutServiceNothingChanges()
{
    m_hotlines.reset();
    HotlineDetailsStrategy strategy;
    deliverSubscriptions();
    RecognizerResult output = makeResult({intent(4180, {roadsideHint})}, {4180});
    {
        // A call the strategy should have served without its service says so.
        LogCapture log;
        QVERIFY(!strategy.run(output, RecognizerResult::Recognized));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("No HotlineService registered")));
    }
    QCOMPARE(describeResult(output), QStringList{"4180 [4180] " + describeHints({roadsideHint}).join(QString())});

    // The service arrives later; its departure is noticed again.
    HotlineService* later = new HotlineService;
    later->setHotlines({PimContact(5, QStringLiteral("Roadside"), QString(),
                                   {PimPhoneNumber(QStringLiteral("0800 111"), PimPhoneNumber::Other)})});
    QVERIFY(later->registerService());
    deliverSubscriptions();
    QVERIFY(strategy.run(output, RecognizerResult::Recognized));
    QCOMPARE(output.order, QList<int>{4178});
    delete later;
    output = makeResult({intent(4180, {roadsideHint})}, {4180});
    // No deliverSubscriptions() comes before this run: the strategy must notice the deleted
    // service by itself and not call into it.
    QVERIFY(!strategy.run(output, RecognizerResult::Recognized));
}

void TestHotlineDetailsStrategy::mismatchedHotlineEntryIsLeftAlone()
{
    HotlineDetailsStrategy strategy;
    deliverSubscriptions();
    LogCapture log;
    // Hotline 6 matches by id and name but has no phone number to dial, so the contact intent must
    // survive.
    RecognizerResult output = makeResult({intent(4180, {makeHint({{8193, "6"}, {8259, "Broken"}})})}, {4180});
    QVERIFY(strategy.run(output, RecognizerResult::Recognized));
    QCOMPARE(output.order, QList<int>{4180});
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Mismatched hotline entry")));
}

void TestHotlineDetailsStrategy::intentWithoutHintsStops()
{
    HotlineDetailsStrategy strategy;
    deliverSubscriptions();
    LogCapture log;
    RecognizerResult output = makeResult({intent(4180, {})}, {4180});
    QVERIFY(!strategy.run(output, RecognizerResult::Recognized));
    QCOMPARE(describeResult(output), QStringList{"4180 [4180] "});
    QVERIFY(log.containsPart(QtCriticalMsg, QStringLiteral("Invalid result without slots, stopping.")));
}

void TestHotlineDetailsStrategy::runsFirstInTheHotlineVariant()
{
    // The variant has to be set before the manager is constructed, since the next check expects
    // the manager to hold this strategy already.
    SystemSettings::setNavigationVariant(4);
    ContextManager manager;
    QVERIFY(dynamic_cast<HotlineDetailsStrategy*>(manager.strategy(ContextManager::StrategyHotlineDetails)));
    dropStrategy(manager, ContextManager::StrategyOffboardResultStatus);
    deliverSubscriptions();
    QSignalSpy finished(&manager, &ContextManager::finished);
    manager.analyze(RecognizerResult::Recognized, makeResult({intent(4180, {roadsideHint, annHint})}, {4180}));
    QVERIFY(finished.wait(30000));
    const RecognizerResult output = finished.at(0).at(1).value<RecognizerResult>();
    QCOMPARE(output.order.value(0), 4178);
    QCOMPARE(describeHints(output.intents.value(4178).hints), describeHints({dialRoadside}));
    // The count is checked first because the next line reads the first call. The manager must have
    // run the strategy outside the test's thread, unlike the direct runs above.
    QVERIFY(m_hotlines->callCount("contactById") >= 1);
    QVERIFY(m_hotlines->calls("contactById").at(0).thread != QThread::currentThreadId());
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code must be
// included here as well.
QTEST_GUILESS_MAIN(TestHotlineDetailsStrategy)
#include "tst_hotlinedetailsstrategy.moc"
