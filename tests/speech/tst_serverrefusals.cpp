// Every request the speech server can refuse or fail, heard by the host: the object's error() with
// its kind, an errorString that is a sentence naming what failed, nothing reported as done, and
// the object's state as the failure leaves it.

#include "recognizerfixture.h"

#include "speech/navigationvocabulary.h"
#include "speech/nuance/nlu/private/navigationvocabularynlu_p.h"
#include "speech/nuance/nlu/private/phonetizernlu_p.h"
#include "speech/nuance/nlu/private/staticvocabularynlu_p.h"
#include "speech/phonetizer.h"
#include "speech/staticvocabulary.h"

#include "speech/dialogspecgen.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QFile>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace RecognizerFixture;
using NuanceSim::Fb;
using NuanceSim::Reply;

namespace {

// The rows set this either as a call's own status or as the status of the later answer. The row
// without a connection needs neither.
const NluStatus Failed = nuance_natp_FB_STATUS_FAILED;

// "Phonetizer::AbortFailed": the class and the enumerator, as a table row names them.
template <typename E>
QString errorName(E value)
{
    // E must be registered with Q_ENUM, otherwise fromType does not compile. A value without an
    // enumerator has no key, so the name ends at the two colons and matches no row.
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    return QString::fromLatin1(meta.scope()) + QStringLiteral("::") + QString::fromLatin1(meta.valueToKey(int(value)));
}

// Records the errors of an object, each by name, and what errorString held as it came.
class ErrorLog
{
public:
    // Both template arguments are deduced from the signal, which must carry a single argument, the
    // error.
    template <typename T, typename E>
    void watch(T* object, void (T::*signal)(E))
    {
        // There is no context object, so the lambda runs directly inside the emission and reads
        // errorString as a host's slot would. It captures this log, so the log must outlive the
        // watched object: refusal() owns the log, and the objects are locals of the methods it
        // calls.
        QObject::connect(object, signal, [this, object](E error) {
            names.append(errorName(error));
            texts.append(object->errorString());
        });
    }

    // The two lists grow together: the text at an index belongs to the name at the same index.
    QStringList names;
    QStringList texts;
};

// Whether a text is one sentence for a person: a capital first, a full stop last, single spaces.
bool isSentence(const QString& text)
{
    // The empty check comes first because at(0) needs a character. simplified() trims the ends and
    // turns each run of whitespace into one space, so a line break, a double space or a trailing
    // blank makes the texts differ.
    return !text.isEmpty() && text.at(0).isUpper() && text.endsWith(QLatin1Char('.'))
        && text == text.simplified();
}

} // namespace

// A single data-driven test. refusal_data() pairs a Case with the name of the expected error,
// refusal() hands the case to the method for its object, and that method sets up the simulated
// server, provokes the failure and checks the state left behind. The checks that hold for all
// rows, on the error, its text and the log, come afterwards in refusal().
class TestServerRefusals : public QObject
{
    Q_OBJECT

public:
    // What each row makes the server refuse.
    enum Case {
        // Refused rows fail the call itself through setCallStatus. Failed and NotLoaded rows let
        // the call through and fail its answer through setResultStatus, so the error comes later
        // and by another path.
        PhonetizerRequestRefused,
        PhonetizerJobFailed,
        PhonetizerUnloadFailed,
        PhonetizerAbortRefused,
        PhonetizerAbortFailed,
        StaticFilesRefused,
        StaticFilesNotLoaded,
        NavigationFileRefused,
        NavigationFileNotLoaded,
        PersistentDataRefused,
        PersistentDataWithoutConnection,
        ApplicationNamesNotLoaded,
        NavigationDataNotLoaded
    };
    Q_ENUM(Case)

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusal_data();
    void refusal();

private:
    // The file's own name is its content, so files of different names also differ in content. The
    // returned path is both what is sent and what the error text must contain.
    QString file(const QString& name)
    {
        return m_root->writeFile(QStringLiteral("/dev/shmem/") + name, name.toUtf8());
    }
    // Used for the environment variable and for the check that no checksum file exists, so both
    // speak of the same path.
    QString checksumFile() const { return m_root->path(QStringLiteral("/mnt/share/speech/checksum.json")); }

