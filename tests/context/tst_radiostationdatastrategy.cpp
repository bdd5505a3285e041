/*
 * Checks a strategy that completes radio hints with a band and with the tuning data of stations a
 * RadioService finds by name. For most intents the band is the index in slot 8201 divided by a
 * million, and only stations of that band are used. Matched DAB and satellite hints move to the
 * front, while matched FM hints keep their place. Hints are written and compared as "slot=value"
 * text, with the slots in ascending order in the results. Most tests subscribe a strategy of their
 * own to the service, and the last one goes through the manager and its worker thread.
 */
#include "context/strategies/radiostationdatastrategy.h"
#include "context/strategies/private/radiostationdatastrategy_p.h"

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

// What the subscription tests look up.
QList<RadioStation> lookup(const RadioStationDataStrategy& strategy)
{
    // Has to be the name of the stations that the subscription tests below supply, otherwise the
    // look-up would find none.
    return strategy.findByName(QStringLiteral("Radio Eins"));
}

} // namespace

class TestRadioStationDataStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void leavesOtherIntentsAlone();
    void stationData_data();
    void stationData();
    void movedHintsKeepOriginAndConfidence();
    void withoutServiceOnlyTheBandIsWritten();
    void followsTheService();
    void replacedServiceLeavingKeepsItsSuccessor();
    void runsInTheManager();

private:
    // Holds a RadioService that stays unregistered until a test registers it, which is what
    // withoutServiceOnlyTheBandIsWritten() relies on.
    std::unique_ptr<RadioTestPlatform> m_platform;
};

void TestRadioStationDataStrategy::init()
{
    // A new platform for each test and row, so that stations and recorded calls do not carry over
    // into the next comparison.
    m_platform.reset(new RadioTestPlatform);
}

void TestRadioStationDataStrategy::cleanup()
{
    m_platform.reset();
}

void TestRadioStationDataStrategy::leavesOtherIntentsAlone()
{
    QVERIFY(m_platform->service->registerService());
    RadioStationDataStrategy strategy;
    // No manager takes part here, so the test subscribes the strategy itself through its private
    // class, after the service has been registered.
    RadioStationDataStrategyPrivate::get(&strategy)->subscribeToService();
    QCOMPARE(strategy.id(), ContextManager::StrategyRadioStationData);
    // 4249 and 4716 lie right beside the handled 4248 and 4717. The hint is one that a handled
    // intent would have completed, so unchanged text proves that the id was refused.
    for (int intentId : {4253, 4100, 4249, 4716}) {
        RecognizerIntent intent = intentWithHints(intentId, {"8201=3000000;8208=Radio Eins"});
        QVERIFY(!strategy.run(intent));
        QCOMPARE(hintsToText(intent.hints), QStringList{"8201=3000000;8208=Radio Eins"});
    }
    // A handled intent returns true even when it has no hints to work on.
    for (int intentId : {4248, 4247, 4638, 4639, 4717}) {
        RecognizerIntent intent = intentWithHints(intentId, {});
        QVERIFY(strategy.run(intent));
        QVERIFY(intent.hints.isEmpty());
    }
    QVERIFY(m_platform->service->calls().isEmpty());
}

