/*
 * Exercises a NavigationStrategy and the back end behind it: which back end a navigation variant
 * selects, how id lists are built from an intent's hints, how duplicates are dropped, and how an
 * open service call meets its answer. The settings a test needs are made before its strategy is
 * constructed, because the back end keeps the variant it first saw. The helpers are then called
 * directly on the object that NavigationStrategyAbstractPrivate::get() returns. The last three
 * tests use variant 0 and attach a CallProbe instead, so opening, answering and waiting can be
 * stepped through on one thread without a service.
 */
#include "context/strategies/navigationstrategy.h"

#include "context/strategies/private/navigationstrategy_most_p.h"
#include "context/strategies/private/navigationstrategy_p.h"
#include "context/strategies/private/navigationstrategy_vyq_p.h"

#include "services/navigationproxy.h"
#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include "logcapture.h"
#include "navigationfixture.h"

#include <QtTest>

#include <memory>


namespace {

// Exposes the call bookkeeping that both back ends share.
class CallProbe : public NavigationStrategyAbstractPrivate
{
public:
    using NavigationStrategyAbstractPrivate::NavigationStrategyAbstractPrivate;
    using NavigationStrategyAbstractPrivate::ServiceCall;
    using NavigationStrategyAbstractPrivate::answerCall;
    using NavigationStrategyAbstractPrivate::openCall;
    using NavigationStrategyAbstractPrivate::setCallHandle;
    using NavigationStrategyAbstractPrivate::waitForCall;

    // Leaves the intent alone; the tests drive the call bookkeeping directly and run no intent
    // through the probe.
    bool run(RecognizerIntent&) override { return false; }

    // Reads the flag under the call mutex, so a test can look at a call that is still open without
    // waiting for it or closing it.
    bool answered(const ServiceCall& call)
    {
        QMutexLocker locker(&callMutex);
        return call.answered;
    }

private:
    // The probe tests register no service, so the probe itself claims to have one.
    bool hasServiceLocked() const override { return true; }
};

} // namespace

// Qt Test runs the private slots in the order declared here. A _data function runs once, before
// init(), so it may fill the table but must not rely on the platform.
class TestNavigationStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void backEndByVariant_data();
    void backEndByVariant();
    void otherIntentsNeverReachTheBackEnd();
    void registeredWithTheManager();
    void navigationContextIsStoredOnly_data();
    void navigationContextIsStoredOnly();

    void recognizedSlotsAndIncomplete();
    void idListVyq_data();
    void idListVyq();
    void idListMost_data();
    void idListMost();
    void removeDuplicatedAddresses_data();
    void removeDuplicatedAddresses();
    void removeDuplicatedSlots();

    void answerInsideTheCallIsKept();
    void answersOfOtherCallsAreIgnored();
    void unansweredCallEndsAtTheTimeout();

private:
    // Null outside a running test: set by init(), released by cleanup().
    std::unique_ptr<NavigationTestPlatform> m_platform;
};

void TestNavigationStrategy::init()
{
    // Qt Test calls this before each data row too, so rows of one test do not share a platform
    // object.
    m_platform.reset(new NavigationTestPlatform);
}

void TestNavigationStrategy::cleanup()
{
    // The strategies are locals of the test functions and already gone here, so the platform
    // outlives them.
    m_platform.reset();
}

void TestNavigationStrategy::backEndByVariant_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("backEnd");
    // The rows sit at the edges of the ranges: 1 and 2 give the proxy back end, 3 and 7 the
    // controller one, while 0 and 8 lie just outside and give none.
    QTest::newRow("0: none") << 0 << "none";
    QTest::newRow("1: proxy") << 1 << "vyq";
    QTest::newRow("2: proxy") << 2 << "vyq";
    QTest::newRow("3: controller") << 3 << "most";
    QTest::newRow("7: controller") << 7 << "most";
    QTest::newRow("8: none") << 8 << "none";
}

