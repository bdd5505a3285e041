/*
 * Checks how EntertainmentStrategy rewrites the id slots of recognizer hints. A numeric id is
 * looked up through the attached harvester, and the hint gets the item's uuid as hex, its name and
 * a speech source number in slot 8299. init() builds a fresh chain for each test, from a service
 * filled with catalogue() through the harvester to the strategy, and cleanup() takes it down in
 * reverse. Tests pass hints as "slot=value" text through run() and compare the text that comes
 * out. The last test instead lets a ContextManager run its own strategy against the same
 * registered service.
 */
#include "context/strategies/entertainmentstrategy.h"

#include "context/contextmanager.h"
#include "context/harvesters/entertainmentharvester.h"

#include "services/entertainmentservice.h"
#include "services/servicefactory.h"

#include "hinttext.h"
#include "logcapture.h"
#include "strategyfixture.h"
#include "tempplatformroot.h"

#include <QCoreApplication>
#include "context/harvesters/private/entertainmentharvester_p.h"

#include <QtTest>

#include <memory>

namespace {

using Tag = EntertainmentService::Tag;
using Source = EntertainmentService::Source;

// The source comes in as a plain int and is cast, so that catalogue() can also make items with a
// source outside the service's own, such as 9. mostInstanceId follows from the id, e.g. 10 % 7 =
// 3.
EntertainmentService::Item item(quint32 id, Tag tag, int source, const QByteArray& uuid, const QByteArray& name)
{
    EntertainmentService::Item entry;
    entry.id = id;
    entry.tag = tag;
    entry.source = Source(source);
    entry.uuid = uuid;
    entry.name = name;
    entry.mostInstanceId = quint8(id % 7);
    return entry;
}

// A title outside ASCII, so that the way from the service's UTF-8 bytes to the QString in the hint
// is checked as well. The t after \xad is no hex digit and ends the escape.
const QString songA = QString::fromUtf8("T\xc3\xadtulo");

// Sources: 1 USB (speech 2), 3 jukebox (speech 1), 4 Bluetooth, 5 online (speech 6), 6 second
// snap-in (speech 3).
QList<EntertainmentService::Item> catalogue()
{
    // A uuid given as a literal ends at its first zero byte, because the conversion from const
    // char* measures the length; id 11 has a zero in the middle and therefore uses fromHex(). Ids
    // 61 and 70 both have source 4 and no name, and differ in whether there is a uuid. For ids 31,
    // 40, 50 and 61 the hex of the uuid reads like the decimal id, so their id slot looks the same
    // before and after conversion.
    QList<EntertainmentService::Item> items{
        item(10, EntertainmentService::TagTitle, 1, "\x01\xab", songA.toUtf8()),
        item(11, EntertainmentService::TagTitle, 3, QByteArray::fromHex("ff0010"), "Song B"),
        item(20, EntertainmentService::TagArtist, 1, "\x0a", "Artist A"),
        item(30, EntertainmentService::TagAlbum, 3, "\x0b\x0c", "Album C"),
        item(31, EntertainmentService::TagAlbum, 1, "\x31", "Album U"),
        item(40, EntertainmentService::TagGenre, 1, "\x40", "Jazz"),
        item(50, EntertainmentService::TagComposer, 6, "\x50", "Composer"),
        item(60, EntertainmentService::TagTitle, 5, "\xde\xad\xbe\xef", "Road trip"),
        item(61, EntertainmentService::TagTitle, 4, "\x61", QByteArray()),
        item(70, EntertainmentService::TagTitle, 4, QByteArray(), QByteArray()),
        item(3000000000u, EntertainmentService::TagTitle, 1, "\x30", "Far"),
        item(4294967295u, EntertainmentService::TagTitle, 1, "\x42", "Last"),
    };
    // One title per service source, 0 to 7, and one outside them.
    for (int source = 0; source <= 9; ++source) {
        // The id tells the source: sourceMapping() asks for 105 to get source 5. The uuid is the
        // one byte source + 1, here 06, so it is not empty and the item counts as known.
        items.append(item(100 + source, EntertainmentService::TagTitle, source, QByteArray(1, char(source + 1)),
                          "S" + QByteArray::number(source)));
    }
    return items;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so no row sees
// what another left in the service or the strategy.
class TestEntertainmentStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void leavesOtherIntentsAlone();
    void playlistHints_data();
    void playlistHints();
    void sourceMapping_data();
    void sourceMapping();
    void musicHints_data();
    void musicHints();
    void mixedSourceHints_data();
    void mixedSourceHints();
    void attachAndDetach();
    void convertToHmiId_data();
    void convertToHmiId();
    void runsInTheManager();

private:
    RecognizerIntent run(int intentId, const QStringList& hints, bool* changed = nullptr);

    // Declared in the order of creation. Members are destroyed from the bottom up, so the strategy
    // would still go first if cleanup() had not emptied them.
    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<EntertainmentService> m_service;
    std::unique_ptr<EntertainmentHarvester> m_harvester;
    std::unique_ptr<EntertainmentStrategy> m_strategy;
};

void TestEntertainmentStrategy::init()
{
    m_root.reset(new TempPlatformRoot);
    // The factory is reached through static functions, so a service registered by one test would
    // otherwise outlast it. That is why cleanup() resets it too.
    ServiceFactory::reset();
    m_service.reset(new EntertainmentService);
    m_service->setItems(catalogue());
    QVERIFY(m_service->registerService());
    m_harvester.reset(new EntertainmentHarvester);
    // Subscribes directly through the private class. The service has to be registered by now, so
    // that the harvester can find it before the first run.
    EntertainmentHarvesterPrivate::get(m_harvester.get())->subscribeToServices();
    m_strategy.reset(new EntertainmentStrategy);
    m_strategy->attachHarvester(m_harvester.get());
}

// The strategy goes before the harvester attached to it, and the harvester before the service it
// subscribed to, so none of them is left with a pointer to a destroyed object.
void TestEntertainmentStrategy::cleanup()
{
    m_strategy.reset();
    m_harvester.reset();
    m_service.reset();
    ServiceFactory::reset();
    m_root.reset();
}

// The strategy edits the intent in place, and its return value goes to changed if the caller asks
// for it. Callers preset that variable to the opposite of what they expect, so a result that was
// not written would fail the test.
RecognizerIntent TestEntertainmentStrategy::run(int intentId, const QStringList& hints, bool* changed)
{
    RecognizerIntent intent = intentWithHints(intentId, hints);
    const bool result = m_strategy->run(intent);
    if (changed)
        *changed = result;
    return intent;
}

// Several of these ids sit right beside handled ones: 4196 before 4197, 4200 after 4199, 4225
// after 4224. The hint holds a valid title id and a valid playlist id, so an intent taken by
// mistake would show a rewritten slot.
void TestEntertainmentStrategy::leavesOtherIntentsAlone()
{
    QCOMPARE(m_strategy->id(), ContextManager::StrategyEntertainment);
    // Drops calls recorded during init(), so that the check at the end sees those of the runs
    // below.
    m_service->clearCalls();
    for (int intentId : {4100, 4196, 4200, 4225, 4248}) {
        bool changed = true;
        const RecognizerIntent intent = run(intentId, {"8292=10;8293=60"}, &changed);
        QVERIFY(!changed);
        QCOMPARE(hintsToText(intent.hints), QStringList{"8292=10;8293=60"});
    }
    // Unchanged hints are not enough: an intent that is not handled must not cause a service
    // request either.
    QVERIFY(m_service->calls().isEmpty());
}

// Slot 8293 holds the playlist id and 8265 the name. Id 60 has source 5 and uuid de ad be ef,
// which gives 8293=deadbeef and 8299=6. The expected texts list the slots in ascending order,
// whatever the order of the input.
void TestEntertainmentStrategy::playlistHints_data()
{
    QTest::addColumn<int>("intentId");
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("changed");
    QTest::newRow("known ids") << 4223 << QStringList{"8293=60", "8293=10"}
                               << QStringList{"8265=Road trip;8293=deadbeef;8299=6",
                                              "8265=" + songA + ";8293=01ab;8299=2"}
                               << true;
    QTest::newRow("the slot intent too") << 4224 << QStringList{"8293=60;8208=x"}
                                         << QStringList{"8208=x;8265=Road trip;8293=deadbeef;8299=6"} << true;
    // A uuid makes the item known even without a name: 8265 is written empty, and 8299=4 comes
    // from source 4.
    QTest::newRow("known id without a name") << 4223 << QStringList{"8293=61"}
                                             << QStringList{"8265=;8293=61;8299=4"} << true;
    // An id that cannot be resolved stays as it is and gets 8299=1; a name already in the hint is
    // kept.
    QTest::newRow("unknown id") << 4223 << QStringList{"8293=999;8265=Mix"} << QStringList{"8265=Mix;8293=999;8299=1"}
                                << true;
    // The item has source 4, but without a uuid the playlist path treats it like an unknown id and
    // gives 8299=1. For the same item musicHints() expects 4.
    QTest::newRow("id without uuid") << 4223 << QStringList{"8293=70"} << QStringList{"8293=70;8299=1"} << true;
    QTest::newRow("not a number") << 4223 << QStringList{"8293=abc"} << QStringList{"8293=abc;8299=1"} << true;
    // A hint without 8293 ends the run. The hint before it is already converted, the one after it
    // keeps 8293=10, and the result is false although the intent has changed.
    QTest::newRow("id missing in second place")
        << 4223 << QStringList{"8293=60", "8208=x", "8293=10"}
        << QStringList{"8265=Road trip;8293=deadbeef;8299=6", "8208=x", "8293=10"} << false;
    QTest::newRow("no hints") << 4224 << QStringList() << QStringList() << true;
}

void TestEntertainmentStrategy::playlistHints()
{
    QFETCH(int, intentId);
    QFETCH(QStringList, hints);
    QFETCH(QStringList, expected);
    QFETCH(bool, changed);
    LogCapture log;
    bool result = !changed;
    const RecognizerIntent intent = run(intentId, hints, &result);
    QCOMPARE(hintsToText(intent.hints), expected);
    QCOMPARE(result, changed);
    // Ties the message to the result in both directions: it must be logged when the run returns
    // false and must be absent when it returns true.
    QCOMPARE(log.containsPart(QtCriticalMsg, QStringLiteral("No playlist ID returned")), !changed);
}

// The mapping is a table, not an offset: 1 becomes 2, 3 becomes 1, and both 2 and 6 become 3.
// Source 9 has no entry and falls back to 0.
void TestEntertainmentStrategy::sourceMapping_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("speechSource");
    QTest::newRow("none") << 0 << "0";
    QTest::newRow("USB") << 1 << "2";
    QTest::newRow("snap-in") << 2 << "3";
    QTest::newRow("jukebox") << 3 << "1";
    QTest::newRow("Bluetooth") << 4 << "4";
    QTest::newRow("online") << 5 << "6";
    QTest::newRow("second snap-in") << 6 << "3";
    QTest::newRow("second USB") << 7 << "7";
    QTest::newRow("outside the table") << 9 << "0";
}

