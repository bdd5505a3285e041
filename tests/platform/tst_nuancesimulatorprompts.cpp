// The simulated speech server's spoken prompts (real mode): sentence by sentence, paused between
// sentences, aborted at once, written as WAV files, and failing clearly.
#include "nuanceapi/nuance_natp_api.h"
#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/speechaudio_p.h"
#include "simclient.h"

#include <QtTest>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if __has_include("nuanceapi/private/nuancesimulator_real_p.h")
// The header is only probed, not included. The macro decides which body
// spokenCommandIsRecognised() is built with: the real test, or a plain skip.
#define KOV_SIM_HAS_RECOGNIZER 1
#endif

using namespace NuanceSim;

namespace {

// One simulator is shared by the whole program, so settings, files and call counts would carry
// over from test to test. That is why init() and cleanup() both reset it.
Simulator& sim() { return Simulator::instance(); }

using Event = SimEvent;

// playing(3, 1) becomes "PromptPlaying(3, 1)". The text is added only when there is some, so
// events without text have no trailing comma.
QString describe(const Event& e)
{
    return QString::fromStdString(e.name + "(" + std::to_string(e.a) + ", " + std::to_string(e.b)
                                  + (e.text.empty() ? "" : ", " + e.text) + ")");
}

// Compared as text, so that a failure shows both lists.
QStringList described(const std::vector<Event>& events)
{
    QStringList list;
    for (const Event& e : events)
        list << describe(e);
    return list;
}

// Lets a test write its expected events in braces. The vector has to be built explicitly: passing
// the initializer list on as it is would pick this same overload again and never end.
QStringList described(std::initializer_list<Event> events) { return described(std::vector<Event>(events)); }

// The first number is the prompt's sentence count, the second the sentence now starting, counted
// from 1. The second of three sentences is playing(3, 2).
Event playing(int count, int current) { return {"PromptPlaying", count, current, {}}; }
// The call's status goes into a and the prompt's own result into b. Tests compare both, so an
// aborted prompt must say ABORTED twice.
Event promptResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Prompt_Status_enum_ result)
{
    return {"PromptResult", status, result, {}};
}

// A connected client that keeps the prompt answers (and a recognition's).
class Client : public SimClient {
public:
    // The names listed are the events that takeEvents() can return. The tests compare whole lists,
    // so a further name here would change what they have to expect.
    Client()
        : SimClient({"PromptPlaying", "PromptResult", "AbortResult", "RecogResult"})
    {
        connect();
    }
};

// Generous: a sanitizer build under an emulator speaks slowly.
constexpr Milliseconds PromptTimeout{120000};

} // namespace

class TestNuanceSimulatorPrompts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name. initTestCase() runs once, while init() and cleanup() run
    // around each test function and each of its data rows. A slot ending in _data supplies the
    // rows for the function of the same name.
    void initTestCase();
    void init();
    void cleanup();
    void sentencesSpokenIntoAFile_data();
    void sentencesSpokenIntoAFile();
    void pausedBetweenSentences();
    void abortStopsThePrompt();
    void failuresEndThePromptAtOnce_data();
    void failuresEndThePromptAtOnce();
    void audioPromptPlaysItsFile();
    void promptsEndingTogetherKeepTheirFiles();
    void scriptedUnlessAskedForAudio();
    void spokenCommandIsRecognised_data();
    void spokenCommandIsRecognised();

private:
    // A fresh folder for each test function and row.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Usable only after init() has made the folder, as m_folder is null until then.
    QTemporaryDir& dir() { return *m_folder; }
    // The caller's value, kept because the "no sound server" row overwrites the variable for the
    // whole process.
    QByteArray m_pulseServer;
    // Needed beside the value, since qgetenv() returns an empty array both for an unset variable
    // and for one set to nothing.
    bool m_pulseServerSet = false;
};

void TestNuanceSimulatorPrompts::initTestCase()
{
    m_pulseServerSet = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_pulseServer = qgetenv("PULSE_SERVER");
    std::string why;
    // A skip in initTestCase() skips the whole test class, so no later function has to check for
    // the speech synthesizer itself.
    if (!Espeak::available(&why))
        QSKIP(why.c_str());
}

void TestNuanceSimulatorPrompts::init()
{
    // Replacing the pointer destroys the previous folder and the files in it. No earlier WAV file
    // can therefore satisfy a check, and a row can expect its file to be prompt-1.wav.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // The reset comes first, so that the settings below are made on top of it. The second language
    // is the prompter's, which is the one that matters for speaking.
    sim().reset();
    sim().setEngine(Engine::Real);
    sim().setServerLanguages("en_US", "en_US");
    sim().setPromptFolder(dir().path().toStdString());
}

