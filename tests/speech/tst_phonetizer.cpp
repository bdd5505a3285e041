/*
 * Runs Phonetizer's job queue against a simulated speech server. A test queues files; the
 * phonetizer takes one job at a time, picks full update, load, unload or skip from the stored
 * checksums and the files already loaded, and sends the request. sim() records the call and
 * answers, withholds or fails it as told, and the outcome comes back as finished or error. init()
 * and cleanup() bring the connection up and down around each test. Replies and checksums must be
 * prepared before a job starts, because an enabled, idle phonetizer may send at once.
 */
#include "nluservicefixture.h"

#include "speech/nuance/nlu/private/phonetizernlu_p.h"
#include "speech/phonetizer.h"

#include "tempplatformroot.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <set>

using namespace NluServiceFixture;
using NuanceSim::Fb;
using NuanceSim::Reply;

namespace {

const NluStatus Ok = nuance_natp_FB_STATUS_OK;
const NluStatus Failed = nuance_natp_FB_STATUS_FAILED;

// The cast is unchecked: it holds as long as Phonetizer creates a PhonetizerNluPrivate as its
// private part.
PhonetizerNluPrivate* backEnd(Phonetizer& phonetizer)
{
    return static_cast<PhonetizerNluPrivate*>(PhonetizerPrivate::get(&phonetizer));
}

// Gives the waiting jobs in queue order as name:type, with the type as a number. The running job
// is not among them. No lock is taken here, so no other thread may be queueing at the same time.
QStringList waiting(Phonetizer& phonetizer)
{
    QStringList jobs;
    for (const PhonetizerDataFile& job : qAsConst(PhonetizerPrivate::get(&phonetizer)->queue))
        jobs.append(job.fileName + QLatin1Char(':') + QString::number(int(job.type)));
    return jobs;
}

} // namespace

class TestPhonetizer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queueing();
    void actionChoice_data();
    void actionChoice();
    void failedResult_data();
    void failedResult();
    void refusalRetriedLater();
    void errorSlotCallsBackIn();
    void abortedJobComesBack();
    void staticResultOfOthersIgnored();
    void enqueueFromWorkerThread();

private:
    QString file(const QString& name, const QByteArray& content = QByteArray("data"))
    {
        return m_root->writeFile(QStringLiteral("/dev/shmem/") + name, content);
    }
    // The short retry interval keeps tests that wait for a delayed start quick. It is set before
    // enable(), so no job can start waiting with the usual one.
    std::unique_ptr<Phonetizer> makePhonetizer()
    {
        std::unique_ptr<Phonetizer> phonetizer(new Phonetizer);
        backEnd(*phonetizer)->retry.initialInterval = 5;
        return phonetizer;
    }

    std::unique_ptr<TempPlatformRoot> m_root;
};

void TestPhonetizer::initTestCase()
{
    m_root.reset(new TempPlatformRoot);
    // Set before service() is called, so whatever reads the variable while the service is made
    // finds the path under the temporary root.
    qputenv("KOV_SPEECH_CHECKSUM_FILE", m_root->path(QStringLiteral("/mnt/share/speech/checksum.json")).toUtf8());
    service();
}

void TestPhonetizer::init()
{
    // The first reset clears replies and failures set by the previous test, which could keep
    // bringUp() from succeeding. The second empties the record of calls made by bringUp(), so
    // tests count their own requests from zero.
    sim().reset();
    QVERIFY(bringUp());
    sim().reset();
}

void TestPhonetizer::cleanup()
{
    tearDown();
}

