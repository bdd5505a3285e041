/*
 * Drives the speech service through its requests against a simulated server and compares two sides
 * of each: the arguments that reach the server and the signals, flags and states the service shows
 * to its listeners. The tests share the service from service() and the simulator from sim(), so
 * init() and cleanup() bring the connection up and down around each run. A test that needs an
 * activity to stay open sets Reply::Never first, starts the activity, and later frees the answer
 * with releaseHeld(). Answers arrive through the event loop, which is why results are awaited with
 * QSignalSpy::wait() or the QTRY macros. The last two table-driven tests start their activities
 * through the common helper startHeld().
 */
#include "nluservicefixture.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace NluServiceFixture;
using NuanceSim::Fb;
using NuanceSim::Reply;

// The navigationFilter table has a column of this type, and addColumn and QFETCH need it known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(QVector<NluIntentGroup>)

namespace {

const NluStatus Ok = nuance_natp_FB_STATUS_OK;
// The expected strings in serverLossEndsActivities_data spell this status as 1, because they are
// built with arg(status).
const NluStatus Failed = nuance_natp_FB_STATUS_FAILED;
// Positions are unsigned with an offset: values above Zero are east or north, values below it are
// west or south.
const quint32 Zero = 0x80000000u; // 0 degrees
// One degree is 3600 seconds of arc times 1000, so a unit is a thousandth of a second of arc. 180
// degrees are 648000000 units, which fits on both sides of Zero without wrapping around.
const quint32 Degree = 3600000u;

// Returns whether the service accepted the request. The result of the recognition comes later
// through recognitionFinished, if the simulator answers. Just gpsText passes gps, to switch the
// sending of the position on or off.
NluStatus recognizeDefault(bool gps = false)
{
    return service()->recognize(nuance_natp_DIALOG_TYPE_COMMAND, true, false, QStringLiteral("Say a command"),
                                nuance_natp_PROMPT_TYPE_TEXT, false, gps);
}

// Gives QCOMPARE an expected value of the same type as call->strings(). The parentheses of the
// call also keep the commas of the braced list from being read as separate macro arguments.
std::vector<std::string> strings(std::initializer_list<const char*> list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name without the suffix.
// QtTest calls init() and cleanup() around each row, so a row starts with a fresh connection and
// an empty journal.
class TestNluServiceManagerRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recognizeSendsItsArguments();
    void gpsText_data();
    void gpsText();
    void navigationFilter_data();
    void navigationFilter();
    void gatesRefuseWithoutCall_data();
    void gatesRefuseWithoutCall();
    void listenerRestartsRecognition();
    void dictationRecordingAndPrompt();
    void abortByKind_data();
    void abortByKind();
    void secondAbortKeepsItsKind();
    void vocabularyAbortClearsQuietly_data();
    void vocabularyAbortClearsQuietly();
    void unrequestedNotifications();
    void answerOfOldConnectionNotHeardByNext();
    void serverLossEndsActivities_data();
    void serverLossEndsActivities();
    void languageChangeWaitsForActivity_data();
    void languageChangeWaitsForActivity();

private:
    // Kept for the whole run, because the environment variable set in initTestCase() names a path
    // below this temporary root.
    std::unique_ptr<TempPlatformRoot> m_root;
};

void TestNluServiceManagerRequests::initTestCase()
{
    m_root.reset(new TempPlatformRoot);
    // Set before the first service() call in this class, so that code running when the service
    // comes up already finds the path in the environment.
    qputenv("KOV_SPEECH_CHECKSUM_FILE", m_root->path(QStringLiteral("/mnt/share/speech/checksum.json")).toUtf8());
    service();
}

void TestNluServiceManagerRequests::init()
{
    // The first reset removes replies a previous test left on hold, which could keep bringUp()
    // from finishing. The second one forgets the calls bringUp() itself caused, so that counts
    // such as the two Recog calls in listenerRestartsRecognition cover the test alone.
    sim().reset();
    // When this check fails, QtTest skips the test function instead of running it on a service
    // that is not connected.
    QVERIFY(bringUp());
    sim().reset();
}

// Also runs after a failed check, which leaves the test function early. Several tests end with an
// activity still open on purpose, and tearDown() is what ends it.
void TestNluServiceManagerRequests::cleanup()
{
    tearDown();
}

// Settings stored beforehand and arguments passed to recognize() travel in one Recog call. The
// test uses a distinct value for most of them and reads them back from the simulator's record of
// that call.
void TestNluServiceManagerRequests::recognizeSendsItsArguments()
{
    NluServiceManager* s = service();
    NluDynamicVocabularies dynamic;
    dynamic.append(nuance_natp_DYN_VOCAB_PICKLIST, "/dev/shmem/picklist.eco", nuance_natp_FILE_TYPE_ECO,
                   nuance_natp_UPDATE_ACTION_FULLUPDATE);
    dynamic.append(nuance_natp_DYN_VOCAB_NAV_STREET, "/dev/shmem/street.eco", nuance_natp_FILE_TYPE_2,
                   nuance_natp_UPDATE_ACTION_LOAD);
    s->setDynamicVocabularies(dynamic);
    dynamic.clear(); // the service keeps its own bytes
    NluMediaFilter media;
    media.append("Queen", nuance_natp_MEDIA_FILTER_ID_1);
    media.append("Greatest Hits", nuance_natp_MEDIA_FILTER_ID_3);
    s->setMediaFilter(media);
    s->setIntentGroups({NluIntentGroup(105), NluIntentGroup(7)});
    s->setCurrentCity(QStringLiteral("München"));
    // The id is raw bytes, not text: 0xAB and 0xff do not form valid UTF-8. The call carries two
    // lowercase hex digits per byte, with the leading zero kept, so 01 AB FF is expected as
    // "01abff".
    s->setOffboardUserId(QByteArray("\x01\xAB\xff", 3));

    QCOMPARE(s->recognize(nuance_natp_DIALOG_TYPE_COMMAND, true, true, QStringLiteral("Bitte sprechen"),
                          nuance_natp_PROMPT_TYPE_AUDIO, true, false),
             Ok);
    // The flag is set by the time recognize() returns, without the event loop having run. A second
    // request made right away would therefore already be refused.
    QCOMPARE(s->activityFlags(), uint(NluServiceManager::Recognizing));

    const auto call = sim().waitForCall(Fb::Recog);
    // Guards the accesses below, which dereference the record of the call.
    QVERIFY(call);
    QVERIFY(call->violations.empty());
    QCOMPARE(call->number("dialogType"), 1LL);
    QCOMPARE(call->number("nluEnabled"), 1LL);
    QCOMPARE(call->text("currentCity"), std::string("München"));
    QCOMPARE(call->strings("dynamicVocabularyPaths"), strings({"/dev/shmem/picklist.eco", "/dev/shmem/street.eco"}));
    // Paths, types and file types are parallel lists joined by position, in the order of the
    // append() calls. The pick list (16) stays before the street (14), so sorting the types would
    // break the pairing with the paths.
    QCOMPARE(call->numberList("dynamicVocabularyTypes"), (std::vector<long long>{16, 14}));
    QCOMPARE(call->numberList("dynamicVocabularyFileTypes"), (std::vector<long long>{0, 2}));
    QCOMPARE(call->text("promptText"), std::string("Bitte sprechen"));
    QCOMPARE(call->number("promptType"), 2LL);
    QCOMPARE(call->number("hybridEnabled"), 1LL);
    QCOMPARE(call->numberList("intentGroups"), (std::vector<long long>{105, 7}));
    QCOMPARE(call->numberList("mediaFilterIds"), (std::vector<long long>{1, 3}));
    QCOMPARE(call->strings("mediaFilterValues"), strings({"Queen", "Greatest Hits"}));
    QCOMPARE(call->text("offboardUserId"), std::string("01abff"));
    QCOMPARE(call->number("mode"), 1LL);
    QCOMPARE(call->number("bargeInEnabled"), 1LL);
    // This test stores no navigation filter, so the call has to carry an empty list.
    QVERIFY(call->numberList("naviFilterIds").empty());

    // Connecting the spy this late loses nothing: waitForCall() does not deliver the answer to the
    // service, the event loop run by finished.wait() does.
    QSignalSpy finished(s, &NluServiceManager::recognitionFinished);
    QVERIFY(finished.wait());
    QCOMPARE(finished.at(0).at(0).value<NluStatus>(), Ok);
    QCOMPARE(finished.at(0).at(1).value<NluRecognizerError>(), nuance_natp_RECOG_RESULT_OK);
    QCOMPARE(s->activityFlags(), 0u);
}

// The columns give longitude before latitude, but the expected text has latitude first, with seven
// decimals. A row whose expected text is empty still expects the recognition itself to be
// accepted.
void TestNluServiceManagerRequests::gpsText_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<quint32>("longitude");
    QTest::addColumn<quint32>("latitude");
    QTest::addColumn<QByteArray>("expected");

