/*
 * Checks how EntertainmentHarvester turns ids into tracks, playlists and sources by asking an
 * EntertainmentService. init() fills a service from a small item table but leaves it unregistered,
 * so each test decides whether and when the harvester gets to see it. Some tests call initialize()
 * and deliver posted events; others call subscribeToServices() on the private part to connect at
 * once. The service records the calls it receives, so the table tests compare the queries as well
 * as the returned fields. The last test asks the service directly, without a harvester.
 */
#include "context/harvesters/entertainmentharvester.h"

#include "context/contextmanager.h"

#include "services/entertainmentservice.h"
#include "services/servicefactory.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QCoreApplication>
#include "context/harvesters/private/entertainmentharvester_p.h"

#include <QtTest>

#include <memory>

namespace {

using Tag = EntertainmentService::Tag;
using Source = EntertainmentService::Source;

// The MOST instance defaults to 0, for items whose instance plays no part in a test.
EntertainmentService::Item item(quint32 id, Tag tag, Source source, const QByteArray& uuid, const QByteArray& name,
                                quint8 mostInstanceId = 0)
{
    EntertainmentService::Item entry;
    entry.id = id;
    entry.tag = tag;
    entry.source = source;
    entry.uuid = uuid;
    entry.name = name;
    entry.mostInstanceId = mostInstanceId;
    return entry;
}

// Lets the table rows choose a lookup by number. The default branch serves the composer tag, so a
// value outside the five tags would also be looked up as a composer.
EntertainmentHarvester::Track lookup(const EntertainmentHarvester& harvester, int tag, quint32 id)
{
    switch (tag) {
    case EntertainmentService::TagTitle:
        return harvester.trackByTitleIndex(id);
    case EntertainmentService::TagArtist:
        return harvester.trackByArtistIndex(id);
    case EntertainmentService::TagAlbum:
        return harvester.trackByAlbumIndex(id);
    case EntertainmentService::TagGenre:
        return harvester.trackByGenreIndex(id);
    default:
        return harvester.trackByComposerIndex(id);
    }
}

// The ten name/uuid fields in declaration order: title, album, artist, genre, composer.
QList<QByteArray> fields(const EntertainmentHarvester::Track& track)
{
    // expectedFields() relies on this order: each name is followed directly by its uuid.
    return {track.title, track.titleUuid, track.album, track.albumUuid, track.artist,
            track.artistUuid, track.genre, track.genreUuid, track.composer, track.composerUuid};
}

// The fields a lookup of `tag` should fill, the others empty.
QList<QByteArray> expectedFields(int tag, const QByteArray& name, const QByteArray& uuid)
{
    QList<QByteArray> expected;
    for (int i = 0; i < 10; ++i)
        expected.append(QByteArray());
    // Tag order and field order differ, hence the table. Tag 1, the artist, maps to 4, so its name
    // goes to index 4 and its uuid to 5; tag 2, the album, maps to 2 and fills 2 and 3. The tag
    // has to lie within 0 to 4.
    static const int position[] = {0, 4, 2, 6, 8}; // by tag: title, artist, album, genre, composer
    expected[position[tag]] = name;
    expected[position[tag] + 1] = uuid;
    return expected;
}

} // namespace

// Each test gets a new service and platform root. A test that needs the service has to register it
// itself and then connect its harvester.
class TestEntertainmentHarvester : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void followsTheService();
    void replacedServiceLeavingKeepsItsSuccessor();
    void withoutServiceEveryLookupIsEmpty();
    void playlistByIndex_data();
    void playlistByIndex();
    void trackLookup_data();
    void trackLookup();
    void unknownIdTextInTheManagersLanguage_data();
    void unknownIdTextInTheManagersLanguage();
    void sourceAndArtistAlbumIdArePassedOn();
    void nameOfASharedUuidIsTheLowestIds();

private:
    // Declared before the service, so that the service is destroyed first even without cleanup(),
    // the same order cleanup() uses.
    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<EntertainmentService> m_service;
};