void TestNavigationStrategy::backEndByVariant()
{
    QFETCH(int, variant);
    QFETCH(QString, backEnd);
    SystemSettings::setNavigationVariant(variant);
    NavigationStrategy strategy;
    QCOMPARE(strategy.id(), ContextManager::StrategyNavigation);
    NavigationStrategyAbstractPrivate* d = NavigationStrategyAbstractPrivate::get(&strategy);
    // A null back end fails both casts and ends as "none"; a back end of some third class would
    // show up as "other" instead of passing unnoticed.
    QCOMPARE(QString(dynamic_cast<NavigationStrategyVyqPrivate*>(d) ? "vyq"
                     : dynamic_cast<NavigationStrategyMostPrivate*>(d) ? "most"
                     : d ? "other" : "none"),
             backEnd);

    // The variant is read once: a later change has no effect.
    SystemSettings::setNavigationVariant(variant == 1 ? 3 : 1);
    // Pointers are compared, not class names: row 2 changes the variant to 1, which would give the
    // same class again, so a name could not reveal a rebuilt back end.
    QCOMPARE(NavigationStrategyAbstractPrivate::get(&strategy), d);

    // Without a back end run() declines and leaves the hints as they were. The three calls after
    // it have no result to compare; they just have to return without touching the null pointer.
    if (!d) {
        // The braces nest as the list of hints, one hint, and a slot id with its value: here a
        // single hint whose slot 8314 is "C1".
        RecognizerIntent intent = intentWith(4104, {{{8314, "C1"}}});
        QVERIFY(!strategy.run(intent));
        QCOMPARE(valuesOf(intent), (HintList{{{8314, "C1"}}}));
        strategy.abort();
        strategy.sendResultsToNavigation();
        strategy.setEcoFilePath(QStringLiteral("/x"));
    }
}

void TestNavigationStrategy::otherIntentsNeverReachTheBackEnd()
{
    NavigationProxy proxy;
    QVERIFY(proxy.registerService());
    NavigationStrategy strategy;
    // Delivers what was queued during registration and construction, so that a connection still
    // pending is not the reason why the proxy sees no call.
    QCoreApplication::sendPostedEvents();
    // 4099 is not an intent the strategy handles, unlike the 4104 used elsewhere, although the
    // hint itself carries a usable id.
    RecognizerIntent intent = intentWith(4099, {{{8314, "C1"}}});
    QVERIFY(!strategy.run(intent));
    QVERIFY(proxy.calls().isEmpty());
    QCOMPARE(valuesOf(intent), (HintList{{{8314, "C1"}}}));
}

void TestNavigationStrategy::registeredWithTheManager()
{
    // Has to precede the manager, since the strategy found there keeps the back end of the variant
    // it first saw.
    SystemSettings::setNavigationVariant(3);
    ContextManager manager;
    auto* strategy = dynamic_cast<NavigationStrategy*>(manager.strategy(ContextManager::StrategyNavigation));
    QVERIFY(strategy);
    QVERIFY(dynamic_cast<NavigationStrategyMostPrivate*>(NavigationStrategyAbstractPrivate::get(strategy)));
}

// Neither navigation service takes the host's navigation context: the host hears so once per
// strategy, for a context other than the default, and the context is still kept.
void TestNavigationStrategy::navigationContextIsStoredOnly_data()
{
    QTest::addColumn<int>("variant");
    QTest::newRow("proxy") << 1;
    QTest::newRow("controller") << 3;
}

void TestNavigationStrategy::navigationContextIsStoredOnly()
{
    QFETCH(int, variant);
    SystemSettings::setNavigationVariant(variant);
    NavigationStrategy strategy;
    NavigationStrategyAbstractPrivate* d = NavigationStrategyAbstractPrivate::get(&strategy);
    QVERIFY(d);

    // Capturing starts after construction, so the counts below cover just the
    // setNavigationContext() calls.
    LogCapture log;
    strategy.setNavigationContext(NavigationContext());
    QCOMPARE(log.messages(QtWarningMsg), QStringList());

    // Two different contexts in a row give one warning, so the warning is tied to the strategy and
    // not to a change of context. The stored context is the later one, OneShot.
    NavigationContext context;
    context.mode = NavigationContext::Spelling;
    strategy.setNavigationContext(context);
    context.mode = NavigationContext::OneShot;
    strategy.setNavigationContext(context);
    const QStringList warnings = log.messages(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains("setNavigationContext") && warnings.first().contains("stored only"),
             qPrintable(warnings.first()));
    QCOMPARE(d->navigationContext, context);

    // Another strategy warns again: its host may be another one.
    NavigationStrategy other;
    other.setNavigationContext(context);
    // The capture is still the same one, so the count is the first strategy's warning plus this
    // one.
    QCOMPARE(log.messages(QtWarningMsg).size(), 2);
}

