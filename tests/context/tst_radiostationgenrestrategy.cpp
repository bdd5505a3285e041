/*
 * Checks how the genre strategy turns a genre hint of intent 4253 into one hint per radio station
 * of that genre, using a test radio service that records its calls. The basic path is to fill and
 * register the service, subscribe the strategy by hand, run it on an intent and compare the hints
 * as text. The recorded calls show which genres were really looked up. The last test lets the
 * context manager drive the strategy instead.
 */
#include "context/strategies/radiostationgenrestrategy.h"
#include "context/strategies/private/radiostationgenrestrategy_p.h"

#include "context/contextmanager.h"

#include "hinttext.h"
#include "logcapture.h"
#include "radiofixture.h"
#include "stationbuilders.h"

#include <QCoreApplication>
#include <QtTest>

#include <memory>

using Stations = QList<RadioStation>;

namespace {

const QVector<RadioStation::Genre> news{RadioStation::Genre_News};
const QVector<RadioStation::Genre> rock{RadioStation::Genre_Rock};
const QVector<RadioStation::Genre> newsAndRock{RadioStation::Genre_News, RadioStation::Genre_Rock};

// What the subscription tests look up.
QList<RadioStation> lookup(const RadioStationGenreStrategy& strategy)
{
    return strategy.findByGenre(RadioStation::Genre_News);
}

} // namespace

class TestRadioStationGenreStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void leavesOtherIntentsAlone();
    void stationsByGenre_data();
    void stationsByGenre();
    void copiesKeepOriginAndConfidence();
    void everyGenreIsLookedUp();
    void withoutServiceHintsStay();
    void followsTheService();
    void replacedServiceLeavingKeepsItsSuccessor();
    void runsInTheManager();

private:
    // Owns the platform for one test function or data row. A strategy under test is a local of
    // that function and so is gone before cleanup() drops the platform.
    std::unique_ptr<RadioTestPlatform> m_platform;
};

void TestRadioStationGenreStrategy::init()
{
    // The pointer is null here because cleanup() ran last, so two platforms never exist at once.
    m_platform.reset(new RadioTestPlatform);
}

void TestRadioStationGenreStrategy::cleanup()
{
    m_platform.reset();
}

// None of these intents is 4253, so nothing may change. The service holds a matching news station
// and is subscribed, so a wrong match would show both in the hints and in the calls.
void TestRadioStationGenreStrategy::leavesOtherIntentsAlone()
{
    m_platform->service->setStations({dabStation("Info", 1, 1, news)});
    QVERIFY(m_platform->service->registerService());
    RadioStationGenreStrategy strategy;
    RadioStationGenreStrategyPrivate::get(&strategy)->subscribeToService();
    QCOMPARE(strategy.id(), ContextManager::StrategyRadioStationGenre);
    for (int intentId : {4248, 4252, 4254, 4100}) {
        RecognizerIntent intent = intentWithHints(intentId, {"8209=28"});
        QVERIFY(!strategy.run(intent));
        QCOMPARE(hintsToText(intent.hints), QStringList{"8209=28"});
    }
    QVERIFY(m_platform->service->calls().isEmpty());
}

