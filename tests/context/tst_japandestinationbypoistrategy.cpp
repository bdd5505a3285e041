/*
 * Checks how JapanDestinationByPoiStrategy replaces the intents 4106 and 4606 with a single search
 * intent, 4622, that carries their phrase. The tables give a ranked input and either the expected
 * order and phrase, or the log message with which the strategy stops and leaves the result alone.
 * The strategy is run directly, without a ContextManager; the last test alone builds a manager, to
 * see that variant 3 provides the strategy.
 */
#include "context/strategies/japandestinationbypoistrategy.h"

#include "contactfixture.h"

#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

namespace {

// Builds one hint per phrase, in the order given, so that a row can tell which hint the strategy
// reads.
RecognizerIntent poi(int id, const QStringList& phrases)
{
    RecognizerIntent intent;
    intent.id = id;
    for (const QString& phrase : phrases)
        intent.hints.append(makeHint({{8379, phrase}}));
    return intent;
}

RecognizerIntent plain(int id)
{
    RecognizerIntent intent;
    intent.id = id;
    intent.hints.append(makeHint({{8193, "1"}}));
    return intent;
}

} // namespace

class TestJapanDestinationByPoiStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchReplacesThePoiIntents_data();
    void searchReplacesThePoiIntents();
    void stops_data();
    void stops();
    void onlyInTheJapaneseVariant();
};

void TestJapanDestinationByPoiStrategy::searchReplacesThePoiIntents_data()
{
    QTest::addColumn<RecognizerResult>("input");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QString>("phrase");

    // Without an earlier 4622 in the order, the search intent takes the exact place of the intent
    // it replaces, here the first of two.
    QTest::newRow("[4106, 4180]") << makeResult({poi(4106, {"ramen"}), plain(4180)}, {4106, 4180})
                                  << QList<int>{4622, 4180} << "ramen";
    QTest::newRow("[4180, 4606]") << makeResult({plain(4180), poi(4606, {"sushi"})}, {4180, 4606})
                                  << QList<int>{4180, 4622} << "sushi";
    // If the order already has 4622, that entry keeps its place and the one for 4106 is dropped:
    // 4106, 4180, 4622 becomes 4180, 4622. The old intent's content is still replaced.
    QTest::newRow("[4106, 4180, 4622]")
        << makeResult({poi(4106, {"soba"}), plain(4180), plain(4622)}, {4106, 4180, 4622}) << QList<int>{4180, 4622}
        << "soba";
    QTest::newRow("the last hint's phrase") << makeResult({poi(4106, {"a", "b"})}, {4106}) << QList<int>{4622} << "b";
    // Both intents: the phrase follows the result's ranking, whatever the hash holds.
    QTest::newRow("both, 4606 ranked last") << makeResult({poi(4106, {"first"}), poi(4606, {"second"})}, {4106, 4606})
                                            << QList<int>{4622} << "second";
    QTest::newRow("both, 4106 ranked last") << makeResult({poi(4106, {"first"}), poi(4606, {"second"})}, {4606, 4106})
                                            << QList<int>{4622} << "first";
    QTest::newRow("an intent missing from the order goes first")
        << makeResult({poi(4106, {"udon"}), plain(4180)}, {4180}) << QList<int>{4622, 4180} << "udon";
    // An empty phrase marks the row whose result must stay unchanged. run() returns true for it
    // all the same.
    QTest::newRow("no point of interest: unchanged") << makeResult({plain(4180)}, {4180}) << QList<int>{4180} << "";
}

void TestJapanDestinationByPoiStrategy::searchReplacesThePoiIntents()
{
    QFETCH(RecognizerResult, input);
    QFETCH(QList<int>, order);
    QFETCH(QString, phrase);
    JapanDestinationByPoiStrategy strategy;
    RecognizerResult output = input;
    QVERIFY(strategy.run(output, RecognizerResult::Recognized));
    QCOMPARE(output.order, order);
    QVERIFY(!output.intents.contains(4106));
    QVERIFY(!output.intents.contains(4606));
    if (phrase.isEmpty()) {
        QCOMPARE(describeResult(output), describeResult(input));
        return;
    }
    const RecognizerIntent search = output.intents.value(4622);
    QCOMPARE(search.id, 4622);
    // The search intent gets a fixed confidence; the input intents leave theirs unset.
    QCOMPARE(search.confidence, 6000);
    QCOMPARE(search.orthography, phrase);
    QCOMPARE(describeHints(search.hints), QStringList{"onboard/0 8313=" + phrase});
    // One stored intent per order entry: a replaced intent left behind in the hash would make the
    // sizes differ.
    QCOMPARE(output.intents.size(), order.size());
}

void TestJapanDestinationByPoiStrategy::stops_data()
{
    QTest::addColumn<RecognizerResult>("input");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("message");

    RecognizerIntent noHints;
    noHints.id = 4106;
    QTest::newRow("empty order") << makeResult({poi(4106, {"x"})}, {}) << false << "";
    QTest::newRow("intent without hints") << makeResult({noHints}, {4106}) << false << "No slots found. Stopping.";
    // The first hint has a phrase and the appended one does not. The strategy reads the last hint,
    // so it must stop instead of falling back to the first.
    RecognizerIntent noPhrase = poi(4606, {"x"});
    noPhrase.hints.append(makeHint({{8313, "x"}}));
    QTest::newRow("hint without phrase") << makeResult({noPhrase}, {4606}) << false << "8379 slot is missing. Stopping.";
    // A phrase slot that exists but is empty is reported differently from a missing slot, so the
    // two cases need separate rows.
    QTest::newRow("empty phrase") << makeResult({poi(4106, {""})}, {4106}) << false << "Got empty search phrase. Stopping.";
}

void TestJapanDestinationByPoiStrategy::stops()
{
    QFETCH(RecognizerResult, input);
    QFETCH(bool, changed);
    QFETCH(QString, message);
    LogCapture log;
    JapanDestinationByPoiStrategy strategy;
    RecognizerResult output = input;
    QCOMPARE(strategy.run(output, RecognizerResult::Recognized), changed);
    QCOMPARE(describeResult(output), describeResult(input));
    if (!message.isEmpty())
        QVERIFY(log.containsPart(QtCriticalMsg, message));
}

void TestJapanDestinationByPoiStrategy::onlyInTheJapaneseVariant()
{
    TempPlatformRoot root;
    // Set before the manager is built, because the manager is asked for its strategy right after
    // construction. The inner block destroys the manager before settings and factory are reset.
    SystemSettings::setNavigationVariant(3);
    {
        ContextManager manager;
        QVERIFY(dynamic_cast<JapanDestinationByPoiStrategy*>(manager.strategy(ContextManager::StrategyJapanDestinationByPoi)));
    }
    SystemSettings::reset();
    ServiceFactory::reset();
}

QTEST_GUILESS_MAIN(TestJapanDestinationByPoiStrategy)
#include "tst_japandestinationbypoistrategy.moc"
