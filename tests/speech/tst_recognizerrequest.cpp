// The life of one recognizer request, end to end against the simulated speech server: each way a
// request can end, and the order in which the host hears of it (state, properties, signals).

#include "recognizerfixture.h"

#include "tempplatformroot.h"

#include <QMetaEnum>
#include <QTest>

#include <memory>

using namespace RecognizerFixture;
using NuanceSim::Fb;
using NuanceSim::Reply;

namespace {

const char* const Recognized =
    R"({"results":[{"intent":"INTENT_Phone_DialByContact","tconf":"650","intent_ortho":"call anna on mobile",)"
    R"("entrylist":[{"origin":"onboard","slot_conf":520,"amountMoreEntrys":0,)"
    R"("RECOG_SLOT_Com_ContactName":"anna","RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_Mobile"}]}]})";

// How the request of a row ends.
enum Ending {
    Result,           // the server recognises the utterance
    NoResult,         // the server hears nothing it understands in time
    Abort,            // the host aborts while the server listens
    AbortDuringStart, // the host aborts before the server has begun listening
    Deleted,          // the host deletes the recognizer while its request runs
    Superseded,       // the host starts again while its request runs
    ServerCannotHear, // the server ends the request with a failure and its reason
    ServerRefuses     // the server refuses the request
};

// Everything the host can see of a recognizer, in the order it came: state changes, the result
// and errorString properties (with their values when they changed) and the ending signals.
class LifeRecorder
{
public:
    explicit LifeRecorder(Recognizer* recognizer)
    {
        QObject::connect(recognizer, &Recognizer::stateChanged, [this](Recognizer::State state) {
            events.append(QString::fromLatin1(QMetaEnum::fromType<Recognizer::State>().valueToKey(state)));
        });
        QObject::connect(recognizer, &Recognizer::resultChanged, [this, recognizer] {
            events.append(QStringLiteral("result %1").arg(recognizer->result().isEmpty() ? "empty" : "set"));
        });
        QObject::connect(recognizer, &Recognizer::errorStringChanged, [this, recognizer] {
            events.append(QStringLiteral("errorString ") + (recognizer->errorString().isEmpty() ? "empty" : "set"));
        });
        QObject::connect(recognizer, &Recognizer::finished, [this](RecognizerResult::ResultType type) {
            events.append(QStringLiteral("finished %1").arg(int(type)));
        });
        QObject::connect(recognizer, &Recognizer::aborted, [this] { events.append(QStringLiteral("aborted")); });
        QObject::connect(recognizer, &Recognizer::error, [this](Recognizer::Error error) {
            events.append(QStringLiteral("error ")
                          + QString::fromLatin1(QMetaEnum::fromType<Recognizer::Error>().valueToKey(error)));
        });
    }

    QStringList events;
};

} // namespace

class TestRecognizerRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endings_data();
    void endings();

private:
    // Starts a recognition whose answer the server holds, and brings it to Listening when asked.
    void startHeld(bool listening);

    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<Recognizer> m_recognizer;
    std::unique_ptr<LifeRecorder> m_life;
};

void TestRecognizerRequest::initTestCase()
{
    m_root.reset(new TempPlatformRoot);
    qputenv("KOV_SPEECH_CHECKSUM_FILE", m_root->path(QStringLiteral("/mnt/share/speech/checksum.json")).toUtf8());
}

void TestRecognizerRequest::init()
{
    sim().reset();
    m_recognizer.reset(new Recognizer);
    QVERIFY(bringUpRecognizer(m_recognizer.get()));
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    sim().reset();
    m_recognizer->setRules(QList<quint16>{groupId("INTENTGROUP_TOPLEVEL")});
    m_life.reset(new LifeRecorder(m_recognizer.get()));
}

void TestRecognizerRequest::cleanup()
{
    m_life.reset();
    m_recognizer.reset();
    tearDown();
    dropService();
}

void TestRecognizerRequest::startHeld(bool listening)
{
    sim().setSignalStatesEnabled(false);
    sim().setReply(Fb::Recog, Reply::Never);
    m_recognizer->start();
    QTRY_COMPARE(sim().pendingCount(Fb::Recog), 1);
    if (listening) {
        QVERIFY(sim().fireStateSet(nuance_natp_SIGNAL_STATE_RECOG_START));
        QTRY_COMPARE(m_recognizer->state(), Recognizer::Listening);
    }
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
}