    // The latitude is one degree above Zero and the longitude exactly Zero, so the text is
    // "1.0000000,0.0000000"; swapped coordinates would show at once.
    QTest::newRow("valid") << true << Zero << Zero + Degree << QByteArray("1.0000000,0.0000000");
    // 1800000 units are half a degree, so the longitude is -0.5. The latitude is 4 degrees and
    // 3600 units below Zero; 3600 / 3600000 is 0.001, which gives -4.001.
    QTest::newRow("south-west") << true << Zero - 1800000u << Zero - 4u * Degree - 3600u
                                << QByteArray("-4.0010000,-0.5000000");
    // The limits themselves are valid: exactly 180 degrees of longitude and exactly -90 degrees of
    // latitude are sent. The rows further down go one unit past a limit and expect no coordinates.
    QTest::newRow("corner") << true << Zero + 180u * Degree << Zero - 90u * Degree
                            << QByteArray("-90.0000000,180.0000000");
    QTest::newRow("disabled") << false << Zero << Zero + Degree << QByteArray();
    // 0xFFFFFFFF lies 2147483647 units above Zero, about 596.5 degrees, so it is out of range for
    // both coordinates.
    QTest::newRow("no position") << true << 0xFFFFFFFFu << 0xFFFFFFFFu << QByteArray();
    // One unit past the limit is enough to drop the whole text, even though the other coordinate
    // is valid; a half-filled pair is not sent.
    QTest::newRow("longitude beyond 180") << true << Zero + 180u * Degree + 1u << Zero << QByteArray();
    QTest::newRow("longitude below -180") << true << Zero - 180u * Degree - 1u << Zero << QByteArray();
    QTest::newRow("latitude beyond 90") << true << Zero << Zero + 90u * Degree + 1u << QByteArray();
}

void TestNluServiceManagerRequests::gpsText()
{
    QFETCH(bool, enabled);
    QFETCH(quint32, longitude);
    QFETCH(quint32, latitude);
    QFETCH(QByteArray, expected);

    Position position;
    position.longitude = longitude;
    position.latitude = latitude;
    service()->setGpsPosition(position);
    LogCapture log;
    QCOMPARE(recognizeDefault(enabled), Ok);
    const auto call = sim().waitForCall(Fb::Recog);
    QVERIFY(call);
    // No position means an empty string, not a null pointer. The comparison below would not tell
    // the two apart by itself.
    QVERIFY(!call->isNull("gpsCoordinates"));
    QCOMPARE(QByteArray::fromStdString(call->text("gpsCoordinates")), expected);
}

