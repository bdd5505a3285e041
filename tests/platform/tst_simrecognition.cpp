// The simulated speech server's real mode: spoken commands over the demo host's sample data are
// recognised with their intent and the entries they name, other speech and noise are rejected,
// the signals come in order, an abort ends a decode, and bad input fails with a clear reason.
#include "nuanceapi/nuance_natp_api.h"
#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/speechaudio_p.h"
#include "privatesoundserver.h"
#include "simclient.h"
#include "spokenaudio.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace NuanceSim;

Q_DECLARE_METATYPE(PrivateSoundServer::Kind)

namespace {

const std::chrono::milliseconds Patience{120000}; // a generous bound for a slow, emulated machine

using Seen = SimEvent;

// A client connected to the real mode, its InitStart seen, that ends the connection as it goes.
class Client : public SimClient {
public:
    Client()
        : SimClient({"InitStart", "RecogLanguageResult", "StateSet", "SoundLevel", "RecogResult", "DictationResult",
                     "RecordAudioResult", "AbortResult", "ADBResult", "MediaResult"})
    {
        connect("sim");
        waitFor("InitStart");
    }
    ~Client() { exit(); }

    nuance_natp_FB_Status_enum_ recognize(const std::vector<long long>& groups)
    {
        return SimClient::recognize(groups, nuance_natp_Dialog_Type_enum_(0), false);
    }
};

const long long TopLevel = 105;
const long long PhoneGroup = 82;

// One spoken command and what the result must name.
struct Command {
    const char* text;
    const char* intent;
    std::map<std::string, std::string> slotValues;
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> list = {
        {"call Hanna Kurz on mobile", "INTENT_Phone_DialByContact",
         {{"RECOG_SLOT_Com_ContactID", "2"}, {"RECOG_SLOT_Com_Phonetype", "SpeechPhoneType_Mobile"}}},
        {"call Anna Berg", "INTENT_Phone_DialByContact", {{"RECOG_SLOT_Com_ContactID", "1"}}},
        {"dial Johanna Lind", "INTENT_Phone_DialByContact", {{"RECOG_SLOT_Com_ContactID", "3"}}},
        {"phone Hanna Kurz at home", "INTENT_Phone_DialByContact",
         {{"RECOG_SLOT_Com_ContactID", "2"}, {"RECOG_SLOT_Com_Phonetype", "SpeechPhoneType_Home"}}},
        {"call Johanna Lind on mobile", "INTENT_Phone_DialByContact",
         {{"RECOG_SLOT_Com_ContactID", "3"}, {"RECOG_SLOT_Com_Phonetype", "SpeechPhoneType_Mobile"}}},
        {"dial Anna Berg at work", "INTENT_Phone_DialByContact",
         {{"RECOG_SLOT_Com_ContactID", "1"}, {"RECOG_SLOT_Com_Phonetype", "SpeechPhoneType_Work"}}},
        {"call Hanna Kurz", "INTENT_Phone_DialByContact", {{"RECOG_SLOT_Com_ContactID", "2"}}},
        {"phone Anna Berg on mobile", "INTENT_Phone_DialByContact",
         {{"RECOG_SLOT_Com_ContactID", "1"}, {"RECOG_SLOT_Com_Phonetype", "SpeechPhoneType_Mobile"}}},
        {"call Johanna", "INTENT_Phone_DialByContact", {{"RECOG_SLOT_Com_ContactID", "3"}}},
        {"dial Hanna Kurz", "INTENT_Phone_DialByContact", {{"RECOG_SLOT_Com_ContactID", "2"}}},
        {"dial Johanna Lind at home", "INTENT_Phone_DialByContact",
         {{"RECOG_SLOT_Com_ContactID", "3"}, {"RECOG_SLOT_Com_Phonetype", "SpeechPhoneType_Home"}}},
        {"tune to Radio Eins", "INTENT_Radio_SetRadioStationbyName", {{"RECOG_SLOT_Ent_StationIndex", "3000000"}}},
        {"switch to Kulturwelle", "INTENT_Radio_SetRadioStationbyName", {{"RECOG_SLOT_Ent_StationIndex", "3000001"}}},
        {"listen to Radio Zwei", "INTENT_Radio_SetRadioStationbyName", {{"RECOG_SLOT_Ent_StationIndex", "2000002"}}},
        {"tune in to Kulturwelle", "INTENT_Radio_SetRadioStationbyName", {{"RECOG_SLOT_Ent_StationIndex", "3000001"}}},
        {"play Radio Eins", "INTENT_Radio_SetRadioStationbyName", {{"RECOG_SLOT_Ent_StationIndex", "3000000"}}},
        {"turn on the radio", "INTENT_Radio_PlayRadio", {}},
        {"switch on the radio", "INTENT_Radio_PlayRadio", {}},
        {"listen to Radio Eins", "INTENT_Radio_SetRadioStationbyName", {{"RECOG_SLOT_Ent_StationIndex", "3000000"}}},
        {"tune to Radio Zwei", "INTENT_Radio_SetRadioStationbyName", {{"RECOG_SLOT_Ent_StationIndex", "2000002"}}},
        {"play Blue Morning", "INTENT_Ent_PlayMusicByTitleSlot", {{"RECOG_SLOT_Ent_TitleID", "10"}}},
        {"play the song Night Drive", "INTENT_Ent_PlayMusicByTitleSlot", {{"RECOG_SLOT_Ent_TitleID", "11"}}},
        {"play songs by The Long Roads", "INTENT_Ent_PlayMusicByArtistSlot", {{"RECOG_SLOT_Ent_ArtistID", "60"}}},
        {"play music by The Long Roads", "INTENT_Ent_PlayMusicByArtistSlot", {{"RECOG_SLOT_Ent_ArtistID", "60"}}},
        {"play the album Coastline", "INTENT_Ent_PlayMusicByAlbumSlot", {{"RECOG_SLOT_Ent_AlbumID", "70"}}},
        {"play album Coastline", "INTENT_Ent_PlayMusicByAlbumSlot", {{"RECOG_SLOT_Ent_AlbumID", "70"}}},
        {"next track", "INTENT_Ent_SkipTrack", {}},
        {"skip this song", "INTENT_Ent_SkipTrack", {}},
        {"play the song Blue Morning", "INTENT_Ent_PlayMusicByTitleSlot", {{"RECOG_SLOT_Ent_TitleID", "10"}}},
        {"play Night Drive", "INTENT_Ent_PlayMusicByTitleSlot", {{"RECOG_SLOT_Ent_TitleID", "11"}}},
        {"navigate to Berlin", "INTENT_Nav_SetDestinationByAddress", {{"RECOG_SLOT_Nav_CityID", "C1"}}},
        {"drive to Hamburg", "INTENT_Nav_SetDestinationByAddress", {{"RECOG_SLOT_Nav_CityID", "C2"}}},
        {"take me to Leipzig", "INTENT_Nav_SetDestinationByAddress", {{"RECOG_SLOT_Nav_CityID", "C3"}}},
        {"navigate to Hauptstraße five in Berlin", "INTENT_Nav_SetDestinationByAddress",
         {{"RECOG_SLOT_Nav_CityID", "C1"}, {"RECOG_SLOT_Nav_StreetID", "S1"}, {"RECOG_SLOT_Nav_Housenumber", "5"}}},
        {"drive to Goethestraße twelve in Hamburg", "INTENT_Nav_SetDestinationByAddress",
         {{"RECOG_SLOT_Nav_CityID", "C2"}, {"RECOG_SLOT_Nav_StreetID", "S2"}, {"RECOG_SLOT_Nav_Housenumber", "12"}}},
        {"navigate to Goethestraße in Leipzig", "INTENT_Nav_SetDestinationByAddress",
         {{"RECOG_SLOT_Nav_CityID", "C3"}, {"RECOG_SLOT_Nav_StreetID", "S2"}}},
        {"take me to Hauptstraße three in Berlin", "INTENT_Nav_SetDestinationByAddress",
         {{"RECOG_SLOT_Nav_CityID", "C1"}, {"RECOG_SLOT_Nav_StreetID", "S1"}, {"RECOG_SLOT_Nav_Housenumber", "3"}}},
        {"navigate to Hanna Kurz", "INTENT_Nav_SetDestinationByContact", {{"RECOG_SLOT_Com_ContactID", "2"}}},
        {"drive to Anna Berg", "INTENT_Nav_SetDestinationByContact", {{"RECOG_SLOT_Com_ContactID", "1"}}},
        {"take me to Johanna Lind", "INTENT_Nav_SetDestinationByContact", {{"RECOG_SLOT_Com_ContactID", "3"}}},
        {"drive to Berlin", "INTENT_Nav_SetDestinationByAddress", {{"RECOG_SLOT_Nav_CityID", "C1"}}},
        {"navigate to Leipzig", "INTENT_Nav_SetDestinationByAddress", {{"RECOG_SLOT_Nav_CityID", "C3"}}},
        {"take me to Hamburg", "INTENT_Nav_SetDestinationByAddress", {{"RECOG_SLOT_Nav_CityID", "C2"}}},
        {"switch to Radio Zwei", "INTENT_Radio_SetRadioStationbyName", {{"RECOG_SLOT_Ent_StationIndex", "2000002"}}},
    };
    return list;
}

const std::vector<const char*>& nonCommands()
{
    static const std::vector<const char*> list = {
        "what is the weather like tomorrow", "open the window please", "how far is the next gas station",
        "I would like a cup of coffee", "tell me a joke", "set the temperature to twenty degrees",
        "read my new messages", "what time is it now", "turn off the lights in the kitchen",
        "remind me to buy some milk"};
    return list;
}

QString toSpoken(QString text)
{
    // What a speaker says for the street names' "ß".
    return text.replace(QStringLiteral("ß"), QStringLiteral("ss"));
}

} // namespace