// A row holds the hints given, the stations known, the hints expected and the genres asked for, in
// order. The expected text lists slots in ascending order, whatever order the input had.
void TestRadioStationGenreStrategy::stationsByGenre_data()
{
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<Stations>("stations");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("lookups");

    // The one news hint becomes three, and Rock FM is left out. Slot 8208 is not carried into the
    // new hints. The identifier 0xD3E1 appears in decimal as 54241, and slot 8297 depends on the
    // kind: 2 for this wave band, 3 for DAB, 4 for satellite.
    QTest::newRow("one hint per station, each kind")
        << QStringList{"8209=28;8208=said"}
        << Stations{waveBandStation("Info FM", 1, 93500, 0xD3E1, 2, "Info eff emm", news),
                    dabStation("Info DAB", 53985, 5, news), satelliteStation("Info Sat", 120, news),
                    waveBandStation("Rock FM", 1, 88000, 1, 0, QString(), rock)}
        << QStringList{"8209=28;8283=54241;8285=2;8295=93500;8297=2;8298=Info FM;8349=Info eff emm;8354=2",
                       "8209=28;8284=53985;8285=5;8297=3;8298=Info DAB",
                       "8209=28;8296=120;8297=4;8298=Info Sat"}
        << QList<int>{28};
    // Band 2 gives 6 in slot 8297 where band 1 gave 2. The zero and the empty string passed to the
    // builder leave no slots: 8285, 8349 and 8354 are absent.
    QTest::newRow("MW station") << QStringList{"8209=35"}
                                << Stations{waveBandStation("Rock MW", 2, 1602, 7, 0, QString(), rock)}
                                << QStringList{"8209=35;8283=7;8295=1602;8297=6;8298=Rock MW"} << QList<int>{35};
    QTest::newRow("wave band station of another band")
        << QStringList{"8209=35"} << Stations{waveBandStation("Rock LW", 3, 153, 7, 0, QString(), rock)}
        << QStringList{"8209=35;8283=7;8295=153;8297=0;8298=Rock LW"} << QList<int>{35};
    QTest::newRow("station of no known kind") << QStringList{"8209=35"} << [] {
        RadioStation station;
        station.name = QStringLiteral("Odd");
        station.genres = rock;
        station.frequency = 5;
        return Stations{station};
    }() << QStringList{"8209=35;8298=Odd"} << QList<int>{35};
    QTest::newRow("genre outside the list: hint stays")
        << QStringList{"8209=50;8208=x"} << Stations{dabStation("Info", 1, 1, news)} << QStringList{"8208=x;8209=50"}
        << QList<int>();
    QTest::newRow("genre that is no number: hint stays")
        << QStringList{"8209=news"} << Stations{dabStation("Info", 1, 1, news)} << QStringList{"8209=news"}
        << QList<int>();
    QTest::newRow("no genre slot: hint stays") << QStringList{"8208=x"} << Stations{dabStation("Info", 1, 1, news)}
                                               << QStringList{"8208=x"} << QList<int>();
    // Genre 20 is asked for and finds nothing, so its hint stays as it came; the next hint is
    // expanded all the same.
    QTest::newRow("genre without stations: hint stays")
        << QStringList{"8209=20", "8209=28"} << Stations{dabStation("Info", 1, 1, news)}
        << QStringList{"8209=20", "8209=28;8284=1;8285=1;8297=3;8298=Info"} << QList<int>{20, 28};
    // The station Both has two genres. The news hint takes it first, so the rock hint skips it and
    // yields Rock alone: the order of the hints decides where a shared station is listed.
    QTest::newRow("a station name is used once")
        << QStringList{"8209=28", "8209=35"}
        << Stations{dabStation("Both", 1, 1, newsAndRock), dabStation("Rock", 2, 2, rock)}
        << QStringList{"8209=28;8284=1;8285=1;8297=3;8298=Both", "8209=35;8284=2;8285=2;8297=3;8298=Rock"}
        << QList<int>{28, 35};
    // Two empty outcomes differ. Genre 35 finds Both, which the first hint already used, so its
    // hint is removed; genre 20 finds no station at all, so its hint is kept.
    QTest::newRow("a hint whose stations were all used disappears")
        << QStringList{"8209=28", "8209=35", "8209=20"} << Stations{dabStation("Both", 1, 1, newsAndRock)}
        << QStringList{"8209=28;8284=1;8285=1;8297=3;8298=Both", "8209=20"} << QList<int>{28, 35, 20};
    // The third station repeats the name Rock and is dropped although its numbers differ, while
    // ROCK counts as another name.
    QTest::newRow("names compare exactly")
        << QStringList{"8209=35"} << Stations{dabStation("Rock", 1, 1, rock), dabStation("ROCK", 2, 2, rock),
                                              dabStation("Rock", 3, 3, rock)}
        << QStringList{"8209=35;8284=1;8285=1;8297=3;8298=Rock", "8209=35;8284=2;8285=2;8297=3;8298=ROCK"}
        << QList<int>{35};
    QTest::newRow("no hints") << QStringList() << Stations{dabStation("Info", 1, 1, news)} << QStringList()
                              << QList<int>();
}

void TestRadioStationGenreStrategy::stationsByGenre()
{
    QFETCH(QStringList, hints);
    QFETCH(Stations, stations);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, lookups);
    m_platform->service->setStations(stations);
    QVERIFY(m_platform->service->registerService());
    RadioStationGenreStrategy strategy;
    RadioStationGenreStrategyPrivate::get(&strategy)->subscribeToService();

    LogCapture log;
    RecognizerIntent intent = intentWithHints(4253, hints);
    QVERIFY(strategy.run(intent));
    QCOMPARE(hintsToText(intent.hints), expected);
    QList<int> seen;
    for (const QueryService::Call& call : m_platform->service->calls("findByGenre"))
        seen.append(call.arguments.value(0).toInt());
    // A hint without a genre is looked up nowhere (`lookups`) and quietly left as it is.
    QCOMPARE(seen, lookups);
    QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
}

