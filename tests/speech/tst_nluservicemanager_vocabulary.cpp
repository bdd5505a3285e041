/*
 * Runs the speech service against a simulated server and checks which vocabulary files it sends,
 * which it skips because checksums and loaded state show them as up to date, and how results come
 * back as signals. One service and one temporary file tree serve the whole run, so checksum
 * records can outlive the test that made them. Each test starts connected but still preparing; the
 * tests that need an available service get there with an empty static vocabulary update. Requests
 * are then checked in the simulator's journal, results through signal spies.
 */
#include "nluservicefixture.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace NluServiceFixture;
using NuanceSim::Fb;
using NuanceSim::Reply;

namespace {

// Typed as NluStatus because QCOMPARE wants both operands to be of the same type.
const NluStatus Ok = nuance_natp_FB_STATUS_OK;
const NluStatus Failed = nuance_natp_FB_STATUS_FAILED;

// The simulator hands number lists back as long long vectors, so the expected ints are widened to
// the same type for QCOMPARE.
std::vector<long long> numbers(const QVector<int>& values)
{
    return std::vector<long long>(values.begin(), values.end());
}

// Turns the types carried by the signal into plain ints, so that they can be compared with the
// numbers in the data rows.
QVector<int> ints(const QList<NluStaticVocabularyType>& types)
{
    QVector<int> result;
    for (NluStaticVocabularyType type : types)
        result.append(int(type));
    return result;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls init() and cleanup()
// around each data row too, so the rows of staticSkip() each get a connection of their own.
class TestNluServiceManagerVocabulary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void staticSkip_data();
    void staticSkip();
    void navigationSkipsOnlyOnce();
    void oneShotFilterThenNavigationContext();
    void phonetizeVocabularyNeedsIdle();
    void addressBookAndMediaLibrary();
    void phonetizerChecksums();
    void batchChecksums();
    void persistence();
    void serverPhonebook();

private:
    QString file(const QString& name, const QByteArray& content);
    // Checksum records are kept per file and language, so the tests have to use the language the
    // service itself works with.
    Language language() const { return service()->recognizerLanguage(); }
    // A reference to the service's own checksum manager: a record inserted here is what the
    // service compares the file with at its next update.
    SpeechChecksumManager& store() { return NluServiceManagerPrivate::get(service())->vocabularies.checksums; }

    // Lives from initTestCase() to the end of the run, since the vocabulary files and the checksum
    // file are below it.
    std::unique_ptr<TempPlatformRoot> m_root;
    QString m_checksumFile;
};

void TestNluServiceManagerVocabulary::initTestCase()
{
    m_root.reset(new TempPlatformRoot);
    m_checksumFile = m_root->path(QStringLiteral("/mnt/share/speech/checksum.json"));
    // Set before service() is called below, so that the service can find the temporary path from
    // the start.
    qputenv("KOV_SPEECH_CHECKSUM_FILE", m_checksumFile.toUtf8());
    service();
}

void TestNluServiceManagerVocabulary::init()
{
    sim().reset();
    QVERIFY(connectService());
    // In this state the static update is accepted, while the one-shot filter and the phonetize
    // requests return Failed.
    QVERIFY(service()->isPreparing());
    // Drops the calls recorded while connecting, so that a test can expect an empty journal or
    // count its own calls from zero.
    sim().reset();
}

void TestNluServiceManagerVocabulary::cleanup()
{
    tearDown();
}

// Returns the full path of the written file. Writing the same name again replaces the content,
// which is how a test makes a stored checksum outdated.
QString TestNluServiceManagerVocabulary::file(const QString& name, const QByteArray& content)
{
    return m_root->writeFile(QStringLiteral("/dev/shmem/") + name, content);
}

// Each row combines what the engine reports, what the checksum store knows and what this
// connection has loaded. An entry is left out only if its checksum matches and it counts as
// loaded, either by its type in the report or by its path.
void TestNluServiceManagerVocabulary::staticSkip_data()
{
    // Files: A (type 1), B (type 15), C (type 8). Entries are "file:action".
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QVector<int>>("reported"); // the engine's loaded types
    QTest::addColumn<QStringList>("stored");    // "A" stored as is, "A!" stored for other content
    QTest::addColumn<QStringList>("loaded");    // loaded in this connection
    QTest::addColumn<QStringList>("deleted");   // files gone from disk
    QTest::addColumn<bool>("called");
    QTest::addColumn<QVector<int>>("sentTypes");
    QTest::addColumn<QVector<int>>("sentActions");
    // A list skipped whole is reported with the requested types, a list sent in part with the sent
    // ones only.
    QTest::addColumn<QVector<int>>("signalTypes");

    // Both checksums match and both types are reported, so nothing is sent, yet the signal still
    // names 1 and 15.
    QTest::newRow("all loaded") << QStringList{"A:0", "B:2"} << QVector<int>{1, 15} << QStringList{"A", "B"}
                                << QStringList() << QStringList() << false << QVector<int>() << QVector<int>()
                                << QVector<int>{1, 15};
    // The engine reports no types here; the path among the loaded files is enough for the skip.
    QTest::newRow("loaded in this connection") << QStringList{"A:0"} << QVector<int>() << QStringList{"A"}
                                               << QStringList{"A"} << QStringList() << false << QVector<int>()
                                               << QVector<int>() << QVector<int>{1};
    // The record of B does not match, so its reported type 15 does not help. Only B goes out, and
    // the signal leaves A out as well.
    QTest::newRow("changed file is sent") << QStringList{"A:0", "B:0"} << QVector<int>{1, 15}
                                          << QStringList{"A", "B!"} << QStringList() << QStringList() << true
                                          << QVector<int>{15} << QVector<int>{0} << QVector<int>{15};
    // A matching checksum saves the phonetizing but not the loading: the full update of A (0) goes
    // out as a load (2), while action 1 of C stays 1.
    QTest::newRow("phonetized, not loaded: load only")
        << QStringList{"A:0", "C:1"} << QVector<int>() << QStringList{"A", "C"} << QStringList() << QStringList()
        << true << QVector<int>{1, 8} << QVector<int>{2, 1} << QVector<int>{1, 8};
    // Checksum, reported type and loaded path all speak for a skip, but an unload (3) has to reach
    // the engine.
    QTest::newRow("unload never skipped") << QStringList{"A:3"} << QVector<int>{1} << QStringList{"A"}
                                          << QStringList{"A"} << QStringList() << true << QVector<int>{1}
                                          << QVector<int>{3} << QVector<int>{1};
    // Reported and loaded, but without a stored checksum nothing shows that the content is still
    // the same, so both entries go out with the actions requested.
    QTest::newRow("nothing known") << QStringList{"A:0", "C:1"} << QVector<int>{1, 8} << QStringList()
                                   << QStringList{"A", "C"} << QStringList() << true << QVector<int>{1, 8}
                                   << QVector<int>{0, 1} << QVector<int>{1, 8};
    // The record was made while the file existed. Now there is no content to compare it with, so
    // the entry is sent with its action 0 unchanged.
    QTest::newRow("file gone") << QStringList{"A:0"} << QVector<int>{1} << QStringList{"A"} << QStringList{"A"}
                               << QStringList{"A"} << true << QVector<int>{1} << QVector<int>{0}
                               << QVector<int>{1};
    // No entries means no call, but the signal still comes and the service becomes available. The
    // other tests use this as their way out of the preparing state.
    QTest::newRow("empty list") << QStringList() << QVector<int>{1} << QStringList() << QStringList()
                                << QStringList() << false << QVector<int>() << QVector<int>() << QVector<int>();
}

void TestNluServiceManagerVocabulary::staticSkip()
{
    QFETCH(QStringList, entries);
    QFETCH(QVector<int>, reported);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, loaded);
    QFETCH(QStringList, deleted);
    QFETCH(bool, called);
    QFETCH(QVector<int>, sentTypes);
    QFETCH(QVector<int>, sentActions);
    QFETCH(QVector<int>, signalTypes);