class tst_SimRecognition : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void recognisesTheTestSet();
    void cleanAudioIsHeard_data();
    void cleanAudioIsHeard();
    void peopleNotTalkingToTheCarAreRejected();
    void signalsComeInOrder();
    void abortEndsADecode();
    void silenceTimesOut();
    void languageWithoutModelFails();
    void badAudioFailsWithReason_data();
    void badAudioFailsWithReason();
    void grammarFollowsTheVocabularies();
    void replacedBookOfTheSameSizeAndTime();
    void recordingWritesWhatWasHeard();
    void microphoneWithoutSoundServer();
    void dictationUsesTheGeneralModel();
    void nothingToListenTo();
    void twoRequestsInARowAreBothAnswered();
    void overlongEntryIsLeftOutAndNamed();
    void firstRecognitionAfterAGrammarChange();
    void largeAddressBookIsHeardInTime();
    void veryLargeBookChecksANameAgainstFewOthers();
    void abortStopsTheGrammarsPreparation();
    void uploadPreparesTheGrammar();
    void firstAnswerAfterALargeUploadIsQuick();
    void microphoneHearsCommandsThroughASoundServer_data();
    void microphoneHearsCommandsThroughASoundServer();
    void promptsReachTheSoundServer_data();
    void promptsReachTheSoundServer();
    void soundServerGoneMidRecognition_data();
    void soundServerGoneMidRecognition();

private:
    QString contactsWith(const QString& name, const QByteArray& extraLines);
    void uploadContacts(Client& client, const QString& path);
    QString speak(const QString& text, std::size_t index, double snrDb = 20.0);
    void loadSampleVocabularies(Client& client);
    Seen recognizeFile(Client& client, const QString& path, const std::vector<long long>& groups = {TopLevel});

    QTemporaryDir m_dir;
    QString m_samples;
    QHash<QString, QString> m_spoken; // what speak() said, by text, voice and noise
};

void tst_SimRecognition::initTestCase()
{
    std::string why;
    if (!Simulator::realEngineAvailable(&why))
        QSKIP(("the real mode is not available: " + why).c_str());
    QVERIFY(m_dir.isValid());
    m_samples = QStringLiteral(KOV_SAMPLE_VOCABULARIES);
}

void tst_SimRecognition::cleanupTestCase() { Simulator::instance().reset(); }

void tst_SimRecognition::init()
{
    // Which part of the suite this run is (the build runs the two side by side); all without one.
    static const QByteArray part = qgetenv("KOV_SIMRECOGNITION_PART");
    static const std::set<std::string> soundServerFunctions{
        "microphoneWithoutSoundServer", "microphoneHearsCommandsThroughASoundServer", "promptsReachTheSoundServer",
        "soundServerGoneMidRecognition"};
    const bool soundServer = soundServerFunctions.count(QTest::currentTestFunction()) != 0;
    if ((part == "soundserver" && !soundServer) || (part == "decoder" && soundServer))
        QSKIP("in the suite's other part (KOV_SIMRECOGNITION_PART)");
    Simulator& simulator = Simulator::instance();
    simulator.reset();
    simulator.setEngine(Engine::Real);
}

// The command said by the test set's next voice over a seeded noise floor, as a WAV file.
QString tst_SimRecognition::speak(const QString& text, std::size_t index, double snrDb)
{
    // Said once and kept: the synthesiser does not say a text twice alike, and a test that hears
    // the same file again compares like with like.
    const QString key = QStringLiteral("%1|%2|%3").arg(text).arg(index).arg(snrDb);
    const auto kept = m_spoken.constFind(key);
    if (kept != m_spoken.constEnd())
        return kept.value();
    static const std::vector<SpokenAudio::Voice> voices = SpokenAudio::voices();
    const SpokenAudio::Voice& voice = voices[index % voices.size()];
    const QString path = m_dir.filePath(QStringLiteral("utterance-%1.wav").arg(m_spoken.size()));
    std::string error;
    const Pcm pcm = SpokenAudio::speak(toSpoken(text).toStdString(), voice, snrDb, std::uint32_t(1000 + index), &error,
                                       200, 200);
    if (pcm.samples.empty() || !writeWav(path.toStdString(), pcm, &error)) {
        qWarning("%s: %s", SpokenAudio::describe(voice).c_str(), error.c_str());
        return QString();
    }
    m_spoken.insert(key, path);
    return path;
}