// `lookups` lists the names the service is asked for, in the order of the incoming hints, repeats
// included.
void TestRadioStationDataStrategy::stationData_data()
{
    QTest::addColumn<int>("intentId");
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<Stations>("stations");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("lookups");

    // One name on two bands: the FM station has 0xD3E1, which is 54241 in decimal, and 95800, and
    // the DAB station has 53985 and 5. Which set a hint receives shows which band was chosen.
    const Stations eins{waveBandStation("Radio Eins", 1, 95800, 0xD3E1), dabStation("Radio Eins", 53985, 5)};
    // 3000001 / 1000000 gives band 3, so the DAB station's 53985 and 5 go to 8284 and 8285 and the
    // hint moves ahead. "Antenne" is unknown and gets its band only.
    QTest::newRow("DAB station: data, moved to the front")
        << 4248 << QStringList{"8201=2000000;8208=Antenne", "8201=3000001;8208=Radio Eins"} << eins
        << QStringList{"8201=3000001;8204=3;8208=Radio Eins;8284=53985;8285=5", "8201=2000000;8204=2;8208=Antenne"}
        << QStringList{"Antenne", "Radio Eins"};
    QTest::newRow("FM station: data, keeps its place")
        << 4248 << QStringList{"8201=2000000;8208=Radio Eins", "8201=3000000;8208=Antenne"} << eins
        << QStringList{"8201=2000000;8204=2;8208=Radio Eins;8283=54241;8295=95800", "8201=3000000;8204=3;8208=Antenne"}
        << QStringList{"Radio Eins", "Antenne"};
    // Channel 2 is written twice, to 8285 and 8354, and the read-out text goes to 8349. 0x1234 is
    // 4660 in decimal.
    QTest::newRow("FM station with HD channel and read-out")
        << 4248 << QStringList{"8201=2000007;8208=Hot 97"}
        << Stations{waveBandStation("Hot 97", 1, 97100, 0x1234, 2, "Hot ninety seven")}
        << QStringList{"8201=2000007;8204=2;8208=Hot 97;8283=4660;8285=2;8295=97100;8349=Hot ninety seven;8354=2"}
        << QStringList{"Hot 97"};
    // The last station of the band gives all of the hint's tuning slots, also where it has none.
    QTest::newRow("two FM stations: the second's set only")
        << 4248 << QStringList{"8201=2000000;8208=Bayern 3"}
        << Stations{waveBandStation("Bayern 3", 1, 97300, 0xD313, 2, "Bayern drei"),
                    waveBandStation("Bayern 3", 1, 99400, 0xD314)}
        << QStringList{"8201=2000000;8204=2;8208=Bayern 3;8283=54036;8295=99400"} << QStringList{"Bayern 3"};
    // The second station has channel 0, so 8285 and 8354 are left out, while its read-out replaces
    // the first one's.
    QTest::newRow("two FM stations: the second's read-out")
        << 4248 << QStringList{"8201=2000000;8208=Bayern 3"}
        << Stations{waveBandStation("Bayern 3", 1, 97300, 0xD313, 2, "Bayern drei"),
                    waveBandStation("Bayern 3", 1, 99400, 0xD314, 0, "Bayern three")}
        << QStringList{"8201=2000000;8204=2;8208=Bayern 3;8283=54036;8295=99400;8349=Bayern three"}
        << QStringList{"Bayern 3"};
    // The MW and DAB stations come later in the list but must not overwrite the FM data, so the
    // rule that the last station wins holds only within the hint's band.
    QTest::newRow("stations of other bands are passed over")
        << 4248 << QStringList{"8201=2000000;8208=Bayern 3"}
        << Stations{waveBandStation("Bayern 3", 1, 97300, 0xD313, 0, "Bayern drei"),
                    waveBandStation("Bayern 3", 2, 1602, 0xD399, 1, "Mittelwelle"), dabStation("Bayern 3", 1, 2)}
        << QStringList{"8201=2000000;8204=2;8208=Bayern 3;8283=54035;8295=97300;8349=Bayern drei"}
        << QStringList{"Bayern 3"};
    // Hints and stations number the bands differently: hint band 6 goes with station band 2 here,
    // as hint band 2 goes with station band 1 in the FM rows.
    QTest::newRow("MW station")
        << 4248 << QStringList{"8201=6000000;8208=Bayern 3"}
        << Stations{waveBandStation("Bayern 3", 2, 1602, 0xD399, 1, "Mittelwelle"),
                    waveBandStation("Bayern 3", 1, 97300, 0xD313)}
        << QStringList{"8201=6000000;8204=6;8208=Bayern 3;8283=54169;8285=1;8295=1602;8349=Mittelwelle;8354=1"}
        << QStringList{"Bayern 3"};
    QTest::newRow("two DAB stations: the second's data")
        << 4248 << QStringList{"8201=3000000;8208=Klassik"}
        << Stations{dabStation("Klassik", 100, 1), dabStation("Klassik", 200, 2)}
        << QStringList{"8201=3000000;8204=3;8208=Klassik;8284=200;8285=2"} << QStringList{"Klassik"};
    // The last argument gives the station a band. A DAB station counts as one only without it, so
    // the hint receives 8204 and no tuning data.
    QTest::newRow("a DAB station with a band is no match")
        << 4248 << QStringList{"8208=Klassik;8201=3000000"} << Stations{dabStation("Klassik", 100, 1, {}, 1)}
        << QStringList{"8201=3000000;8204=3;8208=Klassik"} << QStringList{"Klassik"};
    // B and C are matched DAB hints and go ahead in their own order. D is matched too, but as FM,
    // so it stays behind the unmatched A. The look-ups still run A, B, C, D, since they follow the
    // incoming order.
    QTest::newRow("matched hints first, each group in its order")
        << 4248
        << QStringList{"8201=2000000;8208=A", "8201=3000000;8208=B", "8201=3000000;8208=C", "8201=2000000;8208=D"}
        << Stations{dabStation("B", 1, 1), dabStation("C", 2, 2), waveBandStation("D", 1, 88000, 1)}
        << QStringList{"8201=3000000;8204=3;8208=B;8284=1;8285=1", "8201=3000000;8204=3;8208=C;8284=2;8285=2",
                       "8201=2000000;8204=2;8208=A", "8201=2000000;8204=2;8208=D;8283=1;8295=88000"}
        << QStringList{"A", "B", "C", "D"};
    // This intent puts the band into 8297 and leaves the 9 already in 8204 alone. The next row
    // shows the reverse.
    QTest::newRow("name slot intent writes 8297")
        << 4247 << QStringList{"8201=3000000;8208=Radio Eins;8204=9"} << eins
        << QStringList{"8201=3000000;8204=9;8208=Radio Eins;8284=53985;8285=5;8297=3"}
        << QStringList{"Radio Eins"};
    QTest::newRow("storing a station writes 8204")
        << 4717 << QStringList{"8201=2000000;8208=Radio Eins;8297=9"} << eins
        << QStringList{"8201=2000000;8204=2;8208=Radio Eins;8283=54241;8295=95800;8297=9"}
        << QStringList{"Radio Eins"};
    // These intents take the name from 8332 and always use band 4. The 2000000 in 8201 is ignored,
    // so the FM station of the same name is passed over, and the old 8296 is replaced by the
    // satellite station's 30.
    QTest::newRow("channel name: satellite whatever the index")
        << 4638 << QStringList{"8332=Nothing", "8296=7000000;8201=2000000;8332=Hits 1"}
        << Stations{waveBandStation("Hits 1", 1, 1, 1), satelliteStation("Hits 1", 30)}
        << QStringList{"8201=2000000;8296=30;8297=4;8332=Hits 1", "8297=4;8332=Nothing"}
        << QStringList{"Nothing", "Hits 1"};
    QTest::newRow("channel name slot intent")
        << 4639 << QStringList{"8332=Hits 1"} << Stations{satelliteStation("Hits 1", 30)}
        << QStringList{"8296=30;8297=4;8332=Hits 1"} << QStringList{"Hits 1"};
    // Without a match the 12 already in 8296 stays; only the band is written.
    QTest::newRow("a satellite station with a band is no match")
        << 4639 << QStringList{"8332=Hits 1;8296=12"} << Stations{satelliteStation("Hits 1", 30, {}, 2)}
        << QStringList{"8296=12;8297=4;8332=Hits 1"} << QStringList{"Hits 1"};
    // "abc" counts as index 0. Band 0 is still written, but the service is not asked, unlike for
    // band 5 further down, which is looked up in vain.
    QTest::newRow("index that is no number: band 0, no lookup")
        << 4248 << QStringList{"8201=abc;8208=Radio Eins"} << eins
        << QStringList{"8201=abc;8204=0;8208=Radio Eins"} << QStringList();
    QTest::newRow("no index: band 0, no lookup")
        << 4247 << QStringList{"8208=Radio Eins"} << eins << QStringList{"8208=Radio Eins;8297=0"} << QStringList();
    // 3999999 gives 3 and not 4, and -3500000 gives -3 and not -4. The negative band is looked up
    // like others but fits no station.
    QTest::newRow("the band is truncated toward zero")
        << 4248 << QStringList{"8201=3999999;8208=Radio Eins", "8201=-3500000;8208=Radio Eins"} << eins
        << QStringList{"8201=3999999;8204=3;8208=Radio Eins;8284=53985;8285=5", "8201=-3500000;8204=-3;8208=Radio Eins"}
        << QStringList{"Radio Eins", "Radio Eins"};
    QTest::newRow("a band without stations of its own")
        << 4248 << QStringList{"8201=5000000;8208=Radio Eins"} << eins
        << QStringList{"8201=5000000;8204=5;8208=Radio Eins"} << QStringList{"Radio Eins"};
    QTest::newRow("empty name: no lookup") << 4248 << QStringList{"8201=3000000"} << eins
                                           << QStringList{"8201=3000000;8204=3"} << QStringList();
}

