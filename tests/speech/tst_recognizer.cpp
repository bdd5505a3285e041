#include "recognizerfixture.h"

#include "filesizelimit.h"
#include "logcapture.h"
#include "tempplatformroot.h"

#include "speech/dynamicvocabulary.h"
#include "speech/navigationvocabulary.h"
#include "speech/nuance/nlu/ecofileparser.h"
#include "speech/private/staticvocabulary_p.h"
#include "speech/staticvocabulary.h"
#include "speech/phonetizer.h"
#include "speech/prompter.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <random>

using namespace RecognizerFixture;
using NuanceSim::Fb;
using NuanceSim::Reply;

namespace {

// In which order the two answers to an abort of a running request reach the recognizer.
enum AnswerOrder {
    ConfirmationFirst, // the abort's confirmation, then the aborted activity's end
    OutcomeFirst,      // the aborted activity's end, then the confirmation
    OutcomeQueued      // the server had answered already: the outcome waits in the host's queue
};

const char* const WorkedExample =
    R"({"results":[{"intent":"INTENT_Phone_DialByContact","tconf":"650","intent_ortho":"call anna on mobile",)"
    R"("entrylist":[{"origin":"onboard","slot_conf":520,"amountMoreEntrys":0,)"
    R"("RECOG_SLOT_Com_ContactName":"anna","RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_Mobile"}]}]})";

std::vector<long long> engineGroups(const NuanceSim::CallRecord& record)
{
    return record.numberList("intentGroups");
}

// How many outcomes of that request (its handler's calls) the server has handed to the process.
int outcomesDelivered(Fb request)
{
    const NuanceSim::Callback outcome = request == Fb::DictationRecog ? NuanceSim::Callback::DictationResult
                                        : request == Fb::RecordAudio  ? NuanceSim::Callback::RecordAudioResult
                                                                      : NuanceSim::Callback::RecogResult;
    int count = 0;
    for (const NuanceSim::DeliveredCallback& delivered : sim().delivered())
        count += delivered.callback == outcome && delivered.handlerSet ? 1 : 0;
    return count;
}

// Runs the event loop until `done` holds, looking every millisecond; false after the timeout.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// An intent group whose recognitions carry the pick-list vocabulary.
quint16 pickListGroup()
{
    const int engineType = NluTypes::dynamicVocabularyTypes.value(DynamicVocabulary_Picklist);
    const auto& rows = DialogSpec::dynamicVocabularyIntentGroups();
    const auto found = rows.find(engineType);
    return found == rows.end() || found->second.empty() ? 0 : quint16(found->second.front());
}

} // namespace

class TestRecognizer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mainRoad();
    void startFromFinishedSlot();
    void startRightAfterCreation();
    void outcomes_data();
    void outcomes();
    void badDocuments_data();
    void badDocuments();
    void recordingResults();
    void rulesToRequest_data();
    void rulesToRequest();
    void startErrors();
    void abortEndsOnce_data();
    void abortEndsOnce();
    void abortsAtRandom_data();
    void abortsAtRandom();
    void abortErrors();
    void foreignAbortKeepsResult();
    void abortBesideAnotherAbort_data();
    void abortBesideAnotherAbort();
    void abortConfirmations_data();
    void abortConfirmations();
    void dynamicSlots();
    void failedVocabularyWriteIsNotRegistered();
    void failedVocabularyWriteKeepsTheWords_data();
    void failedVocabularyWriteKeepsTheWords();
    void unloadWithFailedWrite();
    void filters();
    void availableLanguagesAscending();
    void languageChanges();
    void disconnectAndReturn();
    void serverLoss_data();
    void serverLoss();
    void serverLossWhileAborting();
    void connectionDropInTheSameTurn_data();
    void connectionDropInTheSameTurn();
    void refusedLanguageStays();
    void sameLanguageReconnects();
    void serverLanguagesOffered();
    void refusalsAreSentences();
    void languageChangeDuringActivity_data();
    void languageChangeDuringActivity();
    void setters();
    void rulesFromList_data();
    void rulesFromList();
    void readyFollowsServiceAndPrompter();
    void resultAsMap();
    void rulesFromAnythingButAList_data();
    void rulesFromAnythingButAList();
    void bracedRules();
    void soundLevelProperty();
    void errorsSayWhy_data();
    void errorsSayWhy();
    void serverCannotHear_data();
    void serverCannotHear();
    void cannotHearWhileListening_data();
    void cannotHearWhileListening();
    void settingsTheServerTakesNot_data();
    void settingsTheServerTakesNot();
    void offboardAddressReachesTheService();
    void readyOnceTheAddressBookIsAtTheServer();
    void readyOnceEveryVocabularyIsAtTheServer();
    void errorStringClearedByTheNextRequest_data();
    void errorStringClearedByTheNextRequest();
    void deletedWhileItsRequestRuns_data();
    void deletedWhileItsRequestRuns();
    void deletedInItsOwnSlot_data();
    void deletedInItsOwnSlot();
    void secondRecognizerWarns();
    void printers();
    void refusalsSayWhy_data();
    void refusalsSayWhy();

private:
    // Starts the request the rule chooses, whose answers the server holds, and sends the signal
    // states that bring the recognizer into `state` (named as in Recognizer::State).
    void startHeldRequest(const QString& rule, Fb request, const QList<int>& signalStates, const QString& state);

    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<Recognizer> m_recognizer;
    std::unique_ptr<HostView> m_view;
};

void TestRecognizer::initTestCase()
{
    m_root.reset(new TempPlatformRoot);
    qputenv("KOV_SPEECH_CHECKSUM_FILE", m_root->path(QStringLiteral("/mnt/share/speech/checksum.json")).toUtf8());
}

void TestRecognizer::init()
{
    sim().reset();
    m_recognizer.reset(new Recognizer);
    m_view.reset(new HostView(m_recognizer.get()));
    QVERIFY(bringUpRecognizer(m_recognizer.get()));
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    sim().reset();
    m_view->clear();
}

void TestRecognizer::cleanup()
{
    m_view.reset();
    m_recognizer.reset();
    tearDown();
    dropService();
}

void TestRecognizer::startHeldRequest(const QString& rule, Fb request, const QList<int>& signalStates,
                                      const QString& state)
{
    sim().setReply(request, Reply::Never);
    m_recognizer->setDictationLanguage(Language_de_DE);
    m_recognizer->setRules(QList<quint16>{groupId(rule.toLatin1().constData())});
    m_recognizer->start();
    QTRY_VERIFY(sim().pendingCount(request) == 1);
    for (int signalState : signalStates)
        QVERIFY(sim().fireStateSet(nuance_natp_Signal_State_enum_(signalState)));
    QVERIFY(sim().waitForIdle());
    QTRY_COMPARE(QString::fromLatin1(QMetaEnum::fromType<Recognizer::State>().valueToKey(m_recognizer->state())),
                 state);
}

// The road of one voice command: the state follows the server's signal states and the outcome
// arrives as the parsed result.
void TestRecognizer::mainRoad()
{
    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, WorkedExample);
    m_recognizer->setRules(QList<quint16>{groupId("INTENTGROUP_TOPLEVEL"), groupId("INTENTGROUP_PHONE")});
    m_recognizer->start();

    QTRY_COMPARE(m_view->events.size(), 5);
    QCOMPARE(m_view->events, (QStringList{"Listening", "SpeechDetected", "Processing", "finished 1", "Idle"}));
    QCOMPARE(m_recognizer->state(), Recognizer::Idle);

    const RecognizerResult result = m_view->results.first();
    QCOMPARE(result.order, QList<int>{4180});
    const RecognizerIntent intent = result.intents.value(4180);
    QCOMPARE(intent.confidence, 650);
    QCOMPARE(intent.orthography, QStringLiteral("call anna on mobile"));
    QCOMPARE(intent.hints.size(), 1);
    QCOMPARE(intent.hints.first().origin, QStringLiteral("onboard"));
    QCOMPARE(int(intent.hints.first().confidence), 520);
    QCOMPARE(intent.hints.first().values, (QHash<int, QString>{{8196, "anna"}, {8194, "3"}}));

    const auto recog = sim().calls(Fb::Recog);
    QCOMPARE(recog.size(), size_t(1));
    QCOMPARE(recog.front().number("dialogType"), 1LL);
    QCOMPARE(recog.front().number("nluEnabled"), 1LL);
    QCOMPARE(engineGroups(recog.front()).size(), size_t(2));
}

// A host that starts the next recognition from its slot of finished() (connected before the first
// start, so that it runs before the recognizer's own reaction) gets it, and the recognizer follows
// it through its states as it follows the first.
void TestRecognizer::startFromFinishedSlot()
{
    LogCapture log;
    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, WorkedExample);
    Recognizer recognizer;
    HostView view(&recognizer);
    int ends = 0;
    connect(&recognizer, &Recognizer::finished, this, [&] {
        if (++ends == 1)
            recognizer.start();
    });
    recognizer.start();

    QTRY_COMPARE(view.types.size(), 2);
    QTRY_COMPARE(recognizer.state(), Recognizer::Idle);
    const QStringList oneRecognition{"Listening", "SpeechDetected", "Processing", "finished 1", "Idle"};
    QCOMPARE(view.events, oneRecognition + oneRecognition);
    QCOMPARE(log.count(QtCriticalMsg), 0);
}

// A host that creates a recognizer while the service is up and starts it in the same function
// gets the recognition: the new recognizer is Idle at once and its state machine sees the start.
void TestRecognizer::startRightAfterCreation()
{
    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, WorkedExample);
    Recognizer recognizer;
    HostView view(&recognizer);
    const Recognizer::State stateAtCreation = recognizer.state();
    recognizer.setRules(QList<quint16>{groupId("INTENTGROUP_TOPLEVEL"), groupId("INTENTGROUP_PHONE")});
    recognizer.start();

    QTRY_COMPARE(view.events.size(), 5);
    QCOMPARE(view.events, (QStringList{"Listening", "SpeechDetected", "Processing", "finished 1", "Idle"}));
    QCOMPARE(view.results.first().order, QList<int>{4180});
    QCOMPARE(recognizer.state(), Recognizer::Idle);
    QCOMPARE(stateAtCreation, Recognizer::Idle);
}

void TestRecognizer::outcomes_data()
{
    QTest::addColumn<int>("machineState");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("type"); // 0: nothing emitted
    QTest::addColumn<int>("intents");
    QTest::addColumn<bool>("unexpected");

    const int processing = Recognizer::Processing;
    QTest::newRow("ok") << processing << 3 << 1 << 1 << false;
    QTest::newRow("ok, no offboard") << processing << 4 << 1 << 1 << false;
    QTest::newRow("initial timeout") << processing << 2 << 2 << 0 << false;
    QTest::newRow("utterance timeout") << processing << 6 << 2 << 0 << false;
    QTest::newRow("aborted") << processing << 0 << 3 << 0 << false;
    QTest::newRow("failed") << processing << 1 << 3 << 0 << false;
    QTest::newRow("rejected") << processing << 5 << 3 << 0 << false;
    QTest::newRow("unknown outcome") << processing << 7 << 0 << 0 << false;
    QTest::newRow("while aborting") << int(Recognizer::Aborting) << 3 << 0 << 0 << false;
    QTest::newRow("while listening") << int(Recognizer::Listening) << 3 << 1 << 1 << true;
}

// The outcome alone decides the result type; the status is never read.
void TestRecognizer::outcomes()
{
    QFETCH(int, machineState);
    QFETCH(int, outcome);
    QFETCH(int, type);
    QFETCH(int, intents);
    QFETCH(bool, unexpected);

    RecognizerNluPrivate* d = backEnd(m_recognizer.get());
    d->state = Recognizer::State(machineState);
    LogCapture log;
    d->parseRecognitionResults(nuance_natp_FB_STATUS_FAILED, NluRecognizerError(outcome), WorkedExample);
    d->state = Recognizer::Idle;

    QCOMPARE(m_view->types.size(), type == 0 ? 0 : 1);
    if (type != 0) {
        QCOMPARE(int(m_view->types.first()), type);
        QCOMPARE(m_view->results.first().order.size(), intents);
    }
    // An outcome in a state that expects none is reported as a fault, once, with the state.
    QCOMPARE(log.count(QtCriticalMsg), unexpected ? 1 : 0);
    QCOMPARE(log.containsPart(QtCriticalMsg, "Unexpected results for state Recognizer::State { Listening }"), unexpected);
}