// The demo host's sample data as the client uploads it: contacts and media phonetized, the
// stations, cities and streets as the recognition's dynamic vocabularies.
void tst_SimRecognition::loadSampleVocabularies(Client& client)
{
    const std::size_t from = client.count();
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    const std::string contacts = QDir(m_samples).filePath(QStringLiteral("contacts.eco")).toStdString();
    nuance_natp_HMI_call_HMI_FB_ADBChanged(client.handle, "phone_1", contacts.c_str(),
                                           nuance_natp_UPDATE_ACTION_FULLUPDATE, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    const std::string media = QDir(m_samples).filePath(QStringLiteral("media.eco")).toStdString();
    nuance_natp_HMI_call_HMI_FB_MediaChanged(client.handle, "MEDIA_1", media.c_str(),
                                             nuance_natp_UPDATE_ACTION_FULLUPDATE, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QVERIFY(client.waitFor("ADBResult", from) >= 0);
    QVERIFY(client.waitFor("MediaResult", from) >= 0);
    client.addDynamic(QDir(m_samples).filePath(QStringLiteral("stations.eco")).toStdString(),
                      nuance_natp_DYN_VOCAB_TUNER_STATION);
    client.addDynamic(QDir(m_samples).filePath(QStringLiteral("cities.eco")).toStdString(),
                      nuance_natp_DYN_VOCAB_NAV_CITY);
    client.addDynamic(QDir(m_samples).filePath(QStringLiteral("streets.eco")).toStdString(),
                      nuance_natp_DYN_VOCAB_NAV_STREET);

    nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged(client.handle, "en_US", &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    const int result = client.waitFor("RecogLanguageResult", from);
    QVERIFY(result >= 0);
    QCOMPARE(client.since(std::size_t(result)).front().a, (long long)nuance_natp_FB_STATUS_OK);
}

Seen tst_SimRecognition::recognizeFile(Client& client, const QString& path, const std::vector<long long>& groups)
{
    Simulator::instance().setAudioFiles({path.toStdString()});
    const std::size_t from = client.count();
    if (client.recognize(groups) != nuance_natp_FB_STATUS_OK)
        return Seen{"not accepted"};
    const int at = client.waitFor("RecogResult", from);
    if (at < 0)
        return Seen{"no answer"};
    return client.since(std::size_t(at)).front();
}

namespace {

// The reason a failed recognition's answer gives (its member "error"); empty without one.
QString failureReasonOf(const std::string& json)
{
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    return root.value(QStringLiteral("error")).toString();
}

// The intent and the slotValues of the first reading, by name.
std::pair<std::string, std::map<std::string, std::string>> firstReading(const std::string& json)
{
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    const QJsonObject intent = root.value(QStringLiteral("results")).toArray().at(0).toObject();
    std::map<std::string, std::string> slotValues;
    const QJsonObject entry = intent.value(QStringLiteral("entrylist")).toArray().at(0).toObject();
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.key().startsWith(QLatin1String("RECOG_SLOT_")))
            slotValues[it.key().toStdString()] = it.value().toString().toStdString();
    }
    return {intent.value(QStringLiteral("intent")).toString().toStdString(), slotValues};
}

// Whether the result names the command's intent and every slot it must.
bool exactly(const Seen& result, const Command& command)
{
    const auto reading = firstReading(result.text);
    bool exact = result.b == nuance_natp_RECOG_RESULT_OK && reading.first == command.intent;
    for (const auto& slot : command.slotValues) {
        auto found = reading.second.find(slot.first);
        exact = exact && found != reading.second.end() && found->second == slot.second;
    }
    return exact;
}

} // namespace

void tst_SimRecognition::recognisesTheTestSet()
{
    Client client;
    loadSampleVocabularies(client);
    int right = 0;
    std::size_t index = 0;
    QStringList misses;
    for (const Command& command : commands()) {
        const QString path = speak(QString::fromUtf8(command.text), index++);
        QVERIFY2(!path.isEmpty(), command.text);
        const Seen result = recognizeFile(client, path);
        QCOMPARE(result.name, std::string("RecogResult"));
        const auto reading = firstReading(result.text);
        bool exact = result.b == nuance_natp_RECOG_RESULT_OK && reading.first == command.intent;
        for (const auto& slot : command.slotValues) {
            auto found = reading.second.find(slot.first);
            exact = exact && found != reading.second.end() && found->second == slot.second;
        }
        if (exact)
            ++right;
        else
            misses << QStringLiteral("\"%1\" → %2 (heard \"%3\")")
                          .arg(QString::fromUtf8(command.text), QString::fromStdString(result.text),
                               QString::fromStdString(Simulator::instance().lastHeard()));
    }
    int rejected = 0;
    QStringList accepted;
    for (const char* text : nonCommands()) {
        const QString path = speak(QString::fromLatin1(text), index++);
        QVERIFY(!path.isEmpty());
        const Seen result = recognizeFile(client, path);
        if (result.b == nuance_natp_RECOG_RESULT_REJECTED || result.b == nuance_natp_RECOG_RESULT_INITIAL_TIMEOUT)
            ++rejected;
        else
            accepted << QStringLiteral("\"%1\" → %2").arg(QString::fromLatin1(text), QString::fromStdString(result.text));
    }
    // Noise alone, at several levels.
    for (int n = 0; n < 4; ++n) {
        const Pcm pcm = SpokenAudio::noise(2000, -50.0 + 8.0 * n, std::uint32_t(77 + n));
        const QString path = m_dir.filePath(QStringLiteral("noise-%1.wav").arg(n));
        std::string error;
        QVERIFY2(writeWav(path.toStdString(), pcm, &error), error.c_str());
        const Seen result = recognizeFile(client, path);
        if (result.b == nuance_natp_RECOG_RESULT_REJECTED || result.b == nuance_natp_RECOG_RESULT_INITIAL_TIMEOUT)
            ++rejected;
        else
            accepted << QStringLiteral("noise %1 → %2").arg(n).arg(QString::fromStdString(result.text));
    }
    const int total = int(commands().size());
    const int outside = int(nonCommands().size()) + 4;
    qInfo("commands exactly right: %d of %d (%.1f%%); non-commands and noise rejected: %d of %d (%.1f%%)", right,
          total, 100.0 * right / total, rejected, outside, 100.0 * rejected / outside);
    for (const QString& miss : misses)
        qInfo("missed: %s", qPrintable(miss));
    for (const QString& wrong : accepted)
        qInfo("accepted: %s", qPrintable(wrong));
    QVERIFY2(right * 10 >= total * 9, "fewer than 90% of the commands recognised exactly");
    QVERIFY2(rejected * 5 >= outside * 4, "fewer than 80% of the non-commands and noise files rejected");
}

// Synthesized audio without any noise floor (digital silence around the words, as espeak-ng
// writes it): the integration guide's example as printed there (espeak-ng's US voice), and others,
// fast speech among them.
void tst_SimRecognition::cleanAudioIsHeard_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<double>("speed"); // 1.0 is the voice's own pace
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("intent");
    QTest::addColumn<QString>("slotValue"); // name=value the answer must carry, or ""
    QTest::newRow("the guide's example") << "en-us" << 1.0 << "call Hanna Kurz on mobile"
                                         << "INTENT_Phone_DialByContact" << "RECOG_SLOT_Com_ContactID=2";
    QTest::newRow("radio, US voice") << "en-us" << 1.0 << "turn on the radio" << "INTENT_Radio_PlayRadio" << "";
    QTest::newRow("asked politely") << "en-us" << 1.0 << "could you play the album Coastline"
                                    << "INTENT_Ent_PlayMusicByAlbumSlot" << "RECOG_SLOT_Ent_AlbumID=70";
    QTest::newRow("fast, a short first word") << "en-us" << 1.2 << "dial Anna Berg at work"
                                              << "INTENT_Phone_DialByContact" << "RECOG_SLOT_Com_ContactID=1";
}

void tst_SimRecognition::cleanAudioIsHeard()
{
    QFETCH(QString, voice);
    QFETCH(double, speed);
    QFETCH(QString, text);
    QFETCH(QString, intent);
    QFETCH(QString, slotValue);
    Client client;
    loadSampleVocabularies(client);
    SpokenAudio::Voice speaker;
    speaker.name = voice.toStdString();
    speaker.speed = speed;
    std::string error;
    const Pcm pcm = SpokenAudio::speak(text.toStdString(), speaker, 200.0, 1, &error, 300, 300);
    const QString path = m_dir.filePath(QStringLiteral("clean.wav"));
    QVERIFY2(!pcm.samples.empty() && writeWav(path.toStdString(), pcm, &error), error.c_str());
    const Seen result = recognizeFile(client, path);
    QCOMPARE(result.b, (long long)nuance_natp_RECOG_RESULT_OK);
    const auto reading = firstReading(result.text);
    QCOMPARE(QString::fromStdString(reading.first), intent);
    if (!slotValue.isEmpty()) {
        const QStringList pair = slotValue.split(QLatin1Char('='));
        const auto found = reading.second.find(pair[0].toStdString());
        QVERIFY2(found != reading.second.end(), qPrintable(pair[0]));
        QCOMPARE(QString::fromStdString(found->second), pair[1]);
    }
}

// Real people ordering coffee (recordings in human-nocommands of the voice folder, outside the
// project: KOV_VOICE_DIR at build or run time, ../shared/voice by default; skipped where they are
// absent): speech not meant for the car is rejected. These recordings were left out when the
// rejection was calibrated.
void tst_SimRecognition::peopleNotTalkingToTheCarAreRejected()
{
    const QString voice = qEnvironmentVariable("KOV_VOICE_DIR");
    const QString folder = voice.isEmpty() ? QStringLiteral(KOV_HUMAN_NOCOMMANDS)
                                           : QDir(voice).filePath(QStringLiteral("human-nocommands"));
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (!QDir(folder).exists() || sox.isEmpty())
        QSKIP(qPrintable(QStringLiteral("needs %1 (set KOV_VOICE_DIR) and sox to read its FLAC files").arg(folder)));
    const QStringList names = {"52c120b7-1fb5-4151-8de2-00ee7b0fb0b4", "5ae5ab1a-4732-47ee-a156-cab0fd85ef96",
                               "61b6baf5-cad2-4f60-965c-8cbbfb73389a", "69b0ae18-80ba-42e3-a4e0-248b62d4a6f1",
                               "7358b0f7-a464-41a2-a8e5-53a94cb45428", "7abfc788-1c85-46cc-ac0e-999ccce74899"};
    Client client;
    loadSampleVocabularies(client);
    QStringList acted;
    int tried = 0;
    for (const QString& name : names) {
        const QString flac = QDir(folder).filePath(name + QStringLiteral(".flac"));
        if (!QFile::exists(flac))
            continue;
        const QString wav = m_dir.filePath(name + QStringLiteral(".wav"));
        QCOMPARE(QProcess::execute(sox, {flac, wav}), 0);
        const Seen result = recognizeFile(client, wav);
        ++tried;
        if (result.b != nuance_natp_RECOG_RESULT_REJECTED)
            acted << name + QStringLiteral(" → ") + QString::fromStdString(result.text);
    }
    QVERIFY(tried >= 4);
    // About one in twenty-five of the recordings held out still passes for a command (see
    // docs/speaking.md), short requests that say what a command says ("could you play album ...",
    // "will you go to ..."); two of them are among these six, which were picked before the
    // rejection was: two may, more may not.
    QVERIFY2(acted.size() <= 2, qPrintable(acted.join(QStringLiteral("; "))));
}