void TestNavigationStrategy::recognizedSlotsAndIncomplete()
{
    NavigationStrategy strategy;
    NavigationStrategyAbstractPrivate* d = NavigationStrategyAbstractPrivate::get(&strategy);
    // The ids are collected over all hints into one set, and text slots are left out: 8221 and
    // 8207 do not appear in the results, while the house number 8213 does.
    QCOMPARE(d->recognizedSlots(intentWith(4104, {{{8213, "5"}, {8221, "Main"}}})), (QSet<int>{8213}));
    QCOMPARE(d->recognizedSlots(intentWith(4104, {{{8314, "C"}}, {{8319, "S"}, {8207, "x"}}})),
             (QSet<int>{8314, 8319}));
    // One hint with slot 8329 set to "TRUE" is enough, even if it is not the first; another value
    // such as "yes" does not count.
    QVERIFY(d->isIncomplete(intentWith(4104, {{{8314, "C"}}, {{8329, "TRUE"}}})));
    QVERIFY(!d->isIncomplete(intentWith(4104, {{{8329, "yes"}}})));
    QVERIFY(!d->isIncomplete(intentWith(4104, {{{8314, "C"}}})));
    // An id slot maps to the slot for its text or its phonetics. The house number 8213 is its own
    // name slot, and a slot without a mapping, such as 8207, gives 0.
    QCOMPARE(d->slotIdToSlotName(8317), quint16(8231));
    QCOMPARE(d->slotIdToSlotPhonetic(8322), quint16(8335));
    QCOMPARE(d->slotIdToSlotName(8213), quint16(8213));
    QCOMPARE(d->slotIdToSlotName(8207), quint16(0));
    // Pins the size of the table, so adding or removing an intent has to be matched here.
    QCOMPARE(int(std::size(NavigationStrategyAbstractPrivate::NavigationIntents)), 16);
}

void TestNavigationStrategy::idListVyq_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<HintList>("hints");
    QTest::addColumn<QStringList>("ids");
    const HintList full = {{{8318, "ST"}, {8314, "C1"}, {8319, "S1"}, {8316, "D1"}}};
    // Both variants get the same hint. The district "D1" is in neither list, and the state "ST"
    // goes in front for variant 2 alone.
    QTest::newRow("variant 1 ignores the state") << 1 << full << QStringList{"C1", "S1"};
    QTest::newRow("variant 2 puts the state first") << 2 << full << QStringList{"ST", "C1", "S1"};
    // 8232 is the text beside the id 8326 and does not count as a second slot, so this is the
    // single-slot case and both hints contribute their id.
    QTest::newRow("one recognized slot: every id slot of each hint")
        << 1 << HintList{{{8326, "Z1"}, {8232, "12345"}}, {{8326, "Z2"}}} << QStringList{"Z1", "Z2"};
    QTest::newRow("only the house number: no ids") << 1 << HintList{{{8213, "5"}}} << QStringList();
}

void TestNavigationStrategy::idListVyq()
{
    QFETCH(int, variant);
    QFETCH(HintList, hints);
    QFETCH(QStringList, ids);
    SystemSettings::setNavigationVariant(variant);
    NavigationStrategy strategy;
    QStringList out{"kept"};
    // The list starts with an entry of its own to show that ids are appended and earlier content
    // stays.
    NavigationStrategyAbstractPrivate::get(&strategy)->prepareIdListVyq(intentWith(4104, hints), out);
    QCOMPARE(out, QStringList{"kept"} + ids);
}