void TestRecognizer::badDocuments_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("warned");

    QTest::newRow("not JSON") << QByteArray("{\"results\":[") << true;
    QTest::newRow("array") << QByteArray("[{\"intent\":\"INTENT_Phone_DialByContact\"}]") << true;
    QTest::newRow("two members") << QByteArray("{\"a\":[],\"b\":[]}") << true;
    QTest::newRow("string member") << QByteArray("{\"results\":\"x\"}") << false;
    QTest::newRow("unknown intent") << QByteArray("{\"results\":[{\"intent\":\"INTENT_Nothing\"}]}") << false;
    QTest::newRow("deeply nested") << QByteArray(100000, '[') << true;
}

// Whatever the server answers, the host gets one finished(Recognized) with what was usable.
void TestRecognizer::badDocuments()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, warned);

    LogCapture log;
    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, json.toStdString());
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 1);
    QCOMPARE(m_view->types.first(), RecognizerResult::Recognized);
    QVERIFY(m_view->results.first().order.isEmpty());
    QCOMPARE(log.containsPart(QtWarningMsg, "Unexpected results"), warned);
    QTRY_COMPARE(m_recognizer->state(), Recognizer::Idle);
}

// A recording for the external applications' subdialog carries the payload; the next one, for the
// online point-of-interest search, the recorded file; a failed one nothing, and it clears the flag.
void TestRecognizer::recordingResults()
{
    const QString path = m_root->path(QStringLiteral("/dev/shmem/record_audio.pcm"));

    m_recognizer->setRules(QList<quint16>{groupId("INTENTGROUP_THIRDPARTY_SUBDIALOG")});
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 1);
    QCOMPARE(QString::fromStdString(sim().calls(Fb::RecordAudio).at(0).text("filePath")), path);
    QCOMPARE(m_view->types.at(0), RecognizerResult::Recognized);
    QCOMPARE(m_view->results.at(0).order, QList<int>{4911});
    QCOMPARE(m_view->results.at(0).intents.value(4911).hints.value(0).values, (QHash<int, QString>{{8435, path}}));
    QVERIFY(!backEnd(m_recognizer.get())->thirdPartyRecording);
    QTRY_COMPARE(m_recognizer->state(), Recognizer::Idle);

    m_recognizer->setRules(QList<quint16>{groupId("INTENTGROUP_NAVIGATION_POI_ONLINE")});
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 2);
    QCOMPARE(m_view->results.at(1).order, QList<int>{4622});
    QCOMPARE(m_view->results.at(1).intents.value(4622).hints.value(0).values, (QHash<int, QString>{{8312, path}}));
    QTRY_COMPARE(m_recognizer->state(), Recognizer::Idle);

    sim().setResultStatus(Fb::RecordAudio, nuance_natp_FB_STATUS_FAILED);
    m_recognizer->setRules(QList<quint16>{groupId("INTENTGROUP_THIRDPARTY_SUBDIALOG")});
    m_recognizer->start();
    QVERIFY(backEnd(m_recognizer.get())->thirdPartyRecording);
    QTRY_COMPARE(m_view->types.size(), 3);
    QCOMPARE(m_view->types.at(2), RecognizerResult::NotRecognized);
    QVERIFY(m_view->results.at(2).order.isEmpty());
    QVERIFY(!backEnd(m_recognizer.get())->thirdPartyRecording);
}

void TestRecognizer::rulesToRequest_data()
{
    QTest::addColumn<QList<quint16>>("rules");
    QTest::addColumn<int>("request"); // Fb
    QTest::addColumn<int>("groups");  // sent with a recognition

    const quint16 dictation = groupId("INTENTGROUP_COM_OFFICE_DICTATION_RECORDING");
    const quint16 online = groupId("INTENTGROUP_NAVIGATION_POI_ONLINE");
    const quint16 thirdParty = groupId("INTENTGROUP_THIRDPARTY_SUBDIALOG");
    const quint16 top = groupId("INTENTGROUP_TOPLEVEL");
    const quint16 unknown = 12288; // no intent group

    QTest::newRow("dictation alone") << QList<quint16>{dictation} << int(Fb::DictationRecog) << 0;
    QTest::newRow("dictation twice") << QList<quint16>{dictation, dictation} << int(Fb::Recog) << 2;
    QTest::newRow("online search") << QList<quint16>{online} << int(Fb::RecordAudio) << 0;
    QTest::newRow("unknown and online") << QList<quint16>{unknown, online} << int(Fb::RecordAudio) << 0;
    QTest::newRow("subdialog") << QList<quint16>{thirdParty} << int(Fb::RecordAudio) << 0;
    QTest::newRow("dictation and top") << QList<quint16>{dictation, top} << int(Fb::Recog) << 2;
    QTest::newRow("no rules") << QList<quint16>{} << int(Fb::Recog) << 0;
}

void TestRecognizer::rulesToRequest()
{
    QFETCH(QList<quint16>, rules);
    QFETCH(int, request);
    QFETCH(int, groups);

    m_recognizer->setDictationLanguage(Language_de_DE);
    m_recognizer->setRules(rules);
    LogCapture log;
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 1);

    for (const Fb fb : {Fb::Recog, Fb::DictationRecog, Fb::RecordAudio})
        QCOMPARE(sim().calls(fb).size(), size_t(fb == Fb(request) ? 1 : 0));
    if (Fb(request) == Fb::Recog)
        QCOMPARE(engineGroups(sim().calls(Fb::Recog).at(0)).size(), size_t(groups));
    QCOMPARE(log.containsPart(QtWarningMsg, "Unknown intent rule: 12288"), rules.contains(12288));
    QVERIFY(!backEnd(m_recognizer.get())->thirdPartyRecording);
}

// A start that cannot run sends nothing or reports the refusal.
void TestRecognizer::startErrors()
{
    // A prompt is playing: neither recognition nor dictation nor recording may start.
    sim().setReply(Fb::PromptPlay, Reply::Never);
    QCOMPARE(service()->promptPlay(QStringLiteral("Hello"), NluPrompterDomain(0), nuance_natp_PROMPT_TYPE_TEXT),
             nuance_natp_FB_STATUS_OK);
    m_recognizer->start();
    QCOMPARE(m_view->events, QStringList{"error RecognitionFailed"});
    QVERIFY(sim().calls(Fb::Recog).empty());
    QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    QTRY_COMPARE(service()->activityFlags(), 0u);

    // The server refuses the request.
    m_view->clear();
    sim().setCallStatus(Fb::Recog, nuance_natp_FB_STATUS_FAILED);
    m_recognizer->start();
    QCOMPARE(m_view->events, QStringList{"error RecognitionFailed"});
    QCOMPARE(sim().calls(Fb::Recog).size(), size_t(1));
    QCOMPARE(m_recognizer->state(), Recognizer::Idle);
}

// Every accepted request ends once. An abort asked for before the outcome reached the host - the
// recognizer's own or the service's general abort, in each state the request passes through -
// ends it with aborted() alone, whichever of the abort's confirmation and the aborted activity's
// end the server sends first, and also when the outcome already waits in the host's event queue
// (it is dropped). The recognizer is Idle and the service free for the next start when it ends.
void TestRecognizer::abortEndsOnce_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("request"); // Fb
    QTest::addColumn<QList<int>>("signalStates"); // sent before the abort
    QTest::addColumn<QString>("stateAtAbort");
    QTest::addColumn<int>("order"); // AnswerOrder
    QTest::addColumn<int>("kind");

    const int start = nuance_natp_SIGNAL_STATE_RECOG_START;
    const int speech = nuance_natp_SIGNAL_STATE_SPEECH_DETECTED;
    const int end = nuance_natp_SIGNAL_STATE_RECOG_END;
    const struct {
        const char* name;
        QList<int> signalStates;
    } states[] = {{"Idle", {}}, // Starting: the server has not begun listening
                  {"Listening", {start}},
                  {"SpeechDetected", {start, speech}},
                  {"Processing", {start, speech, end}}};
    const char* const orders[] = {"confirmation first", "outcome first", "outcome queued"};
    for (const Activity& activity : activities()) {
        for (const auto& state : states) {
            for (int order = ConfirmationFirst; order <= OutcomeQueued; ++order) {
                for (const bool general : {false, true}) {
                    QTest::addRow("%s, %s, %s, %s", activity.name, state.name, orders[order],
                                  general ? "general abort" : "own abort")
                        << activity.rule << int(activity.request) << state.signalStates << state.name << order
                        << (general ? int(nuance_natp_FB_ALL) : activity.abortKind);
                }
            }
        }
    }
}

void TestRecognizer::abortEndsOnce()
{
    QFETCH(QString, rule);
    QFETCH(int, request);
    QFETCH(QList<int>, signalStates);
    QFETCH(QString, stateAtAbort);
    QFETCH(int, order);
    QFETCH(int, kind);

    LogCapture log;
    QSignalSpy shutdown(service(), &NluServiceManager::readyToShutdown);
    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, WorkedExample);
    sim().setAbortOrder(order == OutcomeFirst ? NuanceSim::AbortOrder::OutcomeFirst
                                              : NuanceSim::AbortOrder::ConfirmationFirst);
    sim().setSignalStatesEnabled(false); // sent by hand
    startHeldRequest(rule, Fb(request), signalStates, stateAtAbort);
    if (QTest::currentTestFailed())
        return;
    m_view->clear();

    // The next request runs through on its own, and is started in the slot of the first end.
    sim().setSignalStatesEnabled(true);
    sim().setReply(Fb(request), Reply::Immediate);
    QList<Recognizer::State> statesAtEnd;
    QList<uint> requestActivitiesAtEnd; // a running recognition, dictation or recording
    bool restartRefused = false;
    const auto restart = [&] {
        statesAtEnd.append(m_recognizer->state());
        requestActivitiesAtEnd.append(service()->activityFlags()
                                      & (NluServiceManager::Recognizing | NluServiceManager::Dictating
                                         | NluServiceManager::Recording));
        if (statesAtEnd.size() > 1)
            return;
        const int errors = m_view->events.filter("error").size();
        m_recognizer->start();
        restartRefused = m_view->events.filter("error").size() != errors;
    };
    connect(m_recognizer.get(), &Recognizer::aborted, this, restart);
    connect(m_recognizer.get(), &Recognizer::finished, this, restart);

    if (order == OutcomeQueued) {
        // The server has answered; its outcome waits in this thread's queue when the abort comes.
        QVERIFY(sim().releaseHeld(Fb(request)));
        QVERIFY(sim().waitForIdle());
    }
    if (kind == nuance_natp_FB_ALL)
        QCOMPARE(service()->abort(), nuance_natp_FB_STATUS_OK);
    else
        m_recognizer->abort();
    QCOMPARE(m_recognizer->state(), Recognizer::Aborting);
    QCOMPARE(sim().calls(Fb::Abort).at(0).number("fb"), (long long)kind);

    QTRY_COMPARE(statesAtEnd.size(), 2); // the first request's end, then the restarted one's
    QTRY_COMPARE(m_recognizer->state(), Recognizer::Idle);
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();

    QCOMPARE(m_view->events, (QStringList{"Aborting", "Idle", "aborted", "Listening", "SpeechDetected",
                                          "Processing", "finished 1", "Idle"}));
    QCOMPARE(statesAtEnd.first(), Recognizer::Idle);
    QVERIFY(!restartRefused);
    QCOMPARE(sim().calls(Fb(request)).size(), size_t(2));
    QCOMPARE(service()->activityFlags(), 0u);
    QCOMPARE(shutdown.count(), kind == nuance_natp_FB_ALL ? 1 : 0);
    // The aborted request ended only once its outcome had come, whichever answer came first, and
    // that outcome reached the host as neither result nor finished() (the events above). The
    // server journals a delivery only after its handler returned, so the count cannot be read at
    // the end itself: the service's activity, which the outcome ends, tells it.
    QCOMPARE(requestActivitiesAtEnd.first(), 0u);
    QCOMPARE(outcomesDelivered(Fb(request)), 2);
    QCOMPARE(log.count(QtCriticalMsg), 0);
    QVERIFY(!backEnd(m_recognizer.get())->isOwnAbortRunning());
}

void TestRecognizer::abortsAtRandom_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("rounds");
    QTest::newRow("seed 1") << 1u << 250;
    QTest::newRow("seed 2") << 2u << 250;
}