void tst_SimRecognition::signalsComeInOrder()
{
    Client client;
    loadSampleVocabularies(client);
    const QString path = speak(QStringLiteral("call Hanna Kurz on mobile"), 0);
    const std::size_t from = client.count();
    const Seen result = recognizeFile(client, path, {PhoneGroup});
    QCOMPARE(result.b, (long long)nuance_natp_RECOG_RESULT_OK);
    QCOMPARE(firstReading(result.text).first, std::string("INTENT_Phone_DialByContact"));
    QVERIFY2(QString::fromStdString(Simulator::instance().lastHeard()).endsWith(QLatin1String("hanna kurz on mobile")),
             Simulator::instance().lastHeard().c_str());

    // RECOG_START, sound levels (speech detected among them), RECOG_END, the result.
    std::vector<std::string> order;
    int levels = 0;
    for (const Seen& seen : client.since(from)) {
        if (seen.name == "SoundLevel") {
            ++levels;
            QVERIFY(seen.a >= 0 && seen.a <= 100);
            if (order.empty() || order.back() != "levels")
                order.push_back("levels");
        } else if (seen.name == "StateSet") {
            order.push_back(seen.a == nuance_natp_SIGNAL_STATE_RECOG_START       ? "start"
                                : seen.a == nuance_natp_SIGNAL_STATE_SPEECH_DETECTED ? "speech"
                                                                                    : "end");
        } else {
            order.push_back(seen.name);
        }
    }
    const std::vector<std::string> expected = {"start", "levels", "speech", "levels", "end", "RecogResult"};
    QCOMPARE(order, expected);
    QVERIFY(levels >= 10); // a tenth of a second each
}

void tst_SimRecognition::abortEndsADecode()
{
    Client client;
    loadSampleVocabularies(client);
    // Heard at the pace it was spoken: the abort comes while it is still being heard.
    Simulator::instance().setPacedAudio(true);
    const QString path = speak(QStringLiteral("navigate to Hauptstraße five in Berlin and then take me to Hamburg"), 2);
    Simulator::instance().setAudioFiles({path.toStdString()});
    const std::size_t from = client.count();
    QCOMPARE(client.recognize({TopLevel}), nuance_natp_FB_STATUS_OK);
    QVERIFY(client.waitForState(nuance_natp_SIGNAL_STATE_SPEECH_DETECTED, from) >= 0);
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_Abort(client.handle, nuance_natp_FB_RECOG, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    const int aborted = client.waitFor("RecogResult", from);
    QVERIFY(aborted >= 0);
    const Seen result = client.since(std::size_t(aborted)).front();
    QCOMPARE(result.a, (long long)nuance_natp_FB_STATUS_ABORTED);
    QCOMPARE(result.b, (long long)nuance_natp_RECOG_RESULT_ABORTED);
    QVERIFY(client.waitFor("AbortResult", from) >= 0);
    // Nothing of the aborted recognition comes after its answer, and the next one works.
    QVERIFY(Simulator::instance().waitForIdle(Patience));
    for (const Seen& seen : client.since(std::size_t(aborted) + 1))
        QVERIFY2(seen.name == "AbortResult", seen.name.c_str());
    Simulator::instance().setPacedAudio(false);
    const Seen next = recognizeFile(client, speak(QStringLiteral("turn on the radio"), 0));
    QCOMPARE(QString::fromStdString(firstReading(next.text).first), QStringLiteral("INTENT_Radio_PlayRadio"));
}

void tst_SimRecognition::silenceTimesOut()
{
    Client client;
    loadSampleVocabularies(client);
    Pcm quiet;
    quiet.samples.assign(16000 * 6, 0);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 20.0);
    for (int16_t& sample : quiet.samples)
        sample = int16_t(noise(random));
    const QString path = m_dir.filePath(QStringLiteral("quiet.wav"));
    std::string error;
    QVERIFY2(writeWav(path.toStdString(), quiet, &error), error.c_str());
    const std::size_t from = client.count();
    const Seen result = recognizeFile(client, path);
    QCOMPARE(result.b, (long long)nuance_natp_RECOG_RESULT_INITIAL_TIMEOUT);
    for (const Seen& seen : client.since(from))
        QVERIFY(!(seen.name == "StateSet" && seen.a == nuance_natp_SIGNAL_STATE_SPEECH_DETECTED));
}

void tst_SimRecognition::languageWithoutModelFails()
{
    Client client;
    const std::size_t from = client.count();
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged(client.handle, "de_DE", &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    const int at = client.waitFor("RecogLanguageResult", from);
    QVERIFY(at >= 0);
    const Seen result = client.since(std::size_t(at)).front();
    QCOMPARE(result.a, (long long)nuance_natp_FB_STATUS_FAILED);
    QCOMPARE(result.b, (long long)nuance_natp_VOCON_FAILED);
}

void tst_SimRecognition::badAudioFailsWithReason_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << QByteArray() << false << "cannot be opened: No such file or directory";
    QTest::newRow("not a WAV") << QByteArray("this is text, not audio\n") << false << "no RIFF/WAVE header";
    QTest::newRow("truncated header") << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) << false << "no \"fmt \" chunk";
    // Nobody writes to it: refused at once instead of waiting for a writer.
    QTest::newRow("FIFO") << QByteArray() << true << "FIFO";
}

void tst_SimRecognition::badAudioFailsWithReason()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, fifo);
    QFETCH(QString, reason);
    Client client;
    loadSampleVocabularies(client);
    const QString path = m_dir.filePath(QStringLiteral("bad-%1.wav").arg(QTest::currentDataTag()).replace(' ', '-'));
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const Seen result = recognizeFile(client, path);
    QCOMPARE(result.b, (long long)nuance_natp_RECOG_RESULT_FAILED);
    const QString why = QString::fromStdString(Simulator::instance().lastEngineError());
    QVERIFY2(why.startsWith(QStringLiteral("cannot read %1: ").arg(path)) && why.contains(reason), qPrintable(why));
    // The client gets the reason in the answer, not only the server's stderr.
    QCOMPARE(failureReasonOf(result.text), why);
    // The next recognition with good audio is not disturbed (a command well inside the rejection
    // margin, so that the check does not hang on how the synthesiser said it this time).
    const Seen next = recognizeFile(client, speak(QStringLiteral("turn on the radio"), 0));
    QCOMPARE(firstReading(next.text).first, std::string("INTENT_Radio_PlayRadio"));
}

void tst_SimRecognition::grammarFollowsTheVocabularies()
{
    Client client;
    loadSampleVocabularies(client);
    const QString spoken = speak(QStringLiteral("call Hanna Kurz on mobile"), 0);
    QCOMPARE(firstReading(recognizeFile(client, spoken).text).second["RECOG_SLOT_Com_ContactID"], std::string("2"));

    // The address book changes under the same path: the grammar is built again from it.
    QTemporaryDir dir;
    const QString contacts = dir.filePath(QStringLiteral("phone_2.eco"));
    QFile source(QDir(m_samples).filePath(QStringLiteral("contacts.eco")));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray text = source.readAll();
    text.replace("a;2;\"Hanna\"", "a;7;\"Hanna\"");
    QFile target(contacts);
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write(text);
    target.close();
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    const std::size_t from = client.count();
    nuance_natp_HMI_call_HMI_FB_ADBChanged(client.handle, "phone_1",
                                           QDir(m_samples).filePath(QStringLiteral("contacts.eco")).toUtf8().constData(),
                                           nuance_natp_UPDATE_ACTION_UNLOAD, &status);
    nuance_natp_HMI_call_HMI_FB_ADBChanged(client.handle, "phone_2", contacts.toUtf8().constData(),
                                           nuance_natp_UPDATE_ACTION_FULLUPDATE, &status);
    QVERIFY(client.waitFor("ADBResult", from) >= 0);
    QCOMPARE(firstReading(recognizeFile(client, spoken).text).second["RECOG_SLOT_Com_ContactID"], std::string("7"));
}