// The groups choose which stored entries are sent and in which order. As the rows show, id 2
// stands for the city, 3 for the district and 4 for the province.
void TestNluServiceManagerRequests::navigationFilter_data()
{
    QTest::addColumn<QVector<NluIntentGroup>>("groups");
    QTest::addColumn<QVector<int>>("storedIds");
    QTest::addColumn<int>("language");
    QTest::addColumn<QVector<int>>("sentIds");
    QTest::addColumn<QStringList>("sentValues");

    using G = QVector<NluIntentGroup>;
    // Group 105 needs no navigation filter and is passed over, so 56 decides although it comes
    // second.
    const G district{NluIntentGroup(105), NluIntentGroup(56)};
    // Stored values are named after their ids: id 2 → "v2".
    QTest::newRow("district: city then province") << district << QVector<int>{4, 2} << int(Language_de_DE)
                                                  << QVector<int>{2, 4} << QStringList{"v2", "v4"};
    // Group 56 asks for city and province. The stored filter holds just a district, so nothing
    // matches and both lists stay empty.
    QTest::newRow("district without entries") << district << QVector<int>{3} << int(Language_de_DE)
                                              << QVector<int>() << QStringList();
    // The group's order wins over the stored one: entries stored as 4, 3, 2 are sent as 3, 2, 4,
    // with the values moving along with their ids.
    QTest::newRow("street: district, city, province")
        << G{NluIntentGroup(60)} << QVector<int>{4, 3, 2} << int(Language_de_DE) << QVector<int>{3, 2, 4}
        << QStringList{"v3", "v2", "v4"};
    QTest::newRow("city: province only") << G{NluIntentGroup(54)} << QVector<int>{2, 4} << int(Language_de_DE)
                                         << QVector<int>{4} << QStringList{"v4"};
    // Group 54 asks for the province and comes first, so the district and city that group 60 would
    // add are not sent. With the groups in the other order, the result would be 3, 2, 4.
    QTest::newRow("first group that needs it decides")
        << G{NluIntentGroup(54), NluIntentGroup(60)} << QVector<int>{2, 3, 4} << int(Language_de_DE)
        << QVector<int>{4} << QStringList{"v4"};
    // With no district (3) stored, group 43 sends the entries unfiltered and in their stored
    // order, hence 4 before 2 here.
    QTest::newRow("level continue without district: whole filter")
        << G{NluIntentGroup(43)} << QVector<int>{4, 2} << int(Language_de_DE) << QVector<int>{4, 2}
        << QStringList{"v4", "v2"};
    // Once a district is stored, group 43 no longer sends the whole filter. What remains depends
    // on the recognizer language: nothing for German, the province for Cantonese in the next row.
    QTest::newRow("level continue with district, German") << G{NluIntentGroup(43)} << QVector<int>{3, 4}
                                                          << int(Language_de_DE) << QVector<int>()
                                                          << QStringList();
    QTest::newRow("level continue with district, Cantonese")
        << G{NluIntentGroup(43)} << QVector<int>{3, 4} << int(Language_yue_HK) << QVector<int>{4}
        << QStringList{"v4"};
    // Cantonese sends the province even when no group asks for a filter; the city stored beside it
    // is left out. The German row below has the same input and sends nothing.
    QTest::newRow("no navigation group, Cantonese") << G{NluIntentGroup(105)} << QVector<int>{2, 4}
                                                    << int(Language_yue_CN) << QVector<int>{4}
                                                    << QStringList{"v4"};
    QTest::newRow("no navigation group, German") << G{NluIntentGroup(105)} << QVector<int>{2, 4}
                                                 << int(Language_de_DE) << QVector<int>() << QStringList();
}

void TestNluServiceManagerRequests::navigationFilter()
{
    QFETCH(QVector<NluIntentGroup>, groups);
    QFETCH(QVector<int>, storedIds);
    QFETCH(int, language);
    QFETCH(QVector<int>, sentIds);
    QFETCH(QStringList, sentValues);

    NluServiceManager* s = service();
    {
        NluNavigationFilter stored;
        for (int id : storedIds)
            stored.append("v" + QByteArray::number(id), nuance_natp_Navi_Filter_ID_Type_enum_(id));
        // The block ends right after this call and destroys the caller's filter, so the values
        // compared at the end can come only from the service's copy.
        s->setNavigationFullwordFilter(stored);
    } // the service's copy must outlive the caller's
    s->setIntentGroups(groups);
    const Language previous = NluServiceManagerPrivate::get(s)->engine.recognizerLanguage();
    // The language is put straight into the engine, because setRecognizerLanguage() would start a
    // language change and keep the recognition from running as the row needs it.
    NluServiceManagerPrivate::get(s)->engine.adoptRecognizerLanguage(Language(language));
    const NluStatus status = recognizeDefault();
    // Restored before the status is checked, since a failing QCOMPARE leaves the function and the
    // next rows would inherit the language. This also means the filter has to be chosen inside
    // recognize(), not when the server gets the call.
    NluServiceManagerPrivate::get(s)->engine.adoptRecognizerLanguage(previous);
    QCOMPARE(status, Ok);

    const auto call = sim().waitForCall(Fb::Recog);
    QVERIFY(call);
    // The record holds long long numbers, so the ints of the table are widened to let QCOMPARE
    // compare equal types.
    std::vector<long long> expectedIds(sentIds.begin(), sentIds.end());
    std::vector<std::string> expectedValues;
    for (const QString& value : sentValues)
        expectedValues.push_back(value.toStdString());
    QCOMPARE(call->numberList("naviFilterIds"), expectedIds);
    QCOMPARE(call->strings("naviFilterValues"), expectedValues);
}

// "running" names the activity started first, empty for none. "warning" is the expected end of the
// one warning in the log; when it is empty, the refusal must not log a warning.
void TestNluServiceManagerRequests::gatesRefuseWithoutCall_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("warning");

    QTest::newRow("recognize while recognizing") << "recognize" << "recognize" << QString();
    QTest::newRow("recognize while prompting") << "recognize" << "prompt" << QString();
    QTest::newRow("prompt while prompting") << "prompt" << "prompt" << "Already prompting; ignoring";
    QTest::newRow("record while recognizing") << "record" << "recognize" << QString();
    QTest::newRow("dictate while recognizing") << "dictate" << "recognize" << "Function not available.";
    QTest::newRow("dictate without language") << "dictate" << "" << "Invalid dictation language.";
    QTest::newRow("stop without dictation") << "stopDictate" << "" << "Function not available.";
    QTest::newRow("pause without prompt") << "pause" << "" << QString();
    QTest::newRow("resume without prompt") << "resume" << "" << QString();
    // An abort needs something to abort; on an idle service it is refused like the other requests.
    QTest::newRow("abort while available") << "abort" << "" << QString();
}