void TestRecognizerRequest::endings_data()
{
    QTest::addColumn<int>("ending");
    QTest::addColumn<QStringList>("events"); // of the request's recognizer, from its start
    QTest::addColumn<QStringList>("nextEvents"); // of a recognizer created after a deletion

    const QStringList heard{"Listening", "SpeechDetected", "Processing"};
    QTest::newRow("result") << int(Result) << heard + QStringList{"result set", "finished 1", "Idle"} << QStringList();
    QTest::newRow("no result") << int(NoResult)
                               << heard + QStringList{"result set", "finished 2", "Idle"}
                               << QStringList();
    QTest::newRow("abort") << int(Abort) << QStringList{"Listening", "Aborting", "Idle", "aborted"} << QStringList();
    QTest::newRow("abort during start") << int(AbortDuringStart) << QStringList{"Aborting", "Idle", "aborted"}
                                        << QStringList();
    QTest::newRow("deleted mid-request") << int(Deleted) << QStringList{"Listening"} << QStringList();
    // The second start is refused and the first request carries on to its result.
    QTest::newRow("second start") << int(Superseded)
                                  << QStringList{"Listening", "errorString set", "error RecognitionFailed",
                                                 "Processing", "result set", "finished 1", "Idle"}
                                  << QStringList();
    // The reason is there before finished(); error() follows once the recognizer is Idle.
    QTest::newRow("server cannot hear")
        << int(ServerCannotHear)
        << heard + QStringList{"errorString set", "result set", "finished 3", "Idle", "error RecognitionFailed"}
        << QStringList();
    QTest::newRow("server refuses") << int(ServerRefuses) << QStringList{"errorString set", "error RecognitionFailed"}
                                    << QStringList();
}

void TestRecognizerRequest::endings()
{
    QFETCH(int, ending);
    QFETCH(QStringList, events);
    QFETCH(QStringList, nextEvents);

    switch (Ending(ending)) {
    case Result:
        sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, Recognized);
        m_recognizer->start();
        break;
    case NoResult:
        sim().setRecognitionResult(nuance_natp_RECOG_RESULT_UTTERANCE_TIMEOUT, R"({"results":[]})");
        m_recognizer->start();
        break;
    case Abort:
    case AbortDuringStart:
        startHeld(ending == Abort);
        m_recognizer->abort();
        QCOMPARE(m_recognizer->state(), Recognizer::Aborting);
        break;
    case Deleted: {
        startHeld(true);
        const QStringList seen = m_life->events;
        m_life.reset();
        m_recognizer.reset();
        Recognizer next;
        LifeRecorder nextLife(&next);
        QVERIFY(sim().releaseHeld(Fb::Recog));
        QTRY_COMPARE(service()->activityFlags(), 0u);
        QTRY_COMPARE(next.state(), Recognizer::Idle);
        QVERIFY(sim().waitForIdle());
        QCoreApplication::processEvents();
        QCOMPARE(seen, events);
        QCOMPARE(nextLife.events, nextEvents);
        return;
    }
    case Superseded:
        sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, Recognized);
        startHeld(true);
        m_recognizer->start();
        QCOMPARE(sim().calls(Fb::Recog).size(), size_t(1));
        QVERIFY(sim().fireStateSet(nuance_natp_SIGNAL_STATE_RECOG_END));
        QTRY_COMPARE(m_recognizer->state(), Recognizer::Processing);
        QVERIFY(sim().releaseHeld(Fb::Recog));
        break;
    case ServerCannotHear:
        sim().setRecognitionResult(nuance_natp_RECOG_RESULT_FAILED, R"({"results":[],"error":"no audio to listen to"})");
        m_recognizer->start();
        break;
    case ServerRefuses:
        sim().setCallStatus(Fb::Recog, nuance_natp_FB_STATUS_FAILED);
        m_recognizer->start();
        break;
    }
    QTRY_VERIFY2(m_life->events.size() >= events.size(), qPrintable(m_life->events.join(", ")));
    QTRY_COMPARE(service()->activityFlags(), 0u);
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(m_life->events, events);
    QCOMPARE(m_recognizer->state(), Recognizer::Idle);
}

QTEST_GUILESS_MAIN(TestRecognizerRequest)
#include "tst_recognizerrequest.moc"