    // Each runs its case to the failure and checks the state it leaves; `named` is what the
    // error's text must name.
    void phonetizerJob(Case which, ErrorLog& log, QString& named);
    void phonetizerAbort(Case which, ErrorLog& log, QString& named);
    void staticFiles(Case which, ErrorLog& log, QString& named);
    void navigationFile(Case which, ErrorLog& log, QString& named);
    // Leaves `named` empty for the two persistent data cases, which involve no vocabulary file.
    // refusal() then skips the check for a name.
    void recognizerRequest(Case which, ErrorLog& log, QString& named);

    // Created once in initTestCase() and kept for the whole run, so the rows share one root.
    std::unique_ptr<TempPlatformRoot> m_root;
};

void TestServerRefusals::initTestCase()
{
    m_root.reset(new TempPlatformRoot);
    // Set before any row brings the service up, since the path has to be known by the time
    // checksums are read or written.
    qputenv("KOV_SPEECH_CHECKSUM_FILE", checksumFile().toUtf8());
}

void TestServerRefusals::init()
{
    // The simulator is shared between rows, so the statuses and replies one row has set must not
    // reach the next.
    sim().reset();
}

void TestServerRefusals::cleanup()
{
    tearDown();
    dropService();
}

void TestServerRefusals::refusal_data()
{
    // The case travels as an int, and refusal() must fetch it as the same type before casting it
    // back. The error names are plain literals, which QTestData stores as QString, the type of the
    // second column.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("error");

    QTest::newRow("phonetizer: request refused") << int(PhonetizerRequestRefused) << "Phonetizer::RequestRefused";
    QTest::newRow("phonetizer: job failed, also as a full update")
        << int(PhonetizerJobFailed) << "Phonetizer::PhonetizationFailed";
    QTest::newRow("phonetizer: unload failed") << int(PhonetizerUnloadFailed) << "Phonetizer::PhonetizationFailed";
    QTest::newRow("phonetizer: abort refused") << int(PhonetizerAbortRefused) << "Phonetizer::AbortFailed";
    QTest::newRow("phonetizer: abort failed by its answer") << int(PhonetizerAbortFailed) << "Phonetizer::AbortFailed";
    QTest::newRow("static vocabulary: files refused") << int(StaticFilesRefused) << "StaticVocabulary::LoadFailed";
    QTest::newRow("static vocabulary: files not loaded, also as a full update")
        << int(StaticFilesNotLoaded) << "StaticVocabulary::NotLoaded";
    QTest::newRow("navigation vocabulary: file refused")
        << int(NavigationFileRefused) << "NavigationVocabulary::LoadFailed";
    QTest::newRow("navigation vocabulary: file not loaded")
        << int(NavigationFileNotLoaded) << "NavigationVocabulary::NotLoaded";
    QTest::newRow("recognizer: persistent data refused")
        << int(PersistentDataRefused) << "Recognizer::PersistentDataFailed";
    QTest::newRow("recognizer: persistent data without a connection")
        << int(PersistentDataWithoutConnection) << "Recognizer::PersistentDataFailed";
    QTest::newRow("recognizer: application names not loaded")
        << int(ApplicationNamesNotLoaded) << "Recognizer::VocabularyLoadFailed";
    QTest::newRow("recognizer: navigation data not loaded")
        << int(NavigationDataNotLoaded) << "Recognizer::VocabularyLoadFailed";
}