// Rounds against the simulated server, which answers after its own delays (1 to 4 ms an answer)
// with random outcomes and abort orders. Each request is aborted at a random moment - by the
// recognizer or by the service's general abort - or not; some get a second start while busy, some
// a start from the slot of their end. Every start the recognizer accepts ends exactly once, and
// every outcome that reaches the host finds the recognizer Processing.
void TestRecognizer::abortsAtRandom()
{
    QFETCH(quint32, seed);
    QFETCH(int, rounds);

    std::mt19937 random(seed);
    const auto pick = [&random](int count) { return int(random() % unsigned(count)); };
    const auto chance = [&pick](int percent) { return pick(100) < percent; };

    // Per round: accepted starts and ends, the request running (at most one), ends that came
    // with none running and starts accepted while one was running.
    int accepted = 0;
    int ends = 0;
    int running = 0;
    int strayEnds = 0;
    int overlaps = 0;
    int refusals = 0;
    LogCapture log;
    QObject context; // ends every connection and pending call below with the test
    const auto end = [&] {
        ++ends;
        if (running == 0)
            ++strayEnds;
        else
            --running;
    };
    connect(m_recognizer.get(), &Recognizer::finished, &context, end);
    connect(m_recognizer.get(), &Recognizer::aborted, &context, end);
    connect(m_recognizer.get(), &Recognizer::error, &context, [&refusals](Recognizer::Error error) {
        if (error == Recognizer::RecognitionFailed)
            ++refusals;
    });
    const auto start = [&] {
        const int refusedBefore = refusals;
        m_recognizer->start();
        if (refusals != refusedBefore)
            return;
        ++accepted;
        if (running > 0)
            ++overlaps;
        ++running;
    };

    m_recognizer->setDictationLanguage(Language_de_DE);
    for (const Fb fb : {Fb::Recog, Fb::DictationRecog, Fb::RecordAudio})
        sim().setReply(fb, Reply::Delayed);

    for (int round = 0; round < rounds; ++round) {
        const Activity& activity = activities()[pick(3)];
        m_recognizer->setRules(QList<quint16>{groupId(activity.rule)});
        sim().setReplyDelay(NuanceSim::Milliseconds(1 + pick(4)));
        const auto outcome = nuance_natp_Recog_Result_enum_(pick(7));
        sim().setRecognitionResult(outcome, WorkedExample);
        sim().setDictationResult(outcome, WorkedExample);
        sim().setResultStatus(Fb::RecordAudio, chance(80) ? nuance_natp_FB_STATUS_OK : nuance_natp_FB_STATUS_FAILED);
        sim().setAbortOrder(chance(50) ? NuanceSim::AbortOrder::ConfirmationFirst
                                       : NuanceSim::AbortOrder::OutcomeFirst);
        // 0: no abort; 1: after the start; 2, 3, 4: after entering Listening, SpeechDetected, Processing.
        const int abortAt = pick(5);
        const int turns = pick(4); // of the event loop before the abort
        const bool general = chance(30);
        const bool secondStart = chance(30);
        const bool restartAtEnd = chance(25);

        accepted = 0;
        ends = 0;
        strayEnds = 0;
        overlaps = 0;
        bool aborted = false;
        bool restarted = false;
        int waitingTurns = 0;
        QObject roundContext;
        std::function<void(int)> abortAfter = [&](int left) {
            if (left > 0) {
                ++waitingTurns;
                QTimer::singleShot(0, &roundContext, [&abortAfter, &waitingTurns, left] {
                    --waitingTurns;
                    abortAfter(left - 1);
                });
                return;
            }
            if (aborted)
                return;
            aborted = true;
            if (general)
                service()->abort();
            else
                m_recognizer->abort();
            if (secondStart)
                start();
        };
        const Recognizer::State abortState[] = {Recognizer::Idle, Recognizer::Idle, Recognizer::Listening,
                                                Recognizer::SpeechDetected, Recognizer::Processing};
        connect(m_recognizer.get(), &Recognizer::stateChanged, &roundContext, [&](Recognizer::State state) {
            if (abortAt >= 2 && state == abortState[abortAt])
                abortAfter(turns);
        });
        const auto restart = [&] {
            if (restartAtEnd && !restarted) {
                restarted = true;
                start();
            }
        };
        connect(m_recognizer.get(), &Recognizer::finished, &roundContext, restart);
        connect(m_recognizer.get(), &Recognizer::aborted, &roundContext, restart);

        start();
        if (secondStart && abortAt != 1)
            start();
        if (abortAt == 1)
            abortAfter(turns);

        // Settled: every request ended, nothing runs and no abort waits for its turn. Whatever
        // the server still had to say has then reached this thread.
        const auto settled = [&] {
            return running == 0 && waitingTurns == 0 && m_recognizer->state() == Recognizer::Idle
                && service()->activityFlags() == 0;
        };
        const auto where = [&] {
            return QStringLiteral("seed %1 round %2: %3 accepted, %4 ended (%5 with none running), %6 accepted "
                                  "while one ran")
                .arg(seed)
                .arg(round)
                .arg(accepted)
                .arg(ends)
                .arg(strayEnds)
                .arg(overlaps);
        };
        QVERIFY2(runUntil(settled), qPrintable(where()));
        QVERIFY(sim().waitForIdle());
        QCoreApplication::processEvents();
        QVERIFY2(settled() && ends == accepted && strayEnds == 0 && overlaps == 0, qPrintable(where()));
    }
    QCOMPARE(log.count(QtCriticalMsg), 0);
}

void TestRecognizer::abortErrors()
{
    // Nothing runs.
    m_recognizer->abort();
    QCOMPARE(m_view->events, QStringList{"error AbortFailed"});
    QVERIFY(sim().calls(Fb::Abort).empty());

    // The server refuses the abort: the recognition goes on and its result arrives.
    m_view->clear();
    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, WorkedExample);
    sim().setReply(Fb::Recog, Reply::Never);
    sim().setCallStatus(Fb::Abort, nuance_natp_FB_STATUS_FAILED);
    m_recognizer->start();
    QTRY_VERIFY(sim().pendingCount(Fb::Recog) == 1);
    m_recognizer->abort();
    QCOMPARE(m_view->events, QStringList{"error AbortFailed"});
    QVERIFY(!backEnd(m_recognizer.get())->isOwnAbortRunning());
    QVERIFY(sim().releaseHeld(Fb::Recog));
    QTRY_COMPARE(m_view->types.size(), 1);
    QCOMPARE(m_view->results.first().order, QList<int>{4180});
}

// Another user's abort (here the address book's phonetization) sets the service's Aborting flag
// while a recognition runs; the recognition's result still reaches the host.
void TestRecognizer::foreignAbortKeepsResult()
{
    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, WorkedExample);
    sim().setReply(Fb::Recog, Reply::Never);
    sim().setReply(Fb::Abort, Reply::Never);
    m_recognizer->start();
    QTRY_VERIFY(sim().pendingCount(Fb::Recog) == 1);

    QCOMPARE(service()->abortPhonetizeAddressBook(), nuance_natp_FB_STATUS_OK);
    QVERIFY(service()->activityFlags() & NluServiceManager::Aborting);
    QCOMPARE(m_recognizer->state(), Recognizer::Idle);

    QVERIFY(sim().releaseHeld(Fb::Recog));
    QTRY_COMPARE(m_view->types.size(), 1);
    QCOMPARE(m_view->types.first(), RecognizerResult::Recognized);
    QCOMPARE(m_view->results.first().order, QList<int>{4180});
    QCOMPARE(m_view->events, (QStringList{"Listening", "SpeechDetected", "Processing", "finished 1", "Idle"}));

    QVERIFY(sim().releaseHeld(Fb::Abort));
    QTRY_COMPARE(service()->activityFlags(), 0u);
    QCOMPARE(m_recognizer->state(), Recognizer::Idle);
}

// Another user's abort (the address book's phonetization) holds the service's Aborting flag when
// the recognition is aborted, so that no change of the flag announces the second abort: by the
// recognizer, by an abort of the recognition asked of the service directly, or by the general
// abort. The request still ends once, with aborted(), and the other abort's confirmation, which
// comes while the request runs, is not taken for its end.
void TestRecognizer::abortBesideAnotherAbort_data()
{
    QTest::addColumn<QString>("by");
    QTest::addColumn<int>("order"); // NuanceSim::AbortOrder

    for (const char* by : {"recognizer", "service", "general"}) {
        QTest::addRow("%s, confirmation first", by) << by << int(NuanceSim::AbortOrder::ConfirmationFirst);
        QTest::addRow("%s, outcome first", by) << by << int(NuanceSim::AbortOrder::OutcomeFirst);
    }
}

void TestRecognizer::abortBesideAnotherAbort()
{
    QFETCH(QString, by);
    QFETCH(int, order);

    sim().setAbortOrder(NuanceSim::AbortOrder(order));
    sim().setReply(Fb::Abort, Reply::Never);
    startHeldRequest("INTENTGROUP_TOPLEVEL", Fb::Recog, {nuance_natp_SIGNAL_STATE_RECOG_START}, "Listening");
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(service()->abortPhonetizeAddressBook(), nuance_natp_FB_STATUS_OK);
    QCOMPARE(m_recognizer->state(), Recognizer::Listening);
    m_view->clear();

    if (by == "recognizer")
        m_recognizer->abort();
    else if (by == "service")
        QCOMPARE(service()->abortRecognize(), nuance_natp_FB_STATUS_OK);
    else
        QCOMPARE(service()->abort(), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().releaseHeld(Fb::Abort)); // the phonetization's abort
    QVERIFY(sim().waitForCallback(NuanceSim::Callback::AbortResult));
    QTRY_COMPARE(NluServiceManagerPrivate::get(service())->results.pendingAbortKinds.size(), 1);
    QVERIFY(!m_view->events.contains("aborted"));
    QVERIFY(sim().releaseHeld(Fb::Abort)); // the recognition's
    QTRY_COMPARE(service()->activityFlags(), 0u);
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();

    QCOMPARE(m_view->events, (QStringList{"Aborting", "Idle", "aborted"}));
    sim().setReply(Fb::Recog, Reply::Immediate);
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 1);
    QCOMPARE(m_view->events.filter("error").size(), 0);
}

void TestRecognizer::abortConfirmations_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("event"); // empty: ignored

    const int ok = nuance_natp_FB_STATUS_OK;
    const int failed = nuance_natp_FB_STATUS_FAILED;
    QTest::newRow("address book") << 1 << ok << "aborted";
    QTest::newRow("media library") << 5 << ok << "aborted";
    QTest::newRow("recognition") << 10 << ok << "aborted";
    QTest::newRow("recording failed") << 11 << failed << "error AbortFailed";
    QTest::newRow("prompt") << 8 << ok << "";
    QTest::newRow("static vocabulary") << 12 << failed << "";
}

void TestRecognizer::abortConfirmations()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, event);

    emit service()->aborted(NluStatus(status), NluType(kind));
    QCOMPARE(m_view->events, event.isEmpty() ? QStringList() : QStringList{event});
}

// Dynamic slot contents become vocabulary files: application names a static vocabulary that a
// language change registers again, pick-list entries a dynamic vocabulary sent with recognitions.
void TestRecognizer::dynamicSlots()
{
    RecognizerNluPrivate* d = backEnd(m_recognizer.get());
    Recognizer::DynamicSlot names;
    names.rules = {{7, {"Weather", "ignored"}}, {8, {}}, {9, {"News"}}};

    m_recognizer->activateDynamicSlot(4316, {names});
    QVERIFY(!d->appNamesFile.isEmpty());
    QVERIFY(QFile::exists(d->appNamesFile));
    m_recognizer->activateDynamicSlot(4316, {});
    QVERIFY(d->appNamesFile.isEmpty());

    // A pick list goes out with the next recognition of an intent group that uses it.
    m_recognizer->activateDynamicSlot(4999, {names});
    m_recognizer->setRules(QList<quint16>{pickListGroup()});
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 1);
    const auto paths = sim().calls(Fb::Recog).at(0).strings("dynamicVocabularyPaths");
    QCOMPARE(paths.size(), size_t(1));
    QVERIFY(QFile::exists(QString::fromStdString(paths.front())));
    QTRY_COMPARE(m_recognizer->state(), Recognizer::Idle);

    // Emptied, nothing is sent any more.
    m_recognizer->activateDynamicSlot(4999, {});
    QTRY_COMPARE(service()->activityFlags(), 0u); // the application names' unload
    m_recognizer->start();
    QTRY_VERIFY2(m_view->types.size() == 2, qPrintable(m_view->events.join(", ")));
    QVERIFY(sim().calls(Fb::Recog).at(1).strings("dynamicVocabularyPaths").empty());
}

