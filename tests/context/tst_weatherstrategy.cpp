/*
 * Checks how a spoken date expression in a recognised weather intent becomes a concrete timestamp
 * in the date slot, counted from the date that the instrument cluster reports. Each test starts
 * with a fresh registered cluster controller, sets its date where one is needed, builds an intent
 * through a shared helper and runs the strategy on it in place. Tables cover the expression
 * grammar and extreme numbers, and separate tests cover refusals, where the slot must stay as
 * spoken. The last test sends an intent through the whole context manager and waits for its
 * asynchronous result.
 */
#include "context/strategies/weatherstrategy.h"

#include "context/contextmanager.h"
#include "context/indexof.h"
#include "context/strategies/messagedictationstrategy.h"
#include "context/strategies/offboardresultstatusstrategy.h"
#include "context/strategies/phonetizationstatusstrategy.h"

#include "services/kombiinterfacecontroller.h"
#include "services/servicefactory.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

#include <memory>

namespace {

enum : int {
    IntentInquireWeather = 4432,
    SlotDate = 8276
};

// Builds one hint per list entry. A null string gives a hint with no date slot at all, while an
// empty but non-null string gives a slot holding empty text, so callers can produce both cases.
RecognizerIntent weatherIntent(const QList<QString>& dates)
{
    RecognizerIntent intent;
    intent.id = IntentInquireWeather;
    for (const QString& date : dates) {
        RecognizerHint hint;
        hint.origin = QStringLiteral("onboard");
        if (!date.isNull())
            hint.values.insert(SlotDate, date);
        intent.hints.append(hint);
    }
    return intent;
}

} // namespace

// Qt Test runs the private slots as tests and pairs each with the slot of the same name plus
// "_data", so both must be renamed together.
class TestWeatherStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void dateExpressions_data();
    void dateExpressions();
    void hostileNumbers_data();
    void hostileNumbers();
    void everyHintWithADate();
    void otherIntentsAndNoHints();
    void withoutCluster();
    void clusterWithoutDate();
    void indexOf();
    void throughTheManager();

private:
    std::unique_ptr<KombiInterfaceController> m_kombi;
};

// Runs before every test and every data row, so call counts and the cluster date never carry over
// from one row to the next.
void TestWeatherStrategy::init()
{
    ServiceFactory::reset();
    m_kombi.reset(new KombiInterfaceController);
    QVERIFY(m_kombi->registerService());
}

void TestWeatherStrategy::cleanup()
{
    // The controller goes before the factory is reset. In withoutCluster() the pointer is already
    // null, which reset() accepts.
    m_kombi.reset();
    ServiceFactory::reset();
}