// Runs after a failed test too. The environment is therefore restored here and not at the end of
// the test that changes it, where a failing check would return early.
void TestNuanceSimulatorPrompts::cleanup()
{
    sim().reset();
    if (m_pulseServerSet)
        qputenv("PULSE_SERVER", m_pulseServer);
    else
        qunsetenv("PULSE_SERVER");
}

// PromptPlaying at each sentence's start, the end, and one WAV file of the whole prompt in the
// prompter's language.
void TestNuanceSimulatorPrompts::sentencesSpokenIntoAFile_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("en_US") << "en_US" << "Welcome to the car. Where do you want to go? Say a command!";
    QTest::newRow("de_DE") << "de_DE" << "Willkommen im Auto. Wohin soll es gehen? Sagen Sie ein Kommando!";
    QTest::newRow("fr_FR") << "fr_FR" << "Bienvenue. Où voulez-vous aller? Dites une commande!";
}

void TestNuanceSimulatorPrompts::sentencesSpokenIntoAFile()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    // Only the prompter's language changes with the row; the first language stays as init() set
    // it.
    sim().setServerLanguages("en_US", language.toStdString());
    Client client;
    QCOMPARE(client.play(text.toStdString()), nuance_natp_FB_STATUS_OK);
    // play() returning OK only means that the prompt was accepted. The outcome comes later as a
    // callback, so events and files are read after this wait and the one for idle.
    QVERIFY(sim().waitForCallback(Callback::PromptResult, PromptTimeout));
    QVERIFY(sim().waitForIdle());

    const QStringList expected = described({playing(3, 1), playing(3, 2), playing(3, 3),
                                         promptResult(nuance_natp_FB_STATUS_OK, nuance_natp_PROMPT_RESULT_OK)});
    QCOMPARE(described(client.takeEvents()), expected);
    const std::vector<std::string> files = sim().promptFiles();
    QCOMPARE(files.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(files[0]), dir().filePath(QStringLiteral("prompt-1.wav")));
    Pcm audio;
    std::string error;
    QVERIFY2(readWav(files[0], &audio, &error), error.c_str());
    // A readable header alone proves little. More than 32000 samples rule out an empty or cut-off
    // file, and the level check after it rules out a long but silent one.
    QVERIFY2(audio.samples.size() > 16000 * 2, qPrintable(QString::number(audio.samples.size())));
    QVERIFY2(rmsDbfs(audio) > -35.0, qPrintable(QString::number(rmsDbfs(audio))));
    QCOMPARE(sim().lastEngineError(), std::string());
}

// A pause holds the prompt after the sentence being spoken (the server goes idle); the resume
// continues, skipping as asked.
void TestNuanceSimulatorPrompts::pausedBetweenSentences()
{
    Client client;
    // Set before play(), so the first PromptPlaying cannot be missed. The pause is thus asked for
    // from within the callback, while sentence 1 is just starting.
    client.hook = [&client](const Event& e) {
        if (e.name == "PromptPlaying" && e.b == 1) {
            nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
            nuance_natp_HMI_call_HMI_FB_PromptPause(client.handle, &status);
        }
    };
    QCOMPARE(client.play("One. Two. Three."), nuance_natp_FB_STATUS_OK);
    // The pause is sent by the hook and not by this function. Only once it has arrived can an idle
    // server mean a held prompt.
    QVERIFY(sim().waitForCall(Fb::PromptPause));
    // Needs the long timeout, because sentence 1 is still spoken to its end before the server goes
    // idle.
    QVERIFY(sim().waitForIdle(PromptTimeout));
    // Idle but not finished: the play call is still waiting for its result.
    QCOMPARE(sim().pendingCount(Fb::PromptPlay), 1);
    QCOMPARE(described(client.takeEvents()), described({playing(3, 1)}));

    client.hook = nullptr;
    // Starts as FAILED, so the comparison with OK passes only if the call really wrote its status.
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    // The 1 is the number of sentences to skip. The prompt was held after sentence 1, so sentence
    // 2 is left out and the next event is playing(3, 3).
    nuance_natp_HMI_call_HMI_FB_PromptResume(client.handle, 1, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::PromptResult, PromptTimeout));
    QVERIFY(sim().waitForIdle());
    const QStringList expected = described({playing(3, 3),
                                         promptResult(nuance_natp_FB_STATUS_OK, nuance_natp_PROMPT_RESULT_OK)});
    QCOMPARE(described(client.takeEvents()), expected);
    // Pausing does not split the recording: both parts belong to one prompt and one file.
    QCOMPARE(sim().promptFiles().size(), std::size_t(1));
}