void TestRadioStationDataStrategy::stationData()
{
    QFETCH(int, intentId);
    QFETCH(QStringList, hints);
    QFETCH(Stations, stations);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, lookups);
    m_platform->service->setStations(stations);
    QVERIFY(m_platform->service->registerService());
    RadioStationDataStrategy strategy;
    RadioStationDataStrategyPrivate::get(&strategy)->subscribeToService();

    // Starts after the set-up, so the check for silence at the end covers the run alone.
    LogCapture log;
    RecognizerIntent intent = intentWithHints(intentId, hints);
    QVERIFY(strategy.run(intent));
    QCOMPARE(hintsToText(intent.hints), expected);
    QStringList seen;
    for (const QueryService::Call& call : m_platform->service->calls("findByName"))
        seen.append(call.arguments.value(0).toString());
    // A hint without a station name is looked up nowhere (`lookups`) and quietly left as it is.
    QCOMPARE(seen, lookups);
    QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
}

// The matched hint has the lower confidence, 30 against 40, and still moves ahead, so the match
// decides the order. Origin and confidence have to travel with the slots.
void TestRadioStationDataStrategy::movedHintsKeepOriginAndConfidence()
{
    m_platform->service->setStations({dabStation("B", 1, 1)});
    QVERIFY(m_platform->service->registerService());
    RadioStationDataStrategy strategy;
    RadioStationDataStrategyPrivate::get(&strategy)->subscribeToService();
    RecognizerIntent intent;
    intent.id = 4248;
    intent.hints = {hintFromText("8201=3000000;8208=A", "onboard", 40),
                    hintFromText("8201=3000000;8208=B", "offboard", 30)};
    QVERIFY(strategy.run(intent));
    QCOMPARE(intent.hints.size(), 2);
    QCOMPARE(intent.hints.at(0).origin, QStringLiteral("offboard"));
    QCOMPARE(intent.hints.at(0).confidence, quint16(30));
    QCOMPARE(intent.hints.at(1).origin, QStringLiteral("onboard"));
    QCOMPARE(intent.hints.at(1).confidence, quint16(40));
}