void TestEntertainmentHarvester::init()
{
    m_root.reset(new TempPlatformRoot);
    // The factory's registrations are static state, so one left by an earlier test would reach the
    // harvesters of this one.
    ServiceFactory::reset();
    m_service.reset(new EntertainmentService);
    // The gaps are deliberate: id 11 has a uuid but no name, and id 12 has a source but neither
    // uuid nor name. Sources and MOST instances vary, so that a mixed-up item shows in the
    // comparisons.
    m_service->setItems({
        item(10, EntertainmentService::TagTitle, EntertainmentService::SourceUsb, "\x01\xab", "Song A", 2),
        item(11, EntertainmentService::TagTitle, EntertainmentService::SourceJukebox, "\x02", QByteArray(), 0),
        item(12, EntertainmentService::TagTitle, EntertainmentService::SourceBluetooth, QByteArray(), QByteArray()),
        item(20, EntertainmentService::TagArtist, EntertainmentService::SourceUsb2, "\x0a", "Artist A", 1),
        item(30, EntertainmentService::TagAlbum, EntertainmentService::SourceJukebox, "\x0b\x0c",
             QString::fromUtf8("\xc3\x81lbum").toUtf8(), 0),
        item(40, EntertainmentService::TagGenre, EntertainmentService::SourceOnline, "\x40", "Jazz", 3),
        item(50, EntertainmentService::TagComposer, EntertainmentService::SourceSnapIn2, "\x50", "Composer", 0),
        // A playlist whose name the service holds under another MOST instance than its id's.
        item(60, EntertainmentService::TagTitle, EntertainmentService::SourceOnline, "\xde\xad", "Road trip", 4),
        item(61, EntertainmentService::TagArtist, EntertainmentService::SourceUsb, "\x61", "Shadow", 5),
    });
}

void TestEntertainmentHarvester::cleanup()
{
    // The service goes while the factory still knows it, and the platform root goes last, once
    // nothing made during the test can need it.
    m_service.reset();
    ServiceFactory::reset();
    m_root.reset();
}

// Walks one harvester through the service's whole life: not there yet, registered, and destroyed.
void TestEntertainmentHarvester::followsTheService()
{
    EntertainmentHarvester harvester;
    QCOMPARE(harvester.id(), ContextManager::HarvesterEntertainment);
    harvester.initialize();
    // No event loop runs inside a test function, so events that were posted have to be delivered
    // by hand.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(harvester.sourceById(10, EntertainmentService::TagTitle), EntertainmentService::SourceNone);

    QVERIFY(m_service->registerService());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(harvester.sourceById(10, EntertainmentService::TagTitle), EntertainmentService::SourceUsb);
    QCOMPARE(harvester.trackByTitleIndex(10).title, QByteArray("Song A"));

    // No events are delivered after this. The harvester has to drop its pointer while the service
    // is being destroyed, or the next lookup would use a deleted object.
    m_service.reset();
    QCOMPARE(harvester.sourceById(10, EntertainmentService::TagTitle), EntertainmentService::SourceNone);
    QVERIFY(harvester.trackByTitleIndex(10).titleUuid.isEmpty());
}

void TestEntertainmentHarvester::replacedServiceLeavingKeepsItsSuccessor()
{
    EntertainmentHarvester harvester;
    harvester.initialize();
    QVERIFY(m_service->registerService());
    QCoreApplication::sendPostedEvents();

    // A second service takes the name while the first still exists; the first then goes away.
    QVERIFY(ServiceFactory::unregisterService(m_service.get()));
    // Declared after the harvester, so it is destroyed first and the harvester sees this service
    // leave as well.
    EntertainmentService successor;
    // It has the same id as an item of the first service but another source and name, so the
    // answer tells which one was asked: "Song A" from the first, "New" from this one.
    successor.setItems({item(10, EntertainmentService::TagTitle, EntertainmentService::SourceOnline, "\x99", "New")});
    QVERIFY(successor.registerService());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(harvester.trackByTitleIndex(10).title, QByteArray("New"));

    // The harvester already follows the successor here. If it cleared its pointer on the departure
    // of any service, not just its current one, the lookups below would come back empty.
    m_service.reset();
    // Gives a delayed reaction to the departure the chance to show before the checks.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(harvester.sourceById(10, EntertainmentService::TagTitle), EntertainmentService::SourceOnline);
    QCOMPARE(harvester.trackByTitleIndex(10).title, QByteArray("New"));
}