void TestWeatherStrategy::dateExpressions_data()
{
    QTest::addColumn<QDate>("cluster");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("slot");
    // The reference day lies mid-week and mid-month, so the rows can reach both passed and coming
    // days in either unit.
    const QDate wednesday(2016, 3, 16);
    QTest::newRow("d=1") << wednesday << "d=1" << "2016-03-17T00:00:00";
    QTest::newRow("d=-20") << wednesday << "d=-20" << "2016-02-25T00:00:00";
    QTest::newRow("d=0") << wednesday << "d=0" << "2016-03-16T00:00:00";
    // "w" counts from Monday as 1 inside the cluster's own week and may point backwards: from
    // Wednesday the 16th, w=1 is the 14th.
    QTest::newRow("w=1 Monday of this week") << wednesday << "w=1" << "2016-03-14T00:00:00";
    QTest::newRow("w=7 Sunday of this week") << wednesday << "w=7" << "2016-03-20T00:00:00";
    QTest::newRow("weekday today") << wednesday << "weekday=wednesday" << "2016-03-16T00:00:00";
    // A named weekday never points backwards: today's name gives today, but Tuesday has passed, so
    // the result is six days ahead, the 22nd.
    QTest::newRow("weekday next") << wednesday << "weekday=tuesday" << "2016-03-22T00:00:00";
    QTest::newRow("weekend=0") << wednesday << "weekend=0" << "2016-03-19T00:00:00";
    QTest::newRow("weekend=1") << wednesday << "weekend=1" << "2016-03-26T00:00:00";
    QTest::newRow("dayNum later this month") << wednesday << "dayNum=20" << "2016-03-20T00:00:00";
    QTest::newRow("dayNum passed: next month") << wednesday << "dayNum=10" << "2016-04-10T00:00:00";
    // A day from 1 to 31 that the month lacks is cut to the month's last day, so 31 April becomes
    // 30 April.
    QTest::newRow("dayNum 31 in April") << wednesday << "dayNum=31 month=april" << "2016-04-30T00:00:00";
    // The current month still counts as this year, although its first day is already past;
    // February, an earlier month, moves to 2017.
    QTest::newRow("month this year") << wednesday << "month=march" << "2016-03-01T00:00:00";
    QTest::newRow("month passed: next year") << wednesday << "month=february" << "2017-02-01T00:00:00";
    QTest::newRow("month and year") << wednesday << "month=january year=2017" << "2017-01-01T00:00:00";
    QTest::newRow("day and month passed") << wednesday << "dayNum=15 month=march" << "2017-03-15T00:00:00";
    QTest::newRow("year alone") << wednesday << "year=2018" << "2018-01-01T00:00:00";
    QTest::newRow("all three, February 30") << wednesday << "year=2017 month=february dayNum=30"
                                            << "2017-02-28T00:00:00";
    QTest::newRow("leap day") << wednesday << "year=2020 month=february dayNum=31" << "2020-02-29T00:00:00";
    // Unlike 31 in April, a number that fits no month is not cut down but rejected, which leaves
    // the cluster date.
    QTest::newRow("dayNum=40") << wednesday << "dayNum=40" << "2016-03-16T00:00:00";
    QTest::newRow("dayNum=0") << wednesday << "dayNum=0" << "2016-03-16T00:00:00";
    QTest::newRow("year=1999") << wednesday << "year=1999" << "2016-03-16T00:00:00";
    // A day with a year but no month is not enough to form a date, so the cluster date is the
    // result.
    QTest::newRow("day and year") << wednesday << "dayNum=5 year=2017" << "2016-03-16T00:00:00";
    QTest::newRow("December rolls into January") << QDate(2016, 12, 20) << "dayNum=5" << "2017-01-05T00:00:00";
    QTest::newRow("unknown month") << wednesday << "month=foo" << "2016-03-16T00:00:00";
    QTest::newRow("unknown weekday leaves the date unset") << wednesday << "weekday=funday" << "2016-03-16T00:00:00";
    QTest::newRow("unknown weekday, month kept") << wednesday << "weekday=funday month=may" << "2016-05-01T00:00:00";
    QTest::newRow("no equals sign") << wednesday << "tomorrow" << "2016-03-16T00:00:00";
    QTest::newRow("two equals signs ignored") << wednesday << "d=1=2" << "2016-03-16T00:00:00";
    QTest::newRow("not a number") << wednesday << "d=one" << "2016-03-16T00:00:00";
    QTest::newRow("later key wins") << wednesday << "d=1 d=2" << "2016-03-18T00:00:00";
    QTest::newRow("name case matters") << wednesday << "month=March" << "2016-03-16T00:00:00";
    // Parts replace fields of the date already worked out: d=1 gives 17 March 2016, then only the
    // year changes.
    QTest::newRow("whole date refined by a part") << wednesday << "d=1 year=2020" << "2020-03-17T00:00:00";
}

void TestWeatherStrategy::dateExpressions()
{
    QFETCH(QDate, cluster);
    QFETCH(QString, expression);
    QFETCH(QString, slot);
    m_kombi->setCurrentDate(cluster);
    WeatherStrategy strategy;
    RecognizerIntent intent = weatherIntent({expression});
    QVERIFY(strategy.run(intent));
    QCOMPARE(intent.hints.at(0).values.value(SlotDate), slot);
    // The timestamp replaces the spoken text under the same slot, and no further slot may appear.
    QCOMPARE(intent.hints.at(0).values.size(), 1);
}

void TestWeatherStrategy::hostileNumbers_data()
{
    QTest::addColumn<QString>("expression");
    QTest::newRow("d max") << "d=2147483647";
    QTest::newRow("d min") << "d=-2147483648";
    QTest::newRow("w min") << "w=-2147483648";
    QTest::newRow("w max") << "w=2147483647";
    QTest::newRow("weekend max") << "weekend=2147483647";
    QTest::newRow("weekend min") << "weekend=-2147483648";
    QTest::newRow("beyond int") << "d=99999999999999999999";
    QTest::newRow("year max") << "year=2147483647 month=december dayNum=31";
    QTest::newRow("dayNum min") << "dayNum=-2147483648";
}

void TestWeatherStrategy::hostileNumbers()
{
    // Sums with spoken numbers stay in range; what leaves the calendar gives the cluster date.
    QFETCH(QString, expression);
    const QDate cluster(2016, 3, 16);
    const QDate date = WeatherStrategy::resolveDate(expression, cluster);
    QVERIFY(date.isValid());
    QVERIFY(date == cluster || date.year() >= 2000);
    // Qt's ISO date format yields empty text for years above 9999, so a valid date alone does not
    // guarantee a usable slot.
    QVERIFY(!WeatherStrategy::toSlotText(date).isEmpty());
}

