// The simulated speech server's road to the sound server: a server that stops answering (frozen
// with SIGSTOP, as a hung one) before or while the microphone listens, or while a prompt plays,
// ends that activity with the reason within a bound, an abort ends it at once, and the next
// recognition is not held up by it.
#include "nuanceapi/nuance_natp_api.h"
#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/speechaudio_p.h"
#include "privatesoundserver.h"
#include "simclient.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace NuanceSim;

namespace {

Simulator& sim() { return Simulator::instance(); }

using Event = SimEvent;

// A connected client that keeps the answers the tests look at.
class Client : public SimClient {
public:
    Client()
        : SimClient({"RecogResult", "PromptResult", "AbortResult"})
    {
        connect();
    }
    nuance_natp_FB_Status_enum_ recognise() { return recognize({nuance_natp_INTENT_GROUP_TOPLEVEL}); }
};

// Lets the server run again whatever way the test function ends.
class Resumed {
public:
    explicit Resumed(PrivateSoundServer& server)
        : m_server(server)
    {
    }
    ~Resumed() { m_server.resume(); }
    Resumed(const Resumed&) = delete;
    Resumed& operator=(const Resumed&) = delete;

private:
    PrivateSoundServer& m_server;
};

// Generous: a sanitizer build on a loaded machine or under an emulator. The bounds under test are
// seconds; a wait that never ends is what these catch.
constexpr Milliseconds AnswerTimeout{120000};

// How many sockets the process has open: the sound server's client opens one as it connects.
int openSockets()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        count += fd.symLinkTarget().contains(QLatin1String("socket:")) ? 1 : 0;
    return count;
}

// How many recognitions were answered since the last reset().
int recognitionsAnswered()
{
    int count = 0;
    for (const DeliveredCallback& callback : sim().delivered())
        count += callback.callback == Callback::RecogResult ? 1 : 0;
    return count;
}

QString eventText(const Event& e)
{
    return QString::fromStdString(e.name + "(" + std::to_string(e.a) + ", " + std::to_string(e.b) + ", "
                                  + e.text + ")");
}

} // namespace

class TestSimSoundServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void frozenServerEndsTheRecognition_data();
    void frozenServerEndsTheRecognition();
    void frozenServerEndsThePrompt_data();
    void frozenServerEndsThePrompt();
    void onlyTheChosenMicrophoneListens_data();
    void onlyTheChosenMicrophoneListens();

private:
    // The file recognition after a failed or aborted microphone one: answered, and heard.
    void fileRecognitionWorks(Client& client);

    QTemporaryDir m_dir;
    std::string m_command; // a spoken command, as a WAV file
};

void TestSimSoundServer::initTestCase()
{
    std::string why;
    if (!Simulator::realEngineAvailable(&why))
        QSKIP(why.c_str());
    QVERIFY(m_dir.isValid());
    Pcm spoken;
    QVERIFY2(Espeak::synthesize("Turn on the radio.", Espeak::Voice(), &spoken, &why), why.c_str());
    m_command = m_dir.filePath(QStringLiteral("radio.wav")).toStdString();
    QVERIFY2(writeWav(m_command, spoken, &why), why.c_str());
}

void TestSimSoundServer::init()
{
    sim().reset();
    sim().setEngine(Engine::Real);
    sim().setServerLanguages("en_US", "en_US");
}

void TestSimSoundServer::cleanup() { sim().reset(); }

void TestSimSoundServer::fileRecognitionWorks(Client& client)
{
    sim().setMicrophoneInput(false);
    sim().setAudioFiles({m_command});
    const int answered = recognitionsAnswered();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(client.recognise(), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::RecogResult, AnswerTimeout, answered + 1));
    qInfo("the file recognition after it was answered in %lld ms", static_cast<long long>(clock.elapsed()));
    const std::vector<Event> events = client.takeEvents();
    QCOMPARE(events.size(), std::size_t(1));
    QCOMPARE(events[0].name, std::string("RecogResult"));
    QVERIFY2(events[0].b == nuance_natp_RECOG_RESULT_OK
                 && QString::fromStdString(events[0].text).contains(QLatin1String("INTENT_Radio_PlayRadio")),
             qPrintable(eventText(events[0])));
}