void TestServerRefusals::refusal()
{
    QFETCH(int, which);
    QFETCH(QString, error);

    ErrorLog log;
    LogCapture capture;
    QString named;
    const Case row = Case(which);
    // There is no default: a case missing here would run nothing, leave the log empty and fail at
    // the comparison of the error names below.
    switch (row) {
    case PhonetizerRequestRefused:
    case PhonetizerJobFailed:
    case PhonetizerUnloadFailed:
        phonetizerJob(row, log, named);
        break;
    case PhonetizerAbortRefused:
    case PhonetizerAbortFailed:
        phonetizerAbort(row, log, named);
        break;
    case StaticFilesRefused:
    case StaticFilesNotLoaded:
        staticFiles(row, log, named);
        break;
    case NavigationFileRefused:
    case NavigationFileNotLoaded:
        navigationFile(row, log, named);
        break;
    case PersistentDataRefused:
    case PersistentDataWithoutConnection:
    case ApplicationNamesNotLoaded:
    case NavigationDataNotLoaded:
        recognizerRequest(row, log, named);
        break;
    }
    // A failed QVERIFY in one of the methods above returns from that method only. Without this
    // check the comparisons below would go on with a half-run case and bury the first failure.
    if (QTest::currentTestFailed())
        return;

    // Comparing the whole list catches a missing error, one of the wrong kind and a second one
    // after the right one.
    QCOMPARE(log.names, QStringList{error});
    const QString text = log.texts.value(0);
    QVERIFY2(isSentence(text), qPrintable(text));
    QVERIFY2(named.isEmpty() || text.contains(named), qPrintable(text + QStringLiteral(" names no ") + named));
    // One fault, one message: the warning with the text the host reads, and no other naming it.
    const QStringList warnings = capture.messages(QtWarningMsg) + capture.messages(QtCriticalMsg);
    // filter() keeps messages that contain the text, so the logged warning may carry more around
    // it.
    QCOMPARE(warnings.filter(text).size(), 1);
    // A second message naming the file would add a line to the left side and break the equality,
    // and the failure output then shows them all. first() has an element because the size was just
    // checked.
    QCOMPARE(warnings.filter(named.isEmpty() ? text : named).join(QLatin1Char('\n')), warnings.filter(text).first());
}

void TestServerRefusals::phonetizerJob(Case which, ErrorLog& log, QString& named)
{
    QVERIFY(bringUp());
    // Forgets the calls made while the service came up, so that the counts below cover this job
    // alone. It must come before the statuses are set.
    sim().reset();
    Phonetizer phonetizer;
    // The cast is unchecked and holds only as long as the phonetizer's private object is the NLU
    // one.
    PhonetizerNluPrivate* d = static_cast<PhonetizerNluPrivate*>(PhonetizerPrivate::get(&phonetizer));
    // Set before the job is queued, so that a retry does not slow the test down.
    d->retry.initialInterval = 5;
    log.watch(&phonetizer, &Phonetizer::error);
    QSignalSpy finished(&phonetizer, &Phonetizer::finished);
    named = file(QStringLiteral("book.vcf"));

    if (which == PhonetizerRequestRefused)
        sim().setCallStatus(Fb::ADBChanged, Failed);
    else
        sim().setResultStatus(Fb::ADBChanged, Failed);
    phonetizer.enable();
    phonetizer.enqueue(named, which == PhonetizerUnloadFailed ? PhonetizerFileType_UnloadAddressBook
                                                                : PhonetizerFileType_AddressBook);
    // The refused request is awaited through error(), the other two through finished(). wait()
    // needs an emission after it has started, so finished() has to come from the event loop and
    // not from inside enqueue().
    if (which == PhonetizerRequestRefused)
        QTRY_VERIFY(!log.names.isEmpty());
    else
        QVERIFY(finished.wait());
    // First the simulator runs out of work, then the events it has posted are delivered. A late
    // second request or error would otherwise arrive after the checks.
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();

    // The job is gone, and the server holds nothing of it.
    QVERIFY(!phonetizer.isActive());
    QVERIFY(phonetizer.isEmpty());
    QVERIFY(!NluServiceManagerPrivate::get(service())->vocabularies.loadedFiles.contains(named));
    // Only the failed load is sent again, once, as a full update, which makes two calls. A failed
    // unload and a refused request stay at one.
    QCOMPARE(int(sim().calls(Fb::ADBChanged).size()), which == PhonetizerJobFailed ? 2 : 1);
}

