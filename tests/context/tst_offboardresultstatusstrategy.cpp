/*
 * Checks that the strategy writes the server status as the text "true" or "false" under slot 8350
 * and leaves intents without that slot alone. In the table, result type 1 gives "true" while 2 and
 * 3 give "false". status() runs single intents from the table, and the last test passes a whole
 * result through the strategy.
 */
#include "context/strategies/offboardresultstatusstrategy.h"

#include "hinttext.h"
#include "logcapture.h"

#include <QtTest>

namespace {

enum : int {
    SlotOffboardServerStatus = 8350
};

} // namespace

class TestOffboardResultStatusStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void status_data();
    void status();
    void runsForEveryResultType();
};

// The changed column is the expected return value of run(). Where it is false, the value column is
// not looked at, because the hints must simply equal their earlier state.
void TestOffboardResultStatusStrategy::status_data()
{
    QTest::addColumn<int>("intentId");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("hints");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("value");
    // 4432 (weather) and 4201 (music) carry the slot; 4668 and 0 do not.
    QTest::newRow("recognised, two hints") << 4432 << 1 << 2 << true << "true";
    QTest::newRow("recognised, no hint") << 4201 << 1 << 0 << true << "true";
    QTest::newRow("timed out") << 4432 << 2 << 1 << true << "false";
    QTest::newRow("not recognised, no hint") << 4432 << 3 << 0 << true << "false";
    QTest::newRow("intent without the slot") << 4668 << 1 << 1 << false << "";
    QTest::newRow("unknown intent") << 0 << 1 << 0 << false << "";
    // Each intent's answer is kept after its first run: asked again, it must not change.
    QTest::newRow("intent without the slot, again") << 4668 << 1 << 1 << false << "";
    QTest::newRow("recognised, two hints, again") << 4432 << 1 << 2 << true << "true";
    // The id of a slot is not the id of an intent that carries it, and the sign counts: -4432 must
    // not be taken for 4432.
    QTest::newRow("the slot's own id") << 8350 << 1 << 1 << false << "";
    QTest::newRow("a negative id") << -4432 << 1 << 1 << false << "";
}

void TestOffboardResultStatusStrategy::status()
{
    QFETCH(int, intentId);
    QFETCH(int, type);
    QFETCH(int, hints);
    QFETCH(bool, changed);
    QFETCH(QString, value);
    LogCapture log;
    OffboardResultStatusStrategy strategy(nullptr);
    QCOMPARE(strategy.id(), ContextManager::StrategyOffboardResultStatus);
    QVERIFY(strategy.isResultTypeNeeded());
    RecognizerIntent intent = intentWithNumberedHints(intentId, hints, 8276);
    // run() edits the intent in place, so the comparison needs a copy taken beforehand.
    const RecognizerIntent before = intent;
    QCOMPARE(strategy.run(intent, RecognizerResult::ResultType(type)), changed);
    if (!changed) {
        QCOMPARE(intent.hints, before.hints);
        return;
    }
    // With no hint to hold the status, the strategy has to add one: origin "onboard", confidence 0
    // and the status as its single value.
    if (hints == 0) {
        QCOMPARE(intent.hints.size(), 1);
        QCOMPARE(intent.hints.at(0).origin, QStringLiteral("onboard"));
        QCOMPARE(intent.hints.at(0).confidence, quint16(0));
        QCOMPARE(intent.hints.at(0).values, (QHash<int, QString>{{SlotOffboardServerStatus, value}}));
        return;
    }
    QCOMPARE(intent.hints.size(), hints);
    for (int i = 0; i < hints; ++i) {
        QCOMPARE(intent.hints.at(i).values.value(SlotOffboardServerStatus), value);
        // The numbers under 8276 show that existing hints keep their order and their other values.
        // With two hints, 0 and 1 must still be there beside the status.
        QCOMPARE(intent.hints.at(i).values.value(8276), QString::number(i));
    }
}

void TestOffboardResultStatusStrategy::runsForEveryResultType()
{
    // Without a manager the default walk visits every intent, whatever the type.
    OffboardResultStatusStrategy strategy(nullptr);
    RecognizerResult result;
    RecognizerIntent intent;
    intent.id = 4432;
    result.append(intent);
    // The intent has no hints, so the at(0) below reads the hint that the strategy added, found in
    // the same result object under the intent's id.
    QVERIFY(strategy.run(result, RecognizerResult::TimedOut));
    QCOMPARE(result.intents.value(4432).hints.at(0).values.value(SlotOffboardServerStatus), QStringLiteral("false"));
}

QTEST_GUILESS_MAIN(TestOffboardResultStatusStrategy)
#include "tst_offboardresultstatusstrategy.moc"