// Sends the same item through the title path and the playlist path, which must agree on the speech
// source. For source 5 the id is 105, the title "S5" and 8299 is 6 both times.
void TestEntertainmentStrategy::sourceMapping()
{
    QFETCH(int, source);
    QFETCH(QString, speechSource);
    const QString id = QString::number(100 + source);
    const RecognizerIntent title = run(4209, {"8292=" + id});
    // value(0) gives a default hint if the list is empty, so a lost hint shows up as a failed
    // comparison and not as an access out of range.
    QCOMPARE(title.hints.value(0).values.value(8299), speechSource);
    QCOMPARE(title.hints.value(0).values.value(8256), QStringLiteral("S%1").arg(source));
    const RecognizerIntent playlist = run(4223, {"8293=" + id});
    QCOMPARE(playlist.hints.value(0).values.value(8299), speechSource);
}

// Each kind of id has its own pair of slots, id and name: title 8292 and 8256, artist 8289 and
// 8254, album 8288 and 8255, genre 8291 and 8257, composer 8290 and 8258. All kinds share 8299 for
// the source.
void TestEntertainmentStrategy::musicHints_data()
{
    QTest::addColumn<int>("intentId");
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("title") << 4209 << QStringList{"8292=10"}
                           << QStringList{"8256=" + songA + ";8292=01ab;8299=2"};
    QTest::newRow("artist") << 4206 << QStringList{"8289=20"} << QStringList{"8254=Artist A;8289=0a;8299=2"};
    QTest::newRow("album") << 4205 << QStringList{"8288=30"} << QStringList{"8255=Album C;8288=0b0c;8299=1"};
    QTest::newRow("genre") << 4207 << QStringList{"8291=40"} << QStringList{"8257=Jazz;8291=40;8299=2"};
    QTest::newRow("composer") << 4208 << QStringList{"8290=50"} << QStringList{"8258=Composer;8290=50;8299=3"};
    QTest::newRow("every music intent") << 4197 << QStringList{"8292=11", "8289=20"}
                                        << QStringList{"8256=Song B;8292=ff0010;8299=1",
                                                       "8254=Artist A;8289=0a;8299=2"};
    QTest::newRow("play music slot") << 4198 << QStringList{"8292=11"}
                                     << QStringList{"8256=Song B;8292=ff0010;8299=1"};
    QTest::newRow("by source") << 4199 << QStringList{"8292=11"} << QStringList{"8256=Song B;8292=ff0010;8299=1"};
    // The service has no name for this item, so the text already in 8256 must not be overwritten
    // with an empty one. 8299=4 shows that the item was found.
    QTest::newRow("known without a name") << 4209 << QStringList{"8292=61;8256=said"}
                                          << QStringList{"8256=said;8292=61;8299=4"};
    // Without a uuid the id stays in 8292, but the item's source is still used.
    QTest::newRow("source but no uuid") << 4209 << QStringList{"8292=70;8256=said"}
                                        << QStringList{"8256=said;8292=70;8299=4"};
    // An unknown id gives source 0 here, where the playlist path gives 1.
    QTest::newRow("unknown to the service") << 4209 << QStringList{"8292=999"} << QStringList{"8292=999;8299=0"};
    // Ids 9999990, 9999992 and 9999994 are not in catalogue() and still get a name, a fixed text
    // for title, album and composer. It replaces a name already in the hint, while the id stays
    // and the source is 0.
    QTest::newRow("unknown title") << 4209 << QStringList{"8292=9999990;8256=x"}
                                   << QStringList{"8256=Unknown title;8292=9999990;8299=0"};
    QTest::newRow("unknown composer") << 4208 << QStringList{"8290=9999994"}
                                      << QStringList{"8258=Unknown composer;8290=9999994;8299=0"};
    // Ids are processed title, artist, album, genre, composer; the last one sets the source.
    QTest::newRow("the last id gives the source")
        << 4197 << QStringList{"8288=9999992;8292=10"}
        << QStringList{"8255=Unknown album;8256=" + songA + ";8288=9999992;8292=01ab;8299=0"};
    QTest::newRow("several ids of one source")
        << 4197 << QStringList{"8289=20;8292=10;8291=40"}
        << QStringList{"8254=Artist A;8256=" + songA + ";8257=Jazz;8289=0a;8291=40;8292=01ab;8299=2"};
    // Without an id slot the hint does not even get 8299.
    QTest::newRow("no id slots") << 4197 << QStringList{"8208=x"} << QStringList{"8208=x"};
    QTest::newRow("no hints") << 4197 << QStringList() << QStringList();
    // Ids past the signed range and negative ones name the unsigned id, not id 0.
    QTest::newRow("id past the signed range") << 4209 << QStringList{"8292=3000000000"}
                                              << QStringList{"8256=Far;8292=30;8299=2"};
    // Read as an unsigned 32-bit number, -1 is 4294967295, the id of "Last". The id in the row
    // above exceeds the signed maximum of 2147483647.
    QTest::newRow("negative id") << 4209 << QStringList{"8292=-1"} << QStringList{"8256=Last;8292=42;8299=2"};
}