// An abort during the first sentence: no further sentence, the abort's answers, no file.
void TestNuanceSimulatorPrompts::abortStopsThePrompt()
{
    Client client;
    // Aborts from within the first PromptPlaying callback, with nine sentences still to come.
    client.hook = [&client](const Event& e) {
        if (e.name == "PromptPlaying" && e.b == 1) {
            nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
            nuance_natp_HMI_call_HMI_FB_Abort(client.handle, nuance_natp_FB_PROMPT_PLAY, &status);
        }
    };
    // Ten sentences, hence the count of 10 in the expected event. If the abort were ignored,
    // playing(10, 2) would follow and the lists would differ.
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "This prompt is long enough to be stopped. ";
    QCOMPARE(client.play(text), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::PromptResult, PromptTimeout));
    QVERIFY(sim().waitForIdle());
    // The order matters as well: the abort is answered first, then the prompt it ended.
    const QStringList expected = described({
        playing(10, 1), {"AbortResult", nuance_natp_FB_STATUS_OK, 0, {}},
        promptResult(nuance_natp_FB_STATUS_ABORTED, nuance_natp_PROMPT_RESULT_ABORTED)});
    QCOMPARE(described(client.takeEvents()), expected);
    QVERIFY(sim().promptFiles().empty());
    // promptFiles() is the simulator's own list, so the disk is checked too.
    QVERIFY(!QFile::exists(dir().filePath(QStringLiteral("prompt-1.wav"))));
}

// A prompt that cannot be spoken ends with FAILED at once, no sentence heard, and says why.
void TestNuanceSimulatorPrompts::failuresEndThePromptAtOnce_data()
{
    QTest::addColumn<QString>("folder"); // "-": the playback device
    QTest::addColumn<QString>("language");
    // An int and not the enum, so that the column needs no metatype of its own. The test casts it
    // back for play().
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    const QString text = QStringLiteral("Hello. Goodbye.");
    const int textType = nuance_natp_PROMPT_TYPE_TEXT;
    // The last column is a fragment that lastEngineError() must contain, not the full message. An
    // empty folder, as in the next row, keeps the one that init() set.
    QTest::newRow("no sound server") << "-" << "en_US" << textType << text << "no sound server";
    QTest::newRow("language without a voice") << "" << "xx_XX" << textType << text << "no voice for";
    QTest::newRow("no prompter language") << "" << "" << textType << text << "no prompter language";
    // The escaped quote matches the end of the quoted path in the message, whose beginning differs
    // from run to run with the temporary folder.
    QTest::newRow("folder missing") << "no/such/folder" << "en_US" << textType << text << "no/such/folder\" is not a folder";
    QTest::newRow("audio prompt missing") << "" << "en_US" << int(nuance_natp_PROMPT_TYPE_AUDIO) << "absent.wav"
                                          << "absent.wav";
    QTest::newRow("audio prompt not a WAV") << "" << "en_US" << int(nuance_natp_PROMPT_TYPE_AUDIO) << "garbage.wav"
                                            << "no RIFF/WAVE header";
}