// A vocabulary file that cannot be written is neither registered nor sent.
void TestRecognizer::failedVocabularyWriteIsNotRegistered()
{
    RecognizerNluPrivate* d = backEnd(m_recognizer.get());
    Recognizer::DynamicSlot names;
    names.rules = {{7, {"Weather"}}};

    const QString shmem = m_root->path(QStringLiteral("/dev/shmem"));
    QVERIFY(QDir(shmem).removeRecursively());
    {
        QFile blocker(shmem); // a file where the folder should be: nothing can be written below it
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const auto unblock = qScopeGuard([&shmem] {
        QFile::remove(shmem);
        QDir().mkpath(shmem);
    });

    LogCapture log;
    m_recognizer->activateDynamicSlot(4316, {names});
    m_recognizer->activateDynamicSlot(4999, {names});
    QVERIFY(d->appNamesFile.isEmpty());
    // The host hears each: the error with the intent and the file, once in the log.
    QCOMPARE(m_view->events.filter("error").join(", "), "error VocabularyLoadFailed, error VocabularyLoadFailed");
    QVERIFY2(m_recognizer->errorString().contains("intent 4999")
                 && m_recognizer->errorString().contains(EcoFileParser::createEcoFileName(EcoFileParser::PickList, {})),
             qPrintable(m_recognizer->errorString()));
    QCOMPARE(log.count(QtCriticalMsg), 0);
    const QString pickList = EcoFileParser::createEcoFileName(EcoFileParser::PickList, {});
    QCOMPARE(log.messages(QtWarningMsg).filter(pickList).size(), 1);

    m_recognizer->setRules(QList<quint16>{pickListGroup()});
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 1);
    QVERIFY(sim().calls(Fb::Recog).at(0).strings("dynamicVocabularyPaths").empty());
    QVERIFY(sim().calls(Fb::StaticVocabChanged).empty());

}

void TestRecognizer::failedVocabularyWriteKeepsTheWords_data()
{
    QTest::addColumn<int>("intent");
    QTest::newRow("application names") << 4316;
    QTest::newRow("media device names") << 4668;
    QTest::newRow("playlists") << 4224;
    QTest::newRow("pick list") << 4999;
}

// A full RAM file system: the new words of a slot cannot be written. The host hears why, and the
// words it had before are the ones the server keeps hearing.
void TestRecognizer::failedVocabularyWriteKeepsTheWords()
{
    QFETCH(int, intent);
    RecognizerNluPrivate* d = backEnd(m_recognizer.get());
    const auto held = [d, intent] {
        switch (intent) {
        case 4316: return d->appNamesFile;
        case 4668: return d->mediaDeviceNamesFile;
        case 4224: return d->playlistsFile;
        default: return EcoFileParser::createEcoFileName(EcoFileParser::PickList, QString());
        }
    };
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    Recognizer::DynamicSlot before;
    before.rules = {{7, {"Weather"}}};
    Recognizer::DynamicSlot after;
    after.rules = {{8, {"Traffic"}}};

    m_recognizer->activateDynamicSlot(ushort(intent), {before});
    QVERIFY(m_view->events.filter("error").isEmpty());
    const QString file = held();
    QVERIFY(contents(file).contains("Weather"));

    LogCapture log;
    {
        FileSizeLimit full(16); // not even the header fits
        m_recognizer->activateDynamicSlot(ushort(intent), {after});
    }
    QCOMPARE(m_view->events.filter("error"), QStringList{"error VocabularyLoadFailed"});
    const QString why = m_recognizer->errorString();
    QVERIFY2(why.contains(QStringLiteral("intent %1").arg(intent)) && why.contains(file), qPrintable(why));
    QCOMPARE(log.count(QtCriticalMsg), 0); // one fault, one message: the error's warning
    QCOMPARE(log.messages(QtWarningMsg).filter(file).size(), 1);

    QCOMPARE(held(), file);
    QVERIFY(contents(file).contains("Weather"));
    QVERIFY(!contents(file).contains("Traffic"));
    if (intent == 4999) {
        // The pick list sent with the next recognition is the one written before.
        m_recognizer->setRules(QList<quint16>{pickListGroup()});
        m_recognizer->start();
        QTRY_COMPARE(m_view->types.size(), 1);
        const auto paths = sim().calls(Fb::Recog).at(0).strings("dynamicVocabularyPaths");
        QCOMPARE(paths.size(), size_t(1));
        QCOMPARE(QString::fromStdString(paths.front()), file);
    }
}

// The host empties a slot whose file cannot be rewritten: the vocabulary loaded before is still
// unloaded, and a later language change does not load it again.
void TestRecognizer::unloadWithFailedWrite()
{
    RecognizerNluPrivate* d = backEnd(m_recognizer.get());
    Recognizer::DynamicSlot names;
    names.rules = {{7, {"Weather"}}};
    m_recognizer->activateDynamicSlot(4316, {names});
    const QString appNames = d->appNamesFile;
    QVERIFY(!appNames.isEmpty());

    // A folder in the file's place stops every write of that file.
    QVERIFY(QFile::remove(appNames));
    QVERIFY(QDir().mkpath(appNames + "/inside"));
    LogCapture log;
    m_recognizer->activateDynamicSlot(4316, {});
    QVERIFY(QDir(appNames).removeRecursively());

    // The unload went out: the host lost nothing it asked for, and is told of nothing.
    QVERIFY(m_view->events.filter("error").isEmpty());
    QCOMPARE(log.count(QtCriticalMsg), 0);
    QVERIFY(d->appNamesFile.isEmpty());
    const QQueue<VocabularyDataFile>& queue = StaticVocabularyPrivate::get(m_recognizer->staticVocabulary())->queue;
    QVERIFY(!queue.isEmpty());
    const VocabularyData unload = queue.last().entries.value(0);
    QCOMPARE(unload.filePath, appNames.toLatin1());
    QCOMPARE(int(unload.updateAction), int(UpdateAction_Unload));
}

// Media and navigation filters go out with the next recognition; the one-shot filter through the
// navigation vocabulary, whose outcome the host hears as navigationFilterChanged.
void TestRecognizer::filters()
{
    // Types and criteria in ascending order, whatever the hashes' order; a type's ids in list order.
    m_recognizer->setMediaFilter({{Recognizer::MediaFilter4, {40}},
                                  {Recognizer::MediaFilter0, {1}},
                                  {Recognizer::MediaFilter3, {17, 4}},
                                  {Recognizer::MediaFilter1, {10}},
                                  {Recognizer::MediaFilter2, {20}}});
    m_recognizer->setNavigationFullwordFilter({{329, "Bavaria"},
                                               {7, "unknown criterion"},
                                               {259, "c"},
                                               {9, "nine"},
                                               {258, "b"},
                                               {2, "two"},
                                               {257, "a"},
                                               {10, "ten"}});
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 1);
    const NuanceSim::CallRecord recog = sim().calls(Fb::Recog).at(0);
    QCOMPARE(recog.strings("mediaFilterValues"), (std::vector<std::string>{"1", "10", "20", "17", "4", "40"}));
    QCOMPARE(recog.numberList("mediaFilterIds"), (std::vector<long long>{0, 1, 2, 3, 3, 4}));
    // Stored for the recognitions whose intent groups use it: one value per engine filter type of
    // the criterion, the most recently listed type first; unknown criteria are left out.
    const NluNavigationFilter navigation = NluServiceManagerPrivate::get(service())->requests.navigationFullwordFilter;
    QCOMPARE(navigation.values,
             (QVector<QByteArray>{"two", "nine", "ten", "a", "b", "c", "Bavaria", "Bavaria"}));
    const auto type = [](int value) { return static_cast<nuance_natp_Navi_Filter_ID_Type_enum_>(value); };
    QCOMPARE(navigation.ids, (QVector<nuance_natp_Navi_Filter_ID_Type_enum_>{
                                 type(2), type(4), type(3), type(4), type(2), type(3), nuance_natp_NAVI_FILTER_ID_CITY,
                                 nuance_natp_NAVI_FILTER_ID_PROVINCE}));
    QTRY_COMPARE(service()->activityFlags(), 0u);

    QSignalSpy filterChanged(m_recognizer.get(), &Recognizer::navigationFilterChanged);
    m_recognizer->setNavigationOneShotFilter("province-9", "city-3");
    QTRY_VERIFY(!sim().calls(Fb::NaviContextChanged).empty());
    const NuanceSim::CallRecord oneShot = sim().calls(Fb::NaviContextChanged).at(0);
    QCOMPARE(oneShot.text("cityId"), std::string("city-3"));
    QCOMPARE(oneShot.text("provinceId"), std::string("province-9"));
    QTRY_COMPARE(filterChanged.count(), 1);
}

// The service's languages reach the host ascending, whatever the set's order.
void TestRecognizer::availableLanguagesAscending()
{
    NluServiceManagerPrivate::get(service())->availableRecognizerLanguages = {
        Language_ru_RU, Language_de_DE, Language_ja_JP, Language_fr_FR, Language_en_GB,
        Language_ko_KR, Language_es_ES, Language_nl_NL, Language_it_IT, Language_en_US};
    QSignalSpy changed(m_recognizer.get(), &Recognizer::availableLanguagesChanged);
    backEnd(m_recognizer.get())->initializeAvailableLanguages();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_recognizer->availableLanguages(),
             (QList<Language>{Language_de_DE, Language_en_GB, Language_en_US, Language_es_ES, Language_it_IT,
                              Language_fr_FR, Language_nl_NL, Language_ko_KR, Language_ja_JP, Language_ru_RU}));
}

void TestRecognizer::languageChanges()
{
    QSignalSpy changed(m_recognizer.get(), &Recognizer::languageChanged);

    // Unchanged: nothing is asked of the server.
    m_recognizer->setLanguage(Language_de_DE);
    QVERIFY(sim().calls(Fb::RecogLanguageChanged).empty());
    QCOMPARE(changed.count(), 0);

    // Taken over once the server has changed; the host's application names are registered again.
    Recognizer::DynamicSlot names;
    names.rules = {{7, {"Weather"}}};
    m_recognizer->activateDynamicSlot(4316, {names});
    const QString appNames = backEnd(m_recognizer.get())->appNamesFile;
    QTRY_VERIFY(!sim().calls(Fb::StaticVocabChanged).empty());
    QTRY_COMPARE(service()->activityFlags(), 0u);
    sim().reset();

    m_recognizer->setLanguage(Language_fr_FR);
    QCOMPARE(changed.count(), 0);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(m_recognizer->language(), Language_fr_FR);
    const auto registered = [&appNames] {
        for (const auto& call : sim().calls(Fb::StaticVocabChanged)) {
            for (const std::string& path : call.strings("paths")) {
                if (QString::fromStdString(path) == appNames)
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY(registered());

    // Refused by the service: a language without a code while the server is not initialised yet.
    QSignalSpy errors(m_recognizer.get(), &Recognizer::error);
    service()->disconnectFromServer();
    sim().setInitStartReply(Reply::Never);
    bool skipped = false;
    service()->setRecognizerLanguage(Language_fr_FR, skipped);
    service()->setPrompterLanguage(Language_en_US, skipped);
    QVERIFY(service()->connectToServer());
    QVERIFY(!service()->isInitialized());
    m_recognizer->setLanguage(Language(7));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<Recognizer::Error>(), Recognizer::LanguageChangeFailed);
    QVERIFY2(m_recognizer->errorString().startsWith("The speech service refused the language"),
             qPrintable(m_recognizer->errorString()));
    QCOMPARE(m_recognizer->language(), Language_fr_FR);
}

// A lost connection makes the recognizer Initializing until the service is Available again.
void TestRecognizer::disconnectAndReturn()
{
    service()->disconnectFromServer();
    QTRY_COMPARE(m_recognizer->state(), Recognizer::Initializing);
    QVERIFY(connectService());
    QVERIFY(waitUntilIdle(m_recognizer.get()));
    QCOMPARE(m_view->events.first(), QStringLiteral("Initializing"));
    QCOMPARE(m_view->events.last(), QStringLiteral("Idle"));
}

// The server is lost while an activity of the recognizer runs: the activity ends once, as a
// failed outcome, the recognizer follows the service while it is away, and once the service is
// back it is Idle and starts again.
void TestRecognizer::serverLoss_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("request"); // Fb
    QTest::addColumn<QList<int>>("signalStates"); // sent before the loss
    QTest::addColumn<QString>("stateAtLoss");

    const QList<int> none;
    const int start = nuance_natp_SIGNAL_STATE_RECOG_START;
    const int speech = nuance_natp_SIGNAL_STATE_SPEECH_DETECTED;
    const int end = nuance_natp_SIGNAL_STATE_RECOG_END;
    const char* top = "INTENTGROUP_TOPLEVEL";
    QTest::newRow("starting") << top << int(Fb::Recog) << none << "Idle";
    QTest::newRow("listening") << top << int(Fb::Recog) << QList<int>{start} << "Listening";
    QTest::newRow("speech detected") << top << int(Fb::Recog) << QList<int>{start, speech} << "SpeechDetected";
    QTest::newRow("processing") << top << int(Fb::Recog) << QList<int>{start, speech, end} << "Processing";
    QTest::newRow("dictation") << "INTENTGROUP_COM_OFFICE_DICTATION_RECORDING" << int(Fb::DictationRecog)
                               << QList<int>{start} << "Listening";
    QTest::newRow("recording") << "INTENTGROUP_NAVIGATION_POI_ONLINE" << int(Fb::RecordAudio) << QList<int>{start}
                               << "Listening";
}

void TestRecognizer::serverLoss()
{
    QFETCH(QString, rule);
    QFETCH(int, request);
    QFETCH(QList<int>, signalStates);
    QFETCH(QString, stateAtLoss);

    startHeldRequest(rule, Fb(request), signalStates, stateAtLoss);
    if (QTest::currentTestFailed())
        return;

    m_view->clear();
    QVERIFY(sim().fireFatalError("server lost"));
    QTRY_COMPARE(service()->state(), NluServiceManager::Disconnected);
    QCOMPARE(m_view->types, QList<RecognizerResult::ResultType>{RecognizerResult::NotRecognized});
    QCOMPARE(m_recognizer->state(), Recognizer::Initializing);
    QCOMPARE(service()->activityFlags(), 0u);

    sim().setReply(Fb(request), Reply::Immediate);
    QVERIFY(connectService());
    QVERIFY(waitUntilIdle(m_recognizer.get()));
    QCOMPARE(m_view->types.size(), 1);
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 2);
    QTRY_COMPARE(m_recognizer->state(), Recognizer::Idle);
    QCOMPARE(m_view->events.filter("error").size(), 0);
}