void TestNluServiceManagerRequests::gatesRefuseWithoutCall()
{
    QFETCH(QString, request);
    QFETCH(QString, running);
    QFETCH(QString, warning);

    NluServiceManager* s = service();
    // The row without a running activity needs an invalid language as its reason for refusal. The
    // row with a running recognition gets a valid one, so that there the activity is the reason.
    s->setDictationLanguage(request == "dictate" && running.isEmpty() ? Language_00_00 : Language_de_DE);
    // Without an answer the running activity cannot end by itself and open the gate before the
    // second request is made.
    sim().setReply(Fb::Recog, Reply::Never);
    sim().setReply(Fb::PromptPlay, Reply::Never);
    if (running == "recognize")
        QCOMPARE(recognizeDefault(), Ok);
    else if (running == "prompt")
        QCOMPARE(s->promptPlay(QStringLiteral("Hello."), nuance_natp_PROMPT_DOMAIN_DEFAULT, nuance_natp_PROMPT_TYPE_TEXT),
                 Ok);
    // Taken after the running activity has started, so the later comparison shows what the refused
    // request changed. The abort kind belongs to it: a refused abort that stored its kind would
    // mislabel a later answer.
    const std::size_t callsBefore = sim().journal().size();
    const uint flagsBefore = s->activityFlags();
    const NluType kindBefore = NluServiceManagerPrivate::get(s)->results.abortKind;

    // Created after the running activity was started, so the messages of that start are not
    // counted.
    LogCapture log;
    NluStatus status = Ok;
    if (request == "recognize")
        status = recognizeDefault();
    else if (request == "prompt")
        status = s->promptPlay(QStringLiteral("Again."), nuance_natp_PROMPT_DOMAIN_DEFAULT, nuance_natp_PROMPT_TYPE_TEXT);
    else if (request == "record")
        status = s->recordAudio(QStringLiteral("/dev/shmem/record_audio.pcm"), QString(), nuance_natp_PROMPT_TYPE_TEXT,
                                false);
    else if (request == "dictate")
        status = s->dictate(QString(), nuance_natp_PROMPT_TYPE_TEXT, false);
    else if (request == "stopDictate")
        status = s->stopDictate();
    else if (request == "pause")
        status = s->promptPause();
    else if (request == "resume")
        status = s->promptResume(1);
    else if (request == "abort")
        status = s->abort();

    QCOMPARE(status, Failed);
    QCOMPARE(sim().journal().size(), callsBefore);
    QCOMPARE(s->activityFlags(), flagsBefore);
    QCOMPARE(NluServiceManagerPrivate::get(s)->results.abortKind, kindBefore);
    if (warning.isEmpty()) {
        QCOMPARE(log.count(QtWarningMsg), 0);
    } else {
        // Exactly one warning is required, which also makes first() below valid. Only its end is
        // compared, because the text in front of it may vary.
        QCOMPARE(log.count(QtWarningMsg), 1);
        QVERIFY2(log.messages(QtWarningMsg).first().endsWith(" " + warning), qPrintable(log.messages().join('\n')));
    }
    // Unrefused requests leave no trace in the log.
    if (request == "recognize")
        QCOMPARE(log.count(QtDebugMsg), 0);
}

// A listener may start the next recognition from inside recognitionFinished. That works only if
// the Recognizing flag is cleared before the signal goes out; otherwise the nested request would
// be refused.
void TestNluServiceManagerRequests::listenerRestartsRecognition()
{
    NluServiceManager* s = service();
    QVector<NluStatus> restarts;
    int results = 0;
    // Only the first result starts a new recognition. Without the counter each result would start
    // another one and the exchange would never end.
    auto connection = connect(s, &NluServiceManager::recognitionFinished, this, [&] {
        if (++results == 1)
            restarts.append(recognizeDefault());
    });
    QCOMPARE(recognizeDefault(), Ok);
    QTRY_COMPARE(results, 2);
    // The lambda refers to local variables, while its context object lives on after this function,
    // so the connection has to go before they do.
    disconnect(connection);
    QCOMPARE(restarts, QVector<NluStatus>{Ok});
    QCOMPARE(sim().calls(Fb::Recog).size(), std::size_t(2));
    QCOMPARE(s->activityFlags(), 0u);
}

void TestNluServiceManagerRequests::dictationRecordingAndPrompt()
{
    NluServiceManager* s = service();
    s->setDictationLanguage(Language_de_DE);
    s->setOffboardUserId("\x7f");

    // Dictation: its result comes through recognitionFinished, with the flag already cleared.
    sim().setReply(Fb::DictationRecog, Reply::Never);
    sim().setDictationResult(nuance_natp_RECOG_RESULT_OK, "{\"dictation\":1}");
    QCOMPARE(s->dictate(QStringLiteral("Diktat"), nuance_natp_PROMPT_TYPE_TEXT, true), Ok);
    auto call = sim().waitForCall(Fb::DictationRecog);
    QVERIFY(call);
    QCOMPARE(call->text("isoCode"), std::string("de_DE"));
    QCOMPARE(call->text("offboardUserId"), std::string("7f"));
    QCOMPARE(call->number("mode"), 1LL);
    QCOMPARE(call->number("bargeInEnabled"), 1LL);
    QCOMPARE(s->activityFlags(), uint(NluServiceManager::Dictating));
    // Starts with a value no expected state has, so the check for 0 below passes only if the
    // listener really ran.
    uint flagsAtResult = 0xffff;
    QByteArray json;
    auto connection = connect(s, &NluServiceManager::recognitionFinished, this,
                              [&](NluStatus, NluRecognizerError, QByteArray text) {
                                  // Stored before the text, so once the text has arrived in the
                                  // QTRY_COMPARE below, the flags seen at that moment are known
                                  // too.
                                  flagsAtResult = s->activityFlags();
                                  json = text;
                              });
    QCOMPARE(s->stopDictate(), Ok); // the simulated server answers the dictation now
    QTRY_COMPARE(json, QByteArray("{\"dictation\":1}"));
    QCOMPARE(flagsAtResult, 0u);
    disconnect(connection);

    // Recording: the recorded file's name comes back.
    QSignalSpy recorded(s, &NluServiceManager::recordingFinished);
    QCOMPARE(s->recordAudio(QStringLiteral("/dev/shmem/record_audio.pcm"), QStringLiteral("Sprechen Sie"),
                            nuance_natp_PROMPT_TYPE_TEXT, false),
             Ok);
    QVERIFY(recorded.wait());
    QCOMPARE(recorded.at(0).at(0).value<NluStatus>(), Ok);
    QCOMPARE(recorded.at(0).at(1).toByteArray(), QByteArray("/dev/shmem/record_audio.pcm"));
    QCOMPARE(s->activityFlags(), 0u);

    // Prompt: the type goes before the domain; positions, then the result.
    QSignalSpy positions(s, &NluServiceManager::promptPositionChanged);
    QSignalSpy prompted(s, &NluServiceManager::promptFinished);
    QCOMPARE(s->promptPlay(QStringLiteral("One. Two."), nuance_natp_PROMPT_DOMAIN_9, nuance_natp_PROMPT_TYPE_AUDIO), Ok);
    call = sim().waitForCall(Fb::PromptPlay);
    QVERIFY(call);
    // The type (2) and the domain (9) differ on purpose: both are plain numbers in the call, and
    // passing them in the wrong order would go unnoticed if they were equal.
    QCOMPARE(call->number("type"), 2LL);
    QCOMPARE(call->number("domain"), 9LL);
    QVERIFY(prompted.wait());
    // The prompt has two sentences, "One." and "Two.", and one position is reported for each. The
    // second report carries 2 in both arguments.
    QCOMPARE(positions.size(), 2);
    QCOMPARE(positions.at(1).at(0).toInt(), 2);
    QCOMPARE(positions.at(1).at(1).toInt(), 2);
    QCOMPARE(prompted.at(0).at(1).value<NluPrompterStatus>(), nuance_natp_PROMPT_RESULT_OK);
    QCOMPARE(s->activityFlags(), 0u);

    // Pause and resume keep the Prompting flag.
    sim().setReply(Fb::PromptPlay, Reply::Never);
    QCOMPARE(s->promptPlay(QStringLiteral("Three."), nuance_natp_PROMPT_DOMAIN_DEFAULT, nuance_natp_PROMPT_TYPE_TEXT),
             Ok);
    QCOMPARE(s->promptPause(), Ok);
    QCOMPARE(s->promptResume(3), Ok);
    QCOMPARE(s->activityFlags(), uint(NluServiceManager::Prompting));
    // The argument of promptResume() has to arrive as the number of sentences to skip, here 3. The
    // prompt is still unanswered at this point and is ended by cleanup().
    QCOMPARE(sim().calls(Fb::PromptResume).back().number("skipSentenceCount"), 3LL);
}