void TestNuanceSimulatorPrompts::failuresEndThePromptAtOnce()
{
    QFETCH(QString, folder);
    QFETCH(QString, language);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, reason);

    if (folder == QLatin1String("-")) {
        // Nobody serves this address: the same as a PC without a sound server.
        qputenv("PULSE_SERVER", "unix:" + dir().filePath(QStringLiteral("no-sound-server")).toUtf8());
        // In the real mode an empty prompt folder means the playback device, and so the sound
        // server is needed.
        sim().setPromptFolder(std::string());
    } else if (!folder.isEmpty()) {
        // The path lies inside the fresh temporary folder, where nothing creates it, so it is sure
        // to be missing.
        sim().setPromptFolder(dir().filePath(folder).toStdString());
    }
    // Reached by the "xx_XX" row and by the one with an empty language. Listing xx_XX as installed
    // lets that row fail for its missing voice.
    if (language != QLatin1String("en_US")) {
        sim().setInstalledLanguages({"en_US"}, {"en_US", "xx_XX"});
        sim().setServerLanguages("en_US", language.toStdString());
    }
    {
        // The inner block closes the file, and so flushes it, before the prompt reads it. It is
        // written for all rows, though one alone plays it.
        QFile garbage(dir().filePath(QStringLiteral("garbage.wav")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("this is no audio");
    }
    // For audio prompts the row holds a bare file name, which becomes a full path here. Text is
    // passed on unchanged.
    const QString argument = type == nuance_natp_PROMPT_TYPE_AUDIO ? dir().filePath(text) : text;

    Client client;
    // Even a prompt that cannot be spoken is accepted with OK. The failure shows only in the
    // PromptResult callback.
    QCOMPARE(client.play(argument.toStdString(), nuance_natp_Prompt_Type_enum_(type)), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::PromptResult, PromptTimeout));
    QVERIFY(sim().waitForIdle());
    const QStringList expected = described({
        promptResult(nuance_natp_FB_STATUS_FAILED, nuance_natp_PROMPT_RESULT_FAILED)});
    QCOMPARE(described(client.takeEvents()), expected);
    const QString error = QString::fromStdString(sim().lastEngineError());
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(sim().promptFiles().empty());
    // Nothing half-written is left behind.
    const QStringList left = QDir(dir().path()).entryList({QStringLiteral("*.part*")}, QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

// An audio prompt is one sentence, whatever dots its name has, and sounds as its file.
void TestNuanceSimulatorPrompts::audioPromptPlaysItsFile()
{
    Pcm spoken;
    std::string error;
    // The synthesized samples serve twice: as the content of the file to play and as the reference
    // for what was played.
    QVERIFY(Espeak::synthesize("This is a recorded prompt.", Espeak::Voice(), &spoken, &error));
    // Three dots in the name: if they were taken for sentence ends, the count in PromptPlaying
    // would not be 1.
    const std::string path = dir().filePath(QStringLiteral("recorded.prompt.v2.wav")).toStdString();
    QVERIFY(writeWav(path, spoken, &error));

    Client client;
    QCOMPARE(client.play(path, nuance_natp_PROMPT_TYPE_AUDIO), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::PromptResult, PromptTimeout));
    QVERIFY(sim().waitForIdle());
    const QStringList expected = described({playing(1, 1),
                                         promptResult(nuance_natp_FB_STATUS_OK, nuance_natp_PROMPT_RESULT_OK)});
    QCOMPARE(described(client.takeEvents()), expected);
    QCOMPARE(sim().promptFiles().size(), std::size_t(1));
    Pcm played;
    QVERIFY(readWav(sim().promptFiles()[0], &played, &error));
    // Sample for sample equal, so the prompt path may neither resample the audio nor change its
    // level or add silence.
    QVERIFY(played.samples == spoken.samples);
}

// Prompts that end together each keep a file of their own: every file named once, none lost.
// Rounds of two short prompts started at once, so that their ends meet.
void TestNuanceSimulatorPrompts::promptsEndingTogetherKeepTheirFiles()
{
    Client client;
    constexpr int Rounds = 12;
    for (int round = 1; round <= Rounds; ++round) {
        // Both prompts are started before either result is waited for, so that they overlap.
        QCOMPARE(client.play("Yes."), nuance_natp_FB_STATUS_OK);
        QCOMPARE(client.play("Yes."), nuance_natp_FB_STATUS_OK);
        // The last argument counts results since the reset, not since the last wait. Round 3
        // therefore waits for the sixth.
        QVERIFY(sim().waitForCallback(Callback::PromptResult, PromptTimeout, 2 * round));
        QVERIFY(sim().waitForIdle(PromptTimeout));
    }
    const std::vector<std::string> files = sim().promptFiles();
    QCOMPARE(files.size(), std::size_t(2 * Rounds));
    // If two prompts took the same name, one would overwrite the other while the list still held
    // 24 entries. The set would then be smaller than 24.
    QSet<QString> distinct;
    for (const std::string& file : files) {
        distinct.insert(QString::fromStdString(file));
        QVERIFY2(QFile::exists(QString::fromStdString(file)), file.c_str());
    }
    QCOMPARE(distinct.size(), 2 * Rounds);
    // Counted on disk as well: 12 rounds of two prompts leave 24 files, with none that the list
    // does not know.
    QCOMPARE(QDir(dir().path()).entryList({QStringLiteral("prompt-*.wav")}, QDir::Files).size(), 2 * Rounds);
}

// Prompt files are the server's own data: the real mode plays them as the scripted mode does. The
// scripted mode speaks only when asked for the prompts' files.
void TestNuanceSimulatorPrompts::scriptedUnlessAskedForAudio()
{
    Client client;
    // No such file is created in this test, yet the prompt succeeds. A folder is set, but nothing
    // is written into it.
    QCOMPARE(client.play("intro.prompt", nuance_natp_PROMPT_TYPE_FILE), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::PromptResult));
    QVERIFY(sim().waitForIdle());
    // The same list serves all three prompts of this test: the prompt file and "One. Two." both
    // report two sentences.
    const QStringList twoSentences = described(
        {playing(2, 1), playing(2, 2), promptResult(nuance_natp_FB_STATUS_OK, nuance_natp_PROMPT_RESULT_OK)});
    QCOMPARE(described(client.takeEvents()), twoSentences);
    QVERIFY(sim().promptFiles().empty());

    // Scripted, no folder: silent, and no sound server is asked for.
    sim().setEngine(Engine::Scripted);
    sim().setPromptFolder(std::string());
    QCOMPARE(client.play("One. Two."), nuance_natp_FB_STATUS_OK);
    // The client has already had one result, so this waits for the second in all, and the last
    // prompt below for the third.
    QVERIFY(sim().waitForCallback(Callback::PromptResult, DefaultWaitTimeout, 2));
    QVERIFY(sim().waitForIdle());
    QCOMPARE(described(client.takeEvents()), twoSentences);
    QVERIFY(sim().promptFiles().empty());
    // Would hold a message if the missing folder had made the scripted mode try to play the sound.
    QCOMPARE(sim().lastEngineError(), std::string());

    // Scripted, with a folder: spoken into it.
    sim().setPromptFolder(dir().path().toStdString());
    QCOMPARE(client.play("One. Two."), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::PromptResult, PromptTimeout, 3));
    QVERIFY(sim().waitForIdle());
    QCOMPARE(described(client.takeEvents()), twoSentences);
    QCOMPARE(sim().promptFiles().size(), std::size_t(1));
    Pcm audio;
    std::string error;
    QVERIFY2(readWav(sim().promptFiles()[0], &audio, &error), error.c_str());
    QVERIFY(rmsDbfs(audio) > -35.0);
}