void TestEntertainmentStrategy::musicHints()
{
    QFETCH(int, intentId);
    QFETCH(QStringList, hints);
    QFETCH(QStringList, expected);
    bool changed = false;
    const RecognizerIntent intent = run(intentId, hints, &changed);
    // The rows carry no expected result, because a music intent reports true even if it has no
    // hints or no id to convert.
    QVERIFY(changed);
    QCOMPARE(hintsToText(intent.hints), expected);
    // The compared text holds slots only, so origin and confidence need a check of their own.
    for (const RecognizerHint& hint : intent.hints) {
        QCOMPARE(hint.origin, QStringLiteral("onboard"));
        QCOMPARE(hint.confidence, quint16(50));
    }
}

// A hint whose ids belong to different known sources is dropped, because it can describe no single
// place to play from. If that would leave no hint, the original list is kept and a warning is
// logged.
void TestEntertainmentStrategy::mixedSourceHints_data()
{
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("restored");
    // Album 30 is on the jukebox, title 10 on USB.
    QTest::newRow("the mixed hint goes") << QStringList{"8288=30;8292=10", "8292=11"}
                                         << QStringList{"8256=Song B;8292=ff0010;8299=1"} << QString() << false;
    // Dropping a hint from the middle must neither skip the one behind it nor change the order of
    // the rest.
    QTest::newRow("the mixed hint goes, in second place")
        << QStringList{"8292=11", "8288=30;8292=10", "8289=20"}
        << QStringList{"8256=Song B;8292=ff0010;8299=1", "8254=Artist A;8289=0a;8299=2"} << QString() << false;
    // Both hints come back and are converted like others. In the first, title 10 sets source 2 and
    // album 30 then sets 1; in the second, title 11 sets 1 and album 31 then sets 2.
    QTest::newRow("all mixed: restored in their order")
        << QStringList{"8288=30;8292=10", "8288=31;8292=11"}
        << QStringList{"8255=Album C;8256=" + songA + ";8288=0b0c;8292=01ab;8299=1",
                       "8255=Album U;8256=Song B;8288=31;8292=ff0010;8299=2"}
        << QString() << true;
    QTest::newRow("one source over tags") << QStringList{"8288=31;8292=10"}
                                          << QStringList{"8255=Album U;8256=" + songA + ";8288=31;8292=01ab;8299=2"}
                                          << QString() << false;
    // Title 10 is the one id with a source, so nothing is mixed. 8299 still ends as 0, because the
    // composer is handled last.
    QTest::newRow("unknown ids do not count") << QStringList{"8288=9999992;8292=10;8290=9999994"}
                                              << QStringList{"8255=Unknown album;8256=" + songA
                                                             + ";8258=Unknown composer;8288=9999992;8290=9999994;"
                                                               "8292=01ab;8299=0"}
                                              << QString() << false;
    // The album is handled after the title, so its source 0 replaces the 2 that title 10 had set.
    QTest::newRow("ids without source do not count")
        << QStringList{"8288=999;8292=10"} << QStringList{"8256=" + songA + ";8288=999;8292=01ab;8299=0"}
        << QStringLiteral("No source known for id: \"999\"") << false;
    QTest::newRow("a value that is no number does not count")
        << QStringList{"8288=abc;8292=10"} << QStringList{"8256=" + songA + ";8288=abc;8292=01ab;8299=0"}
        << QStringLiteral("Failed to convert slot value to int: \"abc\"") << false;
    // 8293 is no id slot for a music intent. Its 30 would name a jukebox album, but it is neither
    // converted nor compared with the USB source of title 10.
    QTest::newRow("other slots do not count") << QStringList{"8293=30;8209=3;8292=10"}
                                              << QStringList{"8209=3;8256=" + songA + ";8292=01ab;8293=30;8299=2"}
                                              << QString() << false;
}