void TestEntertainmentHarvester::withoutServiceEveryLookupIsEmpty()
{
    // Neither initialized nor subscribed, and the service is not registered either, so nothing can
    // answer a lookup.
    EntertainmentHarvester harvester;
    const EntertainmentHarvester::Playlist playlist = harvester.playlistByIndex(10);
    QCOMPARE(playlist.source, EntertainmentService::SourceNone);
    QVERIFY(playlist.uuid.isEmpty() && playlist.name.isEmpty());
    for (int tag = 0; tag <= 4; ++tag) {
        // Not even the unknown id has a text without a service.
        for (quint32 id : {quint32(10), EntertainmentService::unknownId(Tag(tag)).toUInt()}) {
            const EntertainmentHarvester::Track track = lookup(harvester, tag, id);
            QCOMPARE(track.source, EntertainmentService::SourceNone);
            // With name and uuid both empty, all ten fields are expected empty, whichever the tag.
            QCOMPARE(fields(track), expectedFields(tag, QByteArray(), QByteArray()));
        }
    }
    QCOMPARE(harvester.sourceById(10, EntertainmentService::TagTitle), EntertainmentService::SourceNone);
    QCOMPARE(harvester.artistAlbumId(1, 2), quint32(0));
}

void TestEntertainmentHarvester::playlistByIndex_data()
{
    QTest::addColumn<quint32>("index");
    QTest::addColumn<int>("source");
    QTest::addColumn<QByteArray>("uuid");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("queries");
    // The full sequence of a successful lookup, in call order. The uuid comes first because an
    // empty one ends the lookup, which leaves uuidById as the only query.
    const QStringList all{"uuidById", "mostInstanceIdById", "sourceById", "nameByUuid"};
    QTest::newRow("known") << quint32(10) << int(EntertainmentService::SourceUsb) << QByteArray("\x01\xab")
                           << QByteArray("Song A") << all;
    QTest::newRow("known without a name") << quint32(11) << int(EntertainmentService::SourceJukebox)
                                          << QByteArray("\x02") << QByteArray() << all;
    QTest::newRow("unknown id") << quint32(999) << 0 << QByteArray() << QByteArray() << QStringList{"uuidById"};
    // The item has a Bluetooth source, but a playlist lookup stops at the missing uuid and never
    // asks for it. A track lookup of the same id does return the source.
    QTest::newRow("id without uuid") << quint32(12) << 0 << QByteArray() << QByteArray()
                                     << QStringList{"uuidById"};
    // Playlists are looked up as titles: an artist's id is not a playlist.
    QTest::newRow("id of another tag") << quint32(20) << 0 << QByteArray() << QByteArray()
                                       << QStringList{"uuidById"};
}

void TestEntertainmentHarvester::playlistByIndex()
{
    QFETCH(quint32, index);
    QFETCH(int, source);
    QFETCH(QByteArray, uuid);
    QFETCH(QByteArray, name);
    QFETCH(QStringList, queries);
    QVERIFY(m_service->registerService());
    EntertainmentHarvester harvester;
    // Connects to the registered service directly, without initialize() and posted events.
    EntertainmentHarvesterPrivate::get(&harvester)->subscribeToServices();
    // Drops whatever was recorded so far, so that the list holds the queries of the lookup alone.
    m_service->clearCalls();

    const EntertainmentHarvester::Playlist playlist = harvester.playlistByIndex(index);
    QCOMPARE(int(playlist.source), source);
    QCOMPARE(playlist.uuid, uuid);
    QCOMPARE(playlist.name, name);
    QStringList seen;
    for (const QueryService::Call& call : m_service->calls()) {
        seen.append(QString::fromLatin1(call.name));
        // mostInstanceIdById takes just the id, so it has no tag to check. The others have to pass
        // the title tag as their second argument.
        if (call.name != "mostInstanceIdById")
            QCOMPARE(call.arguments.value(1).toInt(), int(EntertainmentService::TagTitle));
    }
    // Compares order and number too, so an extra or repeated query fails the test.
    QCOMPARE(seen, queries);
}