void TestWeatherStrategy::everyHintWithADate()
{
    m_kombi->setCurrentDate(QDate(2016, 3, 16));
    WeatherStrategy strategy;
    RecognizerIntent intent = weatherIntent({"d=1", QString(), "", "weekend=0"});
    QVERIFY(strategy.run(intent));
    QCOMPARE(intent.hints.at(0).values.value(SlotDate), QStringLiteral("2016-03-17T00:00:00"));
    QVERIFY(!intent.hints.at(1).values.contains(SlotDate));
    QCOMPARE(intent.hints.at(2).values.value(SlotDate), QString(""));
    QCOMPARE(intent.hints.at(3).values.value(SlotDate), QStringLiteral("2016-03-19T00:00:00"));
    // One read of the cluster date serves all hints of a run, so they are resolved against the
    // same day.
    QCOMPARE(m_kombi->callCount("currentDate"), 1);
}

void TestWeatherStrategy::otherIntentsAndNoHints()
{
    WeatherStrategy strategy;
    RecognizerIntent other = weatherIntent({"d=1"});
    other.id = 4433;
    QVERIFY(!strategy.run(other));
    QCOMPARE(other.hints.at(0).values.value(SlotDate), QStringLiteral("d=1"));
    RecognizerIntent empty = weatherIntent({});
    QVERIFY(!strategy.run(empty));
    // Both refusals come before the cluster is asked for its date.
    QCOMPARE(m_kombi->callCount("currentDate"), 0);
}

void TestWeatherStrategy::withoutCluster()
{
    m_kombi.reset();
    LogCapture log;
    WeatherStrategy strategy;
    RecognizerIntent intent = weatherIntent({"d=1"});
    QVERIFY(!strategy.run(intent));
    QCOMPARE(intent.hints.at(0).values.value(SlotDate), QStringLiteral("d=1"));
    const QStringList warnings = log.messages(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.at(0).endsWith(" Kombi interface controller is not running! Strategy cannot continue."));
    // Spaces are removed so that the check does not depend on how the function signature is
    // spaced.
    QVERIFY(QString(warnings.at(0)).remove(' ').startsWith("boolWeatherStrategy::processValue(RecognizerIntent&)"));
}

void TestWeatherStrategy::clusterWithoutDate()
{
    // A default QDate is invalid, so here the controller is running but has no usable date.
    m_kombi->setCurrentDate(QDate());
    LogCapture log;
    WeatherStrategy strategy;
    RecognizerIntent intent = weatherIntent({"d=1"});
    QVERIFY(!strategy.run(intent));
    QCOMPARE(intent.hints.at(0).values.value(SlotDate), QStringLiteral("d=1"));
    QVERIFY(log.containsPart(QtWarningMsg, "Kombi date is not valid!"));
}

void TestWeatherStrategy::indexOf()
{
    const std::vector<QString> names{"a", "b", "a"};
    QCOMPARE(Kov::index_of(names, QString("a")), std::size_t(0));
    QCOMPARE(Kov::index_of(names, QString("b")), std::size_t(1));
    // A missing element gives the largest std::size_t, the same value as npos, so callers must
    // compare before indexing.
    QCOMPARE(Kov::index_of(names, QString("c")), std::size_t(-1));
    QCOMPARE(Kov::index_of(std::vector<int>(), 1), Kov::npos);
}

void TestWeatherStrategy::throughTheManager()
{
    // The manager builds the single-slot and dictation strategies at their places; a recognised
    // weather inquiry comes back dated and with its offboard status.
    TempPlatformRoot root;
    m_kombi->setCurrentDate(QDate(2016, 3, 16));
    ContextManager manager;
    QVERIFY(dynamic_cast<WeatherStrategy*>(manager.strategy(ContextManager::StrategyWeather)));
    QVERIFY(dynamic_cast<MessageDictationStrategy*>(manager.strategy(ContextManager::StrategyMessageDictation)));
    QVERIFY(dynamic_cast<PhonetizationStatusStrategy*>(manager.strategy(ContextManager::StrategyPhonetizationStatus)));
    QVERIFY(dynamic_cast<OffboardResultStatusStrategy*>(manager.strategy(ContextManager::StrategyOffboardResultStatus)));

    RecognizerResult result;
    result.append(weatherIntent({"weekday=tuesday"}));
    // The spy must be connected before analyze() starts, or the signal could be missed.
    QSignalSpy finished(&manager, &ContextManager::finished);
    manager.analyze(RecognizerResult::Recognized, result);
    // wait() succeeds only for a signal that arrives while it runs the event loop, so this relies
    // on finished being emitted after analyze() returns.
    QVERIFY(finished.wait(30000));
    const RecognizerResult output = finished.at(0).at(1).value<RecognizerResult>();
    const QHash<int, QString> values = output.intents.value(IntentInquireWeather).hints.at(0).values;
    QCOMPARE(values.value(SlotDate), QStringLiteral("2016-03-22T00:00:00"));
    QCOMPARE(values.value(8350), QStringLiteral("true"));
}

QTEST_GUILESS_MAIN(TestWeatherStrategy)
#include "tst_weatherstrategy.moc"