void TestEntertainmentStrategy::mixedSourceHints()
{
    QFETCH(QStringList, hints);
    QFETCH(QStringList, expected);
    QFETCH(QString, warning);
    QFETCH(bool, restored);
    LogCapture log;
    const RecognizerIntent intent = run(4197, hints);
    QCOMPARE(hintsToText(intent.hints), expected);
    // A row with an empty warning makes no claim about other warnings. The message about restored
    // hints is checked for each row, present or absent.
    if (!warning.isEmpty())
        QVERIFY2(log.containsPart(QtWarningMsg, warning), qPrintable(log.messages().join('\n')));
    QCOMPARE(log.containsPart(QtWarningMsg, QStringLiteral("Filtered out all hints! Restoring original hints...")),
             restored);
}

// After each refused attach a run must still turn id 10 into 01ab, which shows that the harvester
// from init() has stayed in place.
void TestEntertainmentStrategy::attachAndDetach()
{
    LogCapture log;
    m_strategy->attachHarvester(nullptr);
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Could not attach to a non initialized harvester.")));
    QCOMPARE(run(4209, {"8292=10"}).hints.value(0).values.value(8292), QStringLiteral("01ab"));

    // Another kind of harvester is neither taken nor detached.
    RunJournal journal;
    // The journal is declared before the harvesters that receive its address, so it outlives them.
    RecordingHarvester other(ContextManager::HarvesterMobileOffice, &journal);
    m_strategy->attachHarvester(&other);
    m_strategy->detachHarvester(ContextManager::HarvesterMobileOffice);
    QCOMPARE(run(4209, {"8292=10"}).hints.value(0).values.value(8292), QStringLiteral("01ab"));
    // Nor is another class that carries the entertainment id.
    RecordingHarvester impostor(ContextManager::HarvesterEntertainment, &journal);
    m_strategy->attachHarvester(&impostor);
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Harvester is no entertainment harvester, not attached.")));
    QCOMPARE(run(4209, {"8292=10"}).hints.value(0).values.value(8292), QStringLiteral("01ab"));

    // Without a harvester the intents stay as they are.
    m_strategy->detachHarvester(ContextManager::HarvesterEntertainment);
    // The hint has an id for both intents, 8292 for 4209 and 8293 for 4223, so each run would have
    // something to convert if the harvester were still in use.
    m_service->clearCalls();
    for (int intentId : {4209, 4223}) {
        bool changed = true;
        const RecognizerIntent intent = run(intentId, {"8292=10;8293=60"}, &changed);
        QVERIFY(!changed);
        QCOMPARE(hintsToText(intent.hints), QStringList{"8292=10;8293=60"});
    }
    QVERIFY(m_service->calls().isEmpty());

    // Detaching is not final: the same harvester can be attached again and serves the next run.
    m_strategy->attachHarvester(m_harvester.get());
    QCOMPARE(run(4223, {"8293=60"}).hints.value(0).values.value(8293), QStringLiteral("deadbeef"));
}