void TestPhonetizer::queueing()
{
    auto phonetizer = makePhonetizer();
    QVERIFY(!phonetizer->isEnabled());

    phonetizer->enqueue(QStringLiteral("a"), PhonetizerFileType_AddressBook);
    // A name waits only once. Queueing "a" again changes the type of the waiting job: a:2 is the
    // media library job, and removing it is what ends isMediaPhonetizationQueued() below. The
    // playlist "b", given twice, also becomes one job and does not count as media.
    phonetizer->enqueue(QStringLiteral("a"), PhonetizerFileType_MediaLibrary);
    phonetizer->enqueue(QStringList{"b", "b"}, PhonetizerFileType_Playlist);
    QCOMPARE(waiting(*phonetizer), (QStringList{"a:2", "b:3"}));
    QVERIFY(phonetizer->isMediaPhonetizationQueued());

    phonetizer->dequeue(QStringLiteral("a"));
    QVERIFY(!phonetizer->isMediaPhonetizationQueued());
    // Unloading the media library counts as media work too.
    phonetizer->enqueue(QStringLiteral("c"), PhonetizerFileType_UnloadMediaLibrary);
    QVERIFY(phonetizer->isMediaPhonetizationQueued());

    // Disabled: nothing is sent.
    QCoreApplication::processEvents();
    QVERIFY(sim().journal().empty());

    // Enabling starts the first job; a running media job is not "queued".
    sim().setReply(Fb::StaticVocabChanged, Reply::Never);
    QSignalSpy active(phonetizer.get(), &Phonetizer::activeChanged);
    phonetizer->enable();
    QTRY_VERIFY(phonetizer->isActive());
    QCOMPARE(active.count(), 1);
    // "b" has left the queue, and its unanswered request keeps it running. The media job reported
    // as queued is "c".
    QCOMPARE(waiting(*phonetizer), QStringList{"c:257"});
    QVERIFY(phonetizer->isMediaPhonetizationQueued());
    const auto call = sim().calls(Fb::StaticVocabChanged);
    QCOMPARE(call.size(), size_t(1));
    QCOMPARE(call[0].numberList("types"), std::vector<long long>{nuance_natp_STATIC_VOCAB_ENT_PLAYLIST});
}

// Being loaded matters only when the checksum matches as well: same and loaded is skipped, same
// alone is loaded, and a different or absent checksum gets a full update. An unload is sent even
// though the file is unchanged and loaded.
void TestPhonetizer::actionChoice_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("stored");  // "same", "other" or "" (nothing stored)
    QTest::addColumn<bool>("loaded");     // in the files loaded in this connection
    QTest::addColumn<int>("action");      // -1: skipped, no request

    QTest::newRow("address book, new") << int(PhonetizerFileType_AddressBook) << "" << false
                                       << int(nuance_natp_UPDATE_ACTION_FULLUPDATE);
    QTest::newRow("address book, phonetized") << int(PhonetizerFileType_AddressBook) << "same" << false
                                              << int(nuance_natp_UPDATE_ACTION_LOAD);
    QTest::newRow("address book, changed") << int(PhonetizerFileType_AddressBook) << "other" << false
                                           << int(nuance_natp_UPDATE_ACTION_FULLUPDATE);
    QTest::newRow("address book, already loaded") << int(PhonetizerFileType_AddressBook) << "same" << true << -1;
    QTest::newRow("changed though loaded") << int(PhonetizerFileType_AddressBook) << "other" << true
                                           << int(nuance_natp_UPDATE_ACTION_FULLUPDATE);
    QTest::newRow("media, phonetized") << int(PhonetizerFileType_MediaLibrary) << "same" << false
                                       << int(nuance_natp_UPDATE_ACTION_LOAD);
    QTest::newRow("unload") << int(PhonetizerFileType_UnloadAddressBook) << "same" << true
                            << int(nuance_natp_UPDATE_ACTION_UNLOAD);
}