// The server is lost while an abort of the recognition waits for its answers: the abort fails,
// and the request, aborted before its outcome came, still ends once, with aborted().
void TestRecognizer::serverLossWhileAborting()
{
    sim().setReply(Fb::Abort, Reply::Never);
    startHeldRequest("INTENTGROUP_TOPLEVEL", Fb::Recog, {nuance_natp_SIGNAL_STATE_RECOG_START}, "Listening");
    if (QTest::currentTestFailed())
        return;
    m_recognizer->abort();
    QCOMPARE(m_recognizer->state(), Recognizer::Aborting);
    m_view->clear();

    QVERIFY(sim().fireFatalError("server lost"));
    QTRY_COMPARE(service()->state(), NluServiceManager::Disconnected);
    QCOMPARE(m_view->events, (QStringList{"error AbortFailed", "Idle", "aborted", "Initializing"}));

    sim().setReply(Fb::Recog, Reply::Immediate);
    QVERIFY(connectService());
    QVERIFY(waitUntilIdle(m_recognizer.get()));
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 1);
}

// A language change asked for while an activity runs waits for its end and then takes place.
void TestRecognizer::languageChangeDuringActivity_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("request"); // Fb
    QTest::newRow("recognition") << "INTENTGROUP_TOPLEVEL" << int(Fb::Recog);
    QTest::newRow("dictation") << "INTENTGROUP_COM_OFFICE_DICTATION_RECORDING" << int(Fb::DictationRecog);
    QTest::newRow("recording") << "INTENTGROUP_NAVIGATION_POI_ONLINE" << int(Fb::RecordAudio);
}

void TestRecognizer::languageChangeDuringActivity()
{
    QFETCH(QString, rule);
    QFETCH(int, request);

    QSignalSpy changed(m_recognizer.get(), &Recognizer::languageChanged);
    sim().setReply(Fb(request), Reply::Never);
    m_recognizer->setDictationLanguage(Language_de_DE);
    m_recognizer->setRules(QList<quint16>{groupId(rule.toLatin1().constData())});
    m_recognizer->start();
    QTRY_VERIFY(sim().pendingCount(Fb(request)) == 1);

    m_recognizer->setLanguage(Language_fr_FR);
    QCOMPARE(m_view->events.filter("error").size(), 0);
    QCOMPARE(changed.count(), 0);
    QVERIFY(sim().calls(Fb::RecogLanguageChanged).empty());

    QVERIFY(sim().releaseHeld(Fb(request)));
    QTRY_COMPARE(m_view->types.size(), 1);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(m_recognizer->language(), Language_fr_FR);
    QCOMPARE(sim().calls(Fb::RecogLanguageChanged).size(), size_t(1));
    QVERIFY(waitUntilIdle(m_recognizer.get(), Language_fr_FR));
    QCOMPARE(m_view->events.filter("error").size(), 0);
}

void TestRecognizer::setters()
{
    Recognizer* r = m_recognizer.get();

    QSignalSpy rules(r, &Recognizer::rulesChanged);
    r->setRules(QList<quint16>{12289, 12290});
    r->setRules(QList<Recognizer::RuleWithWeight>{{12289, 0}, {12290, 0}});
    QCOMPARE(rules.count(), 1);
    r->setRules(QList<Recognizer::RuleWithWeight>{{12289, 5}, {12290, 0}});
    QCOMPARE(rules.count(), 2);

    QSignalSpy users(r, &Recognizer::userIdChanged);
    r->setOffboardUserId("user");
    r->setOffboardUserId("user");
    QCOMPARE(users.count(), 2);

    // An unchanged table without option 0 gains an empty entry for it, silently.
    QSignalSpy settings(r, &Recognizer::settingsChanged);
    const Recognizer::Settings table{{Recognizer::OnlineSettings, QJsonObject{{"a", 1}}}};
    r->setSettings(table);
    QCOMPARE(settings.count(), 1);
    r->setSettings(table);
    QCOMPARE(settings.count(), 1);
    QVERIFY(r->settings().contains(Recognizer::GeneralSettings));
    Recognizer::Settings changedEntry = r->settings();
    changedEntry.insert(Recognizer::OnlineSettings, QJsonObject{{"a", 2}});
    r->setSettings(changedEntry, Recognizer::OnlineSettings);
    QCOMPARE(settings.count(), 2);
    QCOMPARE(settings.last().at(0).value<uchar>(), uchar(Recognizer::OnlineSettings));

    // The dictation language follows the recognizer language when it is offered, else the default.
    QSignalSpy dictation(r, &Recognizer::dictationLanguageChanged);
    QSignalSpy offered(r, &Recognizer::availableDictationlanguagesChanged);
    updateLanguageIdToStringHash(Language_de_DE, "German");
    updateLanguageIdToStringHash(Language_en_GB, "English (UK)");
    r->setAvailableDictationLanguages({"English (UK)", "French"});
    QCOMPARE(r->dictationLanguage(), Language_en_GB);
    r->setAvailableDictationLanguages({"English (UK)", "French"});
    QCOMPARE(offered.count(), 1);
    r->setAvailableDictationLanguages({"German"});
    QCOMPARE(offered.count(), 2);
    QCOMPARE(dictation.count(), 1);
    QCOMPARE(r->dictationLanguage(), Language_en_GB);
}

void TestRecognizer::rulesFromList_data()
{
    QTest::addColumn<QVariantList>("given");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("warning");

    const QStringList before{"INTENTGROUP_APPS"};
    // QML hands numbers over as doubles.
    QTest::newRow("ids") << QVariantList{12289.0, double(groupId("INTENTGROUP_PHONE"))} << true
                         << QStringList{"INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"} << QString();
    QTest::newRow("names") << QVariantList{"INTENTGROUP_PHONE", "INTENTGROUP_TOPLEVEL"} << true
                           << QStringList{"INTENTGROUP_PHONE", "INTENTGROUP_TOPLEVEL"} << QString();
    QTest::newRow("mixed, ints") << QVariantList{"INTENTGROUP_PHONE", 12289} << true
                                 << QStringList{"INTENTGROUP_PHONE", "INTENTGROUP_TOPLEVEL"} << QString();
    QTest::newRow("none") << QVariantList{} << true << QStringList{} << QString();
    QTest::newRow("unknown name") << QVariantList{"INTENTGROUP_PHONE", "INTENTGROUP_NOSUCH"} << false << before
                                  << "\"INTENTGROUP_NOSUCH\"";
    QTest::newRow("intent, not group") << QVariantList{"INTENT_Phone_DialByContact"} << false << before
                                       << "\"INTENT_Phone_DialByContact\"";
    QTest::newRow("unknown id") << QVariantList{12288} << false << before << "12288";
    QTest::newRow("zero") << QVariantList{0} << false << before << "0";
    QTest::newRow("fraction") << QVariantList{12289.5} << false << before << "12289.5";
    QTest::newRow("beyond 16 bits") << QVariantList{12289 + 65536} << false << before << "77825";
    QTest::newRow("id as text") << QVariantList{"12289"} << false << before << "\"12289\"";
    QTest::newRow("no value") << QVariantList{QVariant()} << false << before << "nothing (undefined)";
}

// Rules from a list of names or ids, as QML gives them: every entry becomes its group, and one
// that names no group refuses the list, says which and leaves the rules alone (never a rule 0).
void TestRecognizer::rulesFromList()
{
    QFETCH(QVariantList, given);
    QFETCH(bool, accepted);
    QFETCH(QStringList, names);
    QFETCH(QString, warning);

    m_recognizer->setRules(QList<quint16>{groupId("INTENTGROUP_APPS")});
    QSignalSpy errors(m_recognizer.get(), &Recognizer::error);
    LogCapture log;
    bool result = false;
    // The way QML calls it: by name, through the meta-object.
    QVERIFY(QMetaObject::invokeMethod(m_recognizer.get(), "setRules", Q_RETURN_ARG(bool, result),
                                      Q_ARG(QVariantList, given)));
    QCOMPARE(result, accepted);
    QCOMPARE(m_recognizer->property("ruleNames").toStringList(), names);
    QCOMPARE(errors.count(), accepted ? 0 : 1);
    if (!accepted) {
        QCOMPARE(errors.first().first().value<Recognizer::Error>(), Recognizer::InvalidRule);
        QVERIFY2(log.containsPart(QtWarningMsg, "Not an intent group of the dialog catalogue: " + warning),
                 qPrintable(log.messages(QtWarningMsg).join('\n')));
    }
    for (const Recognizer::RuleWithWeight& rule : m_recognizer->rules())
        QVERIFY(rule.rule != 0);
}

// ready: the recognizer Idle, the service Available and the prompter, while there is one, Idle.
void TestRecognizer::readyFollowsServiceAndPrompter()
{
    QSignalSpy readyChanged(m_recognizer.get(), &Recognizer::readyChanged);
    QTRY_VERIFY(m_recognizer->property("ready").toBool());
    readyChanged.clear();

    sim().setReply(Fb::PromptPlay, Reply::Never);
    {
        // A new prompter is Initializing until it has seen the service: not ready meanwhile.
        Prompter prompter(nullptr);
        QCOMPARE(prompter.state(), Prompter::Initializing);
        QVERIFY(!m_recognizer->isReady());
        QTRY_COMPARE(prompter.state(), Prompter::Idle);
        QVERIFY(m_recognizer->isReady());
        readyChanged.clear();
        prompter.playText(QStringLiteral("Hello."));
        QTRY_VERIFY(!m_recognizer->isReady());
        QCOMPARE(readyChanged.count(), 1);
        prompter.stop();
        QTRY_VERIFY(m_recognizer->isReady());
        QCOMPARE(readyChanged.count(), 2);

        // A held recognition: not ready while it runs, ready again once it ended.
        sim().setReply(Fb::Recog, Reply::Never);
        m_recognizer->setRules(QVariantList{"INTENTGROUP_TOPLEVEL"});
        m_recognizer->start();
        QTRY_VERIFY(!m_recognizer->isReady());
        m_recognizer->abort();
        QTRY_VERIFY(m_recognizer->isReady());
    }
    QVERIFY(m_recognizer->isReady());

    // Without the service's availability the recognizer is not ready either.
    tearDown();
    QTRY_VERIFY(!m_recognizer->isReady());
}

// The outcome as QML reads it, in place before a host's own slot of finished() runs.
void TestRecognizer::resultAsMap()
{
    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, WorkedExample);
    QVariantMap seenInSlot;
    connect(m_recognizer.get(), &Recognizer::finished, this,
            [this, &seenInSlot] { seenInSlot = m_recognizer->property("result").toMap(); });
    QSignalSpy changed(m_recognizer.get(), &Recognizer::resultChanged);
    QVERIFY(m_recognizer->result().isEmpty());

    m_recognizer->setRules(QVariantList{"INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"});
    m_recognizer->start();
    QTRY_COMPARE(changed.count(), 1);

    const QVariantMap result = m_recognizer->result();
    QCOMPARE(seenInSlot, result);
    QCOMPARE(result.value("type").toInt(), int(RecognizerResult::Recognized));
    const QVariantList intents = result.value("intents").toList();
    QCOMPARE(intents.size(), 1);
    const QVariantMap intent = intents.first().toMap();
    QCOMPARE(intent.value("name").toString(), QStringLiteral("INTENT_Phone_DialByContact"));
    QCOMPARE(intent.value("id").toInt(), 4180);
    QCOMPARE(intent.value("confidence").toInt(), 650);
    QCOMPARE(intent.value("orthography").toString(), QStringLiteral("call anna on mobile"));
    const QVariantList readings = intent.value("readings").toList();
    QCOMPARE(readings.size(), 1);
    const QVariantMap reading = readings.first().toMap();
    QCOMPARE(reading.value("confidence").toInt(), 520);
    QCOMPARE(reading.value("origin").toString(), QStringLiteral("onboard"));
    // An enumeration slot by its member's name, as the server named it.
    QCOMPARE(reading.value("slots").toMap(),
             (QVariantMap{{"RECOG_SLOT_Com_ContactName", "anna"},
                          {"RECOG_SLOT_Com_Phonetype", "SpeechPhoneType_Mobile"}}));
}