    const QHash<QString, int> types{{"A", 1}, {"B", 15}, {"C", 8}};
    QHash<QString, QString> paths;
    for (const QString& name : types.keys()) {
        paths[name] = file(name + ".eco", "content of " + name.toUtf8());
        store().remove(paths[name], language()); // records of the previous rows
    }

    NluServiceManager* s = service();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(s);
    // The report is written straight into the private state, after clearing what connecting may
    // have left there, so a row controls exactly which types count as loaded.
    d->vocabularies.loadedStaticTypes.clear();
    for (int type : reported)
        d->vocabularies.loadedStaticTypes.append(NluStaticVocabularyType(type));
    for (const QString& name : stored) {
        // Cuts off the marker: "B!" looks up the path of B, but stores 32 times 'f' in place of
        // the file's real checksum.
        const QString key = name.left(1);
        const QByteArray checksum = name.endsWith('!') ? QByteArray(32, 'f')
                                                       : SpeechChecksumManager::generateChecksum(paths[key]);
        store().insert(paths[key], language(), checksum);
    }
    // This only appends, so a row with nothing loaded depends on the list being empty after the
    // reconnect between rows.
    for (const QString& name : loaded)
        d->vocabularies.loadedFiles.append(paths[name]);
    // Has to follow the loop that stores the checksums, which needs the files to be readable.
    for (const QString& name : deleted)
        QVERIFY(QFile::remove(paths[name]));