void tst_SimRecognition::recordingWritesWhatWasHeard()
{
    Client client;
    const QString spoken = speak(QStringLiteral("hello there"), 0);
    Simulator::instance().setAudioFiles({spoken.toStdString()});
    const QString recorded = m_dir.filePath(QStringLiteral("recorded.wav"));
    const std::size_t from = client.count();
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_RecordAudio(client.handle, recorded.toUtf8().constData(), "",
                                            nuance_natp_Prompt_Type_enum_(0), 0, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    const int at = client.waitFor("RecordAudioResult", from);
    QVERIFY(at >= 0);
    QCOMPARE(client.since(std::size_t(at)).front().a, (long long)nuance_natp_FB_STATUS_OK);
    Pcm heard;
    Pcm said;
    std::string error;
    QVERIFY2(readWav(recorded.toStdString(), &heard, &error), error.c_str());
    QVERIFY2(readWav(spoken.toStdString(), &said, &error), error.c_str());
    QCOMPARE(heard.samples, said.samples);
}

// Listening to the capture device with no sound server: the recognition fails and says why.
void tst_SimRecognition::microphoneWithoutSoundServer()
{
    const QByteArray kept = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/kov-test/native");
    Client client;
    loadSampleVocabularies(client);
    Simulator::instance().setMicrophoneInput(true);
    const std::size_t from = client.count();
    QCOMPARE(client.recognize({TopLevel}), nuance_natp_FB_STATUS_OK);
    const int at = client.waitFor("RecogResult", from);
    if (kept.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", kept);
    QVERIFY(at >= 0);
    const Seen answer = client.since(std::size_t(at)).front();
    QCOMPARE(answer.b, (long long)nuance_natp_RECOG_RESULT_FAILED);
    const QString why = QString::fromStdString(Simulator::instance().lastEngineError());
    QVERIFY2(why.startsWith(QLatin1String("cannot open the microphone: ")) && why.contains(QLatin1String("capture device")),
             qPrintable(why));
    // The client gets the reason in the answer, not only the server's stderr.
    QCOMPARE(failureReasonOf(answer.text), why);
}

// A dictation is decoded with the general language model: the words come back as the message.
void tst_SimRecognition::dictationUsesTheGeneralModel()
{
    Client client;
    const QString spoken = speak(QStringLiteral("I am running ten minutes late"), 0, 30.0);
    Simulator::instance().setAudioFiles({spoken.toStdString()});
    const std::size_t from = client.count();
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_DictationRecog(client.handle, "en_US", "", nuance_natp_Prompt_Type_enum_(0), "", 1, 0,
                                               &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    const int at = client.waitFor("DictationResult", from);
    QVERIFY(at >= 0);
    const Seen result = client.since(std::size_t(at)).front();
    QCOMPARE(result.b, (long long)nuance_natp_RECOG_RESULT_OK);
    const QJsonObject intent = QJsonDocument::fromJson(QByteArray::fromStdString(result.text))
                                   .object()
                                   .value(QStringLiteral("results"))
                                   .toArray()
                                   .at(0)
                                   .toObject();
    QCOMPARE(intent.value(QStringLiteral("intent")).toString(), QStringLiteral("INTENT_Mes_DictateMessageTextSlot"));
    const QString body = intent.value(QStringLiteral("entrylist"))
                             .toArray()
                             .at(0)
                             .toObject()
                             .value(QStringLiteral("RECOG_SLOT_Com_MessageBody"))
                             .toString();
    // Free text, not a command of the grammar: what the general model makes of a synthetic voice
    // varies, so only its shape is checked.
    QVERIFY2(body.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 3, qPrintable(body));
    QCOMPARE(intent.value(QStringLiteral("intent_ortho")).toString(), body);
}

// No queued file and no microphone: the recognition fails naming both ways to give it audio.
void tst_SimRecognition::nothingToListenTo()
{
    Client client;
    loadSampleVocabularies(client);
    const std::size_t from = client.count();
    QCOMPARE(client.recognize({TopLevel}), nuance_natp_FB_STATUS_OK);
    const int at = client.waitFor("RecogResult", from);
    QVERIFY(at >= 0);
    const Seen answer = client.since(std::size_t(at)).front();
    QCOMPARE(answer.b, (long long)nuance_natp_RECOG_RESULT_FAILED);
    const QString why = QString::fromStdString(Simulator::instance().lastEngineError());
    QVERIFY2(why.contains(QLatin1String("setAudioFiles")) && why.contains(QLatin1String("setMicrophoneInput")),
             qPrintable(why));
    QCOMPARE(failureReasonOf(answer.text), why);
}

// The sample address book with more contacts, as a file of its own.
// An address book replaced by one of the same size and modification time (a copy that keeps its
// times, a file system of coarse times) and uploaded again: the grammar is built from the new one.
void tst_SimRecognition::replacedBookOfTheSameSizeAndTime()
{
    const QString contacts = contactsWith(QStringLiteral("same-size.eco"), QByteArray());
    QVERIFY(!contacts.isEmpty());
    const auto rewrite = [&contacts](const char* id) {
        QFile file(contacts);
        if (!file.open(QIODevice::ReadWrite))
            return false;
        QByteArray text = file.readAll();
        text.replace(QByteArray("a;2;\"Hanna\""), QByteArray("a;") + id + ";\"Hanna\"");
        text.replace(QByteArray("a;7;\"Hanna\""), QByteArray("a;") + id + ";\"Hanna\"");
        return file.seek(0) && file.write(text) == text.size() && file.resize(text.size());
    };
    QVERIFY(rewrite("7"));
    struct stat before{};
    QCOMPARE(::stat(QFile::encodeName(contacts).constData(), &before), 0);

    Client client;
    loadSampleVocabularies(client);
    uploadContacts(client, contacts);
    const QString spoken = speak(QStringLiteral("call Hanna Kurz on mobile"), 0);
    QCOMPARE(firstReading(recognizeFile(client, spoken).text).second["RECOG_SLOT_Com_ContactID"], std::string("7"));

    QVERIFY(rewrite("8"));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(contacts).constData(), times, 0), 0);
    struct stat after{};
    QCOMPARE(::stat(QFile::encodeName(contacts).constData(), &after), 0);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    const std::size_t from = client.count();
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_ADBChanged(client.handle, "phone_2", contacts.toUtf8().constData(),
                                           nuance_natp_UPDATE_ACTION_FULLUPDATE, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QVERIFY(client.waitFor("ADBResult", from) >= 0);
    QCOMPARE(firstReading(recognizeFile(client, spoken).text).second["RECOG_SLOT_Com_ContactID"], std::string("8"));
}

QString tst_SimRecognition::contactsWith(const QString& name, const QByteArray& extraLines)
{
    QFile source(QDir(m_samples).filePath(QStringLiteral("contacts.eco")));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    const QString path = m_dir.filePath(name);
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly) || target.write(source.readAll() + extraLines) < 0)
        return QString();
    return path;
}