// What QML hands over for anything but a list: refused with InvalidRule and a text saying what
// was given; the rules stay.
void TestRecognizer::rulesFromAnythingButAList_data()
{
    QTest::addColumn<QVariant>("given");
    QTest::addColumn<QString>("said");

    QTest::newRow("one name") << QVariant(QStringLiteral("INTENTGROUP_PHONE")) << "\"INTENTGROUP_PHONE\"";
    QTest::newRow("one id") << QVariant(12289.0) << "the number 12289 - ";
    QTest::newRow("object") << QVariant(QVariantMap()) << "an object";
    QTest::newRow("null") << QVariant::fromValue(nullptr) << "null";
    QTest::newRow("undefined") << QVariant() << "nothing (undefined)";
}

void TestRecognizer::rulesFromAnythingButAList()
{
    QFETCH(QVariant, given);
    QFETCH(QString, said);

    m_recognizer->setRules(QList<quint16>{groupId("INTENTGROUP_APPS")});
    QSignalSpy rulesChanged(m_recognizer.get(), &Recognizer::rulesChanged);
    LogCapture log;
    bool result = true;
    QVERIFY(QMetaObject::invokeMethod(m_recognizer.get(), "setRules", Q_RETURN_ARG(bool, result), Q_ARG(QVariant, given)));
    QVERIFY(!result);
    QCOMPARE(m_view->events, QStringList{"error InvalidRule"});
    QCOMPARE(rulesChanged.count(), 0);
    QCOMPARE(m_recognizer->ruleNames(), QStringList{"INTENTGROUP_APPS"});
    const QString why = "Not a list of intent groups: " + said;
    QVERIFY2(m_recognizer->errorString().startsWith(why), qPrintable(m_recognizer->errorString()));
    QVERIFY2(log.containsPart(QtWarningMsg, why), qPrintable(log.messages(QtWarningMsg).join('\n')));

    // A list inside the value is taken as a list.
    QVERIFY(QMetaObject::invokeMethod(m_recognizer.get(), "setRules", Q_RETURN_ARG(bool, result),
                                      Q_ARG(QVariant, QVariant(QVariantList{"INTENTGROUP_PHONE"}))));
    QVERIFY(result);
    QCOMPARE(m_recognizer->ruleNames(), QStringList{"INTENTGROUP_PHONE"});
}

// A host's braced list of ids (and an empty one) sets those rules.
void TestRecognizer::bracedRules()
{
    m_recognizer->setRules({12289, groupId("INTENTGROUP_PHONE")});
    QCOMPARE(m_recognizer->ruleNames(), (QStringList{"INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"}));
    QCOMPARE(m_recognizer->rules().first().weight, quint8(0));
    m_recognizer->setRules({});
    QVERIFY(m_recognizer->rules().isEmpty());
}

// The sound level is a property: set when its signal comes.
void TestRecognizer::soundLevelProperty()
{
    QCOMPARE(m_recognizer->property("soundLevel").toInt(), 0);
    QList<int> seen;
    connect(m_recognizer.get(), &Recognizer::soundLevelChanged, this,
            [&](int level) { seen << level << m_recognizer->property("soundLevel").toInt(); });
    QVERIFY(sim().fireSoundLevel(42));
    QTRY_COMPARE(seen, (QList<int>{42, 42}));
}

// Every failure says why: errorString holds the reason (announced by errorStringChanged) before
// error() reports it, and the log says the same.
void TestRecognizer::errorsSayWhy_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<Recognizer::Error>("error");
    QTest::addColumn<QString>("why");

    QTest::newRow("nothing to abort") << 0 << Recognizer::AbortFailed << "Nothing to abort";
    QTest::newRow("service busy") << 1 << Recognizer::RecognitionFailed
                                  << "The speech service is busy or not ready yet";
    QTest::newRow("request refused") << 2 << Recognizer::RecognitionFailed
                                     << "The speech service did not take the request";
    QTest::newRow("recognition mode") << 3 << Recognizer::InvalidArgument << "Not a recognition mode: 7";
    QTest::newRow("prompt mode") << 4 << Recognizer::InvalidArgument << "Not a prompt mode: 9";
}

void TestRecognizer::errorsSayWhy()
{
    QFETCH(int, failure);
    QFETCH(Recognizer::Error, error);
    QFETCH(QString, why);

    QStringList order;
    QString seenInSlot;
    connect(m_recognizer.get(), &Recognizer::errorStringChanged, this, [&] { order << "errorStringChanged"; });
    connect(m_recognizer.get(), &Recognizer::error, this, [&] {
        order << "error";
        seenInSlot = m_recognizer->property("errorString").toString();
    });
    LogCapture log;
    switch (failure) {
    case 0:
        m_recognizer->abort();
        break;
    case 1:
        sim().setReply(Fb::PromptPlay, Reply::Never);
        QCOMPARE(service()->promptPlay(QStringLiteral("Hello"), NluPrompterDomain(0), nuance_natp_PROMPT_TYPE_TEXT),
                 nuance_natp_FB_STATUS_OK);
        m_recognizer->start();
        break;
    case 2:
        sim().setCallStatus(Fb::Recog, nuance_natp_FB_STATUS_FAILED);
        m_recognizer->start();
        break;
    case 3:
        m_recognizer->setRecognitionMode(Recognizer::RecognitionMode(7));
        QCOMPARE(m_recognizer->recognitionMode(), Recognizer::DefaultMode);
        break;
    case 4:
        m_recognizer->startWithPrompt(QStringLiteral("Say it"), PromptMode(9), false);
        QVERIFY(sim().calls(Fb::Recog).empty());
        break;
    }
    QCOMPARE(m_view->events, QStringList{"error " + QString::fromLatin1(QMetaEnum::fromType<Recognizer::Error>().valueToKey(error))});
    QCOMPARE(order, (QStringList{"errorStringChanged", "error"}));
    QVERIFY2(seenInSlot.startsWith(why), qPrintable(seenInSlot));
    QVERIFY2(log.containsPart(QtWarningMsg, why), qPrintable(log.messages(QtWarningMsg).join('\n')));

    if (failure == 1) {
        QVERIFY(sim().releaseHeld(Fb::PromptPlay));
        QTRY_COMPARE(service()->activityFlags(), 0u);
    }
}

void TestRecognizer::serverCannotHear_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("why"); // empty: no error, the outcome alone

    const int failed = nuance_natp_RECOG_RESULT_FAILED;
    QTest::newRow("microphone") << failed
                                << QByteArray(R"({"results":[],"error":"cannot open the microphone: Connection refused"})")
                                << "Cannot open the microphone: Connection refused.";
    QTest::newRow("file") << failed
                          << QByteArray(R"({"results":[],"error":"cannot read /tmp/call.wav: cannot be opened: No such file or directory"})")
                          << "Cannot read /tmp/call.wav: cannot be opened: No such file or directory.";
    QTest::newRow("reason alone") << failed << QByteArray(R"({"error":"no audio to listen to"})")
                                  << "No audio to listen to.";
    // Cut at RecognizerResultParser::MaxFailureReasonSize characters.
    QTest::newRow("overlong reason") << failed
                                     << (R"({"error":")" + QByteArray(5000, 'x') + R"("})")
                                     << QLatin1Char('X') + QString(999, QLatin1Char('x')) + QLatin1Char('.');
    // Without a reason a failure stays what it was: not recognised.
    QTest::newRow("no answer") << failed << QByteArray() << QString();
    QTest::newRow("no reason") << failed << QByteArray(R"({"results":[]})") << QString();
    QTest::newRow("reason no text") << failed << QByteArray(R"({"error":42})") << QString();
    QTest::newRow("malformed") << failed << QByteArray(R"({"error":"cut)") << QString();
    // Only a failure is an error: a rejected utterance was heard.
    QTest::newRow("rejected") << int(nuance_natp_RECOG_RESULT_REJECTED)
                              << QByteArray(R"({"results":[],"error":"outside the grammar"})") << QString();
}

// A recognition the server could not hear ends as every outcome does (finished(NotRecognized), the
// recognizer Idle again), and then says why: error(RecognitionFailed), the server's reason as a
// sentence (capital first, full stop last) in errorString before finished() and as a warning.
void TestRecognizer::serverCannotHear()
{
    QFETCH(int, outcome);
    QFETCH(QByteArray, json);
    QFETCH(QString, why);

    QString errorStringAtFinished;
    connect(m_recognizer.get(), &Recognizer::finished, this,
            [&] { errorStringAtFinished = m_recognizer->errorString(); });
    LogCapture log;
    sim().setRecognitionResult(nuance_natp_Recog_Result_enum_(outcome), json.toStdString());
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 1);
    QTRY_COMPARE(m_recognizer->state(), Recognizer::Idle);
    QCOMPARE(m_view->types.first(), RecognizerResult::NotRecognized);
    const QStringList ends = m_view->events.filter(QRegularExpression(QStringLiteral("^(finished|error)")));
    if (why.isEmpty()) {
        QCOMPARE(ends, QStringList{"finished 3"});
        QVERIFY(m_recognizer->errorString().isEmpty());
        QCOMPARE(log.messages(QtWarningMsg).size(), 0);
        return;
    }
    QCOMPARE(ends, (QStringList{"finished 3", "error RecognitionFailed"}));
    QCOMPARE(m_recognizer->errorString(), why);
    QCOMPARE(errorStringAtFinished, why);
    QVERIFY2(log.containsPart(QtWarningMsg, why.left(100)), qPrintable(log.messages(QtWarningMsg).join('\n')));
    // The request has ended: the next start is taken.
    QVERIFY(m_recognizer->isReady());
    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, WorkedExample);
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 2);
    QCOMPARE(m_view->types.last(), RecognizerResult::Recognized);
}

// The server ends a recognition it cannot hear while it still listens (it never heard the end of
// speech): one warning with the reason, nothing critical about an unexpected state.
void TestRecognizer::cannotHearWhileListening_data()
{
    serverCannotHear_data();
}

void TestRecognizer::cannotHearWhileListening()
{
    QFETCH(int, outcome);
    QFETCH(QByteArray, json);
    QFETCH(QString, why);
    if (why.isEmpty())
        QSKIP("no reason: a plain outcome, which is unexpected while listening");

    RecognizerNluPrivate* d = backEnd(m_recognizer.get());
    d->state = Recognizer::Listening;
    LogCapture log;
    d->parseRecognitionResults(nuance_natp_FB_STATUS_OK, NluRecognizerError(outcome), json);
    d->state = Recognizer::Idle;

    QCOMPARE(m_view->types, QList<RecognizerResult::ResultType>{RecognizerResult::NotRecognized});
    QCOMPARE(m_recognizer->errorString(), why);
    QCOMPARE(log.messages(QtCriticalMsg), QStringList());
    QCOMPARE(log.messages(QtWarningMsg).size(), 1);
    QVERIFY(log.messages(QtWarningMsg).first().contains(why.left(100)));
}

// A setting the speech server takes no input for is still stored and signalled, but the host
// hears once that it changes nothing; its default value, which a host may set as a matter of
// course, says nothing.
void TestRecognizer::settingsTheServerTakesNot_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("warning");
    QTest::newRow("output file") << "outputFile" << "The output file";
    QTest::newRow("alternatives") << "alternatives" << "The count of alternatives";
    QTest::newRow("navigation context") << "navigationContext" << "The navigation context";
    QTest::newRow("settings") << "settings" << "The settings table";
}