// Frozen before the microphone opens or while it listens; the recognition left to end on its own
// or aborted. On its own it fails with the reason; aborted, the abort answers and nothing of the
// recognition follows. Either way the next file recognition is answered at once, the server still
// frozen, and once the server runs again the microphone listens again.
void TestSimSoundServer::frozenServerEndsTheRecognition_data()
{
    QTest::addColumn<bool>("whileListening");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<QString>("reason");
    const QString noAnswer = QStringLiteral("did not answer for");
    QTest::newRow("before the start") << false << false << noAnswer + " 8 s while connecting";
    QTest::newRow("while listening") << true << false << noAnswer + " 4 s while capturing";
    QTest::newRow("before the start, aborted") << false << true << QString();
    QTest::newRow("while listening, aborted") << true << true << QString();
}

void TestSimSoundServer::frozenServerEndsTheRecognition()
{
    QFETCH(bool, whileListening);
    QFETCH(bool, aborted);
    QFETCH(QString, reason);
    KOV_START_PRIVATE_SOUND_SERVER(server);
    Client client;
    sim().setMicrophoneInput(true);
    {
        Resumed resumed(server);
        if (!whileListening)
            QVERIFY(server.suspend());
        const int sockets = openSockets();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(client.recognise(), nuance_natp_FB_STATUS_OK);
        if (!whileListening) {
            // The microphone is connecting to the frozen server.
            QTRY_VERIFY_WITH_TIMEOUT(openSockets() > sockets, int(AnswerTimeout.count()));
        } else {
            // The capture runs: its first levels came from the server.
            QVERIFY(sim().waitForCallback(Callback::SoundLevel, AnswerTimeout, 3));
            QVERIFY(server.suspend());
        }
        if (aborted) {
            clock.restart();
            QCOMPARE(client.abort(nuance_natp_FB_RECOG), nuance_natp_FB_STATUS_OK);
            QVERIFY(sim().waitForCallback(Callback::RecogResult, AnswerTimeout));
            QVERIFY(sim().waitForCallback(Callback::AbortResult, AnswerTimeout));
            qInfo("the abort was answered in %lld ms", static_cast<long long>(clock.elapsed()));
            std::vector<Event> events = client.takeEvents();
            QCOMPARE(events.size(), std::size_t(2));
            QCOMPARE(events[1].name, std::string("RecogResult"));
            QCOMPARE(events[1].b, (long long)nuance_natp_RECOG_RESULT_ABORTED);
        } else {
            QVERIFY(sim().waitForCallback(Callback::RecogResult, AnswerTimeout));
            qInfo("the frozen server's recognition ended after %lld ms", static_cast<long long>(clock.elapsed()));
            std::vector<Event> events = client.takeEvents();
            QCOMPARE(events.size(), std::size_t(1));
            QCOMPARE(events[0].b, (long long)nuance_natp_RECOG_RESULT_FAILED);
            QVERIFY2(QString::fromStdString(events[0].text).contains(reason), qPrintable(eventText(events[0])));
            QVERIFY2(QString::fromStdString(sim().lastEngineError()).contains(reason), sim().lastEngineError().c_str());
        }
        fileRecognitionWorks(client);
        if (aborted) {
            // The aborted microphone reported nothing, not even after the file was heard.
            QCOMPARE(sim().lastEngineError(), std::string());
        }
    }
    // Running again: the microphone opens and listens (silence: nothing said in time).
    sim().setMicrophoneInput(true);
    client.takeEvents();
    const int answered = recognitionsAnswered();
    QCOMPARE(client.recognise(), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::RecogResult, AnswerTimeout, answered + 1));
    const std::vector<Event> events = client.takeEvents();
    QCOMPARE(events.size(), std::size_t(1));
    QVERIFY2(events[0].b == nuance_natp_RECOG_RESULT_INITIAL_TIMEOUT, qPrintable(eventText(events[0])));
}