void TestEntertainmentHarvester::trackLookup_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<quint32>("id");
    QTest::addColumn<int>("source");
    QTest::addColumn<QByteArray>("uuid");
    QTest::addColumn<QByteArray>("name");
    // The warning (after "!") where the service knows no uuid for the id.
    QTest::addColumn<QString>("warning");
    QTest::newRow("title") << 0 << quint32(10) << int(EntertainmentService::SourceUsb) << QByteArray("\x01\xab")
                           << QByteArray("Song A") << QString();
    QTest::newRow("artist") << 1 << quint32(20) << int(EntertainmentService::SourceUsb2) << QByteArray("\x0a")
                            << QByteArray("Artist A") << QString();
    QTest::newRow("album, UTF-8 name") << 2 << quint32(30) << int(EntertainmentService::SourceJukebox)
                                       << QByteArray("\x0b\x0c") << QString::fromUtf8("\xc3\x81lbum").toUtf8()
                                       << QString();
    QTest::newRow("genre") << 3 << quint32(40) << int(EntertainmentService::SourceOnline) << QByteArray("\x40")
                           << QByteArray("Jazz") << QString();
    QTest::newRow("composer") << 4 << quint32(50) << int(EntertainmentService::SourceSnapIn2) << QByteArray("\x50")
                              << QByteArray("Composer") << QString();
    QTest::newRow("known without a name") << 0 << quint32(11) << int(EntertainmentService::SourceJukebox)
                                          << QByteArray("\x02") << QByteArray() << QString();
    // The source is still filled in, though the uuid and the name stay empty and a warning is
    // logged.
    QTest::newRow("source but no uuid") << 0 << quint32(12) << int(EntertainmentService::SourceBluetooth)
                                        << QByteArray() << QByteArray()
                                        << "!knows no uuid for id";
    QTest::newRow("unknown to the service") << 1 << quint32(999) << 0 << QByteArray() << QByteArray()
                                            << "!knows no uuid for id";
    // Id 10 is a title. The service finds items by id and tag together, so asking for it as an
    // artist gives nothing.
    QTest::newRow("id of another tag") << 1 << quint32(10) << 0 << QByteArray() << QByteArray()
                                       << "!knows no uuid for id";
    // The harvester supplies the text itself: there is a name, but no uuid.
    QTest::newRow("unknown title id") << 0 << quint32(9999990) << 0 << QByteArray() << QByteArray("Unknown title")
                                      << QString();
    QTest::newRow("unknown composer id") << 4 << quint32(9999994) << 0 << QByteArray()
                                         << QByteArray("Unknown composer") << QString();
    // The unknown ids are per tag: the artist's is an ordinary id for titles.
    QTest::newRow("another tag's unknown id") << 0 << quint32(9999991) << 0 << QByteArray() << QByteArray()
                                              << "!knows no uuid for id";
}

void TestEntertainmentHarvester::trackLookup()
{
    QFETCH(int, tag);
    QFETCH(quint32, id);
    QFETCH(int, source);
    QFETCH(QByteArray, uuid);
    QFETCH(QByteArray, name);
    QFETCH(QString, warning);
    QVERIFY(m_service->registerService());
    EntertainmentHarvester harvester;
    EntertainmentHarvesterPrivate::get(&harvester)->subscribeToServices();
    m_service->clearCalls();

    LogCapture log;
    const EntertainmentHarvester::Track track = lookup(harvester, tag, id);
    QCOMPARE(int(track.source), source);
    QCOMPARE(fields(track), expectedFields(tag, name, uuid));
    // mid(1) takes off the leading "!" of the table entry, which is not part of the logged text.
    if (!warning.isEmpty())
        QVERIFY2(log.containsPart(QtWarningMsg, warning.mid(1)), qPrintable(log.messages().join('\n')));
    // Each query that takes a tag has to pass the tag of the lookup, or an id could be resolved as
    // another kind of item.
    for (const QueryService::Call& call : m_service->calls()) {
        if (call.name != "mostInstanceIdById")
            QCOMPARE(call.arguments.value(1).toInt(), tag);
    }
    // Without a uuid there is nothing to look a name up by, so this applies to the rows that
    // expect one.
    if (!uuid.isEmpty()) {
        // The name is asked for under the MOST instance the service gives for the id.
        const QList<QueryService::Call> names = m_service->calls("nameByUuid");
        QCOMPARE(names.size(), 1);
        QCOMPARE(names.at(0).arguments.value(0).toByteArray(), uuid);
        // For id 10 the service gives instance 2, so the third argument has to be 2. The list was
        // copied before this call, which the service records as well.
        QCOMPARE(names.at(0).arguments.value(2).toInt(), int(m_service->mostInstanceIdById(id)));
    }
    // The unknown ids are answered without the service. Their rows expect no uuid, so the block
    // above was skipped and has added no call of its own.
    if (id == EntertainmentService::unknownId(Tag(tag)).toUInt())
        QVERIFY(m_service->calls().isEmpty());
}

void TestEntertainmentHarvester::unknownIdTextInTheManagersLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("German") << int(Language_de_DE) << QString::fromUtf8("Unbekannter Interpret").toUtf8();
    QTest::newRow("English") << int(Language_en_US) << QByteArray("Unknown artist");
    // Without a language the text falls back to English.
    QTest::newRow("no language yet") << int(Language_00_00) << QByteArray("Unknown artist");
}