// The kind is the number sent in the Abort call and handed back by the aborted signal. Just the
// plain abort, kind 2, also announces that the service is ready to shut down.
void TestNluServiceManagerRequests::abortByKind_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shutdown");

    QTest::newRow("abortRecognize") << "abortRecognize" << 10 << false;
    QTest::newRow("abort") << "abort" << 2 << true;
    QTest::newRow("abortDictate") << "abortDictate" << 3 << false;
    QTest::newRow("abortPromptPlay") << "abortPromptPlay" << 8 << false;
    QTest::newRow("abortRecording") << "abortRecording" << 11 << false;
    QTest::newRow("abortPhonetizeAddressBook") << "abortPhonetizeAddressBook" << 1 << false;
    QTest::newRow("abortPhonetizeMediaLibrary") << "abortPhonetizeMediaLibrary" << 5 << false;
    QTest::newRow("abortLoadNavigationVocabulary") << "abortLoadNavigationVocabulary" << 6 << false;
    QTest::newRow("abortLoadStaticVocabulary") << "abortLoadStaticVocabulary" << 12 << false;
}

void TestNluServiceManagerRequests::abortByKind()
{
    QFETCH(QString, slot);
    QFETCH(int, kind);
    QFETCH(bool, shutdown);

    NluServiceManager* s = service();
    sim().setReply(Fb::Recog, Reply::Never);
    QCOMPARE(recognizeDefault(), Ok);

    QSignalSpy aborted(s, &NluServiceManager::aborted);
    QSignalSpy ready(s, &NluServiceManager::readyToShutdown);
    NluStatus status = Failed;
    // Calling by name lets one test cover the whole table; it needs these methods to be known to
    // the meta-object system. The direct connection makes the return value available at once.
    QVERIFY(QMetaObject::invokeMethod(s, slot.toLatin1().constData(), Qt::DirectConnection,
                                      Q_RETURN_ARG(NluStatus, status)));
    QCOMPARE(status, Ok);
    QCOMPARE(sim().waitForCall(Fb::Abort)->number("fb"), (long long)kind);
    // Tested with a mask, because the Recognizing flag is still set beside Aborting.
    QVERIFY(s->activityFlags() & NluServiceManager::Aborting);

    QVERIFY(aborted.wait());
    QCOMPARE(aborted.at(0).at(1).value<NluType>(), NluType(kind));
    QCOMPARE(ready.size(), shutdown ? 1 : 0);
    // The abort's answer clears Aborting by itself. Recognizing goes with the recognition's own
    // result, which may come later; that is why the first branch below waits while the other
    // compares at once.
    QVERIFY(!(s->activityFlags() & NluServiceManager::Aborting));
    // Only aborts of the recognition end it; the others leave it running.
    if (kind == 10 || kind == 2)
        QTRY_COMPARE(s->activityFlags(), 0u);
    else
        QCOMPARE(s->activityFlags(), uint(NluServiceManager::Recognizing));
}

// Each answer has to be matched to the abort it belongs to. Keeping just the latest kind would
// report the first answer as 2 and announce the shutdown too early.
void TestNluServiceManagerRequests::secondAbortKeepsItsKind()
{
    NluServiceManager* s = service();
    sim().setReply(Fb::Recog, Reply::Never);
    sim().setReply(Fb::Abort, Reply::Never);
    QCOMPARE(recognizeDefault(), Ok);

    QSignalSpy aborted(s, &NluServiceManager::aborted);
    QSignalSpy ready(s, &NluServiceManager::readyToShutdown);
    QCOMPARE(s->abortRecognize(), Ok);
    // Unlike an abort on an idle service, an abort during another abort is accepted and sent as a
    // call of its own.
    QCOMPARE(s->abort(), Ok); // a shutdown abort while the first one is pending

    // Frees one held answer, the one for the earlier abort, so kind 10 is reported first and
    // readyToShutdown has to stay silent.
    QVERIFY(sim().releaseHeld(Fb::Abort));
    QVERIFY(aborted.wait());
    QCOMPARE(aborted.at(0).at(1).value<NluType>(), NluType(10));
    QCOMPARE(ready.size(), 0);
    // Still aborting: the shutdown abort's answer is due.
    QVERIFY(s->activityFlags() & NluServiceManager::Aborting);

    QVERIFY(sim().releaseHeld(Fb::Abort));
    // The spy counts from its creation, so the second abort shows as size 2 and its data sits at
    // index 1.
    QTRY_COMPARE(aborted.size(), 2);
    QCOMPARE(aborted.at(1).at(1).value<NluType>(), NluType(2));
    QCOMPARE(ready.size(), 1);
    QTRY_COMPARE(s->activityFlags(), 0u);
}