void TestRecognizer::settingsTheServerTakesNot()
{
    QFETCH(QString, setting);
    QFETCH(QString, warning);

    NavigationContext context;
    const auto set = [&](int round) {
        const bool defaultValue = round == 0;
        if (setting == QLatin1String("outputFile")) {
            m_recognizer->setOutputFile(defaultValue ? QString() : QStringLiteral("/tmp/heard%1.wav").arg(round));
        } else if (setting == QLatin1String("alternatives")) {
            m_recognizer->setAlternativesCount(defaultValue ? 0 : ushort(round + 2));
        } else if (setting == QLatin1String("navigationContext")) {
            context.mode = round == 1 ? NavigationContext::Spelling : NavigationContext::OneShot;
            m_recognizer->setNavigationContext(defaultValue ? NavigationContext() : context);
        } else {
            m_recognizer->setSettings(defaultValue ? Recognizer::Settings()
                                                   : Recognizer::Settings{{Recognizer::OnlineSettings,
                                                                           QJsonObject{{"a", round}}}});
        }
    };

    LogCapture log;
    set(0);
    QCOMPARE(log.messages(QtWarningMsg), QStringList());
    set(1);
    set(2);
    const QStringList warnings = log.messages(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(warning) && warnings.first().contains("stored only"),
             qPrintable(warnings.first()));
    // Still stored, for hosts that read it back.
    if (setting == QLatin1String("outputFile"))
        QCOMPARE(m_recognizer->outputFilePath(), QStringLiteral("/tmp/heard2.wav"));
    else if (setting == QLatin1String("alternatives"))
        QCOMPARE(int(m_recognizer->alternativesCount()), 4);
}

// The online recognizer's address reaches the service when the host sets it, not only when this
// recognizer asks for a connection: the server takes it at its next initialisation.
void TestRecognizer::offboardAddressReachesTheService()
{
    m_recognizer->setOffboardAddress(QUrl(QStringLiteral("https://speech.example.com/v2")));
    QCOMPARE(NluServiceManagerPrivate::get(service())->connection.offboardAddress,
             QByteArray("https://speech.example.com/v2"));
}

// A host's set-up hands the address book to the phonetizer before the speech server is up: the
// first `ready` comes once the server holds it, so that a start at once hears its names.
void TestRecognizer::readyOnceTheAddressBookIsAtTheServer()
{
    m_view.reset();
    m_recognizer.reset();
    tearDown();
    dropService();
    const QString book = m_root->writeFile(QStringLiteral("/dev/shmem/addressbook.json"), "{}");
    Phonetizer phonetizer;
    phonetizer.enable();
    phonetizer.enqueue(book, PhonetizerFileType_AddressBook);

    Recognizer recognizer;
    bool sawReady = false;
    bool bookAtServerWhenReady = false;
    connect(&recognizer, &Recognizer::readyChanged, this, [&] {
        if (!recognizer.isReady() || sawReady)
            return;
        sawReady = true;
        bookAtServerWhenReady = phonetizer.isEmpty() && !phonetizer.isActive()
            && sim().calls(Fb::ADBChanged).size() == 1;
    });
    QVERIFY(bringUpRecognizer(&recognizer));
    QTRY_VERIFY(recognizer.isReady());
    QVERIFY(sawReady);
    QVERIFY(bookAtServerWhenReady);

    // A later job takes `ready` away until the server has it, and gives it back.
    sim().setReply(Fb::ADBChanged, Reply::Never);
    QSignalSpy readiness(&recognizer, &Recognizer::readyChanged);
    phonetizer.enqueue(m_root->writeFile(QStringLiteral("/dev/shmem/addressbook2.json"), "{\"a\":1}"),
                       PhonetizerFileType_AddressBook);
    QTRY_VERIFY(!recognizer.isReady());
    QTRY_COMPARE(sim().calls(Fb::ADBChanged).size(), size_t(2));
    QVERIFY(sim().releaseHeld(Fb::ADBChanged));
    QTRY_VERIFY(recognizer.isReady());

    // A disabled phonetizer's jobs keep nothing back: they are not on their way.
    phonetizer.disable();
    phonetizer.enqueue(m_root->writeFile(QStringLiteral("/dev/shmem/addressbook3.json"), "{\"b\":1}"),
                       PhonetizerFileType_AddressBook);
    QVERIFY(recognizer.isReady());
}

// The static and navigation vocabularies a host gives before the speech server is up count as the
// address book does: the first `ready` comes once the server holds them (the optional static
// vocabularies the recognizer loads after the mandatory ones included).
void TestRecognizer::readyOnceEveryVocabularyIsAtTheServer()
{
    m_view.reset();
    m_recognizer.reset();
    tearDown();
    dropService();
    const QString keywords = m_root->writeFile(QStringLiteral("/dev/shmem/keywords.eco"), "#ECO V1.3 UTF-8;\n");
    const QString states = m_root->writeFile(QStringLiteral("/dev/shmem/states.eco"), "#ECO V1.3 UTF-8;\n");

    Recognizer recognizer;
    StaticVocabulary* const statics = recognizer.staticVocabulary();
    NavigationVocabulary* const navigation = recognizer.navigationVocabulary();
    statics->add(keywords, StaticVocabulary_ThirdPartyKeyword, FileType_Eco, UpdateAction_FullUpdate);
    navigation->add(states, NavigationVocabulary_States, FileType_Eco, UpdateAction_FullUpdate);
    const auto sent = [](Fb fb, const QString& path) {
        for (const NuanceSim::CallRecord& call : sim().calls(fb)) {
            for (const std::string& sentPath : call.strings("paths")) {
                if (QString::fromStdString(sentPath) == path)
                    return true;
            }
        }
        return false;
    };
    bool sawReady = false;
    bool allAtServerWhenReady = false;
    connect(&recognizer, &Recognizer::readyChanged, this, [&] {
        if (!recognizer.isReady() || sawReady)
            return;
        sawReady = true;
        allAtServerWhenReady = statics->isEmpty() && !statics->isActive() && navigation->isEmpty()
            && !navigation->isActive() && sent(Fb::StaticVocabChanged, keywords)
            && sent(Fb::NaviContextChanged, states);
    });
    QVERIFY(bringUpRecognizer(&recognizer));
    QTRY_VERIFY(recognizer.isReady());
    QVERIFY(sawReady);
    QVERIFY(allAtServerWhenReady);

    // A later file takes `ready` away until the server has it, and gives it back.
    sim().setReply(Fb::NaviContextChanged, Reply::Never);
    const size_t navigationCalls = sim().calls(Fb::NaviContextChanged).size();
    navigation->add(m_root->writeFile(QStringLiteral("/dev/shmem/states2.eco"), "#ECO V1.3 UTF-8;\n\n"),
                    NavigationVocabulary_States, FileType_Eco, UpdateAction_FullUpdate);
    QTRY_VERIFY(!recognizer.isReady());
    QTRY_COMPARE(sim().calls(Fb::NaviContextChanged).size(), navigationCalls + 1);
    QVERIFY(sim().releaseHeld(Fb::NaviContextChanged));
    QTRY_VERIFY(recognizer.isReady());

    // A disabled vocabulary's files keep nothing back: they are not on their way.
    statics->disable();
    statics->add(m_root->writeFile(QStringLiteral("/dev/shmem/keywords2.eco"), "#ECO V1.3 UTF-8;\n\n"),
                 StaticVocabulary_ThirdPartyKeyword, FileType_Eco, UpdateAction_FullUpdate);
    QVERIFY(recognizer.isReady());
}

// errorString tells of the last request: the next request empties it as it starts (with its
// change signal), so a request that then succeeds leaves no older failure behind.
void TestRecognizer::errorStringClearedByTheNextRequest_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("start") << "start";
    QTest::newRow("start with prompt") << "startWithPrompt";
    QTest::newRow("language") << "language";
}

void TestRecognizer::errorStringClearedByTheNextRequest()
{
    QFETCH(QString, request);

    QSignalSpy errors(m_recognizer.get(), &Recognizer::error);
    m_recognizer->abort(); // nothing to abort
    QCOMPARE(errors.count(), 1);
    QVERIFY(!m_recognizer->errorString().isEmpty());

    QSignalSpy changed(m_recognizer.get(), &Recognizer::errorStringChanged);
    if (request == QLatin1String("start")) {
        m_recognizer->start();
        QTRY_COMPARE(m_view->types.size(), 1);
    } else if (request == QLatin1String("startWithPrompt")) {
        m_recognizer->startWithPrompt(QStringLiteral("Say it"), TextPrompt, true);
        QTRY_COMPARE(m_view->types.size(), 1);
    } else {
        QSignalSpy languages(m_recognizer.get(), &Recognizer::languageChanged);
        m_recognizer->setLanguage(Language_fr_FR);
        QTRY_COMPARE(languages.count(), 1);
    }
    QCOMPARE(errors.count(), 1);
    QCOMPARE(m_recognizer->errorString(), QString());
    QCOMPARE(changed.count(), 1);
}

// A recognizer deleted while its request runs: the outcome that comes later is nobody's. A
// recognizer made afterwards (never started, or started once the service is free) does not
// report it as its own, and gets its own outcome.
void TestRecognizer::deletedWhileItsRequestRuns_data()
{
    QTest::addColumn<int>("activity");
    for (size_t i = 0; i < activities().size(); ++i)
        QTest::newRow(activities()[i].name) << int(i);
}

void TestRecognizer::deletedWhileItsRequestRuns()
{
    QFETCH(int, activity);
    const Activity& request = activities()[size_t(activity)];
    if (request.request == Fb::DictationRecog)
        m_recognizer->setDictationLanguage(Language_en_GB);
    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, WorkedExample);
    sim().setReply(request.request, Reply::Never);
    m_recognizer->setRules(QList<quint16>{groupId(request.rule)});
    m_recognizer->start();
    QTRY_COMPARE(sim().calls(request.request).size(), size_t(1));
    QVERIFY(service()->activityFlags() != 0);

    LogCapture log;
    m_recognizer.reset();
    m_view.reset();
    Recognizer next;
    HostView view(&next);
    QSignalSpy nextResult(&next, &Recognizer::resultChanged);
    QVERIFY(sim().releaseHeld(request.request));
    QTRY_COMPARE(service()->activityFlags(), 0u);
    QTRY_COMPARE(next.state(), Recognizer::Idle);
    QCoreApplication::processEvents();
    QCOMPARE(view.events.filter(QRegularExpression("^(finished|aborted|error)")), QStringList());
    QCOMPARE(nextResult.count(), 0);
    QCOMPARE(log.count(QtCriticalMsg), 0);

    // The next start is its own, and reported.
    sim().setReply(request.request, Reply::Immediate);
    view.clear();
    next.setRules(QList<quint16>{groupId(request.rule)});
    next.start();
    QTRY_COMPARE(view.types.size(), 1);
    QCOMPARE(view.events.filter(QRegularExpression("^(aborted|error)")), QStringList());
}

// A host may delete the recognizer from its own slots; the speech service and a new recognizer
// carry on.
void TestRecognizer::deletedInItsOwnSlot_data()
{
    QTest::addColumn<QString>("signal");
    QTest::newRow("finished") << "finished";
    QTest::newRow("resultChanged") << "resultChanged";
    QTest::newRow("error") << "error";
    QTest::newRow("stateChanged") << "stateChanged";
    QTest::newRow("stateChanged to Idle") << "Idle";
    QTest::newRow("aborted") << "aborted";
}

void TestRecognizer::deletedInItsOwnSlot()
{
    QFETCH(QString, signal);

    Recognizer* recognizer = m_recognizer.release();
    bool deleted = false;
    const auto deleteIt = [&] {
        if (deleted)
            return;
        deleted = true;
        delete recognizer;
    };
    if (signal == "finished")
        connect(recognizer, &Recognizer::finished, this, deleteIt);
    else if (signal == "resultChanged")
        connect(recognizer, &Recognizer::resultChanged, this, deleteIt);
    else if (signal == "error")
        connect(recognizer, &Recognizer::error, this, deleteIt);
    else if (signal == "aborted")
        connect(recognizer, &Recognizer::aborted, this, deleteIt);
    else if (signal == "stateChanged")
        connect(recognizer, &Recognizer::stateChanged, this, deleteIt);
    else
        connect(recognizer, &Recognizer::stateChanged, this, [&](Recognizer::State state) {
            if (state == Recognizer::Idle)
                deleteIt();
        });

    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, WorkedExample);
    recognizer->setRules(QList<quint16>{groupId("INTENTGROUP_TOPLEVEL")});
    if (signal == "error") {
        recognizer->abort();
    } else if (signal == "aborted") {
        sim().setReply(Fb::Recog, Reply::Never);
        recognizer->start();
        QTRY_COMPARE(sim().calls(Fb::Recog).size(), size_t(1));
        recognizer->abort();
    } else {
        recognizer->start();
    }
    QTRY_VERIFY(deleted);
    m_view.reset();
    QTRY_COMPARE(service()->activityFlags(), 0u);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    m_recognizer.reset(new Recognizer);
    m_view.reset(new HostView(m_recognizer.get()));
    QVERIFY(waitUntilIdle(m_recognizer.get()));
    sim().setReply(Fb::Recog, Reply::Immediate);
    m_recognizer->setRules(QList<quint16>{groupId("INTENTGROUP_TOPLEVEL")});
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 1);
}