    NluStaticVocabularies list;
    for (const QString& entry : entries) {
        // "C:1" becomes file C with type 8 and action 1.
        const QString name = entry.section(':', 0, 0);
        list.append(NluStaticVocabularyType(types[name]), paths[name].toUtf8(), nuance_natp_FILE_TYPE_ECO,
                    NluUpdateAction(entry.section(':', 1, 1).toInt()));
    }
    s->setStaticVocabularies(list);

    // The wait below counts only signals that arrive while it runs, so it also proves that the
    // result comes from the event loop and not from inside the update, even if the whole list is
    // skipped.
    QSignalSpy changed(s, &NluServiceManager::staticVocabulariesChanged);
    QCOMPARE(s->updateStaticVocabularies(), Ok);
    QVERIFY(changed.wait());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<NluStatus>(), Ok);
    QCOMPARE(ints(changed.at(0).at(1).value<QList<NluStaticVocabularyType>>()), signalTypes);

    const auto calls = sim().calls(Fb::StaticVocabChanged);
    QCOMPARE(calls.size(), std::size_t(called ? 1 : 0));
    if (called) {
        QCOMPARE(calls.front().numberList("types"), numbers(sentTypes));
        QCOMPARE(calls.front().numberList("actions"), numbers(sentActions));
        QCOMPARE(calls.front().strings("paths").size(), std::size_t(sentTypes.size()));
        // The stored list keeps what was sent, with the actions as they were requested.
        QCOMPARE(d->vocabularies.staticVocabularies.size(), sentTypes.size());
    } else {
        // Skipped entries are not kept in the stored list, so nothing remains of a list that is
        // skipped whole.
        QCOMPARE(d->vocabularies.staticVocabularies.size(), 0);
    }
    // The load for the new language is over.
    QTRY_COMPARE(s->state(), NluServiceManager::Available);
}