// The address book replaces the sample one, as the client uploads a changed one.
void tst_SimRecognition::uploadContacts(Client& client, const QString& path)
{
    const std::size_t from = client.count();
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_ADBChanged(client.handle, "phone_1",
                                           QDir(m_samples).filePath(QStringLiteral("contacts.eco")).toUtf8().constData(),
                                           nuance_natp_UPDATE_ACTION_UNLOAD, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    nuance_natp_HMI_call_HMI_FB_ADBChanged(client.handle, "phone_2", path.toUtf8().constData(),
                                           nuance_natp_UPDATE_ACTION_FULLUPDATE, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QVERIFY(client.waitFor("ADBResult", from) >= 0);
}

// Two recognitions asked for one after the other, with no abort between: each gets its own answer,
// in order, and the server goes idle (as it does in the scripted mode).
void tst_SimRecognition::twoRequestsInARowAreBothAnswered()
{
    Client client;
    loadSampleVocabularies(client);
    Simulator::instance().setAudioFiles({speak(QStringLiteral("turn on the radio"), 0).toStdString(),
                                         speak(QStringLiteral("play the song Night Drive"), 1).toStdString()});
    const std::size_t from = client.count();
    QCOMPARE(client.recognize({TopLevel}), nuance_natp_FB_STATUS_OK);
    QCOMPARE(client.recognize({TopLevel}), nuance_natp_FB_STATUS_OK);
    const int first = client.waitFor("RecogResult", from);
    QVERIFY(first >= 0);
    const int second = client.waitFor("RecogResult", std::size_t(first) + 1);
    QVERIFY2(second >= 0, "the second recognition got no answer");
    QCOMPARE(firstReading(client.since(std::size_t(first)).front().text).first, std::string("INTENT_Radio_PlayRadio"));
    QCOMPARE(firstReading(client.since(std::size_t(second)).front().text).first,
             std::string("INTENT_Ent_PlayMusicByTitleSlot"));
    QVERIFY(Simulator::instance().waitForIdle(Patience));
}

// A contact whose name no one can say in one breath: it is left out and named, the others are
// still recognised.
void tst_SimRecognition::overlongEntryIsLeftOutAndNamed()
{
    QStringList words;
    for (int i = 0; i < 50; ++i)
        words << QStringLiteral("Maximilian");
    const QString contacts = contactsWith(QStringLiteral("long-name.eco"),
                                          "a;9;\"" + words.join(QLatin1Char(' ')).toUtf8() + "\";\"Berg\";;;\"PHONE\"\n");
    QVERIFY(!contacts.isEmpty());
    Client client;
    loadSampleVocabularies(client);
    uploadContacts(client, contacts);
    const Seen result = recognizeFile(client, speak(QStringLiteral("call Anna Berg"), 0));
    QCOMPARE(result.b, (long long)nuance_natp_RECOG_RESULT_OK);
    QCOMPARE(firstReading(result.text).second["RECOG_SLOT_Com_ContactID"], std::string("1"));
    const QString why = QString::fromStdString(Simulator::instance().lastEngineError());
    QVERIFY2(why.contains(QLatin1String("left out")) && why.contains(QLatin1String("id 9")), qPrintable(why));
}

// The first recognition after the grammar changed hears as the ones after it: the same audio
// gives the same answer, to the confidence.
void tst_SimRecognition::firstRecognitionAfterAGrammarChange()
{
    Client client;
    loadSampleVocabularies(client);
    const QString spoken = speak(QStringLiteral("call Anna Berg"), 3);
    const Seen before = recognizeFile(client, spoken);
    QCOMPARE(before.b, (long long)nuance_natp_RECOG_RESULT_OK);
    const QString contacts = contactsWith(QStringLiteral("more-contacts.eco"),
                                          "a;4;\"Greta\";\"Sommer\";;;\"PHONE\"\na;5;\"Paul\";\"Winter\";;;\"PHONE\"\n");
    QVERIFY(!contacts.isEmpty());
    uploadContacts(client, contacts);
    const Seen first = recognizeFile(client, spoken);
    const Seen second = recognizeFile(client, spoken);
    QCOMPARE(first.b, second.b);
    QCOMPARE(first.text, second.text);
    QCOMPARE(firstReading(first.text).second["RECOG_SLOT_Com_ContactID"], std::string("1"));
}

namespace {

// The client's bound on a recognition's answer.
const std::chrono::seconds ClientTimeOut{90};

// An address book's rows of `count` contacts with names of their own (a first name of a short
// list, a made-up surname no dictionary has), so that each one is new to the server.
QByteArray generatedContacts(int count, const char* const* syllables, std::size_t syllableCount)
{
    static const char* const firstNames[] = {"Peter", "Maria", "Thomas", "Sabine", "Michael", "Julia", "Stefan",
                                             "Laura", "Markus", "Katrin", "Jonas", "Lena", "Felix", "Sophie",
                                             "Lukas", "Clara", "David", "Emma", "Simon", "Nina"};
    QByteArray rows;
    for (int i = 0; i < count; ++i) {
        const std::size_t n = std::size_t(i);
        const std::size_t squared = syllableCount * syllableCount;
        const QByteArray surname = QByteArray(syllables[n % syllableCount])
            + syllables[(n / syllableCount) % syllableCount] + syllables[(n / squared) % syllableCount]
            + (n >= squared * syllableCount ? syllables[(n / squared / syllableCount) % syllableCount] : "");
        QByteArray capitalised = surname;
        capitalised[0] = char(std::toupper(capitalised[0]));
        rows += "a;" + QByteArray::number(1000 + i) + ";\"" + firstNames[n % 20] + "\";\"" + capitalised
            + "\";;;\"PHONE\"\n";
    }
    return rows;
}

// The processor time an upload of 20,000 new names may take to the first answer: wide for a
// sanitized build on two busy cores (about 13 s there; 3 s in a release build).
constexpr double FirstAnswerBound = 60;

int threadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

const char* const SurnameSyllables[] = {"tor", "mel", "dan", "vik", "sol", "rup", "gen", "fal", "wes", "kon",
                                        "pim", "lot", "zer", "nau", "bex"};
const char* const OtherSurnameSyllables[] = {"dro", "kas", "mun", "pel", "tig", "vor", "sam", "lek", "ful", "rin",
                                             "gos", "hab", "nep", "cul", "zim"};

} // namespace

// An address book of 3,000 contacts, none of them known to the server: the recognition after its
// upload is answered within the client's time-out, and right.
void tst_SimRecognition::largeAddressBookIsHeardInTime()
{
    const QString contacts = contactsWith(QStringLiteral("large.eco"), generatedContacts(3000, SurnameSyllables, 15));
    QVERIFY(!contacts.isEmpty());
    const QString spoken = speak(QStringLiteral("call Anna Berg"), 0);
    Client client;
    loadSampleVocabularies(client);
    uploadContacts(client, contacts);
    Simulator::instance().setAudioFiles({spoken.toStdString()});
    const auto asked = std::chrono::steady_clock::now();
    const std::size_t from = client.count();
    QCOMPARE(client.recognize({TopLevel}), nuance_natp_FB_STATUS_OK);
    const int at = client.waitFor("RecogResult", from);
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - asked);
    QVERIFY2(at >= 0, "no answer");
    QVERIFY2(waited <= ClientTimeOut, qPrintable(QStringLiteral("answered after %1 s").arg(waited.count())));
    const Seen result = client.since(std::size_t(at)).front();
    QCOMPARE(result.b, (long long)nuance_natp_RECOG_RESULT_OK);
    QCOMPARE(firstReading(result.text).second["RECOG_SLOT_Com_ContactID"], std::string("1"));
}

// An address book of 20,000 contacts: a contact of it that is said is still heard, and the check
// of the name's value holds it against a bounded number of the book's other names (those nearest
// in sound), not against the whole book, whose network alone would grow with it.
void tst_SimRecognition::veryLargeBookChecksANameAgainstFewOthers()
{
    // Twenty first names with a thousand surnames: many contacts, few words to pronounce.
    static const char* const firstNames[] = {"Peter", "Maria", "Thomas", "Sabine", "Michael", "Julia", "Stefan",
                                             "Laura", "Markus", "Katrin", "Jonas", "Lena", "Felix", "Sophie",
                                             "Lukas", "Clara", "David", "Emma", "Simon", "Nina"};
    QByteArray rows;
    for (int i = 0; i < 20000; ++i) {
        const int surname = i / 20;
        QByteArray last = QByteArray(SurnameSyllables[surname % 10]) + SurnameSyllables[(surname / 10) % 10]
            + SurnameSyllables[surname / 100];
        last[0] = char(std::toupper(last[0]));
        rows += "a;" + QByteArray::number(1000 + i) + ";\"" + firstNames[i % 20] + "\";\"" + last + "\";;;\"PHONE\"\n";
    }
    const QString contacts = contactsWith(QStringLiteral("very-large.eco"), rows);
    QVERIFY(!contacts.isEmpty());
    std::string error;
    Real::Vocabularies vocabularies;
    QVERIFY2(Real::readEcoVocabulary(contacts.toStdString(), std::string(), &vocabularies, &error), error.c_str());
    QCOMPARE(vocabularies["contact"].size(), std::size_t(20003));
    Real::Pronouncer pronouncer(Real::Decoder::dictionaryPath());
    const auto grammar
        = Real::Grammar::build(Real::Patterns::builtIn(), {PhoneGroup}, vocabularies, pronouncer, &error);
    QVERIFY2(grammar, error.c_str());
    Real::Decoder decoder;
    QVERIFY2(decoder.setGrammar(*grammar, &error), error.c_str());

    Pcm said;
    QVERIFY2(readWav(speak(QStringLiteral("call Anna Berg"), 0).toStdString(), &said, &error), error.c_str());
    const std::atomic<bool> cancel{false};
    const Real::DecodeResult decoded = decoder.decode(said.samples, cancel, true);
    QVERIFY2(Real::acceptDecode(decoded), decoded.hypothesis.c_str());
    Real::Grammar::Match match;
    QVERIFY2(grammar->match(decoded.words, &match), decoded.hypothesis.c_str());
    const auto contactId = std::find_if(match.slotValues.begin(), match.slotValues.end(),
                                        [](const auto& slot) { return slot.first == "RECOG_SLOT_Com_ContactID"; });
    QVERIFY(contactId != match.slotValues.end());
    QCOMPARE(contactId->second, std::string("1"));
    const auto name = std::find_if(decoded.segments.begin(), decoded.segments.end(),
                                   [](const Real::DecodedWord& word) { return word.slotWord; });
    QVERIFY(name != decoded.segments.end());
    QVERIFY2(name->rivals > 0 && std::size_t(name->rivals) <= Real::Decoder::MaxRivals,
             qPrintable(QStringLiteral("%1 rivals").arg(name->rivals)));
    QVERIFY(name->rivalMargin != Real::DecodedWord::NoRival);
}

// An abort while the grammar of a large address book is still being prepared is answered at once
// and stops the preparation (its thread ends), and the recognition after it, over a small address
// book, is answered right.
void tst_SimRecognition::abortStopsTheGrammarsPreparation()
{
    const QString large
        = contactsWith(QStringLiteral("large-other.eco"), generatedContacts(20000, OtherSurnameSyllables, 15));
    const QString small = contactsWith(QStringLiteral("small.eco"), "a;4;\"Greta\";\"Sommer\";;;\"PHONE\"\n");
    QVERIFY(!large.isEmpty() && !small.isEmpty());
    const QString spoken = speak(QStringLiteral("call Anna Berg"), 0);
    Client client;
    loadSampleVocabularies(client);
    uploadContacts(client, large);
    // The pronunciations of 20,000 new names are being worked out, on a thread of their own.
    const int preparing = threadCount();
    Simulator::instance().setAudioFiles({spoken.toStdString()});
    std::size_t from = client.count();
    QCOMPARE(client.recognize({TopLevel}), nuance_natp_FB_STATUS_OK);
    // Heard (the file is read at once), then waiting for the grammar: the abort comes now.
    QVERIFY(client.waitForState(nuance_natp_SIGNAL_STATE_RECOG_END, from) >= 0);
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_Abort(client.handle, nuance_natp_FB_RECOG, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    const int aborted = client.waitFor("RecogResult", from);
    QVERIFY(aborted >= 0);
    QCOMPARE(client.since(std::size_t(aborted)).front().b, (long long)nuance_natp_RECOG_RESULT_ABORTED);
    QVERIFY(client.waitFor("AbortResult", from) >= 0);
    // The recognition's thread and the preparation's are gone. A stopped preparation ends within
    // one step of its loops; the bound is wide for a sanitized build on two busy cores, where the
    // whole preparation of 20,000 names takes far longer.
    QTRY_VERIFY2_WITH_TIMEOUT(threadCount() < preparing,
                              qPrintable(QStringLiteral("%1 threads, %2 while preparing").arg(threadCount()).arg(preparing)),
                              30000);

    // The small address book in place of the large one.
    from = client.count();
    nuance_natp_HMI_call_HMI_FB_ADBChanged(client.handle, "phone_2", large.toUtf8().constData(),
                                           nuance_natp_UPDATE_ACTION_UNLOAD, &status);
    nuance_natp_HMI_call_HMI_FB_ADBChanged(client.handle, "phone_3", small.toUtf8().constData(),
                                           nuance_natp_UPDATE_ACTION_FULLUPDATE, &status);
    QVERIFY(client.waitFor("ADBResult", from) >= 0);
    Simulator::instance().setAudioFiles({spoken.toStdString()});
    const auto asked = std::chrono::steady_clock::now();
    from = client.count();
    QCOMPARE(client.recognize({TopLevel}), nuance_natp_FB_STATUS_OK);
    const int at = client.waitFor("RecogResult", from);
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - asked);
    QVERIFY2(at >= 0, "no answer");
    QVERIFY2(waited <= ClientTimeOut, qPrintable(QStringLiteral("answered after %1 s").arg(waited.count())));
    QCOMPARE(firstReading(client.since(std::size_t(at)).front().text).second["RECOG_SLOT_Com_ContactID"],
             std::string("1"));
}

// After an upload the grammar of the groups the last recognition named is built and loaded at
// once, not when the next recognition asks: that one is answered from it, with no build of its
// own, and right.
void tst_SimRecognition::uploadPreparesTheGrammar()
{
    const QString contacts = contactsWith(QStringLiteral("prepared.eco"), generatedContacts(500, OtherSurnameSyllables, 15));
    QVERIFY(!contacts.isEmpty());
    const QString spoken = speak(QStringLiteral("call Anna Berg"), 0);
    Client client;
    loadSampleVocabularies(client);
    QCOMPARE(recognizeFile(client, spoken).b, (long long)nuance_natp_RECOG_RESULT_OK);
    const int before = Real::Grammar::builds();
    uploadContacts(client, contacts);
    QTRY_VERIFY_WITH_TIMEOUT(Real::Grammar::builds() > before, int(Patience.count()));
    const int prepared = Real::Grammar::builds();
    const Seen heard = recognizeFile(client, spoken);
    QCOMPARE(heard.b, (long long)nuance_natp_RECOG_RESULT_OK);
    QCOMPARE(firstReading(heard.text).second["RECOG_SLOT_Com_ContactID"], std::string("1"));
    QCOMPARE(Real::Grammar::builds(), prepared);
}

namespace {

// The processor time of the whole process, every thread's, in seconds.
double processSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

// An upload of 20,000 contacts, each with a surname of its own: the first recognition after it
// is answered right, and what it costs from the upload on (the readings of 20,000 new names, the
// grammar, the decoder's load of it and the decode) stays within a bound. Processor time, not
// wall clock: it is what an idle core would take, whatever runs beside the test.
void tst_SimRecognition::firstAnswerAfterALargeUploadIsQuick()
{
    const QString contacts
        = contactsWith(QStringLiteral("own-surnames.eco"), generatedContacts(20000, SurnameSyllables, 15));
    QVERIFY(!contacts.isEmpty());
    const QString spoken = speak(QStringLiteral("call Anna Berg"), 0);
    Client client;
    loadSampleVocabularies(client);
    QCOMPARE(recognizeFile(client, spoken).b, (long long)nuance_natp_RECOG_RESULT_OK);
    const double start = processSeconds();
    uploadContacts(client, contacts);
    const Seen heard = recognizeFile(client, spoken);
    const double spent = processSeconds() - start;
    QCOMPARE(heard.b, (long long)nuance_natp_RECOG_RESULT_OK);
    QCOMPARE(firstReading(heard.text).second["RECOG_SLOT_Com_ContactID"], std::string("1"));
    QVERIFY2(spent < FirstAnswerBound, qPrintable(QStringLiteral("%1 s of processor time").arg(spent)));
}

namespace {

// Both kinds of sound server, for a test that shows the same behaviour with each.
void soundServerKinds()
{
    QTest::addColumn<PrivateSoundServer::Kind>("kind");
    QTest::newRow("PulseAudio") << PrivateSoundServer::Kind::PulseAudio;
    QTest::newRow("PipeWire") << PrivateSoundServer::Kind::PipeWire;
}

// PULSE_LATENCY_MSEC for this process and the programs it starts, while it lives: every client of
// the sound server (the capture stream included, whatever fragment it asks for) then buffers that
// long.
class ClientLatency {
public:
    explicit ClientLatency(int ms)
        : m_had(qEnvironmentVariableIsSet("PULSE_LATENCY_MSEC"))
        , m_kept(qgetenv("PULSE_LATENCY_MSEC"))
    {
        if (ms > 0)
            qputenv("PULSE_LATENCY_MSEC", QByteArray::number(ms));
    }
    ~ClientLatency()
    {
        if (m_had)
            qputenv("PULSE_LATENCY_MSEC", m_kept);
        else
            qunsetenv("PULSE_LATENCY_MSEC");
    }
    ClientLatency(const ClientLatency&) = delete;
    ClientLatency& operator=(const ClientLatency&) = delete;

private:
    bool m_had;
    QByteArray m_kept;
};

} // namespace

// The microphone road: the test set said into a sound server's sink, heard from its default
// source (the sink's monitor) once the recognizer listens, as a car's microphone would hear it.
// The whole set through PulseAudio; a few commands through PipeWire, and through servers whose
// audio comes in long blocks (no start or end of speech may be lost to the buffering).
void tst_SimRecognition::microphoneHearsCommandsThroughASoundServer_data()
{
    QTest::addColumn<PrivateSoundServer::Kind>("kind");
    QTest::addColumn<int>("quantum");    // PipeWire's frames a cycle; 0 for its own choice
    QTest::addColumn<int>("latencyMs");  // PULSE_LATENCY_MSEC of every client; 0 for none
    QTest::addColumn<int>("every");      // every how many commands of the set is said
    QTest::addColumn<int>("lateMs");     // how long the test is held up once the recognizer listens
    using Kind = PrivateSoundServer::Kind;
    QTest::newRow("PulseAudio") << Kind::PulseAudio << 0 << 0 << 1 << 0;
    QTest::newRow("PipeWire") << Kind::PipeWire << 0 << 0 << 15 << 0;
    QTest::newRow("PulseAudio, clients buffering 2 s") << Kind::PulseAudio << 0 << 2000 << 15 << 0;
    QTest::newRow("PipeWire, 8192-frame cycles, clients buffering 2 s") << Kind::PipeWire << 8192 << 2000 << 15 << 0;
    // A starved test process: what the microphone hears must not depend on when the test runs.
    QTest::newRow("PulseAudio, the test held up 6 s") << Kind::PulseAudio << 0 << 0 << 30 << 6000;
    QTest::newRow("PipeWire, the test held up 6 s") << Kind::PipeWire << 0 << 0 << 30 << 6000;
}

void tst_SimRecognition::microphoneHearsCommandsThroughASoundServer()
{
    QFETCH(PrivateSoundServer::Kind, kind);
    QFETCH(int, quantum);
    QFETCH(int, latencyMs);
    QFETCH(int, every);
    QFETCH(int, lateMs);
    const ClientLatency latency(latencyMs);
    KOV_START_PRIVATE_SOUND_SERVER(server, kind, quantum);
    QString why;
    // The speech waits in the server's source until the capture reads it: no player that has to
    // keep up in real time, no time-out that runs while the test or the server is held up.
    QVERIFY2(server.feedMicrophone(&why), qPrintable(why));
    Client client;
    loadSampleVocabularies(client);
    Simulator::instance().setMicrophoneInput(true);
    const std::uint64_t lostBefore = Real::capturedSamplesLost();
    int right = 0;
    int total = 0;
    QStringList misses;
    // Each command in the voice it has in the whole set, so that a row's misses compare with it.
    for (std::size_t index = 0; index < commands().size(); index += std::size_t(every)) {
        const Command& command = commands()[index];
        const QString path = speak(QString::fromUtf8(command.text), index);
        QVERIFY2(!path.isEmpty(), command.text);
        QVERIFY2(server.queueSpeech(path, &why), qPrintable(why));
        const std::size_t from = client.count();
        QCOMPARE(client.recognize({TopLevel}), nuance_natp_FB_STATUS_OK);
        if (lateMs > 0) {
            // The first sound level comes from the open capture stream: the recognizer listens.
            QVERIFY(client.waitFor("SoundLevel", from) >= 0);
            QThread::msleep(unsigned(lateMs)); // the test starved, as on a loaded machine
        }
        const int at = client.waitFor("RecogResult", from);
        QVERIFY(at >= 0);
        const Seen result = client.since(std::size_t(at)).front();
        ++total;
        if (exactly(result, command))
            ++right;
        else
            misses << QStringLiteral("\"%1\" → %2 (heard \"%3\")")
                          .arg(QString::fromUtf8(command.text), QString::fromStdString(result.text),
                               QString::fromStdString(Simulator::instance().lastHeard()));
    }
    const std::uint64_t lost = Real::capturedSamplesLost() - lostBefore;
    const QString summary = QStringLiteral("%1 of %2 commands exactly right, %3 samples lost by the capture; missed: %4")
                                .arg(right)
                                .arg(total)
                                .arg(lost)
                                .arg(misses.isEmpty() ? QStringLiteral("none") : misses.join(QStringLiteral("; ")));
    // The same samples arrive as from the files: at least nine of ten commands exactly right.
    QVERIFY2(right * 10 >= total * 9, qPrintable(summary));
    // The capture kept every sample the server handed over.
    QVERIFY2(lost == 0, qPrintable(summary));
}

// A spoken prompt goes to the default playback device: the sink's monitor hears speech.
void tst_SimRecognition::promptsReachTheSoundServer_data() { soundServerKinds(); }

void tst_SimRecognition::promptsReachTheSoundServer()
{
    QFETCH(PrivateSoundServer::Kind, kind);
    if (Espeak::voiceForLanguage("en_US").empty())
        QSKIP("espeak-ng has no voices here");
    KOV_START_PRIVATE_SOUND_SERVER(server, kind);
    QString why;
    QVERIFY2(server.startRecording(&why), qPrintable(why));
    Client client;
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_PromptLanguageChanged(client.handle, "en_US", &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QVERIFY(Simulator::instance().waitForCallback(Callback::PromptLanguageResult, Patience));
    nuance_natp_HMI_call_HMI_FB_PromptPlay(client.handle, "Calling Anna Berg on her mobile phone.",
                                           nuance_natp_PROMPT_TYPE_TEXT, nuance_natp_PROMPT_DOMAIN_DEFAULT, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QVERIFY(Simulator::instance().waitForCallback(Callback::PromptResult, Patience));
    QVERIFY2(Simulator::instance().lastEngineError().empty(), Simulator::instance().lastEngineError().c_str());
    Pcm heard;
    heard.samples = server.takeRecording();
    QVERIFY2(heard.samples.size() > 16000, qPrintable(QString::number(heard.samples.size())));
    QVERIFY2(rmsDbfs(heard) > -45.0, qPrintable(QString::number(rmsDbfs(heard))));
}

// The sound server goes away while the recognizer listens: the recognition fails and says why.
void tst_SimRecognition::soundServerGoneMidRecognition_data() { soundServerKinds(); }

void tst_SimRecognition::soundServerGoneMidRecognition()
{
    QFETCH(PrivateSoundServer::Kind, kind);
    KOV_START_PRIVATE_SOUND_SERVER(server, kind);
    Client client;
    loadSampleVocabularies(client);
    Simulator::instance().setMicrophoneInput(true);
    const std::size_t from = client.count();
    QCOMPARE(client.recognize({TopLevel}), nuance_natp_FB_STATUS_OK);
    QVERIFY(client.waitFor("SoundLevel", from) >= 0);
    server.kill();
    const int at = client.waitFor("RecogResult", from);
    QVERIFY(at >= 0);
    QCOMPARE(client.since(std::size_t(at)).front().b, (long long)nuance_natp_RECOG_RESULT_FAILED);
    const QString error = QString::fromStdString(Simulator::instance().lastEngineError());
    QVERIFY2(error.contains(QLatin1String("capture device failed")), qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_SimRecognition)
#include "tst_simrecognition.moc"