void TestNavigationStrategy::idListMost_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<HintList>("hints");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("warnings");
    // Outside China each usable hint gives exactly two ids, the last two in the order state, city,
    // district, street. From ST, C, D, S that leaves D and S.
    QTest::newRow("state, city, district, street: the last two")
        << false << HintList{{{8318, "ST"}, {8314, "C"}, {8316, "D"}, {8319, "S"}}} << QStringList{"D", "S"} << 0;
    QTest::newRow("state, city and street") << false << HintList{{{8318, "12"}, {8314, "345"}, {8319, "6789"}}}
                                            << QStringList{"345", "6789"} << 0;
    // A hint with one id is padded in front with "0", so the pairs stay aligned: "0", "S" for the
    // first hint and "0", "C" for the second.
    QTest::newRow("only a street: 0 first")
        << false << HintList{{{8319, "S"}}, {{8314, "C"}}} << QStringList{"0", "S", "0", "C"} << 0;
    // In Chinese mode a hint gives three entries, the padded pair and then the house number: "0",
    // "C", "5", and for the second hint "0", "C2", "0".
    QTest::newRow("Chinese: house number, or 0 where a hint has none")
        << true << HintList{{{8314, "C"}, {8213, "5"}}, {{8314, "C2"}}}
        << QStringList{"0", "C", "5", "0", "C2", "0"} << 0;
    QTest::newRow("a hint without ids is warned about and skipped")
        << false << HintList{{{8314, "C"}, {8319, "S"}}, {{8213, "5"}}} << QStringList{"C", "S"} << 1;
    QTest::newRow("only the house number: no ids") << false << HintList{{{8213, "5"}}} << QStringList() << 0;
}

void TestNavigationStrategy::idListMost()
{
    QFETCH(bool, chinese);
    QFETCH(HintList, hints);
    QFETCH(QStringList, ids);
    QFETCH(int, warnings);
    SystemSettings::setChineseNavigation(chinese);
    NavigationStrategy strategy;
    LogCapture log;
    QStringList out;
    // The list builder belongs to the shared base class, so no controller variant has to be
    // selected for this test.
    NavigationStrategyAbstractPrivate::get(&strategy)->prepareIdListMost(intentWith(4104, hints), out);
    QCOMPARE(out, ids);
    QCOMPARE(log.count(QtWarningMsg), warnings);
    if (warnings)
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Unable to handle empty id list")));
}

void TestNavigationStrategy::removeDuplicatedAddresses_data()
{
    QTest::addColumn<HintList>("hints");
    QTest::addColumn<HintList>("kept");
    const Values a{{8314, "C1"}, {8319, "S1"}};
    const Values b{{8314, "C2"}, {8319, "S1"}};
    // Both hints have street "S1"; the earlier one is kept, with its own city "C1".
    QTest::newRow("same street, no house numbers; the city does not matter") << HintList{a, b} << HintList{a};
    Values a5 = a, a7 = a;
    a5.insert(8213, "5");
    a7.insert(8213, "7");
    QTest::newRow("different house numbers stay") << HintList{a5, a7} << HintList{a5, a7};
    // Differs from a5 in city, province, district and text, but street "S1" and house number "5"
    // agree, and those two decide.
    const Values b5{{8319, "S1"}, {8318, "P"}, {8314, "C2"}, {8213, "5"}, {8316, "D"}, {8207, "x"}};
    QTest::newRow("same street and house number") << HintList{a5, b5} << HintList{a5};
    // The city's value is ignored but its presence is not: without slot 8314 even two identical
    // hints both stay.
    QTest::newRow("without a city id nothing is compared")
        << HintList{{{8319, "S1"}}, {{8319, "S1"}}} << HintList{{{8319, "S1"}}, {{8319, "S1"}}};
}

void TestNavigationStrategy::removeDuplicatedAddresses()
{
    QFETCH(HintList, hints);
    QFETCH(HintList, kept);
    NavigationStrategy strategy;
    RecognizerIntent intent = intentWith(4104, hints);
    NavigationStrategyAbstractPrivate::get(&strategy)->removeDuplicatedAddresses(intent);
    QCOMPARE(valuesOf(intent), kept);
    // Replacing the hints must leave the rest of the intent as intentWith() set it.
    QCOMPARE(intent.id, 4104);
    QCOMPARE(intent.confidence, 4000);
    QCOMPARE(intent.orthography, QStringLiteral("spoken"));
}