// The countries file matches its checksum and is in the engine's report, so the first update
// leaves it out and sends only the changed poi file. That update uses up the report, and the
// second one has no ground for a skip.
void TestNluServiceManagerVocabulary::navigationSkipsOnlyOnce()
{
    NluServiceManager* s = service();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(s);
    const QString countries = file("countries.eco", "countries");
    const QString poi = file("poi.eco", "poi");
    store().insert(countries, language(), SpeechChecksumManager::generateChecksum(countries));
    store().insert(poi, language(), QByteArray(32, '0')); // changed since

    NluNavigationVocabularies list;
    list.append(nuance_natp_NAV_COUNTRIES, countries.toUtf8(), nuance_natp_FILE_TYPE_ECO,
                nuance_natp_UPDATE_ACTION_FULLUPDATE);
    list.append(nuance_natp_NAV_POI_CATEGORY, poi.toUtf8(), nuance_natp_FILE_TYPE_3, nuance_natp_UPDATE_ACTION_LOAD);
    d->vocabularies.loadedNavigationTypes = {nuance_natp_NAV_COUNTRIES, nuance_natp_NAV_POI_CATEGORY};
    d->vocabularies.loadedNavigationFiles = {countries.toUtf8(), poi.toUtf8()};

    // Navigation needs an available service.
    s->setStaticVocabularies(NluStaticVocabularies());
    // The empty list ends the preparation without a vocabulary call. The state may change only
    // later, hence the wait.
    QCOMPARE(s->updateStaticVocabularies(), Ok);
    QTRY_COMPARE(s->state(), NluServiceManager::Available);

    QSignalSpy context(s, &NluServiceManager::navigationContextChanged);
    s->setNavigationVocabularies(list);
    QCOMPARE(s->updateNavigationVocabularies(), Ok);
    QVERIFY(context.wait());
    // This is a copy of the recorded calls, so it has to be fetched again after the next update.
    auto calls = sim().calls(Fb::NaviContextChanged);
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(calls.back().strings("paths"), std::vector<std::string>{poi.toStdString()});
    QCOMPARE(calls.back().numberList("types"), (std::vector<long long>{2}));
    QCOMPARE(calls.back().numberList("fileTypes"), (std::vector<long long>{3}));
    QCOMPARE(calls.back().numberList("actions"), (std::vector<long long>{2}));
    QCOMPARE(calls.back().number("filterMode"), 0LL);
    // A vocabulary update carries neither city nor province, and both travel as null rather than
    // as empty text. The one-shot filter uses the same server call with both of them set.
    QVERIFY(calls.back().isNull("cityId"));
    QVERIFY(calls.back().isNull("provinceId"));
    // The whole report is dropped, including the countries file that was just skipped because of
    // it.
    QVERIFY(d->vocabularies.loadedNavigationFiles.isEmpty());

    // The engine's report is used up: the same list is sent whole.
    s->setNavigationVocabularies(list);
    QCOMPARE(s->updateNavigationVocabularies(), Ok);
    QVERIFY(context.wait());
    calls = sim().calls(Fb::NaviContextChanged);
    QCOMPARE(calls.size(), std::size_t(2));
    // Countries (0) goes out again next to poi (2), although its file has not changed.
    QCOMPARE(calls.back().numberList("types"), (std::vector<long long>{0, 2}));

    // Everything skipped: no call, an OK result all the same.
    d->vocabularies.loadedNavigationFiles = {countries.toUtf8()};
    NluNavigationVocabularies onlyCountries;
    onlyCountries.append(nuance_natp_NAV_COUNTRIES, countries.toUtf8(), nuance_natp_FILE_TYPE_ECO,
                         nuance_natp_UPDATE_ACTION_FULLUPDATE);
    s->setNavigationVocabularies(onlyCountries);
    QCOMPARE(s->updateNavigationVocabularies(), Ok);
    QVERIFY(context.wait());
    QCOMPARE(context.last().at(0).value<NluStatus>(), Ok);
    // The two calls are those of the updates above, so the unchanged count shows that nothing was
    // sent this time.
    QCOMPARE(sim().calls(Fb::NaviContextChanged).size(), std::size_t(2));
}