// A command said through the prompt path and heard by the real recognizer gives its own intent.
void TestNuanceSimulatorPrompts::spokenCommandIsRecognised_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("intent");
    QTest::newRow("radio") << "Turn on the radio." << "INTENT_Radio_PlayRadio";
    QTest::newRow("skip") << "Skip this song." << "INTENT_Ent_SkipTrack";
}

// The prompt's WAV file becomes the recognizer's input, so synthesis, file and recognition are
// tested as one chain without a microphone.
void TestNuanceSimulatorPrompts::spokenCommandIsRecognised()
{
#ifndef KOV_SIM_HAS_RECOGNIZER
    QSKIP("this build has no real recognizer");
#else
    QFETCH(QString, command);
    QFETCH(QString, intent);
    std::string why;
    // Being built with the recognizer is not enough. It may still be unable to run here, which
    // skips the test instead of failing it.
    if (!Simulator::realEngineAvailable(&why))
        QSKIP(why.c_str());
    Client client;
    QCOMPARE(client.play(command.toStdString()), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::PromptResult, PromptTimeout));
    QVERIFY(sim().waitForIdle());
    // Must hold before the first file is taken below, as indexing an empty list would be
    // undefined.
    QCOMPARE(sim().promptFiles().size(), std::size_t(1));
    // Drops the prompt's own events, so that the recognition's result is the single one left to
    // check.
    client.takeEvents();

    sim().setAudioFiles({sim().promptFiles()[0]});
    QCOMPARE(client.recognize({nuance_natp_INTENT_GROUP_TOPLEVEL}), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::RecogResult, PromptTimeout));
    QVERIFY(sim().waitForIdle());
    const std::vector<Event> events = client.takeEvents();
    QCOMPARE(events.size(), std::size_t(1));
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(events[0].b, (long long)nuance_natp_RECOG_RESULT_OK);
    // The intent is searched for within the text, which may hold more than its name.
    QVERIFY2(QString::fromStdString(events[0].text).contains(intent), events[0].text.c_str());
#endif
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestNuanceSimulatorPrompts)
#include "tst_nuancesimulatorprompts.moc"
