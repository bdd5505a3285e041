// A speaker's own voice in the simulated speech server's real mode: a voice the general model hears
// badly reads the enrolment sentences from WAV files, its transform is computed and chosen, and its
// commands (never among the sentences it read) are heard more often while speech that is no command
// is still not acted on; and each kind of bad enrolment is refused with its reason, the general
// model working on.
#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/nuancesimulator_realenrol_p.h"
#include "samplegrammar.h"
#include "spokenaudio.h"

#include <QtTest>

#include <QDir>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

using namespace NuanceSim;
using namespace NuanceSim::Real;

Q_DECLARE_METATYPE(NuanceSim::EnrolmentError)

namespace {

struct Command {
    const char* text;
    const char* intent;
    const char* slot; // "name=value" that must come with it, or ""
};

// Commands the enrolment sentences do not say.
const std::vector<Command>& commands()
{
    static const std::vector<Command> list = {
        {"call Hanna Kurz on mobile", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=2"},
        {"call Anna Berg", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=1"},
        {"dial Johanna Lind", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_ContactID=3"},
        {"phone Anna Berg at home", "INTENT_Phone_DialByContact", "RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Home"},
        {"tune to Radio Eins", "INTENT_Radio_SetRadioStationbyName", "RECOG_SLOT_Ent_StationIndex=3000000"},
        {"switch to Kulturwelle", "INTENT_Radio_SetRadioStationbyName", "RECOG_SLOT_Ent_StationIndex=3000001"},
        {"turn on the radio", "INTENT_Radio_PlayRadio", ""},
        {"play Blue Morning", "INTENT_Ent_PlayMusicByTitleSlot", "RECOG_SLOT_Ent_TitleID=10"},
        {"play music by The Long Roads", "INTENT_Ent_PlayMusicByArtistSlot", "RECOG_SLOT_Ent_ArtistID=60"},
        {"play the album Coastline", "INTENT_Ent_PlayMusicByAlbumSlot", "RECOG_SLOT_Ent_AlbumID=70"},
        {"next track", "INTENT_Ent_SkipTrack", ""},
        {"navigate to Berlin", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C1"},
        {"drive to Hamburg", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C2"},
        {"take me to Leipzig", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C3"},
        {"drive to Anna Berg", "INTENT_Nav_SetDestinationByContact", "RECOG_SLOT_Com_ContactID=1"},
        {"navigate to Leipzig", "INTENT_Nav_SetDestinationByAddress", "RECOG_SLOT_Nav_CityID=C3"},
    };
    return list;
}

const std::vector<const char*>& nonCommands()
{
    static const std::vector<const char*> list = {"what is the weather like tomorrow", "open the window please",
                                                  "tell me a joke", "read my new messages",
                                                  "remind me to buy some milk"};
    return list;
}

// The threads of this process now.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A listener that calls back into the enrolment on the thread that reports a change, as a view
// might: it must neither deadlock nor keep the adaptation's thread alive once it is over.
class CallingBack {
public:
    CallingBack()
        : m_id(Simulator::instance().addEnrolmentListener([this] {
            Simulator& simulator = Simulator::instance();
            const EnrolmentState state = simulator.enrolmentStatus().state;
            simulator.waitForEnrolment(Milliseconds(0));
            simulator.nextEnrolmentSentence();
            if (state == EnrolmentState::Done || state == EnrolmentState::Failed)
                m_ends.fetch_add(1);
        }))
    {
    }
    ~CallingBack() { Simulator::instance().removeEnrolmentListener(m_id); }
    int ends() const { return m_ends.load(); }

private:
    std::atomic<int> m_ends{0};
    const std::uint64_t m_id;
};

QString modelFile(const char* name)
{
    return QFileInfo(QString::fromStdString(Decoder::dictionaryPath())).path() + QStringLiteral("/en-us/") + name;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How a sentence is recorded: its noise, the seed of its noise (0: one per sentence) and its quiet
// before and after.
struct Reading {
    double snrDb = 30.0;
    std::uint32_t seed = 0;
    int leadMs = 300;
    int tailMs = 400;
};

// The accent voice the suite enrols: Caribbean English, which the general model hears worst.
SpokenAudio::Voice accentVoice()
{
    SpokenAudio::Voice voice;
    voice.name = "en-029";
    return voice;
}

} // namespace

class tst_SimEnrol : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void enrolledAccentIsHeard();
    void wellHeardVoiceIsNotMadeWorse();
    void adaptationThatHearsWorseIsNotKept_data();
    void adaptationThatHearsWorseIsNotKept();
    void badEnrolmentIsRefused_data();
    void badEnrolmentIsRefused();
    void damagedTransformIsDiscarded_data();
    void damagedTransformIsDiscarded();
    void speakersAreListedChosenAndForgotten();

private:
    QString sentenceFile(const std::string& text, const SpokenAudio::Voice& voice, int index,
                         const Reading& reading = Reading());
    void readSentences(int count, const SpokenAudio::Voice& voice, const Reading& reading = Reading());
    // Commands right and non-commands acted on, decoded by a decoder made now (with the transform
    // chosen at this moment).
    std::pair<int, int> score(const SpokenAudio::Voice& voice, QStringList* right = nullptr);

    QTemporaryDir m_root;
    std::unique_ptr<Pronouncer> m_pronouncer;
    std::shared_ptr<const Grammar> m_grammar;
};

void tst_SimEnrol::initTestCase()
{
    std::string why;
    if (!Simulator::realEngineAvailable(&why))
        QSKIP(("the real mode is not available: " + why).c_str());
    QVERIFY(m_root.isValid());
    qputenv("KOV_PLATFORM_ROOT", m_root.path().toLocal8Bit());
    m_pronouncer.reset(new Pronouncer(Decoder::dictionaryPath()));
    m_grammar = SampleGrammar::build(*m_pronouncer, &why);
    QVERIFY2(m_grammar, why.c_str());
}

void tst_SimEnrol::init()
{
    Simulator& simulator = Simulator::instance();
    simulator.cancelEnrolment();
    for (const std::string& speaker : simulator.speakers())
        QVERIFY(simulator.forgetSpeaker(speaker));
    QCOMPARE(simulator.speaker(), std::string());
}

void tst_SimEnrol::cleanupTestCase() { Simulator::instance().cancelEnrolment(); }

QString tst_SimEnrol::sentenceFile(const std::string& text, const SpokenAudio::Voice& voice, int index,
                                   const Reading& reading)
{
    std::string error;
    const Pcm pcm = SpokenAudio::speak(text, voice, reading.snrDb, reading.seed ? reading.seed : std::uint32_t(500 + index),
                                       &error, reading.leadMs, reading.tailMs);
    const QString path = m_root.filePath(QStringLiteral("read-%1-%2.wav")
                                             .arg(QString::fromStdString(voice.name))
                                             .arg(index));
    if (pcm.samples.empty() || !writeWav(path.toStdString(), pcm, &error))
        qWarning("%s", error.c_str());
    return path;
}

void tst_SimEnrol::readSentences(int count, const SpokenAudio::Voice& voice, const Reading& reading)
{
    Simulator& simulator = Simulator::instance();
    for (int i = 0; i < count; ++i) {
        const std::string sentence = simulator.nextEnrolmentSentence();
        QVERIFY(!sentence.empty());
        std::string error;
        QVERIFY2(simulator.addEnrolmentAudio(sentenceFile(sentence, voice, i, reading).toStdString(), &error),
                 error.c_str());
    }
}

std::pair<int, int> tst_SimEnrol::score(const SpokenAudio::Voice& voice, QStringList* rightOnes)
{
    Decoder decoder;
    std::string why;
    if (!decoder.setGrammar(*m_grammar, &why))
        return {-1, -1};
    const std::atomic<bool> cancel{false};
    int right = 0;
    int actedOn = 0;
    int index = 0;
    for (const Command& command : commands()) {
        std::string error;
        const Pcm pcm = SpokenAudio::speak(command.text, voice, 20.0, std::uint32_t(900 + index++), &error, 300, 300);
        const DecodeResult decoded = decoder.decode(pcm.samples, cancel, true);
        Grammar::Match match;
        if (!m_grammar->match(decoded.words, &match) || !acceptCommand(decoded, match)
            || match.intent->name != command.intent)
            continue;
        bool slot = !*command.slot;
        for (const auto& value : match.slotValues)
            slot = slot || (value.first + "=" + value.second) == command.slot;
        right += slot ? 1 : 0;
        if (slot && rightOnes)
            rightOnes->append(QString::fromLatin1(command.text));
    }
    for (const char* text : nonCommands()) {
        std::string error;
        const Pcm pcm = SpokenAudio::speak(text, voice, 20.0, std::uint32_t(900 + index++), &error, 300, 300);
        const DecodeResult decoded = decoder.decode(pcm.samples, cancel, true);
        Grammar::Match match;
        actedOn += m_grammar->match(decoded.words, &match) && acceptCommand(decoded, match) ? 1 : 0;
    }
    return {right, actedOn};
}

// The accent voice reads 20 sentences; its commands, which it never read, are heard more often,
// and its speech that is no command is still not acted on.
void tst_SimEnrol::enrolledAccentIsHeard()
{
    Simulator& simulator = Simulator::instance();
    const SpokenAudio::Voice voice = accentVoice();
    const std::pair<int, int> before = score(voice);
    QVERIFY(before.first >= 0);
    qInfo("before: commands right %d of %d, non-commands acted on %d", before.first, int(commands().size()),
          before.second);

    QVERIFY(simulator.startEnrolment("islander", 20));
    readSentences(20, voice);
    QCOMPARE(simulator.enrolmentStatus().sentencesRead, 20);
    const int threads = threadCount();
    std::string error;
    {
        const CallingBack listener;
        QVERIFY2(simulator.finishEnrolment(&error), error.c_str());
        QVERIFY(simulator.waitForEnrolment(Milliseconds(600000)));
        // Over once it says so: its listeners have heard the end and its thread is gone.
        QCOMPARE(listener.ends(), 1);
        QCOMPARE(threadCount(), threads);
    }
    const EnrolmentStatus status = simulator.enrolmentStatus();
    QVERIFY2(status.state == EnrolmentState::Done, status.reason.c_str());
    QCOMPARE(status.progress, 100);
    QCOMPARE(simulator.speaker(), std::string("islander"));
    QVERIFY(simulator.enrolmentAdapted());

    const std::pair<int, int> after = score(voice);
    const QByteArray counts = QByteArray::number(before.first) + " -> " + QByteArray::number(after.first) + " of "
        + QByteArray::number(int(commands().size()));
    qInfo("commands right %s; non-commands acted on %d -> %d", counts.constData(), before.second, after.second);
    QVERIFY2(after.first > before.first, counts);
    // Three in four of the commands it never read, heard in more noise than it read in (the
    // accuracy bench's larger sets of 60 commands reach 93% clean and 75% at 10 dB for this voice).
    QVERIFY2(after.first * 4 >= int(commands().size()) * 3, counts);
    QCOMPARE(after.second, 0);
}

// A voice the general model already hears well reads the fewest sentences, recorded as the example
// screen's training records them (20 dB, one noise for all, short quiet around): its commands are
// heard at least as well after as before, "turn on the radio" said the same way among them (it was
// heard as "i might turn on the radio" and refused), and its speech that is no command is still not
// acted on.
void tst_SimEnrol::wellHeardVoiceIsNotMadeWorse()
{
    Simulator& simulator = Simulator::instance();
    const SpokenAudio::Voice voice = SpokenAudio::voices().front();
    Reading reading;
    reading.snrDb = 20.0;
    reading.seed = 1000;
    reading.leadMs = 200;
    reading.tailMs = 200;
    const auto radio = [this, &voice, &reading] {
        Decoder decoder;
        std::string why;
        if (!decoder.setGrammar(*m_grammar, &why))
            return std::string("no grammar: ") + why;
        const Pcm pcm = SpokenAudio::speak("turn on the radio", voice, reading.snrDb, reading.seed, &why,
                                           reading.leadMs, reading.tailMs);
        const std::atomic<bool> cancel{false};
        const DecodeResult decoded = decoder.decode(pcm.samples, cancel, true);
        Grammar::Match match;
        if (!m_grammar->match(decoded.words, &match) || !acceptCommand(decoded, match))
            return "rejected: " + decoded.hypothesis;
        return match.intent->name;
    };
    QStringList rightBefore;
    const std::pair<int, int> before = score(voice, &rightBefore);
    QVERIFY(before.first >= 0);
    QCOMPARE(radio(), std::string("INTENT_Radio_PlayRadio"));

    QVERIFY(simulator.startEnrolment("driver", Simulator::MinEnrolmentSentences));
    readSentences(Simulator::MinEnrolmentSentences, voice, reading);
    std::string error;
    QVERIFY2(simulator.finishEnrolment(&error), error.c_str());
    QVERIFY(simulator.waitForEnrolment(Milliseconds(600000)));
    const EnrolmentStatus status = simulator.enrolmentStatus();
    QVERIFY2(status.state == EnrolmentState::Done, status.reason.c_str());
    QCOMPARE(simulator.speaker(), std::string("driver"));

    QCOMPARE(radio(), std::string("INTENT_Radio_PlayRadio"));
    QStringList rightAfter;
    const std::pair<int, int> after = score(voice, &rightAfter);
    const QByteArray counts = QByteArray::number(before.first) + " -> " + QByteArray::number(after.first) + " of "
        + QByteArray::number(int(commands().size())) + "; after: " + rightAfter.join(", ").toUtf8();
    qInfo("commands right %s; non-commands acted on %d -> %d", counts.constData(), before.second, after.second);
    QVERIFY2(after.first >= before.first, counts);
    QCOMPARE(after.second, 0);
}

// An adaptation is kept only where it hears the sentences held out from it no worse than the
// general model, in phones and against the phone loop alike.
void tst_SimEnrol::adaptationThatHearsWorseIsNotKept_data()
{
    QTest::addColumn<long>("generalPhones");
    QTest::addColumn<double>("generalBelowLoop");
    QTest::addColumn<long>("adaptedPhones");
    QTest::addColumn<double>("adaptedBelowLoop");
    QTest::addColumn<bool>("kept");
    QTest::newRow("better in both") << 80L << -12.0 << 30L << -20.0 << true;
    QTest::newRow("the same") << 40L << -15.0 << 40L << -15.0 << true;
    QTest::newRow("more phones wrong") << 40L << -15.0 << 41L << -25.0 << false;
    QTest::newRow("further below the loop") << 40L << -15.0 << 20L << -14.5 << false;
    QTest::newRow("worse in both") << 40L << -15.0 << 60L << -5.0 << false;
}

void tst_SimEnrol::adaptationThatHearsWorseIsNotKept()
{
    QFETCH(long, generalPhones);
    QFETCH(double, generalBelowLoop);
    QFETCH(long, adaptedPhones);
    QFETCH(double, adaptedBelowLoop);
    QFETCH(bool, kept);
    HeldOutFit general;
    general.phoneErrors = generalPhones;
    general.belowLoop = generalBelowLoop;
    HeldOutFit adapted;
    adapted.phoneErrors = adaptedPhones;
    adapted.belowLoop = adaptedBelowLoop;
    QCOMPARE(adaptationHearsNoWorse(general, adapted), kept);
}

void tst_SimEnrol::badEnrolmentIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<NuanceSim::EnrolmentError>("error");
    QTest::newRow("silence") << "silence" << EnrolmentError::NoSpeech;
    QTest::newRow("cut off midway") << "cut off" << EnrolmentError::CutOff;
    QTest::newRow("a few words") << "few" << EnrolmentError::TooFew;
    QTest::newRow("another speaker's talk") << "other talk" << EnrolmentError::Mismatch;
}

// Each bad enrolment is refused with its kind and a reason; the sentences read before a refused
// recording stay, no transform is stored and the general model (no speaker) stays in use.
void tst_SimEnrol::badEnrolmentIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(NuanceSim::EnrolmentError, error);
    Simulator& simulator = Simulator::instance();
    SpokenAudio::Voice voice;
    voice.name = "en-us";
    QVERIFY(simulator.startEnrolment("driver", 10));
    std::string why;
    if (kind == QLatin1String("silence") || kind == QLatin1String("cut off")) {
        readSentences(2, voice);
        const std::string sentence = simulator.nextEnrolmentSentence();
        Pcm pcm;
        if (kind == QLatin1String("silence")) {
            pcm = SpokenAudio::noise(3000, -75, 1);
        } else {
            std::string spoken;
            pcm = SpokenAudio::speak(sentence, voice, 30.0, 3, &spoken, 300, 300);
            pcm.samples.resize(pcm.samples.size() / 2);
        }
        const QString path = m_root.filePath(QStringLiteral("bad.wav"));
        QVERIFY(writeWav(path.toStdString(), pcm, &why));
        QVERIFY(!simulator.addEnrolmentAudio(path.toStdString(), &why));
        QVERIFY(!why.empty());
        QCOMPARE(simulator.enrolmentStatus().error, error);
        QCOMPARE(simulator.enrolmentStatus().sentencesRead, 2); // nothing lost
        QCOMPARE(simulator.nextEnrolmentSentence(), sentence);  // the same sentence again
        QCOMPARE(simulator.enrolmentStatus().state, EnrolmentState::Reading);
    } else if (kind == QLatin1String("few")) {
        readSentences(3, voice);
        QVERIFY(!simulator.finishEnrolment(&why));
        QVERIFY(!why.empty());
        QCOMPARE(simulator.enrolmentStatus().error, error);
        QCOMPARE(simulator.enrolmentStatus().sentencesRead, 3); // may read on
        QCOMPARE(simulator.enrolmentStatus().state, EnrolmentState::Reading);
    } else {
        // Someone else talking, not reading the sentences: every recording is speech, none follows.
        for (int i = 0; i < 10; ++i) {
            const std::string talk = nonCommands()[std::size_t(i) % nonCommands().size()];
            SpokenAudio::Voice other;
            other.name = "en-us+f3";
            QVERIFY2(simulator.addEnrolmentAudio(sentenceFile(talk + " and then some more words", other, 100 + i)
                                                     .toStdString(),
                                                 &why),
                     why.c_str());
        }
        const int threads = threadCount();
        const CallingBack listener;
        QVERIFY(simulator.finishEnrolment(&why));
        QVERIFY(simulator.waitForEnrolment(Milliseconds(600000)));
        QCOMPARE(listener.ends(), 1);
        QCOMPARE(threadCount(), threads);
        QCOMPARE(simulator.enrolmentStatus().state, EnrolmentState::Failed);
        QCOMPARE(simulator.enrolmentStatus().error, error);
        QVERIFY(!simulator.enrolmentStatus().reason.empty());
    }
    QVERIFY(simulator.speakers().empty());
    QCOMPARE(simulator.speaker(), std::string());
}

namespace {

// A speaker's folder holding the given means and variances (none when null, as a speaker stored
// by a release that adapted the means alone).
bool storeAdaptation(const QString& speaker, const QByteArray& means, const QByteArray& variances)
{
    const QString folder = QString::fromStdString(speakersFolder()) + QLatin1Char('/') + speaker;
    if (!QDir().mkpath(folder))
        return false;
    for (const auto& file : {std::make_pair(QStringLiteral("means"), means),
                             std::make_pair(QStringLiteral("variances"), variances)}) {
        if (file.second.isNull())
            continue;
        QFile out(folder + QLatin1Char('/') + file.first);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.second) != file.second.size())
            return false;
    }
    return true;
}

// The file with the float at `index` (counted from the end) set to `value`.
QByteArray withValue(QByteArray file, int index, float value)
{
    std::memcpy(file.data() + file.size() - 4 * index, &value, 4);
    return file;
}

} // namespace

void tst_SimEnrol::damagedTransformIsDiscarded_data()
{
    QTest::addColumn<QByteArray>("means");
    QTest::addColumn<QByteArray>("variances");
    const QByteArray means = readAll(modelFile("means"));
    const QByteArray variances = readAll(modelFile("variances"));
    QVERIFY(!means.isEmpty() && !variances.isEmpty());
    QTest::newRow("empty means") << QByteArray() << variances;
    QTest::newRow("means cut short") << means.left(means.size() / 2) << variances;
    QTest::newRow("another header") << QByteArray(means).replace("version 1.0", "version 9.9") << variances;
    QTest::newRow("a mean not a number") << withValue(means, 100, std::nanf("")) << variances;
    QTest::newRow("a mean out of range") << withValue(means, 100, 1e6f) << variances;
    QTest::newRow("an infinite mean") << withValue(means, 7, INFINITY) << variances;
    QTest::newRow("text") << QByteArray("garbage") << QByteArray("garbage");
    // Within a voice's range but not the file written: the decoder would end the process on it.
    QTest::newRow("a mean changed, its checksum not") << withValue(means, 100, 1.5f) << variances;
    QTest::newRow("a variance changed, its checksum not") << means << withValue(variances, 100, 2.0f);
    QTest::newRow("variances cut short") << means << variances.left(variances.size() / 2);
    QTest::newRow("a variance out of range") << means << withValue(variances, 100, 1e7f);
    QTest::newRow("a negative variance") << means << withValue(variances, 5, -1.0f);
    QTest::newRow("a variance not a number") << means << withValue(variances, 9, std::nanf(""));
}

// An adaptation damaged on disk is neither chosen nor applied: the general model hears on.
void tst_SimEnrol::damagedTransformIsDiscarded()
{
    QFETCH(QByteArray, means);
    QFETCH(QByteArray, variances);
    Simulator& simulator = Simulator::instance();
    QVERIFY(storeAdaptation(QStringLiteral("damaged"), means, variances));
    std::string why;
    QVERIFY(!simulator.setSpeaker("damaged", &why));
    QVERIFY(!why.empty());
    QCOMPARE(simulator.speaker(), std::string());
    // Chosen before it was damaged: discarded with a reason when the decoder is made.
    QFile choice(QString::fromStdString(speakersFolder()) + QStringLiteral("/current"));
    QVERIFY(choice.open(QIODevice::WriteOnly));
    choice.write("damaged\n");
    choice.close();
    std::string problem;
    QCOMPARE(activeAdaptation(&problem), std::string());
    QVERIFY(!problem.empty());
    QCOMPARE(simulator.speaker(), std::string());
    // The general model still hears a command.
    SpokenAudio::Voice voice;
    Decoder decoder;
    QVERIFY2(decoder.setGrammar(*m_grammar, &why), why.c_str());
    const Pcm pcm = SpokenAudio::speak("turn on the radio", voice, 20.0, 1, &why, 300, 300);
    const std::atomic<bool> cancel{false};
    const DecodeResult decoded = decoder.decode(pcm.samples, cancel, true);
    Grammar::Match match;
    QVERIFY(m_grammar->match(decoded.words, &match) && acceptCommand(decoded, match));
    QCOMPARE(QString::fromStdString(match.intent->name), QStringLiteral("INTENT_Radio_PlayRadio"));
    QVERIFY(choice.remove());
}

// A stored adaptation is listed, chosen (and the choice holds in the file the next start reads),
// put aside for the general model, and forgotten; names that are none are refused.
void tst_SimEnrol::speakersAreListedChosenAndForgotten()
{
    Simulator& simulator = Simulator::instance();
    std::string why;
    QVERIFY(!simulator.setSpeaker("nobody", &why));
    QVERIFY(!simulator.setSpeaker("../escape", &why));
    QVERIFY(!simulator.startEnrolment("", 10, &why));
    QCOMPARE(simulator.enrolmentStatus().error, EnrolmentError::BadName);
    QVERIFY(!simulator.startEnrolment("a/b", 10, &why));
    QVERIFY(!simulator.startEnrolment("fine", 3, &why));
    QVERIFY(!simulator.addEnrolmentAudio("/nonexistent.wav", &why));
    QCOMPARE(simulator.enrolmentStatus().error, EnrolmentError::NotReading);

    // The model's own parameters: an adaptation that changed nothing, whole and of its shape.
    QVERIFY(storeAdaptation(QStringLiteral("kept"), readAll(modelFile("means")), readAll(modelFile("variances"))));
    QCOMPARE(simulator.speakers(), std::vector<std::string>{"kept"});
    QVERIFY2(simulator.setSpeaker("kept", &why), why.c_str());
    QCOMPARE(simulator.speaker(), std::string("kept"));
    std::string problem;
    QVERIFY(!activeAdaptation(&problem).empty());
    QVERIFY(simulator.setSpeaker(""));
    QCOMPARE(simulator.speaker(), std::string());
    QVERIFY(simulator.setSpeaker("kept"));
    QVERIFY(simulator.forgetSpeaker("kept"));
    QVERIFY(simulator.speakers().empty());
    QCOMPARE(simulator.speaker(), std::string());
    QVERIFY(!simulator.forgetSpeaker("kept", &why));

    // A speaker stored before the variances were adapted too: its means alone are used.
    QVERIFY(storeAdaptation(QStringLiteral("older"), readAll(modelFile("means")), QByteArray()));
    QCOMPARE(simulator.speakers(), std::vector<std::string>{"older"});
    QVERIFY2(simulator.setSpeaker("older", &why), why.c_str());
    QVERIFY(!activeAdaptation(&problem).empty());
    QVERIFY2(problem.empty(), problem.c_str());
    QVERIFY(simulator.forgetSpeaker("older"));
}

QTEST_GUILESS_MAIN(tst_SimEnrol)
#include "tst_simenrol.moc"