void TestNavigationStrategy::removeDuplicatedSlots()
{
    NavigationStrategy strategy;
    RecognizerIntent intent =
        intentWith(4139, {{{8314, "C1"}, {8207, "a"}}, {{8207, "none"}}, {{8314, "C1"}, {8207, "b"}}, {{8314, "C2"}}});
    // The first hint for each value of slot 8314 stays, so the one with "b" goes. The hint without
    // that slot is dropped as well, which leaves two of the four.
    NavigationStrategyAbstractPrivate::get(&strategy)->removeDuplicatedSlots(intent, 8314);
    QCOMPARE(valuesOf(intent), (HintList{{{8314, "C1"}, {8207, "a"}}, {{8314, "C2"}}}));
}

void TestNavigationStrategy::answerInsideTheCallIsKept()
{
    SystemSettings::setNavigationVariant(0);
    NavigationStrategy strategy;
    CallProbe probe(&strategy);
    // Long enough that an answer lost before the wait would stall the test visibly.
    probe.setTimeout(600000);
    CallProbe::ServiceCall call;
    call.kind = 1;
    // The call is registered by address and filled in by answerCall(), so it must stay alive until
    // the wait has closed it.
    probe.openCall(&call);
    probe.answerCall(1, true, QStringLiteral("/path")); // before anyone waits
    QVERIFY(probe.waitForCall(&call));                   // no wait at all
    QVERIFY(call.succeeded);
    QCOMPARE(call.value, QStringLiteral("/path"));
    // A closed call takes no further answers.
    probe.answerCall(1, false);
    // Had the second answer still reached the call, this would now be false.
    QVERIFY(call.succeeded);
}

void TestNavigationStrategy::answersOfOtherCallsAreIgnored()
{
    SystemSettings::setNavigationVariant(0);
    NavigationStrategy strategy;
    CallProbe probe(&strategy);
    // With no time to wait, waitForCall() can succeed only on an answer that is already there.
    probe.setTimeout(0);
    CallProbe::ServiceCall call;
    call.kind = 1;
    probe.openCall(&call);
    const SenderHandle own(0x1005, true);
    const SenderHandle other(0x1004, true);
    probe.answerCall(1, other, true); // before the handle is known: kept aside
    // Learning the handle settles the answer kept aside: it came from 0x1004, not 0x1005, so the
    // call stays open.
    probe.setCallHandle(&call, own);
    QVERIFY(!probe.answered(call));
    probe.answerCall(1, other, true);
    probe.answerCall(2, own, true); // another method's answer with the same handle
    QVERIFY(!probe.answered(call));
    probe.answerCall(1, own, false);
    // The return value says that an answer arrived, not that it was a good one; the outcome is in
    // succeeded, here false.
    QVERIFY(probe.waitForCall(&call));
    QVERIFY(!call.succeeded);

    // Its own answer before the handle was known counts once the handle is.
    CallProbe::ServiceCall early;
    early.kind = 1;
    probe.openCall(&early);
    probe.answerCall(1, own, true);
    probe.setCallHandle(&early, own);
    QVERIFY(probe.waitForCall(&early));
    QVERIFY(early.succeeded);

    // Nothing sent: the call ends at once, failed.
    CallProbe::ServiceCall unsent;
    unsent.kind = 1;
    probe.openCall(&unsent);
    probe.setCallHandle(&unsent, SenderHandle());
    QVERIFY(probe.waitForCall(&unsent));
    QVERIFY(!unsent.succeeded);
}

void TestNavigationStrategy::unansweredCallEndsAtTheTimeout()
{
    SystemSettings::setNavigationVariant(0);
    NavigationStrategy strategy;
    CallProbe probe(&strategy);
    probe.setTimeout(20);
    CallProbe::ServiceCall call;
    call.kind = 3;
    probe.openCall(&call);
    // False means that no answer came in time. The wait closes the call all the same, which is why
    // the answer below finds nothing to fill.
    QVERIFY(!probe.waitForCall(&call));
    // Late answers find no open call.
    probe.answerCall(3, true);
    QVERIFY(!call.answered);
}

QTEST_GUILESS_MAIN(TestNavigationStrategy)
#include "tst_navigationstrategy.moc"