void TestEntertainmentStrategy::convertToHmiId_data()
{
    QTest::addColumn<QByteArray>("uuid");
    QTest::addColumn<QByteArray>("id");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // The length is passed explicitly, because the leading zero byte would otherwise end the
    // literal at once.
    QTest::newRow("lower case, two digits a byte") << QByteArray("\x00\x01\xab\xff", 4) << QByteArray("0001abff");
    // fromHex() accepts upper case, so the digits of the result show the case that
    // convertToHmiId() itself writes.
    QTest::newRow("sixteen bytes") << QByteArray::fromHex("00112233445566778899AABBCCDDEEFF")
                                   << QByteArray("00112233445566778899aabbccddeeff");
}

void TestEntertainmentStrategy::convertToHmiId()
{
    QFETCH(QByteArray, uuid);
    QFETCH(QByteArray, id);
    QCOMPARE(m_strategy->convertToHmiId(uuid), id);
}

void TestEntertainmentStrategy::runsInTheManager()
{
    // The manager's own harvester finds the service and is attached to its strategy.
    ContextManager manager;
    // The language selects the fixed texts: id 9999990 becomes "Unbekannter Titel" here, where
    // musicHints() expects "Unknown title".
    manager.setLanguage(Language_de_DE);
    dropStrategy(manager, ContextManager::StrategyOffboardResultStatus);
    // Delivers events posted during the set-up before the analysis starts, instead of leaving them
    // to the loop inside finished.wait().
    QCoreApplication::sendPostedEvents();
    RecognizerResult result;
    result.append(intentWithHints(4209, {"8292=9999990", "8292=10"}));
    result.append(intentWithHints(4223, {"8293=60"}));
    result.append(intentWithHints(4100, {"8292=10"}));
    // The spy has to exist before analyze(), or an early signal would be lost. wait() returns
    // false after 30 seconds without one; the result is the signal's second argument.
    QSignalSpy finished(&manager, &ContextManager::finished);
    manager.analyze(RecognizerResult::Recognized, result);
    QVERIFY(finished.wait(30000));
    const RecognizerResult output = finished.at(0).at(1).value<RecognizerResult>();
    QCOMPARE(hintsToText(output.intents.value(4209).hints),
             (QStringList{"8256=Unbekannter Titel;8292=9999990;8299=0", "8256=" + songA + ";8292=01ab;8299=2"}));
    QCOMPARE(hintsToText(output.intents.value(4223).hints), QStringList{"8265=Road trip;8293=deadbeef;8299=6"});
    QCOMPARE(hintsToText(output.intents.value(4100).hints), QStringList{"8292=10"});
}

QTEST_GUILESS_MAIN(TestEntertainmentStrategy)
#include "tst_entertainmentstrategy.moc"