// The filter and the navigation vocabularies share one server call and one kind of result, so the
// service has to know which of them a result belongs to. The test alternates between the two and
// checks that the matching signal is emitted.
void TestNluServiceManagerVocabulary::oneShotFilterThenNavigationContext()
{
    NluServiceManager* s = service();
    // Not available while preparing.
    QCOMPARE(s->updateNavigationOneShotFilter(), Failed);
    QVERIFY(sim().calls(Fb::NaviContextChanged).empty());

    s->setStaticVocabularies(NluStaticVocabularies());
    QCOMPARE(s->updateStaticVocabularies(), Ok);
    QTRY_COMPARE(s->state(), NluServiceManager::Available);

    QSignalSpy filter(s, &NluServiceManager::navigationFilterChanged);
    QSignalSpy context(s, &NluServiceManager::navigationContextChanged);
    // The province comes first and the city second; the distinct values below would reveal a swap.
    s->setNavigationOneShotFilter("province-7", "city-42");
    QCOMPARE(s->updateNavigationOneShotFilter(), Ok);
    const auto call = sim().waitForCall(Fb::NaviContextChanged);
    QVERIFY(call);
    QCOMPARE(call->text("cityId"), std::string("city-42"));
    QCOMPARE(call->text("provinceId"), std::string("province-7"));
    // The filter changes the context without bringing vocabulary files along.
    QCOMPARE(call->number("pathCount"), 0LL);
    // So far only the request has been seen. Its result is delivered by the event loop, so the
    // signal is still to come.
    QVERIFY(filter.wait());
    QCOMPARE(filter.at(0).at(0).toBool(), true);
    QCOMPARE(context.size(), 0);

    // The next navigation result is a context change again.
    const QString countries = file("countries.eco", "countries");
    NluNavigationVocabularies list;
    list.append(nuance_natp_NAV_COUNTRIES, countries.toUtf8(), nuance_natp_FILE_TYPE_ECO,
                nuance_natp_UPDATE_ACTION_FULLUPDATE);
    s->setNavigationVocabularies(list);
    QCOMPARE(s->updateNavigationVocabularies(), Ok);
    QVERIFY(context.wait());
    // Still the one signal of the filter update: the vocabulary result was not reported as a
    // filter result too.
    QCOMPARE(filter.size(), 1);

    // A refused filter result reads as "not changed".
    sim().setResultStatus(Fb::NaviContextChanged, Failed);
    // The call itself is accepted and returns Ok; the refusal comes with the later result and
    // shows only in the signal.
    QCOMPARE(s->updateNavigationOneShotFilter(), Ok);
    QVERIFY(filter.wait());
    QCOMPARE(filter.last().at(0).toBool(), false);
}

// Phonetizes a single file without going through the stored static list. While the service is
// preparing, the request is refused before a call reaches the server.
void TestNluServiceManagerVocabulary::phonetizeVocabularyNeedsIdle()
{
    NluServiceManager* s = service();
    const QString playlist = file("playlist.eco", "playlist");
    QCOMPARE(s->phonetizeVocabulary(playlist, nuance_natp_STATIC_VOCAB_ENT_PLAYLIST, nuance_natp_UPDATE_ACTION_LOAD),
             Failed);
    QVERIFY(sim().calls(Fb::StaticVocabChanged).empty());

    s->setStaticVocabularies(NluStaticVocabularies());
    QCOMPARE(s->updateStaticVocabularies(), Ok);
    QTRY_COMPARE(s->state(), NluServiceManager::Available);

    QSignalSpy changed(s, &NluServiceManager::staticVocabulariesChanged);
    QCOMPARE(s->phonetizeVocabulary(playlist, nuance_natp_STATIC_VOCAB_ENT_PLAYLIST, nuance_natp_UPDATE_ACTION_LOAD),
             Ok);
    // The flag is already up when the request returns, and it is down again once the changed
    // signal has been received.
    QCOMPARE(s->activityFlags(), uint(NluServiceManager::StaticVocabulariesChanging));
    const auto call = sim().waitForCall(Fb::StaticVocabChanged);
    QVERIFY(call);
    QCOMPARE(call->strings("paths"), std::vector<std::string>{playlist.toStdString()});
    // The playlist type travels as 9 and the load action as 2, both just as requested.
    QCOMPARE(call->numberList("types"), (std::vector<long long>{9}));
    QCOMPARE(call->numberList("actions"), (std::vector<long long>{2}));
    QVERIFY(changed.wait());
    QCOMPARE(ints(changed.at(0).at(1).value<QList<NluStaticVocabularyType>>()), QVector<int>{9});
    QCOMPARE(s->activityFlags(), 0u);
}