void TestPhonetizer::actionChoice()
{
    QFETCH(int, type);
    QFETCH(QString, stored);
    QFETCH(bool, loaded);
    QFETCH(int, action);

    const QString path = file(QStringLiteral("book.vcf"), "BEGIN:VCARD");
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service());
    // Removes what an earlier row stored for this path, so an empty "stored" really means no
    // checksum.
    d->vocabularies.checksums.remove(path, service()->recognizerLanguage());
    // The kind has to be the one the phonetizer uses for the job: an address book's checksum is
    // kept as BaseChecksum, a media library's as RegularChecksum.
    const SpeechChecksumManager::ChecksumType checksumType =
        type == PhonetizerFileType_AddressBook ? SpeechChecksumManager::BaseChecksum
                                               : SpeechChecksumManager::RegularChecksum;
    // Without a checksum argument, insert() takes it from the file's present content, so it
    // matches; 0123 plays the checksum of different content.
    if (stored == QLatin1String("same"))
        d->vocabularies.checksums.insert(path, service()->recognizerLanguage(), checksumType);
    else if (stored == QLatin1String("other"))
        d->vocabularies.checksums.insert(path, service()->recognizerLanguage(), QByteArray("0123"), checksumType);
    if (loaded)
        d->vocabularies.loadedFiles.append(path);

    auto phonetizer = makePhonetizer();
    QSignalSpy finished(phonetizer.get(), &Phonetizer::finished);
    phonetizer->enable();
    phonetizer->enqueue(path, PhonetizerFileType(type));

    const Fb fb = type == PhonetizerFileType_MediaLibrary ? Fb::MediaChanged : Fb::ADBChanged;
    if (action < 0) {
        // Skipped silently: no request, no signal.
        QCoreApplication::processEvents();
        QVERIFY(sim().calls(fb).empty());
        QVERIFY(phonetizer->isEmpty());
        QCOMPARE(finished.count(), 0);
        return;
    }
    QVERIFY(finished.wait());
    const auto calls = sim().calls(fb);
    QCOMPARE(calls.size(), size_t(1));
    QCOMPARE(calls[0].number("action"), (long long)action);
    QCOMPARE(QString::fromStdString(calls[0].text("filePath")), path);
    // Success stores the checksum of the content taken when the job started.
    if (type < 256) {
        QCOMPARE(d->vocabularies.checksums.checksum(path, service()->recognizerLanguage(), checksumType),
                 SpeechChecksumManager::generateChecksum(path));
        QVERIFY(d->vocabularies.loadedFiles.contains(path));
    } else {
        // An unloaded file leaves the list, so queueing it again later is not skipped as already
        // loaded.
        QVERIFY(!d->vocabularies.loadedFiles.contains(path));
    }
}

void TestPhonetizer::failedResult_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("calls");

    QTest::newRow("retried once with a full update") << int(PhonetizerFileType_AddressBook) << 2;
    QTest::newRow("unload not retried") << int(PhonetizerFileType_UnloadAddressBook) << 1;
}

// The simulator accepts each address book request but reports failure as its result. The stored
// checksum makes the first attempt a load; that failure removes the checksum, so the second is a
// full update, and when it fails too the job is dropped. An unload gets a single attempt.
void TestPhonetizer::failedResult()
{
    QFETCH(int, type);
    QFETCH(int, calls);

    const QString path = file(QStringLiteral("book.vcf"));
    NluServiceManagerPrivate::get(service())->vocabularies.checksums.remove(path, service()->recognizerLanguage());
    NluServiceManagerPrivate::get(service())->vocabularies.checksums.insert(path, service()->recognizerLanguage(), SpeechChecksumManager::BaseChecksum);
    sim().setResultStatus(Fb::ADBChanged, Failed);
    auto phonetizer = makePhonetizer();
    QSignalSpy finished(phonetizer.get(), &Phonetizer::finished);
    QSignalSpy errors(phonetizer.get(), &Phonetizer::error);
    phonetizer->enable();
    phonetizer->enqueue(path, PhonetizerFileType(type));

    QVERIFY(finished.wait());
    // Waiting until the simulator is idle gives an unwanted further request the chance to show up
    // before the calls are counted.
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    const auto made = sim().calls(Fb::ADBChanged);
    QCOMPARE(int(made.size()), calls);
    if (calls == 2) {
        // Phonetized before, so loaded first; the checksums gone, the retry is a full update.
        QCOMPARE(made[0].number("action"), (long long)nuance_natp_UPDATE_ACTION_LOAD);
        QCOMPARE(made[1].number("action"), (long long)nuance_natp_UPDATE_ACTION_FULLUPDATE);
    }
    // One signal covers both attempts: the failed load is not reported on its own, and finished is
    // emitted even though the job failed.
    QCOMPARE(finished.count(), 1);
    // The dropped job is heard, naming its file.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<Phonetizer::Error>(), Phonetizer::PhonetizationFailed);
    QVERIFY2(phonetizer->errorString().contains(path), qPrintable(phonetizer->errorString()));
    QVERIFY(NluServiceManagerPrivate::get(service())->vocabularies.checksums.checksum(path, service()->recognizerLanguage(),
                                                    SpeechChecksumManager::BaseChecksum).isNull());
}