void TestEntertainmentHarvester::unknownIdTextInTheManagersLanguage()
{
    QFETCH(int, language);
    QFETCH(QByteArray, text);
    QVERIFY(m_service->registerService());
    // The manager's own harvester, which the manager lends its language as it registers it, and
    // which follows a change of it.
    ContextManager manager;
    // Starts from a language other than the row's, so that the second setLanguage() is a real
    // change: the German row begins in English, the other two in German. A harvester that kept its
    // first language would give the wrong text.
    manager.setLanguage(language == Language_de_DE ? Language_en_US : Language_de_DE);
    auto* harvester = dynamic_cast<EntertainmentHarvester*>(manager.harvester(ContextManager::HarvesterEntertainment));
    QVERIFY(harvester);
    manager.setLanguage(Language(language));
    // Connected on purpose: with a service within reach, the empty call list further down shows
    // that it was not asked, rather than that there was none.
    EntertainmentHarvesterPrivate::get(harvester)->subscribeToServices();
    m_service->clearCalls();

    const EntertainmentHarvester::Track track = harvester->trackByArtistIndex(9999991);
    QCOMPARE(track.source, EntertainmentService::SourceNone);
    QCOMPARE(fields(track), expectedFields(EntertainmentService::TagArtist, text, QByteArray()));
    QVERIFY(m_service->calls().isEmpty());

    // Taken out of the manager, the harvester has no language of it any more.
    QVERIFY(manager.remove(harvester));
    // Once removed, the harvester belongs to the test. The pointer takes it only after remove()
    // has succeeded, since until then the manager still holds it.
    const std::unique_ptr<EntertainmentHarvester> removed(harvester);
    // The German row is the telling one: its text changes from "Unbekannter Interpret" to the
    // English fallback.
    QCOMPARE(fields(removed->trackByArtistIndex(9999991)),
             expectedFields(EntertainmentService::TagArtist, QByteArray("Unknown artist"), QByteArray()));
}

void TestEntertainmentHarvester::sourceAndArtistAlbumIdArePassedOn()
{
    // The pair is ordered, artist 20 first and album 30 second. The swapped call below therefore
    // finds nothing and gives 0.
    m_service->setArtistAlbumId(20, 30, 77);
    QVERIFY(m_service->registerService());
    EntertainmentHarvester harvester;
    EntertainmentHarvesterPrivate::get(&harvester)->subscribeToServices();
    QCOMPARE(harvester.artistAlbumId(20, 30), quint32(77));
    QCOMPARE(harvester.artistAlbumId(30, 20), quint32(0));
    QCOMPARE(harvester.sourceById(50, EntertainmentService::TagComposer), EntertainmentService::SourceSnapIn2);
    // Id 50 exists as a composer only, so the tag has to reach the service along with the id.
    QCOMPARE(harvester.sourceById(50, EntertainmentService::TagTitle), EntertainmentService::SourceNone);
}

// Needs only the class declaration, so a test function may be defined after it. The main() it
// generates creates a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestEntertainmentHarvester)
// Items that share uuid, tag and MOST instance: the name is the one of the lowest id, whatever
// order the service's table holds them in.
void TestEntertainmentHarvester::nameOfASharedUuidIsTheLowestIds()
{
    QList<EntertainmentService::Item> items;
    // The lowest id, 12, stands fifth of eight, so neither the first nor the last match gives the
    // right name. The id is part of each name, so a failure shows which item was picked.
    for (const quint32 id : {907u, 13u, 530u, 77u, 12u, 4096u, 31u, 250u})
        items.append(item(id, EntertainmentService::TagTitle, EntertainmentService::SourceUsb, "\x77",
                          "Song " + QByteArray::number(id), 2));
    // Ids 5 and 6 are lower than 12 and share the uuid, but one differs in tag and the other in
    // MOST instance. Leaving either out of the comparison would return "Artist" or "Other".
    items.append(item(5, EntertainmentService::TagArtist, EntertainmentService::SourceUsb, "\x77", "Artist", 2));
    items.append(item(6, EntertainmentService::TagTitle, EntertainmentService::SourceUsb, "\x77", "Other", 3));
    m_service->setItems(items);
    QCOMPARE(m_service->nameByUuid("\x77", EntertainmentService::TagTitle, 2), QByteArray("Song 12"));
}

#include "tst_entertainmentharvester.moc"