void TestRadioStationDataStrategy::withoutServiceOnlyTheBandIsWritten()
{
    RadioStationDataStrategy strategy;
    LogCapture log;
    RecognizerIntent intent = intentWithHints(4248, {"8201=3000000;8208=Radio Eins", "8201=2000000"});
    // True even without a service, because the band comes from the index alone.
    QVERIFY(strategy.run(intent));
    QCOMPARE(hintsToText(intent.hints), (QStringList{"8201=3000000;8204=3;8208=Radio Eins", "8201=2000000;8204=2"}));
    QVERIFY(strategy.findByName(QStringLiteral("Radio Eins")).isEmpty());
    // Each look-up that finds no service says so, and only that.
    QCOMPARE(log.count(QtCriticalMsg), 0);
    // Without this check the loop below would also pass on an empty log.
    QVERIFY(log.count(QtWarningMsg) > 0);
    for (const QString& warning : log.messages(QtWarningMsg))
        QVERIFY2(warning.contains(QStringLiteral("No RadioService registered")), qPrintable(warning));
}

void TestRadioStationDataStrategy::followsTheService()
{
    m_platform->service->setStations({dabStation("Radio Eins", 53985, 5)});
    // The shared template does the checking and gets what is particular to this strategy: its
    // type, the service and lookup(). The service is handed over before this test has registered
    // it, unlike in stationData().
    verifyFollowsTheService<RadioStationDataStrategy>(m_platform->service, lookup);
}

void TestRadioStationDataStrategy::replacedServiceLeavingKeepsItsSuccessor()
{
    verifyReplacedServiceLeavingKeepsItsSuccessor<RadioStationDataStrategy>(m_platform->service, dabStation("Radio Eins", 7, 7), lookup);
}

void TestRadioStationDataStrategy::runsInTheManager()
{
    // The same kind of case as the first row of stationData(), with the match in second place, so
    // a changed order shows that the manager really ran the strategy. Nothing is subscribed by
    // hand here.
    m_platform->service->setStations({dabStation("Radio Eins", 53985, 5)});
    QVERIFY(m_platform->service->registerService());
    RecognizerResult result;
    result.append(intentWithHints(4248, {"8201=2000000;8208=Antenne", "8201=3000000;8208=Radio Eins"}));
    QVERIFY(analyzeInManager(result));
    QCOMPARE(hintsToText(result.intents.value(4248).hints),
             (QStringList{"8201=3000000;8204=3;8208=Radio Eins;8284=53985;8285=5", "8201=2000000;8204=2;8208=Antenne"}));
    // Queried from the manager's worker, not from this thread.
    const QList<QueryService::Call> calls = m_platform->service->calls("findByName");
    // The thread check below would pass without a single call, so there has to be at least one.
    QVERIFY(!calls.isEmpty());
    for (const QueryService::Call& call : calls)
        QVERIFY(call.thread != QThread::currentThreadId());
}

QTEST_GUILESS_MAIN(TestRadioStationDataStrategy)
#include "tst_radiostationdatastrategy.moc"