void TestNluServiceManagerRequests::vocabularyAbortClearsQuietly_data()
{
    QTest::addColumn<bool>("activityEndedFirst");
    QTest::newRow("activity still running") << false;
    QTest::newRow("activity ended before the abort's answer") << true;
}

void TestNluServiceManagerRequests::vocabularyAbortClearsQuietly()
{
    QFETCH(bool, activityEndedFirst);
    NluServiceManager* s = service();
    sim().setReply(Fb::Recog, Reply::Never);
    sim().setReply(Fb::Abort, Reply::Never);
    QCOMPARE(recognizeDefault(), Ok);
    // Kind 12 does not end the recognition, so two answers are outstanding now and can arrive in
    // either order. The two rows cover both orders.
    QCOMPARE(s->abortLoadStaticVocabulary(), Ok);
    if (activityEndedFirst) {
        QSignalSpy recognized(s, &NluServiceManager::recognitionFinished);
        QVERIFY(sim().releaseHeld(Fb::Recog));
        QVERIFY(recognized.wait());
        // The recognition has ended, but the pending abort keeps the service busy. The return to
        // idle therefore depends on the abort's answer alone.
        QCOMPARE(s->activityFlags(), uint(NluServiceManager::Aborting));
    }

    // The spies start here, after the recognition may have ended, so that they record just what
    // the abort's answer causes.
    QSignalSpy flagsChanged(s, &NluServiceManager::activityFlagsChanged);
    QSignalSpy stateChanged(s, &NluServiceManager::stateChanged);
    QSignalSpy finished(s, &NluServiceManager::activityFinished);
    QSignalSpy aborted(s, &NluServiceManager::aborted);
    QVERIFY(sim().releaseHeld(Fb::Abort));
    QVERIFY(aborted.wait());
    QCOMPARE(aborted.at(0).at(1).value<NluType>(), NluType(12));
    // activityFinished is sent for the abort in both rows; the rows differ in whether the flags
    // and the state are announced as well.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<NluServiceManager::ActivityFlag>(), NluServiceManager::Aborting);
    if (activityEndedFirst) {
        // No other result follows: the return to idle is announced once, or waiting listeners stall.
        QCOMPARE(s->activityFlags(), 0u);
        QCOMPARE(s->state(), NluServiceManager::Available);
        QCOMPARE(flagsChanged.size(), 1);
        QCOMPARE(stateChanged.size(), 1);
    } else {
        // The aborted activity's own result announces the flags.
        QCOMPARE(s->activityFlags(), uint(NluServiceManager::Recognizing));
        QCOMPARE(flagsChanged.size(), 0);
        QCOMPARE(stateChanged.size(), 0);
    }
}

void TestNluServiceManagerRequests::unrequestedNotifications()
{
    NluServiceManager* s = service();
    QSignalSpy states(s, &NluServiceManager::recognitionStateChanged);
    QSignalSpy levels(s, &NluServiceManager::soundLevelChanged);
    QSignalSpy uploads(s, &NluServiceManager::forceUploadRequested);
    QVERIFY(sim().fireStateSet(nuance_natp_SIGNAL_STATE_SPEECH_DETECTED));
    QVERIFY(sim().fireSoundLevel(42));
    QVERIFY(sim().fireForceUpload({"adb-1", "media-2"}));
    // The upload request was fired last, so the state and the sound level have been delivered by
    // the time it arrives and can be compared without waiting.
    QTRY_COMPARE(uploads.size(), 1);
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.at(0).at(0).value<NluState>(), nuance_natp_SIGNAL_STATE_SPEECH_DETECTED);
    QCOMPARE(levels.size(), 1);
    QCOMPARE(levels.at(0).at(0).toInt(), 42);
    QCOMPARE(uploads.at(0).at(0).value<QList<QByteArray>>(), (QList<QByteArray>{"adb-1", "media-2"}));
    // These notifications belong to no request, so they must not mark the service as busy.
    QCOMPARE(s->activityFlags(), 0u);
}

void TestNluServiceManagerRequests::answerOfOldConnectionNotHeardByNext()
{
    // The server answered a prompt just before the connection closed; the answer still waits in
    // the host's queue when the service connects again. The prompt ended, failed, with the old
    // connection: the answer must not end it a second time, nor touch the new connection.
    NluServiceManager* s = service();
    QSignalSpy finished(s, &NluServiceManager::promptFinished);
    QCOMPARE(s->promptPlay(QStringLiteral("Hello."), nuance_natp_PROMPT_DOMAIN_DEFAULT, nuance_natp_PROMPT_TYPE_TEXT),
             Ok);
    // Waits until the simulator has given its answer without delivering it. Running the event loop
    // here would end the prompt normally and leave no old answer to test.
    QVERIFY(sim().waitForCallback(NuanceSim::Callback::PromptResult));
    s->disconnectFromServer();
    // The failed end is reported from inside disconnectFromServer(), before the event loop runs
    // again.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<NluStatus>(), Failed);

    bool skipped = false;
    s->setRecognizerLanguage(Language_de_DE, skipped);
    s->setPrompterLanguage(Language_en_US, skipped);
    QVERIFY(s->connectToServer());
    // Delivers the old answer while the new connection is still coming up, the moment at which it
    // could be mistaken for a current one. A second promptFinished would raise the count to 2.
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    // Checked once more after the connection has settled, in case the old answer takes effect only
    // during the start.
    QVERIFY(QTest::qWaitFor([s] { return isSettled(s); }));
    QCOMPARE(finished.size(), 1);
}