void TestNluServiceManagerVocabulary::addressBookAndMediaLibrary()
{
    NluServiceManager* s = service();
    const QString adb = file("adb_phone1.v2.eco", "contacts");
    {
        // The inner block limits the capture to the refused requests, so warnings from the rest of
        // the test do not count.
        LogCapture log;
        QCOMPARE(s->phonetizeAddressBook(adb, nuance_natp_UPDATE_ACTION_FULLUPDATE), Failed);
        QCOMPARE(log.count(QtWarningMsg), 1);
        QVERIFY(log.messages(QtWarningMsg).first().endsWith(" called when being NotAvailable."));
        // The media library request is refused without a warning, so the count stays at the one
        // from the address book.
        QCOMPARE(s->phonetizeMediaLibrary(adb, nuance_natp_UPDATE_ACTION_FULLUPDATE), Failed);
        QCOMPARE(log.count(QtWarningMsg), 1);
        QVERIFY(sim().journal().empty());
    }

    s->setStaticVocabularies(NluStaticVocabularies());
    QCOMPARE(s->updateStaticVocabularies(), Ok);
    QTRY_COMPARE(s->state(), NluServiceManager::Available);

    QSignalSpy adbDone(s, &NluServiceManager::addressBookPhonetized);
    QSignalSpy mediaDone(s, &NluServiceManager::mediaLibraryPhonetized);
    QCOMPARE(s->phonetizeAddressBook(adb, nuance_natp_UPDATE_ACTION_INCREMENTAL), Ok);
    // Both phonetizations may run together.
    QCOMPARE(s->phonetizeMediaLibrary(file("media.eco", "titles"), nuance_natp_UPDATE_ACTION_LOAD), Ok);
    // The two results may arrive in either order, so the wait is for their sum.
    QTRY_COMPARE(adbDone.size() + mediaDone.size(), 2);
    const auto call = sim().calls(Fb::ADBChanged).front();
    // The name is the file name up to its first dot: adb_phone1.v2.eco gives adb_phone1, without
    // the "v2".
    QCOMPARE(call.text("name"), std::string("adb_phone1"));
    QCOMPARE(call.text("filePath"), adb.toStdString());
    QCOMPARE(call.number("action"), 1LL);
    QCOMPARE(sim().calls(Fb::MediaChanged).front().text("name"), std::string("media"));
    QCOMPARE(adbDone.at(0).at(0).value<NluStatus>(), Ok);
    QCOMPARE(s->activityFlags(), 0u);
    QCOMPARE(s->state(), NluServiceManager::Available);
}