void TestServerRefusals::phonetizerAbort(Case which, ErrorLog& log, QString& named)
{
    QVERIFY(bringUp());
    sim().reset();
    Phonetizer phonetizer;
    log.watch(&phonetizer, &Phonetizer::error);
    named = file(QStringLiteral("book.vcf"));
    // Without an answer the job stays with the server, so there is something to abort.
    sim().setReply(Fb::ADBChanged, Reply::Never);
    if (which == PhonetizerAbortRefused)
        sim().setCallStatus(Fb::Abort, Failed);
    else
        sim().setResultStatus(Fb::Abort, Failed);
    phonetizer.enable();
    phonetizer.enqueue(named, PhonetizerFileType_AddressBook);
    QTRY_VERIFY(phonetizer.isActive());

    // The slot is called by name through the meta-object. invokeMethod returns false if no such
    // slot exists, so renaming it fails here.
    QVERIFY(QMetaObject::invokeMethod(&phonetizer, "_q_abortProcessing"));
    QTRY_VERIFY(!log.names.isEmpty());
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    // The job goes on: still with the server, sent once.
    QVERIFY(phonetizer.isActive());
    QCOMPARE(sim().calls(Fb::ADBChanged).size(), size_t(1));
    // Masks out the other activities, so only the address book's flag has to be set still.
    QCOMPARE(service()->activityFlags() & NluServiceManager::PhonetizingAddressBook,
             uint(NluServiceManager::PhonetizingAddressBook));
}

void TestServerRefusals::staticFiles(Case which, ErrorLog& log, QString& named)
{
    QVERIFY(bringUp());
    sim().reset();
    StaticVocabulary vocabulary;
    log.watch(&vocabulary, &StaticVocabulary::error);
    QSignalSpy finished(&vocabulary, &StaticVocabulary::finished);
    named = file(QStringLiteral("car.eco"));
    if (which == StaticFilesRefused)
        sim().setCallStatus(Fb::StaticVocabChanged, Failed);
    else
        sim().setResultStatus(Fb::StaticVocabChanged, Failed);
    // This is a full update from the start, and a failed answer still leads to one more attempt:
    // two calls for StaticFilesNotLoaded, one for StaticFilesRefused.
    vocabulary.add(named, StaticVocabulary_CarMenu, FileType_Eco, UpdateAction_FullUpdate);

    if (which == StaticFilesRefused)
        QTRY_VERIFY(!log.names.isEmpty());
    else
        QVERIFY(finished.wait());
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    // Dropped: nothing waits or is in flight, and no checksum claims the file loaded.
    QVERIFY(vocabulary.isEmpty());
    QVERIFY(!vocabulary.isActive());
    QCOMPARE(int(sim().calls(Fb::StaticVocabChanged).size()), which == StaticFilesNotLoaded ? 2 : 1);
    QVERIFY(!NluServiceManagerPrivate::get(service())->vocabularies.loadedFiles.contains(named));
}

void TestServerRefusals::navigationFile(Case which, ErrorLog& log, QString& named)
{
    QVERIFY(bringUp());
    sim().reset();
    NavigationVocabulary vocabulary;
    log.watch(&vocabulary, &NavigationVocabulary::error);
    QSignalSpy finished(&vocabulary, &NavigationVocabulary::finished);
    named = file(QStringLiteral("poi.eco"));
    if (which == NavigationFileRefused)
        sim().setCallStatus(Fb::NaviContextChanged, Failed);
    else
        sim().setResultStatus(Fb::NaviContextChanged, Failed);
    vocabulary.add(named, NavigationVocabulary_PoiCategory, FileType_Eco, UpdateAction_FullUpdate);

    if (which == NavigationFileRefused)
        QTRY_VERIFY(!log.names.isEmpty());
    else
        QVERIFY(finished.wait());
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QVERIFY(vocabulary.isEmpty());
    QVERIFY(!vocabulary.isActive());
    // One call in both cases: unlike a static vocabulary or an address book, a navigation file
    // that was not loaded is not sent a second time.
    QCOMPARE(sim().calls(Fb::NaviContextChanged).size(), size_t(1));
    QVERIFY(!NluServiceManagerPrivate::get(service())->vocabularies.loadedFiles.contains(named));
}