namespace {

// Starts one activity whose answer the server holds; its function block, or Init when unknown.
NluStatus startHeld(const QString& activity)
{
    NluServiceManager* s = service();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(s);
    // Abort and the recognizer's language change are held as well, since they can be the activity
    // under test. A caller that needs their answers sets the reply back afterwards.
    for (Fb fb : {Fb::Recog, Fb::DictationRecog, Fb::RecordAudio, Fb::PromptPlay, Fb::ADBChanged, Fb::MediaChanged,
                  Fb::NaviContextChanged, Fb::StaticVocabChanged, Fb::RecogLanguageChanged, Fb::Abort})
        sim().setReply(fb, Reply::Never);
    if (activity == "recognition")
        return recognizeDefault();
    if (activity == "dictation") {
        // dictate() is refused without a valid language, so it has to be set first.
        s->setDictationLanguage(Language_de_DE);
        return s->dictate(QStringLiteral("Diktat"), nuance_natp_PROMPT_TYPE_TEXT, false);
    }
    if (activity == "recording")
        return s->recordAudio(QStringLiteral("/dev/shmem/record_audio.pcm"), QString(), nuance_natp_PROMPT_TYPE_TEXT,
                              false);
    if (activity == "prompt")
        return s->promptPlay(QStringLiteral("One."), nuance_natp_PROMPT_DOMAIN_DEFAULT, nuance_natp_PROMPT_TYPE_TEXT);
    if (activity == "address book")
        return d->vocabularies.phonetizeAddressBook(QStringLiteral("/dev/shmem/contacts.eco"), nuance_natp_UPDATE_ACTION_FULLUPDATE);
    if (activity == "media library")
        return d->vocabularies.phonetizeMediaLibrary(QStringLiteral("/dev/shmem/media.eco"), nuance_natp_UPDATE_ACTION_FULLUPDATE);
    if (activity == "navigation filter")
        return d->vocabularies.updateNavigationOneShotFilter();
    if (activity == "static vocabularies") {
        NluStaticVocabularies vocabularies;
        vocabularies.append(nuance_natp_STATIC_VOCAB_APP_NAME, "/dev/shmem/apps.eco", nuance_natp_FILE_TYPE_ECO,
                            nuance_natp_UPDATE_ACTION_FULLUPDATE);
        // The list is stored first and sent by the update call below; the update takes no list of
        // its own.
        d->vocabularies.setStaticVocabularies(vocabularies);
        return d->vocabularies.updateStaticVocabularies();
    }
    if (activity == "recognizer language") {
        bool skipped = false;
        return s->setRecognizerLanguage(Language_fr_FR, skipped);
    }
    if (activity == "abort") {
        // An abort needs a running activity, so this case leaves two answers outstanding, the
        // recognition's and the abort's. Losing the server therefore has to end both.
        const NluStatus status = recognizeDefault();
        return status == Ok ? s->abortRecognize() : status;
    }
    // An unknown name counts as a failed start, so a misspelt table row fails at the caller's
    // comparison with Ok.
    return Failed;
}

} // namespace

// The server is lost while an activity runs: the activity ends once, with its own result signal
// and status FAILED, before the service announces that it is disconnecting; the service is ready
// for new work as soon as it is Available again.
void TestNluServiceManagerRequests::serverLossEndsActivities_data()
{
    // Each expected end is the signal's name followed by its arguments: "recognitionFinished 1 1"
    // is status FAILED (1) and recognizer error 1.
    QTest::addColumn<QString>("activity");
    QTest::addColumn<QStringList>("ends");
    QTest::addColumn<bool>("restart"); // the server restarts, else it fails

    QTest::newRow("recognition") << "recognition" << QStringList{"recognitionFinished 1 1"} << false;
    QTest::newRow("dictation") << "dictation" << QStringList{"recognitionFinished 1 1"} << false;
    QTest::newRow("recording") << "recording" << QStringList{"recordingFinished 1"} << false;
    QTest::newRow("prompt") << "prompt" << QStringList{"promptFinished 1 1"} << false;
    QTest::newRow("address book") << "address book" << QStringList{"addressBookPhonetized 1"} << false;
    QTest::newRow("media library") << "media library" << QStringList{"mediaLibraryPhonetized 1"} << false;
    // This activity reports a bool instead of a status. navigationContextChanged is recorded too,
    // so an additional signal from it would make the row fail.
    QTest::newRow("navigation filter") << "navigation filter" << QStringList{"navigationFilterChanged false"}
                                       << false;
    QTest::newRow("static vocabularies") << "static vocabularies" << QStringList{"staticVocabulariesChanged 1"}
                                         << false;
    // A pending language change ends without any signal. recognizerLanguageChanged is recorded as
    // well, so its appearance would fail the row.
    QTest::newRow("recognizer language") << "recognizer language" << QStringList{} << false;
    // The abort ends first, with kind 10 kept from abortRecognize(), and the recognition it was
    // meant for ends after it.
    QTest::newRow("abort") << "abort" << QStringList{"aborted 1 10", "recognitionFinished 1 1"} << false;
    QTest::newRow("recognition, restart") << "recognition" << QStringList{"recognitionFinished 1 1"} << true;
    QTest::newRow("prompt, restart") << "prompt" << QStringList{"promptFinished 1 1"} << true;
    QTest::newRow("address book, restart") << "address book" << QStringList{"addressBookPhonetized 1"} << true;
}