// One hint that splits in two sits next to one that stays, with different origins and confidences,
// so values taken from the wrong source hint would show.
void TestRadioStationGenreStrategy::copiesKeepOriginAndConfidence()
{
    m_platform->service->setStations({dabStation("A", 1, 1, news), dabStation("B", 2, 2, news)});
    QVERIFY(m_platform->service->registerService());
    RadioStationGenreStrategy strategy;
    RadioStationGenreStrategyPrivate::get(&strategy)->subscribeToService();
    RecognizerIntent intent;
    intent.id = 4253;
    intent.hints = {hintFromText("8209=28", "offboard", 30), hintFromText("8209=50", "onboard", 20)};
    QVERIFY(strategy.run(intent));
    QCOMPARE(intent.hints.size(), 3);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(intent.hints.at(i).origin, QStringLiteral("offboard"));
        QCOMPARE(intent.hints.at(i).confidence, quint16(30));
    }
    QCOMPARE(intent.hints.at(2), hintFromText("8209=50", "onboard", 20));
}

void TestRadioStationGenreStrategy::everyGenreIsLookedUp()
{
    // Every position of the dialog's genre list names the station genre of that number.
    Stations stations;
    for (int genre = 1; genre <= 42; ++genre)
        stations.append(dabStation(QStringLiteral("G%1").arg(genre), quint32(genre), 1, {RadioStation::Genre(genre)}));
    m_platform->service->setStations(stations);
    QVERIFY(m_platform->service->registerService());
    RadioStationGenreStrategy strategy;
    RadioStationGenreStrategyPrivate::get(&strategy)->subscribeToService();
    for (int genre = 0; genre <= 43; ++genre) {
        RecognizerIntent intent = intentWithHints(4253, {QStringLiteral("8209=%1").arg(genre)});
        QVERIFY(strategy.run(intent));
        QCOMPARE(intent.hints.size(), 1);
        const bool known = genre >= 1 && genre <= 42;
        // A hint left alone has no name slot, so value() gives an empty string, which compares
        // equal to QString().
        QCOMPARE(intent.hints.at(0).values.value(8298), known ? QStringLiteral("G%1").arg(genre) : QString());
    }
    QCOMPARE(m_platform->service->callCount("findByGenre"), 42);
}

void TestRadioStationGenreStrategy::withoutServiceHintsStay()
{
    RadioStationGenreStrategy strategy;
    LogCapture log;
    RecognizerIntent intent = intentWithHints(4253, {"8209=28", "8209=0"});
    QVERIFY(strategy.run(intent));
    QCOMPARE(hintsToText(intent.hints), (QStringList{"8209=28", "8209=0"}));
    QVERIFY(strategy.findByGenre(RadioStation::Genre_News).isEmpty());
    // Each look-up that finds no service says so, and only that.
    QCOMPARE(log.count(QtCriticalMsg), 0);
    // At least one warning has to exist, or the loop below would pass without checking anything.
    QVERIFY(log.count(QtWarningMsg) > 0);
    for (const QString& warning : log.messages(QtWarningMsg))
        QVERIFY2(warning.contains(QStringLiteral("No RadioService registered")), qPrintable(warning));
}

void TestRadioStationGenreStrategy::followsTheService()
{
    m_platform->service->setStations({dabStation("Info", 1, 1, news)});
    verifyFollowsTheService<RadioStationGenreStrategy>(m_platform->service, lookup);
}

void TestRadioStationGenreStrategy::replacedServiceLeavingKeepsItsSuccessor()
{
    verifyReplacedServiceLeavingKeepsItsSuccessor<RadioStationGenreStrategy>(m_platform->service, dabStation("Info", 7, 7, news), lookup);
}

// The strategy is neither created nor subscribed here, so the manager has to see to both for
// station hints to appear.
void TestRadioStationGenreStrategy::runsInTheManager()
{
    // The two names must differ: a second station of the same name would be dropped.
    m_platform->service->setStations({dabStation("Info", 53985, 5, news), satelliteStation("Info 2", 120, news)});
    QVERIFY(m_platform->service->registerService());
    RecognizerResult result;
    result.append(intentWithHints(4253, {"8209=28"}));
    QVERIFY(analyzeInManager(result));
    QCOMPARE(hintsToText(result.intents.value(4253).hints),
             (QStringList{"8209=28;8284=53985;8285=5;8297=3;8298=Info", "8209=28;8296=120;8297=4;8298=Info 2"}));
}

QTEST_GUILESS_MAIN(TestRadioStationGenreStrategy)
#include "tst_radiostationgenrestrategy.moc"