void TestPhonetizer::refusalRetriedLater()
{
    // Here the call itself is refused, so no result follows, unlike a failure reported after the
    // request was accepted.
    sim().setCallStatus(Fb::ADBChanged, Failed);
    auto phonetizer = makePhonetizer();
    QSignalSpy errors(phonetizer.get(), &Phonetizer::error);
    QSignalSpy finished(phonetizer.get(), &Phonetizer::finished);
    // Both jobs are queued while the phonetizer is disabled, so enable() tries the first at once
    // and the error is there before the event loop has run.
    phonetizer->enqueue(QStringList{file("a.vcf")}, PhonetizerFileType_AddressBook);
    phonetizer->enqueue(file("media.db"), PhonetizerFileType_MediaLibrary);
    phonetizer->enable();

    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<Phonetizer::Error>(), Phonetizer::RequestRefused);
    // The refused job is dropped; the next one starts after the retry interval.
    QVERIFY(sim().calls(Fb::MediaChanged).empty());
    QVERIFY(backEnd(*phonetizer)->retry.isWaiting());
    QVERIFY(finished.wait());
    QCOMPARE(sim().calls(Fb::MediaChanged).size(), size_t(1));
    // Still one call: the refused address book job was not sent a second time.
    QCOMPARE(sim().calls(Fb::ADBChanged).size(), size_t(1));
    QCOMPARE(errors.count(), 1);
}

void TestPhonetizer::errorSlotCallsBackIn()
{
    sim().setCallStatus(Fb::ADBChanged, Failed);
    auto phonetizer = makePhonetizer();
    Phonetizer* p = phonetizer.get();
    const QString media = file("media.db");
    bool wasEmpty = false;
    // A host that reacts to the error by queueing something else: must not deadlock.
    connect(p, &Phonetizer::error, p, [&]() {
        // Runs inside the emission, so the refused job must already be out of the queue and any
        // lock these calls need must have been released.
        wasEmpty = p->isEmpty() && !p->isMediaPhonetizationQueued();
        p->enqueue(media, PhonetizerFileType_MediaLibrary);
    });
    QSignalSpy finished(p, &Phonetizer::finished);
    p->enable();
    p->enqueue(file("a.vcf"), PhonetizerFileType_AddressBook);

    // Read without turning the event loop, as the refusal is reported from within enqueue(). False
    // would mean that the slot did not run or that the refused job was still counted.
    QVERIFY(wasEmpty);
    QVERIFY(finished.wait());
    QCOMPARE(sim().calls(Fb::MediaChanged).size(), size_t(1));
    QVERIFY(p->isEmpty());
}