void TestRecognizer::secondRecognizerWarns()
{
    LogCapture log;
    {
        Recognizer second;
        QVERIFY(log.containsPart(QtWarningMsg, "A second Recognizer in this process"));
    }
    QCOMPARE(log.count(QtWarningMsg), 1);
}

void TestRecognizer::printers()
{
    QString text;
    {
        QDebug debug(&text);
        debug << Recognizer::Processing << Recognizer::AbortFailed;
    }
    QCOMPARE(text, QStringLiteral("Recognizer::State { Processing } Recognizer::Error { AbortFailed } "));

    text.clear();
    {
        QDebug debug(&text);
        debug << QList<Recognizer::RuleWithWeight>{{groupId("INTENTGROUP_TOPLEVEL"), 3}, {1, 0}};
    }
    QCOMPARE(text, QStringLiteral("(Rule { \"%1\", \"INTENTGROUP_TOPLEVEL\" }, Rule { \"1\", \"Unknown Rule\" }) ")
                       .arg(groupId("INTENTGROUP_TOPLEVEL")));
}


// The host drops the connection in the same turn as it starts a request, before any answer: the
// request still ends once, and the recognizer starts again once the service is back.
void TestRecognizer::connectionDropInTheSameTurn_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<bool>("fatal");
    for (const Activity& activity : activities()) {
        for (bool prompt : {false, true}) {
            for (bool fatal : {false, true}) {
                QTest::addRow("%s%s, %s", activity.name, prompt ? " with a prompt" : "",
                              fatal ? "server lost" : "host disconnects")
                    << QString::fromLatin1(activity.rule) << prompt << fatal;
            }
        }
    }
}

void TestRecognizer::connectionDropInTheSameTurn()
{
    QFETCH(QString, rule);
    QFETCH(bool, prompt);
    QFETCH(bool, fatal);
    m_recognizer->setDictationLanguage(Language_de_DE);
    m_recognizer->setRules(QList<quint16>{groupId(rule.toLatin1().constData())});
    if (prompt)
        m_recognizer->startWithPrompt(QStringLiteral("Say it."), TextPrompt, true);
    else
        m_recognizer->start();
    if (fatal) {
        QVERIFY(sim().fireFatalError("server lost"));
        QTRY_COMPARE(service()->state(), NluServiceManager::Disconnected);
    } else {
        service()->disconnectFromServer();
    }
    QTRY_COMPARE(m_recognizer->state(), Recognizer::Initializing);
    sim().reset();
    QVERIFY(connectService());
    QVERIFY(waitUntilIdle(m_recognizer.get()));
    const auto ends = [this] {
        return m_view->events.filter(QRegularExpression(QStringLiteral("^(finished|aborted|error)"))).size();
    };
    QCOMPARE(ends(), 1);

    m_view->clear();
    m_recognizer->start();
    QTRY_COMPARE(m_view->types.size(), 1);
    QTRY_COMPARE(m_recognizer->state(), Recognizer::Idle);
    QCOMPARE(ends(), 1);
    QCOMPARE(m_view->events.filter("error").size(), 0);
}

// A language the server cannot run is refused: the recognizer keeps its language, says why, and
// does not announce a change; a language the server runs is taken afterwards as ever.
void TestRecognizer::refusedLanguageStays()
{
    QSignalSpy changed(m_recognizer.get(), &Recognizer::languageChanged);
    QSignalSpy errors(m_recognizer.get(), &Recognizer::error);
    sim().setResultStatus(Fb::RecogLanguageChanged, nuance_natp_FB_STATUS_FAILED);
    m_recognizer->setLanguage(Language_fr_FR);
    QVERIFY(errors.wait());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<Recognizer::Error>(), Recognizer::LanguageChangeFailed);
    QVERIFY2(m_recognizer->errorString().contains(QLatin1String("fr_FR")), qPrintable(m_recognizer->errorString()));
    QVERIFY2(!m_recognizer->errorString().contains(QLatin1String("  ")), qPrintable(m_recognizer->errorString()));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_recognizer->language(), Language_de_DE);
    QCOMPARE(m_recognizer->languageCode(), QStringLiteral("de_DE"));
    QCOMPARE(service()->recognizerLanguage(), Language_de_DE);
    QVERIFY(waitUntilIdle(m_recognizer.get()));

    sim().setResultStatus(Fb::RecogLanguageChanged, nuance_natp_FB_STATUS_OK);
    m_recognizer->setLanguage(Language_fr_FR);
    QVERIFY(changed.wait());
    QCOMPARE(m_recognizer->language(), Language_fr_FR);
    QCOMPARE(errors.count(), 1);
}

// After a lost connection, setting the same languages again connects the service anew.
void TestRecognizer::sameLanguageReconnects()
{
    QSignalSpy changed(m_recognizer.get(), &Recognizer::languageChanged);
    service()->disconnectFromServer();
    QTRY_COMPARE(m_recognizer->state(), Recognizer::Initializing);
    sim().reset();
    bool skipped = false;
    service()->setPrompterLanguage(Language_en_US, skipped);
    m_recognizer->setLanguage(Language_de_DE);
    QVERIFY(waitUntilIdle(m_recognizer.get()));
    QCOMPARE(changed.count(), 0);
}

// The languages the server reports installed are those offered, as codes and without the
// placeholder; the host hears of the change.
void TestRecognizer::serverLanguagesOffered()
{
    QSignalSpy changed(m_recognizer.get(), &Recognizer::availableLanguagesChanged);
    service()->disconnectFromServer();
    sim().reset();
    sim().setInstalledLanguages({"en_US", "00_00", "de_DE", "xx_XX"}, {"en_US"});
    QVERIFY(connectService());
    QVERIFY(changed.count() >= 1);
    QCOMPARE(m_recognizer->availableLanguageCodes(), (QStringList{"de_DE", "en_US"}));
    QCOMPARE(m_recognizer->availableLanguages(), (QList<Language>{Language_de_DE, Language_en_US}));
    QCOMPARE(service()->availablePrompterLanguages(), QSet<Language>{Language_en_US});
}

// What a screen shows of a refused start is a sentence for a person: no enumeration dumps, no
// double or trailing spaces; the details stay in the log.
void TestRecognizer::refusalsAreSentences()
{
    QSignalSpy errors(m_recognizer.get(), &Recognizer::error);
    const auto check = [this] {
        const QString text = m_recognizer->errorString();
        return !text.isEmpty() && !text.contains(QLatin1String("::")) && !text.contains(QLatin1Char('{'))
            && !text.contains(QLatin1String("  ")) && text == text.trimmed();
    };
    // Busy: a prompt plays.
    sim().setReply(Fb::PromptPlay, Reply::Never);
    QCOMPARE(service()->promptPlay(QStringLiteral("Hello"), NluPrompterDomain(0), nuance_natp_PROMPT_TYPE_TEXT),
             nuance_natp_FB_STATUS_OK);
    m_recognizer->start();
    QCOMPARE(errors.count(), 1);
    QVERIFY2(check(), qPrintable(m_recognizer->errorString()));
    QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    QTRY_COMPARE(service()->activityFlags(), 0u);

    // The server gone.
    service()->disconnectFromServer();
    m_recognizer->start();
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(1).at(0).value<Recognizer::Error>(), Recognizer::RecognitionFailed);
    QVERIFY2(check(), qPrintable(m_recognizer->errorString()));
    QVERIFY2(m_recognizer->errorString().contains(QLatin1String("not connected")),
             qPrintable(m_recognizer->errorString()));
}

// A text a screen shows a person: one sentence, capital first, a full stop last, single spaces, no
// C++ names or debug dumps.
static bool isSentence(const QString& text)
{
    return !text.isEmpty() && text.at(0).isUpper() && text.endsWith(QLatin1Char('.'))
        && !text.contains(QLatin1String("  ")) && !text.contains(QLatin1String("::")) && text == text.trimmed();
}

// Each request the server (or the recognizer, for a language the server lacks) refuses: the
// state stays as it was, the documented error comes with a sentence, and no success signal.
void TestRecognizer::refusalsSayWhy_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("refusedFb"); // -1: refused before the server is asked
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("stateAfter");

    QTest::newRow("end of a dictation") << "stop" << int(Fb::DictationStop) << "error AbortFailed" << "Listening";
    QTest::newRow("abort") << "abort" << int(Fb::Abort) << "error AbortFailed" << "Listening";
    QTest::newRow("start of a dictation") << "dictate" << int(Fb::DictationRecog) << "error RecognitionFailed"
                                          << "Idle";
    QTest::newRow("start of a recognition") << "recognize" << int(Fb::Recog) << "error RecognitionFailed"
                                            << "Idle";
    QTest::newRow("dictation language the server lacks") << "sv_SE" << -1 << "error LanguageChangeFailed"
                                                         << "Idle";
    QTest::newRow("dictation language of no code") << "xx_XX" << -1 << "error LanguageChangeFailed" << "Idle";
    QTest::newRow("dictation language placeholder") << "00_00" << -1 << "error LanguageChangeFailed" << "Idle";
    QTest::newRow("recognizer language of no code") << "language xx_XX" << -1 << "error LanguageChangeFailed" << "Idle";
    QTest::newRow("recognizer language of an empty code") << "language " << -1 << "error LanguageChangeFailed"
                                                           << "Idle";
    QTest::newRow("no request while the service is gone") << "disconnected" << -1 << "error RecognitionFailed"
                                                           << "Initializing";
}

void TestRecognizer::refusalsSayWhy()
{
    QFETCH(QString, request);
    QFETCH(int, refusedFb);
    QFETCH(QString, error);
    QFETCH(QString, stateAfter);

    const char* dictation = "INTENTGROUP_COM_OFFICE_DICTATION_RECORDING";
    if (request == QLatin1String("stop") || request == QLatin1String("abort")) {
        startHeldRequest(dictation, Fb::DictationRecog, {nuance_natp_SIGNAL_STATE_RECOG_START}, "Listening");
        if (QTest::currentTestFailed())
            return;
    }
    if (request == QLatin1String("disconnected")) {
        service()->disconnectFromServer();
        QTRY_COMPARE(m_recognizer->state(), Recognizer::Initializing);
    }
    m_recognizer->setDictationLanguage(Language_en_US);
    m_view->clear();
    QSignalSpy dictationLanguageChanged(m_recognizer.get(), &Recognizer::dictationLanguageChanged);
    QString textAtError;
    connect(m_recognizer.get(), &Recognizer::error, this, [&] { textAtError = m_recognizer->errorString(); });

    if (refusedFb >= 0)
        sim().setCallStatus(Fb(refusedFb), nuance_natp_FB_STATUS_FAILED);
    if (request == QLatin1String("stop")) {
        m_recognizer->stop();
    } else if (request == QLatin1String("abort")) {
        m_recognizer->abort();
    } else if (request == QLatin1String("dictate") || request == QLatin1String("recognize")
               || request == QLatin1String("disconnected")) {
        m_recognizer->setRules(QList<quint16>{groupId(request == QLatin1String("dictate") ? dictation
                                                                                        : "INTENTGROUP_TOPLEVEL")});
        m_recognizer->start();
    } else if (request.startsWith(QLatin1String("language "))) {
        const QString kept = m_recognizer->languageCode();
        QSignalSpy languageChanged(m_recognizer.get(), &Recognizer::languageChanged);
        m_recognizer->setLanguageCode(request.mid(9));
        QCOMPARE(m_recognizer->languageCode(), kept);
        QCOMPARE(languageChanged.count(), 0);
    } else {
        m_recognizer->setDictationLanguageCode(request);
        QCOMPARE(m_recognizer->dictationLanguageCode(), QStringLiteral("en_US"));
        QCOMPARE(dictationLanguageChanged.count(), 0);
    }
    QTRY_VERIFY(!m_view->events.filter(QStringLiteral("error")).isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(m_view->events.filter(QStringLiteral("error")), QStringList{error});
    QCOMPARE(m_view->events.filter(QRegularExpression(QStringLiteral("^(finished|aborted)"))), QStringList());
    QVERIFY2(isSentence(textAtError), qPrintable(textAtError));
    QCOMPARE(m_recognizer->errorString(), textAtError);
    QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<Recognizer::State>().valueToKey(m_recognizer->state())),
             stateAfter);

    if (refusedFb >= 0)
        sim().setCallStatus(Fb(refusedFb), nuance_natp_FB_STATUS_OK);
    if (stateAfter == QLatin1String("Listening")) {
        m_recognizer->abort();
        QTRY_COMPARE(m_recognizer->state(), Recognizer::Idle);
    }
}

QTEST_GUILESS_MAIN(TestRecognizer)
#include "tst_recognizer.moc"