// A file can have two records per language: a full update of the address book writes the base
// record, an incremental update the regular one on top of it. The methods are called directly
// here, so the service can stay in the preparing state.
void TestNluServiceManagerVocabulary::phonetizerChecksums()
{
    NluServiceManager* s = service();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(s);
    const QString adb = file("adb.eco", "contacts v1");
    const QByteArray checksum = SpeechChecksumManager::generateChecksum(adb);
    // Three data files with one path: the type decides which record is consulted and whether the
    // file can count as phonetized at all.
    const PhonetizerDataFile addressBook(adb, PhonetizerFileType_AddressBook);
    const PhonetizerDataFile sameFileOther(adb, PhonetizerFileType_AddressBookNoAbort);
    const PhonetizerDataFile unload(adb, PhonetizerFileType_UnloadAddressBook);

    QVERIFY(!s->isPhonetized(addressBook));
    s->updateChecksums(addressBook, checksum, nuance_natp_UPDATE_ACTION_FULLUPDATE);
    QCOMPARE(store().checksum(adb, language(), SpeechChecksumManager::BaseChecksum), checksum);
    QVERIFY(s->isPhonetized(addressBook));
    QVERIFY(s->isLoaded(addressBook));
    // Another type reads the base record while it has no regular one of its own.
    QVERIFY(s->isPhonetized(sameFileOther));

    // An incremental record on top: a load keeps it, a full update drops it.
    s->updateChecksums(sameFileOther, "incremental", nuance_natp_UPDATE_ACTION_INCREMENTAL);
    QCOMPARE(store().checksum(adb, language()), QByteArray("incremental"));
    QVERIFY(!s->isPhonetized(sameFileOther)); // the regular record decides now
    s->updateChecksums(addressBook, checksum, nuance_natp_UPDATE_ACTION_LOAD);
    QCOMPARE(store().checksum(adb, language()), QByteArray("incremental"));
    s->updateChecksums(addressBook, checksum, nuance_natp_UPDATE_ACTION_FULLUPDATE);
    QVERIFY(store().checksum(adb, language()).isNull());
    // Four updates have named this path by now, yet it is listed once.
    QCOMPARE(d->vocabularies.loadedFiles, QStringList{adb});

    // The file changes: phonetized no more.
    file("adb.eco", "contacts v2");
    QVERIFY(!s->isPhonetized(addressBook));
    QVERIFY(!s->isLoaded(addressBook));

    // Unloads keep no checksum and leave the loaded files.
    QVERIFY(!s->isPhonetized(unload));
    QVERIFY(!s->isLoaded(unload));
    // The path goes out of loadedFiles, while the base record written earlier stays.
    s->updateChecksums(unload, checksum, nuance_natp_UPDATE_ACTION_UNLOAD);
    QVERIFY(d->vocabularies.loadedFiles.isEmpty());
    QCOMPARE(store().checksum(adb, language(), SpeechChecksumManager::BaseChecksum), checksum);

    // Cleanup forgets both records and the loaded state.
    s->updateChecksums(addressBook, checksum, nuance_natp_UPDATE_ACTION_LOAD);
    s->cleanupChecksums(addressBook);
    QVERIFY(store().checksum(adb, language(), SpeechChecksumManager::BaseChecksum).isNull());
    QVERIFY(d->vocabularies.loadedFiles.isEmpty());
}

// The batch form takes a checksum and an action per entry. A path in loadedFiles is not enough for
// isLoaded(), which also wants a matching record; that is why b is listed and still does not count
// as loaded.
void TestNluServiceManagerVocabulary::batchChecksums()
{
    NluServiceManager* s = service();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(s);
    const QString a = file("a.eco", "a");
    const QString b = file("b.eco", "b");
    VocabularyDataFile batch;
    batch.append(1, a.toUtf8(), FileType_Eco, UpdateAction_FullUpdate);
    batch.append(15, b.toUtf8(), FileType_Eco, UpdateAction_Load);
    batch.entries[0].checksum = SpeechChecksumManager::generateChecksum(a);
    // b's checksum is left empty: nothing is stored for it.
    s->updateChecksums(batch);
    QCOMPARE(d->vocabularies.loadedFiles, (QStringList{a, b}));
    // The batch writes the regular record even for a full update, unlike the address book update,
    // which writes the base record.
    QCOMPARE(store().checksum(a, language()), SpeechChecksumManager::generateChecksum(a));
    QVERIFY(store().checksum(b, language()).isNull());
    QVERIFY(d->vocabularies.isLoaded(a));
    QVERIFY(!d->vocabularies.isLoaded(b));

    s->updateChecksums(batch); // no duplicates
    QCOMPARE(d->vocabularies.loadedFiles.size(), 2);

    // Only a becomes an unload. The entry for b is processed once more as a load and remains
    // listed once.
    batch.entries[0].updateAction = UpdateAction_Unload;
    s->updateChecksums(batch);
    QCOMPARE(d->vocabularies.loadedFiles, QStringList{b});

    // The cleanup also covers a, which is marked as an unload by now, and drops its record.
    s->cleanupChecksums(batch);
    QVERIFY(d->vocabularies.loadedFiles.isEmpty());
    QVERIFY(store().checksum(a, language()).isNull());
}