// A prompt spoken to the device when the server freezes: on its own it fails with the reason, an
// abort ends it at once; the player is gone either way (the server goes idle).
void TestSimSoundServer::frozenServerEndsThePrompt_data()
{
    QTest::addColumn<bool>("aborted");
    QTest::newRow("on its own") << false;
    QTest::newRow("aborted") << true;
}

void TestSimSoundServer::frozenServerEndsThePrompt()
{
    QFETCH(bool, aborted);
    KOV_START_PRIVATE_SOUND_SERVER(server);
    Client client;
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "This prompt is long enough to be frozen in the middle. ";
    Resumed resumed(server);
    QCOMPARE(client.play(text), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::PromptPlaying, AnswerTimeout));
    QVERIFY(server.suspend());
    if (aborted)
        QCOMPARE(client.abort(nuance_natp_FB_PROMPT_PLAY), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::PromptResult, AnswerTimeout));
    QVERIFY(sim().waitForIdle(AnswerTimeout));
    std::vector<Event> events = client.takeEvents();
    QVERIFY(!events.empty());
    const Event& last = events.back();
    QCOMPARE(last.name, std::string("PromptResult"));
    if (aborted) {
        QCOMPARE(last.b, (long long)nuance_natp_PROMPT_RESULT_ABORTED);
        QCOMPARE(sim().lastEngineError(), std::string());
    } else {
        QCOMPARE(last.b, (long long)nuance_natp_PROMPT_RESULT_FAILED);
        const QString error = QString::fromStdString(sim().lastEngineError());
        QVERIFY2(error.contains(QLatin1String("did not answer for")), qPrintable(error));
    }
}

// A queued path that names no file is that recognition's audio: it fails saying so, and never
// listens to the microphone instead, whether the microphone is switched on or not. The next
// recognition takes the next entry.
void TestSimSoundServer::onlyTheChosenMicrophoneListens_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty path") << QString() << false << "was refused: the audio file path is empty";
    QTest::newRow("empty path, microphone on") << QString() << true << "was refused: the audio file path is empty";
    QTest::newRow("NUL byte") << QStringLiteral("radio.wav\0.txt") << false << "was refused: the audio file path holds a NUL byte";
}

void TestSimSoundServer::onlyTheChosenMicrophoneListens()
{
    QFETCH(QString, path);
    QFETCH(bool, microphone);
    QFETCH(QString, reason);
    // A sound server that would be heard: a microphone opened by mistake hears its silence.
    KOV_START_PRIVATE_SOUND_SERVER(server);
    Client client;
    sim().setMicrophoneInput(microphone);
    const QByteArray bytes = path.toUtf8();
    sim().setAudioFiles({std::string(bytes.constData(), std::size_t(bytes.size())), m_command});
    QCOMPARE(client.recognise(), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::RecogResult, AnswerTimeout));
    std::vector<Event> events = client.takeEvents();
    QCOMPARE(events.size(), std::size_t(1));
    QVERIFY2(events[0].b == nuance_natp_RECOG_RESULT_FAILED && QString::fromStdString(events[0].text).contains(reason),
             qPrintable(eventText(events[0])));
    QVERIFY2(QString::fromStdString(sim().lastEngineError()).contains(reason), sim().lastEngineError().c_str());

    // The entry after it is heard.
    QCOMPARE(client.recognise(), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::RecogResult, AnswerTimeout, 2));
    events = client.takeEvents();
    QCOMPARE(events.size(), std::size_t(1));
    QVERIFY2(QString::fromStdString(events[0].text).contains(QLatin1String("INTENT_Radio_PlayRadio")),
             qPrintable(eventText(events[0])));
}

QTEST_GUILESS_MAIN(TestSimSoundServer)
#include "tst_simsoundserver.moc"