void TestServerRefusals::recognizerRequest(Case which, ErrorLog& log, QString& named)
{
    Recognizer recognizer;
    QVERIFY(bringUpRecognizer(&recognizer));
    // The traffic of bringing the recognizer up has to end before reset(), or a late call of it
    // would be counted as part of the case.
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    sim().reset();
    log.watch(&recognizer, &Recognizer::error);
    QSignalSpy finished(&recognizer, &Recognizer::finished);
    QSignalSpy aborted(&recognizer, &Recognizer::aborted);

    switch (which) {
    case PersistentDataRefused:
        sim().setCallStatus(Fb::PersistenceWrite, Failed);
        recognizer.writePersistentData();
        // Checked without waiting, so the call must have been made by the time
        // writePersistentData() returns.
        QCOMPARE(sim().calls(Fb::PersistenceWrite).size(), size_t(1));
        // Nothing claims the vocabularies saved: they are all sent again after a restart.
        QVERIFY(!QFile::exists(checksumFile()));
        break;
    case PersistentDataWithoutConnection:
        service()->disconnectFromServer();
        // The disconnection may complete later. Writing before that could still reach the server,
        // and the case would test something else.
        QTRY_VERIFY(!service()->isConnected());
        recognizer.writePersistentData();
        // The error is raised without asking the server, so no call may be recorded.
        QVERIFY(sim().calls(Fb::PersistenceWrite).empty());
        break;
    case ApplicationNamesNotLoaded: {
        sim().setResultStatus(Fb::StaticVocabChanged, Failed);
        Recognizer::DynamicSlot names;
        names.rules.append(Recognizer::DynamicRule{1, {QStringLiteral("Weather")}});
        recognizer.activateDynamicSlot(gen::INTENT_Apps_StartApp, {names});
        QTRY_VERIFY(!log.names.isEmpty());
        const auto sent = sim().calls(Fb::StaticVocabChanged);
        QVERIFY(!sent.empty());
        // The recognizer writes the file for the names itself, so its path is known only from the
        // recorded call.
        named = QString::fromStdString(sent.front().strings("paths").at(0));
        QVERIFY(recognizer.staticVocabulary()->isEmpty());
        break;
    }
    case NavigationDataNotLoaded:
        sim().setResultStatus(Fb::NaviContextChanged, Failed);
        // The file is added to the recognizer's own navigation vocabulary, but the log watches the
        // recognizer: the failure must come out there, as VocabularyLoadFailed.
        named = file(QStringLiteral("states.eco"));
        recognizer.navigationVocabulary()->add(named, NavigationVocabulary_States, FileType_Eco,
                                               UpdateAction_FullUpdate);
        QTRY_VERIFY(!log.names.isEmpty());
        QVERIFY(recognizer.navigationVocabulary()->isEmpty());
        break;
    default:
        // QFAIL returns at once, and refusal() then stops at its check for a failed test.
        QFAIL("not a recognizer case");
    }
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    // The failure is said once, and nothing else is reported.
    QCOMPARE(log.names.size(), 1);
    // The text must still be readable after the signal, unchanged from what the slot saw during
    // it.
    QCOMPARE(recognizer.errorString(), log.texts.value(0));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(aborted.count(), 0);
}

// Runs with a QCoreApplication and no GUI. The event loop is still needed, by the waits and the
// queued events above.
QTEST_GUILESS_MAIN(TestServerRefusals)
#include "tst_serverrefusals.moc"