// The checksum file may only stand next to data the engine has really written. Otherwise a later
// start could skip files the engine does not know.
void TestNluServiceManagerVocabulary::persistence()
{
    NluServiceManager* s = service();
    const QString a = file("a.eco", "a");
    store().insert(a, language(), SpeechChecksumManager::generateChecksum(a));

    // The engine's write fails: no checksum file claims anything afterwards.
    QVERIFY(m_root->writeFile(QStringLiteral("/mnt/share/speech/checksum.json"), "[]").size());
    sim().setCallStatus(Fb::PersistenceWrite, Failed);
    QCOMPARE(s->writePersistentData(), Failed);
    QVERIFY(!QFile::exists(m_checksumFile));

    sim().setCallStatus(Fb::PersistenceWrite, Ok);
    // The failed attempt may be in the journal already, so the count is compared with a starting
    // value.
    const size_t writesBefore = sim().calls(Fb::PersistenceWrite).size();
    QCOMPARE(s->writePersistentData(), Ok);
    QCOMPARE(sim().calls(Fb::PersistenceWrite).size(), writesBefore + 1);
    QFile written(m_checksumFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QJsonArray records = QJsonDocument::fromJson(written.readAll()).array();
    // The store may hold records from other tests, so the total is compared with its own count and
    // the record of a is searched for.
    QCOMPARE(records.size(), store().count());
    bool found = false;
    for (const QJsonValue& record : records)
        found = found || record.toObject().value("filePath").toString() == a;
    QVERIFY(found);

    // Without a connection nothing happens.
    s->disconnectFromServer();
    sim().reset();
    QCOMPARE(s->writePersistentData(), Failed);
    QVERIFY(sim().journal().empty());
    // A missing connection is not a failed write: the file from the last good write has to survive
    // it.
    QVERIFY(QFile::exists(m_checksumFile));
}

void TestNluServiceManagerVocabulary::serverPhonebook()
{
    NluServiceManager* s = service();
    // Works in any state, without an activity flag.
    // The phone books go out by ascending id, whatever the hash's order.
    QHash<QByteArray, QByteArray> table{{"phone-6", "c6"}, {"phone-1", "c1"}, {"phone-4", "c4"},
                                        {"phone-2", "c2"}, {"phone-5", "c5"}, {"phone-3", "c3"}};
    QCOMPARE(s->activatePhonebookData(table), Ok);
    auto call = sim().waitForCall(Fb::ServerVocabChanged);
    QVERIFY(call);
    // Ids and checksums are sent as two parallel lists, so sorting must keep the pairs together:
    // phone-4 is fourth, and so is c4.
    QCOMPARE(call->strings("ids"),
             (std::vector<std::string>{"phone-1", "phone-2", "phone-3", "phone-4", "phone-5", "phone-6"}));
    QCOMPARE(call->strings("checksums"), (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "c6"}));
    QCOMPARE(s->activityFlags(), 0u);

    LogCapture log;
    // Makes the call itself fail, so the failure is in the return value. The result status used
    // for the filter lets the call pass and fails only the later result.
    sim().setCallStatus(Fb::ServerVocabChanged, Failed);
    QCOMPARE(s->activatePhonebookData(table), Failed);
    QCOMPARE(log.count(QtWarningMsg), 1);

    // Without a connection: only the warning.
    s->disconnectFromServer();
    sim().reset();
    // Removes the warning of the failed call, so that the next count starts at zero.
    log.clear();
    s->activateEmptyPhonebook();
    QCOMPARE(log.count(QtWarningMsg), 1);
    QVERIFY(log.messages(QtWarningMsg).first().endsWith(" Server Vocab failed to activated."));
    QVERIFY(sim().journal().empty());
}

// Signals and timers need an event loop but no GUI, so the test can run without a display.
QTEST_GUILESS_MAIN(TestNluServiceManagerVocabulary)
#include "tst_nluservicemanager_vocabulary.moc"