void TestPhonetizer::abortedJobComesBack()
{
    sim().setReply(Fb::ADBChanged, Reply::Never);
    auto phonetizer = makePhonetizer();
    const QString book = file("book.vcf");
    phonetizer->enable();
    phonetizer->enqueue(book, PhonetizerFileType_AddressBook);
    QTRY_VERIFY(phonetizer->isActive());

    // invokeMethod() returns false if the slot does not exist. On the same thread it calls the
    // slot directly, so the abort is already recorded when the next check runs.
    QVERIFY(QMetaObject::invokeMethod(phonetizer.get(), "_q_abortProcessing"));
    QCOMPARE(sim().calls(Fb::Abort).size(), size_t(1));
    QCOMPARE(sim().calls(Fb::Abort)[0].number("fb"), 1LL);
    // The aborted job goes back with its file name and starts again.
    QTRY_COMPARE(sim().calls(Fb::ADBChanged).size(), size_t(2));
    QCOMPARE(QString::fromStdString(sim().calls(Fb::ADBChanged)[1].text("filePath")), book);
    // Replies are still withheld, so the restarted job stays active.
    QTRY_VERIFY(phonetizer->isActive());

    // Jobs that may not be aborted only log.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Invalid type: 1 for file"));
    // Turns the running job into one that may not be aborted. The abort count stays at 1, and the
    // warning has to appear, since ignoreMessage() fails the test when the message does not come.
    PhonetizerPrivate::get(phonetizer.get())->current.type = PhonetizerFileType_AddressBookNoAbort;
    QVERIFY(QMetaObject::invokeMethod(phonetizer.get(), "_q_abortProcessing"));
    QCOMPARE(sim().calls(Fb::Abort).size(), size_t(1));
}

void TestPhonetizer::staticResultOfOthersIgnored()
{
    sim().setReply(Fb::ADBChanged, Reply::Never);
    auto phonetizer = makePhonetizer();
    QSignalSpy finished(phonetizer.get(), &Phonetizer::finished);
    phonetizer->enable();
    phonetizer->enqueue(file("book.vcf"), PhonetizerFileType_AddressBook);
    QTRY_VERIFY(phonetizer->isActive());

    // Emitted on the shared service as if someone else's vocabulary change had succeeded. The
    // address book job must not take this for its own result, or it would finish while its request
    // is still open.
    emit service()->staticVocabulariesChanged(Ok, {nuance_natp_STATIC_VOCAB_ENT_PLAYLIST});
    QVERIFY(phonetizer->isActive());
    QCOMPARE(finished.count(), 0);

    QVERIFY(sim().releaseHeld(Fb::ADBChanged));
    QVERIFY(finished.wait());
    QVERIFY(!phonetizer->isActive());
}

void TestPhonetizer::enqueueFromWorkerThread()
{
    auto phonetizer = makePhonetizer();
    Phonetizer* p = phonetizer.get();
    const int count = 40;
    QStringList names;
    // Each file gets its own content and is written before the worker starts, so the worker does
    // no file writing itself.
    for (int i = 0; i < count; ++i)
        names.append(file(QStringLiteral("media%1.db").arg(i), QByteArray::number(i)));
    phonetizer->enable();

    std::atomic<bool> sawMedia{false};
    QScopedPointer<QThread> worker(QThread::create([&]() {
        for (const QString& name : qAsConst(names)) {
            p->enqueue(name, PhonetizerFileType_MediaLibrary);
            if (p->isMediaPhonetizationQueued())
                sawMedia = true;
            // The result is not used. The call adds a reader that competes with the main thread,
            // which is taking jobs at the same time.
            p->isEmpty();
        }
    }));
    worker->start();
    // Polling keeps the main event loop turning, so jobs can start while the worker is still
    // queueing.
    QTRY_VERIFY(worker->isFinished());
    // The last request can be recorded while its job is still running, so the count alone is not
    // enough. Forty jobs one after another get 20 seconds instead of the default five.
    QTRY_VERIFY_WITH_TIMEOUT(int(sim().calls(Fb::MediaChanged).size()) == count && !p->isActive() && p->isEmpty(),
                             20000);
    QVERIFY(sawMedia);
    // With 40 calls, 40 different paths mean that no file was lost and none was sent twice.
    std::set<std::string> sent;
    for (const NuanceSim::CallRecord& call : sim().calls(Fb::MediaChanged))
        sent.insert(call.text("filePath"));
    QCOMPARE(int(sent.size()), count);
}

QTEST_GUILESS_MAIN(TestPhonetizer)
#include "tst_phonetizer.moc"