void TestNluServiceManagerRequests::serverLossEndsActivities()
{
    QFETCH(QString, activity);
    QFETCH(QStringList, ends);
    QFETCH(bool, restart);

    NluServiceManager* s = service();
    QCOMPARE(startHeld(activity), Ok);
    QVERIFY(s->activityFlags() != 0);

    QStringList seen;
    // Owns the connections below, so that resetting it removes them together. It is declared after
    // the list they write to, so on an early return they are gone before the list is destroyed.
    auto context = std::make_unique<QObject>();
    const auto record = [&](const QString& text) { seen.append(text); };
    connect(s, &NluServiceManager::recognitionFinished, context.get(), [&](NluStatus status, NluRecognizerError error) {
        record(QStringLiteral("recognitionFinished %1 %2").arg(status).arg(error));
    });
    connect(s, &NluServiceManager::recordingFinished, context.get(),
            [&](NluStatus status) { record(QStringLiteral("recordingFinished %1").arg(status)); });
    connect(s, &NluServiceManager::promptFinished, context.get(), [&](NluStatus status, NluPrompterStatus prompt) {
        record(QStringLiteral("promptFinished %1 %2").arg(status).arg(prompt));
    });
    connect(s, &NluServiceManager::addressBookPhonetized, context.get(),
            [&](NluStatus status) { record(QStringLiteral("addressBookPhonetized %1").arg(status)); });
    connect(s, &NluServiceManager::mediaLibraryPhonetized, context.get(),
            [&](NluStatus status) { record(QStringLiteral("mediaLibraryPhonetized %1").arg(status)); });
    connect(s, &NluServiceManager::navigationFilterChanged, context.get(), [&](bool success) {
        record(QStringLiteral("navigationFilterChanged %1").arg(success ? "true" : "false"));
    });
    connect(s, &NluServiceManager::navigationContextChanged, context.get(),
            [&](NluStatus status) { record(QStringLiteral("navigationContextChanged %1").arg(status)); });
    connect(s, &NluServiceManager::staticVocabulariesChanged, context.get(),
            [&](NluStatus status) { record(QStringLiteral("staticVocabulariesChanged %1").arg(status)); });
    connect(s, &NluServiceManager::aborted, context.get(), [&](NluStatus status, NluType kind) {
        record(QStringLiteral("aborted %1 %2").arg(status).arg(int(kind)));
    });
    connect(s, &NluServiceManager::recognizerLanguageChanged, context.get(),
            [&](NluStatus status) { record(QStringLiteral("recognizerLanguageChanged %1").arg(status)); });
    // The ends come before the service tells that it is going, with nothing left running.
    connect(s, &NluServiceManager::stateChanged, context.get(), [&] {
        if (s->state() == NluServiceManager::Disconnecting || s->state() == NluServiceManager::Initializing)
            record(QStringLiteral("going, flags %1").arg(s->activityFlags()));
    });

    if (restart) {
        // The restart keeps the service going until it has settled again, while the fatal error in
        // the other branch ends in Disconnected.
        QVERIFY(sim().fireInitStart());
        QTRY_VERIFY(isSettled(s));
    } else {
        QVERIFY(sim().fireFatalError("server lost"));
        QTRY_COMPARE(s->state(), NluServiceManager::Disconnected);
    }
    // Comparing whole lists checks order and number at once. For "abort" the list is "aborted 1
    // 10", "recognitionFinished 1 1", "going, flags 0"; a repeated end or one after the state
    // change would differ.
    ends.append(QStringLiteral("going, flags 0"));
    QCOMPARE(seen, ends);
    QCOMPARE(s->activityFlags(), 0u);

    // Answers the lost connection had queued change nothing.
    QCoreApplication::processEvents();
    QCOMPARE(seen, ends);

    // The recorders go first, since the new connection changes the state too. Then the simulator
    // drops the held replies, without which the recognition below would never finish.
    context.reset();
    sim().reset();
    QVERIFY(bringUp());
    QCOMPARE(recognizeDefault(), Ok);
    QTRY_COMPARE(s->activityFlags(), 0u);
}

// A language change that waits for a running activity is sent when that activity ends, whatever
// the activity.
void TestNluServiceManagerRequests::languageChangeWaitsForActivity_data()
{
    QTest::addColumn<QString>("activity");
    // The function block travels as an int, a type the test table can hold without a declaration,
    // and is cast back when its answer is released.
    QTest::addColumn<int>("request"); // Fb
    QTest::addColumn<bool>("prompter"); // the prompter's language, else the recognizer's

    const struct {
        const char* name;
        Fb fb;
    } activities[] = {{"recognition", Fb::Recog}, {"dictation", Fb::DictationRecog}, {"recording", Fb::RecordAudio},
                      {"prompt", Fb::PromptPlay}, {"static vocabularies", Fb::StaticVocabChanged}};
    // Gives ten rows, two for each of the five activities, with names such as "prompt, recognizer"
    // and "prompt, prompter".
    for (const auto& activity : activities) {
        QTest::addRow("%s, recognizer", activity.name) << activity.name << int(activity.fb) << false;
        QTest::addRow("%s, prompter", activity.name) << activity.name << int(activity.fb) << true;
    }
}

void TestNluServiceManagerRequests::languageChangeWaitsForActivity()
{
    QFETCH(QString, activity);
    QFETCH(int, request);
    QFETCH(bool, prompter);

    NluServiceManager* s = service();
    QCOMPARE(startHeld(activity), Ok);
    // Has to follow startHeld(), which puts the recognizer's language change on hold; the change
    // would otherwise be sent but never answered.
    sim().setReply(Fb::RecogLanguageChanged, Reply::Immediate);
    sim().setReply(Fb::PromptLanguageChanged, Reply::Immediate);
    QSignalSpy recognizerChanged(s, &NluServiceManager::recognizerLanguageChanged);
    QSignalSpy prompterChanged(s, &NluServiceManager::prompterLanguageChanged);

    // Starts as true, so the check below shows that the service itself set it to false: the change
    // is kept for later, not dropped.
    bool skipped = true;
    const NluStatus status = prompter ? s->setPrompterLanguage(Language_fr_FR, skipped)
                                      : s->setRecognizerLanguage(Language_fr_FR, skipped);
    QCOMPARE(status, Ok);
    QVERIFY(!skipped);
    // The request was accepted, yet nothing may reach the server while the activity runs. Both
    // languages are checked, so a change sent to the wrong one is noticed too.
    QVERIFY(sim().calls(Fb::RecogLanguageChanged).empty());
    QVERIFY(sim().calls(Fb::PromptLanguageChanged).empty());

    // Ends the activity, which is what sends the waiting change. It is answered at once, so the
    // signal follows without any further help from the test.
    QVERIFY(sim().releaseHeld(Fb(request)));
    QSignalSpy& changed = prompter ? prompterChanged : recognizerChanged;
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<NluStatus>(), Ok);
    // The new language counts as current only after the server has confirmed it, so it is read
    // after the signal.
    QCOMPARE(prompter ? s->prompterLanguage() : s->recognizerLanguage(), Language_fr_FR);
}

// Creates a QCoreApplication without a GUI, which provides the event loop that the spies and the
// QTRY macros run.
QTEST_GUILESS_MAIN(TestNluServiceManagerRequests)
#include "tst_nluservicemanager_requests.moc"
