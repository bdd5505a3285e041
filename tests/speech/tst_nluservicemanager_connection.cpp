// The speech service against the simulated speech server: connecting, the initialisation
// handshake, engine languages, callbacks, fatal errors and disconnection.

#include "nlutestsupport.h"

#include "speech/nuance/nlu/private/nluengine_p.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include "nuanceapi/nuancesimulator.h"

#include <QtTest>

#include <thread>

using NuanceSim::Answer;
using NuanceSim::Callback;
using NuanceSim::Fb;
using NuanceSim::Simulator;
typedef NluServiceManager S;

namespace {

Simulator& sim()
{
    return Simulator::instance();
}

// Takes the vendor function's full name as text. The counts add up through a test and include the
// start-up calls, so a test that has started up already expects 1, not 0, before it asks for
// another language.
int callCount(const char* function)
{
    return int(sim().calls(std::string(function)).size());
}

// Requests both languages while disconnected and connects.
bool requestAndConnect(S* service, Language recognizer = Language_de_DE, Language prompter = Language_de_DE)
{
    // Both requests must come back accepted and skipped: without a connection a language is only
    // remembered, not sent. The helper returns false before connecting when either request went
    // out or was turned down, so it suits only a disconnected service. Its true means that the
    // connection stands; the handshake still needs the event loop to run.
    bool skipped = false;
    if (service->setRecognizerLanguage(recognizer, skipped) != nuance_natp_FB_STATUS_OK || !skipped)
        return false;
    if (service->setPrompterLanguage(prompter, skipped) != nuance_natp_FB_STATUS_OK || !skipped)
        return false;
    return service->connectToServer();
}

} // namespace

// Each test drives the one service instance against the simulator and compares the exact signal
// sequence, written by SignalRecorder as the signal name and its argument. The simulator's answers
// reach the service through the event loop, so a check after a request has to wait with QTRY or a
// signal spy. Start-up with a real recognizer language ends in Preparing, and no test here
// supplies vocabularies; a test that needs Available therefore forces it through the private
// activity object.
class TestNluServiceManagerConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectNeedsBothLanguages();
    void startUpSendsPrompterThenRecognizer();
    void startUpWithEngineLanguages_data();
    void startUpWithEngineLanguages();
    void fallbackWithoutInitStart();
    void serverRestartRunsHandshakeAgain();
    void failedInitialisationDisconnects();
    void refusedLanguageIsAnnounced();
    void failedLanguageResultIsRefused_data();
    void failedLanguageResultIsRefused();
    void languageDuringRecognitionWaits();
    void newerRequestWinsOverInFlight();
    void callbacksArriveInOrderInServiceThread();
    void fatalErrorAndReconnect();
    void fatalErrorRacingDisconnect();
    void lateResultsAfterDisconnectIgnored();
    void fatalErrorWithoutHandle();
    void failedConnectKeepsHandleUntilDestruction();

private:
    TempPlatformRoot* m_root = nullptr;
};

void TestNluServiceManagerConnection::init()
{
    // Comes before the test body because the service is first fetched there, and cleanup() deletes
    // it only after the service is dropped, so the root outlives the service.
    m_root = new TempPlatformRoot;
    sim().reset();
}

void TestNluServiceManagerConnection::cleanup()
{
    // Dropped before the violations are read, so that the vendor calls made while the service goes
    // away are checked too. A reset before this point would lose them.
    dropService();
    // The message may be evaluated even when the check passes, so the condition keeps front() away
    // from an empty list.
    QVERIFY2(sim().violations().empty(), sim().violations().empty() ? "" : sim().violations().front().c_str());
    sim().reset();
    delete m_root;
    m_root = nullptr;
}

void TestNluServiceManagerConnection::connectNeedsBothLanguages()
{
    S* service = S::instance();
    SignalRecorder recorder(service);
    bool skipped = false;
    QCOMPARE(service->setRecognizerLanguage(Language_de_DE, skipped), nuance_natp_FB_STATUS_OK);
    QVERIFY(skipped);
    // One language is not enough: the refusal comes before any state change and before a vendor
    // handle is created, which the empty event list and the count of 0 show.
    QVERIFY(!service->connectToServer());
    QVERIFY(recorder.events().isEmpty());
    QCOMPARE(callCount("nuance_natp_HMI_create"), 0);

    QCOMPARE(service->setPrompterLanguage(Language_en_US, skipped), nuance_natp_FB_STATUS_OK);
    QVERIFY(service->connectToServer());
    // Connected already: true at once, nothing new.
    recorder.clear();
    QVERIFY(service->connectToServer());
    QVERIFY(recorder.events().isEmpty());
    // Still 1 after two successful calls of connectToServer(): the second one never reached the
    // vendor interface.
    QCOMPARE(callCount("nuance_natp_HMI_connect"), 1);
}

void TestNluServiceManagerConnection::startUpSendsPrompterThenRecognizer()
{
    S* service = S::instance();
    // Set before connecting because the values travel with the Init call of the handshake. The
    // checks below find region 1 as radioCountry 1 and two microphones as microphoneSetup 1.
    service->setRadioCountry(KovRadioCountry_Region1);
    service->setNumberOfMicrophones(2);
    SignalRecorder recorder(service);
    QVERIFY(requestAndConnect(service));
    QTRY_COMPARE(service->state(), S::Preparing);

    // Flag 16 goes with the prompter change and flag 32 with the recognizer change. The first
    // change has already begun when initializationFinished is announced, and the second when
    // prompterLanguageChanged is, so the flags go from 16 straight to 32 and reach 0 only at the
    // end of the chain. A listener to these signals can therefore find the service Busy.
    QCOMPARE(recorder.events(),
             (QStringList{"stateChanged Connecting", "stateChanged Connected", "stateChanged Initializing",
                          "activityFlagsChanged 16", "stateChanged Busy", "initializationFinished 4",
                          "activityFinished 16", "activityFlagsChanged 32", "stateChanged Busy",
                          "prompterLanguageChanged 4", "activityFinished 32", "activityFlagsChanged 0",
                          "stateChanged Preparing", "recognizerLanguageChanged 4"}));
    QVERIFY(recorder.allInServiceThread());
    QCOMPARE(service->recognizerLanguage(), Language_de_DE);
    QCOMPARE(service->prompterLanguage(), Language_de_DE);
    // Preparing is not a closed state: changing the static vocabularies is allowed in it.
    QVERIFY(service->isAvailable(S::StaticVocabulariesChanging));

    const auto gdm = sim().waitForCall("nuance_natp_HMI_gdm_start");
    // Stops the test when the call was never recorded, since the next line dereferences the
    // result.
    QVERIFY(gdm);
    QCOMPARE(gdm->number("startIndex"), -1LL);
    const auto initCall = sim().waitForCall(Fb::Init);
    QVERIFY(initCall);
    QCOMPARE(initCall->number("mode"), 1LL);
    QCOMPARE(initCall->number("microphoneSetup"), 1LL);
    QCOMPARE(initCall->number("radioCountry"), 1LL);
    // The status variable holds IGNORED when Init is called, while the language change below
    // enters with FAILED. These are the values the caller is left with if the engine writes none.
    QCOMPARE(initCall->statusOnEntry, int(nuance_natp_FB_STATUS_IGNORED));
    // The service makes its vendor calls from its own thread, here the test's thread, and not from
    // the thread that delivers the callbacks.
    QCOMPARE(initCall->thread, std::this_thread::get_id());

    // One change at a time, the prompter's first.
    const auto prompter = sim().waitForCall(Fb::PromptLanguageChanged);
    const auto recognizer = sim().waitForCall(Fb::RecogLanguageChanged);
    QVERIFY(prompter && recognizer);
    // Signals alone would not prove the order of sending, so the simulator's call sequence numbers
    // are compared.
    QVERIFY(prompter->sequence < recognizer->sequence);
    QCOMPARE(prompter->text("isoCode"), std::string("de_DE"));
    QCOMPARE(recognizer->text("isoCode"), std::string("de_DE"));
    QCOMPARE(recognizer->statusOnEntry, int(nuance_natp_FB_STATUS_FAILED));
}

void TestNluServiceManagerConnection::startUpWithEngineLanguages_data()
{
    QTest::addColumn<QString>("recognizer");
    QTest::addColumn<int>("state");
    QTest::newRow("real language") << "de_DE" << int(S::Preparing);
    // With the placeholder as recognizer language the start-up ends in Available, while a real
    // language leads to Preparing.
    QTest::newRow("placeholder language") << "00_00" << int(S::Available);
}

void TestNluServiceManagerConnection::startUpWithEngineLanguages()
{
    QFETCH(QString, recognizer);
    QFETCH(int, state);
    sim().setInstalledLanguages({"de_DE", "00_00"}, {"de_DE"});
    // The server already runs what the test is about to request. The handshake then finds no
    // difference and ends without a language change, so Busy and the activity flags do not appear
    // in the expected events.
    sim().setServerLanguages(recognizer.toStdString(), "de_DE");
    S* service = S::instance();
    SignalRecorder recorder(service);
    QVERIFY(requestAndConnect(service, convertIsoToLanguageId(recognizer.toLatin1()), Language_de_DE));
    // Waits for the signal and not for the state, because the state changes first and the signal
    // is the last entry of the expected list.
    QTRY_VERIFY(recorder.events().contains("initializationFinished 4"));
    QCOMPARE(int(service->state()), state);
    // Turns the row's number into the name the recorder writes, for example "stateChanged
    // Preparing".
    const QString stateName = QLatin1String(QMetaEnum::fromType<S::State>().valueToKey(state));
    QCOMPARE(recorder.events(), (QStringList{"stateChanged Connecting", "stateChanged Connected",
                                             "stateChanged Initializing", "stateChanged " + stateName,
                                             "initializationFinished 4"}));
    QCOMPARE(callCount("nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged"), 0);
    QCOMPARE(callCount("nuance_natp_HMI_call_HMI_FB_PromptLanguageChanged"), 0);

    // The current language again: skipped, nothing sent.
    bool skipped = false;
    QCOMPARE(service->setPrompterLanguage(Language_de_DE, skipped), nuance_natp_FB_STATUS_OK);
    QVERIFY(skipped);
    QCOMPARE(callCount("nuance_natp_HMI_call_HMI_FB_PromptLanguageChanged"), 0);
}

void TestNluServiceManagerConnection::fallbackWithoutInitStart()
{
    // The server stays silent after the connection, so only the service's own timer can get it
    // going.
    sim().setInitStartReply(NuanceSim::Reply::Never);
    S* service = S::instance();
    // Shortened before connecting, so that the wait for the server's start message lasts 30 ms
    // from the beginning.
    NluServiceManagerPrivate::get(service)->connection.initializationTimer.setInterval(30);
    SignalRecorder recorder(service);
    QVERIFY(requestAndConnect(service));
    QTRY_VERIFY(recorder.events().contains("initializationFinished 2"));
    // Without the start message no Init is sent at all. The fallback goes directly to the language
    // changes and reports status 2 where the full handshake reports 4.
    QCOMPARE(callCount("nuance_natp_HMI_call_HMI_FB_Init"), 0);
    // Only the first five events are compared; the language changes go on after them, and how far
    // they have come at this moment is not fixed. There is no Initializing among the five, unlike
    // in the full handshake.
    QCOMPARE(recorder.events().mid(0, 5),
             (QStringList{"stateChanged Connecting", "stateChanged Connected", "activityFlagsChanged 16",
                          "stateChanged Busy", "initializationFinished 2"}));
    QTRY_COMPARE(service->state(), S::Preparing);
    QCOMPARE(service->recognizerLanguage(), Language_de_DE);
}

void TestNluServiceManagerConnection::serverRestartRunsHandshakeAgain()
{
    S* service = S::instance();
    QVERIFY(requestAndConnect(service));
    QTRY_COMPARE(service->state(), S::Preparing);
    // Leaves Preparing first, so that the return to Preparing after the restart is a visible
    // change.
    NluServiceManagerPrivate::get(service)->activity.setState(S::Available, true);

    SignalRecorder recorder(service);
    QVERIFY(sim().fireInitStart("restarted"));
    QTRY_VERIFY(recorder.events().contains("initializationFinished 4"));
    // One Init from the start-up and one from the restart: a start message on a standing
    // connection repeats the handshake without a new connect.
    QCOMPARE(callCount("nuance_natp_HMI_call_HMI_FB_Init"), 2);
    // The restarted server still runs the languages, so nothing is sent again.
    QCOMPARE(recorder.events(), (QStringList{"stateChanged Initializing", "stateChanged Preparing",
                                             "initializationFinished 4"}));
    QCOMPARE(callCount("nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged"), 1);
}

void TestNluServiceManagerConnection::failedInitialisationDisconnects()
{
    // This sets the status of the answer that comes later, not of the call itself. The connection
    // therefore succeeds at first, and the failure arrives while the service is in Initializing.
    sim().setResultStatus(Fb::Init, nuance_natp_FB_STATUS_FAILED);
    S* service = S::instance();
    SignalRecorder recorder(service);
    QVERIFY(requestAndConnect(service));
    QTRY_COMPARE(service->state(), S::Disconnected);
    // No initializationFinished is announced for a failed handshake; listeners learn of it from
    // the state alone.
    QCOMPARE(recorder.events(), (QStringList{"stateChanged Connecting", "stateChanged Connected",
                                             "stateChanged Initializing", "stateChanged Disconnecting",
                                             "stateChanged Disconnected"}));
    QVERIFY(sim().waitForCall(Fb::Exit));
    QCOMPARE(callCount("nuance_natp_HMI_destroy"), 1);
    QVERIFY(NluServiceManagerPrivate::get(service)->engine.hasHandle() == false);
}

void TestNluServiceManagerConnection::refusedLanguageIsAnnounced()
{
    // The engine refuses the prompter change while the service comes out of its initialisation:
    // the state still moves on, and the listeners must hear of it.
    sim().setCallStatus(Fb::PromptLanguageChanged, nuance_natp_FB_STATUS_FAILED);
    S* service = S::instance();
    SignalRecorder recorder(service);
    QVERIFY(requestAndConnect(service));
    QTRY_VERIFY(recorder.events().contains("initializationFinished 4"));
    QCOMPARE(recorder.events(), (QStringList{"stateChanged Connecting", "stateChanged Connected",
                                             "stateChanged Initializing", "stateChanged Available",
                                             "initializationFinished 4"}));
    QCOMPARE(service->state(), S::Available);
    // The recognizer change is pending as well, although only the prompter's was refused: the
    // prompter goes first, and its refusal stops the chain before the recognizer is tried.
    QCOMPARE(NluServiceManagerPrivate::get(service)->connection.pendingLanguages.prompter, Language_de_DE);
    QCOMPARE(NluServiceManagerPrivate::get(service)->connection.pendingLanguages.recognizer, Language_de_DE);

    // The refused change stays pending and goes out with the next language request.
    sim().setCallStatus(Fb::PromptLanguageChanged, nuance_natp_FB_STATUS_OK);
    // Starts as true, so that the check below proves that the call itself wrote false. The
    // language is the one already pending, but it still has to be sent and so does not count as
    // skipped.
    bool skipped = true;
    QCOMPARE(service->setRecognizerLanguage(Language_de_DE, skipped), nuance_natp_FB_STATUS_OK);
    QVERIFY(!skipped);
    QTRY_COMPARE(service->state(), S::Preparing);
    QCOMPARE(service->prompterLanguage(), Language_de_DE);
    QCOMPARE(service->recognizerLanguage(), Language_de_DE);

    // A refused change in the middle of the chain: the prompter result clears its flag silently
    // and the recognizer change is refused; the return to Available is announced once.
    NluServiceManagerPrivate::get(service)->activity.setState(S::Available, true);
    sim().setCallStatus(Fb::RecogLanguageChanged, nuance_natp_FB_STATUS_FAILED);
    recorder.clear();
    QCOMPARE(service->setPrompterLanguage(Language_en_US, skipped), nuance_natp_FB_STATUS_OK);
    // Accepted while the prompter change is with the engine, so it stays pending. The engine's
    // refusal comes only when the prompter result lets the chain go on.
    QCOMPARE(service->setRecognizerLanguage(Language_en_US, skipped), nuance_natp_FB_STATUS_OK);
    QTRY_VERIFY(recorder.events().contains("prompterLanguageChanged 4"));
    QCOMPARE(recorder.events(), (QStringList{"activityFlagsChanged 16", "stateChanged Busy", "activityFinished 16",
                                             "activityFlagsChanged 0", "stateChanged Available",
                                             "prompterLanguageChanged 4"}));
    // The refused language is kept for a later request, as with the prompter above.
    QCOMPARE(NluServiceManagerPrivate::get(service)->connection.pendingLanguages.recognizer, Language_en_US);
}

// A language the server cannot run is refused: the service keeps the language it had, tells the
// refusal with its status and announces no change; the next request of that language is sent again.
void TestNluServiceManagerConnection::failedLanguageResultIsRefused_data()
{
    QTest::addColumn<bool>("recognizer");
    QTest::newRow("recognizer") << true;
    QTest::newRow("prompter") << false;
}

void TestNluServiceManagerConnection::failedLanguageResultIsRefused()
{
    QFETCH(bool, recognizer);
    S* service = S::instance();
    QVERIFY(requestAndConnect(service));
    QTRY_COMPARE(service->state(), S::Preparing);
    NluServiceManagerPrivate::get(service)->activity.setState(S::Available, true);
    const Language recognizerBefore = service->recognizerLanguage();
    const Language prompterBefore = service->prompterLanguage();

    LogCapture log;
    SignalRecorder recorder(service);
    // Both rows run the same steps; the flag picks the signal, the setter and the vendor call that
    // belong to one of the two languages.
    QSignalSpy refusals(service, recognizer ? &S::recognizerLanguageRefused : &S::prompterLanguageRefused);
    bool skipped = true;
    // Not installed on the server: answered with FAILED.
    const NluStatus status = recognizer ? service->setRecognizerLanguage(Language_ja_JP, skipped)
                                        : service->setPrompterLanguage(Language_ja_JP, skipped);
    // The call itself succeeds. Only the later result carries FAILED, so the caller must listen to
    // the refusal signal and not rely on this status.
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QVERIFY(!skipped);
    // wait() reports only emissions that happen while it waits. None can be missed here, because
    // the result reaches the service through the event loop, which has not run since the request.
    QVERIFY(refusals.wait());
    QCOMPARE(refusals.count(), 1);
    QCOMPARE(refusals.at(0).at(0).value<NluStatus>(), nuance_natp_FB_STATUS_FAILED);
    QCOMPARE(refusals.at(0).at(1).value<Language>(), Language_ja_JP);
    QVERIFY(!recorder.events().contains("recognizerLanguageChanged 1"));
    QVERIFY(!recorder.events().contains("prompterLanguageChanged 1"));
    QCOMPARE(service->recognizerLanguage(), recognizerBefore);
    QCOMPARE(service->prompterLanguage(), prompterBefore);
    // The refusal also clears the activity flag of the change; a flag left set would keep the
    // service busy.
    QCOMPARE(service->activityFlags(), 0u);
    QVERIFY(log.containsPart(QtCriticalMsg,
                             recognizer ? "Unable to change the recognizer language to:"
                                        : "Unable to change the prompter language to:"));

    // Nothing stays pending: asked again, it is sent again.
    const auto sent = [recognizer] {
        return sim().calls(recognizer ? Fb::RecogLanguageChanged : Fb::PromptLanguageChanged).size();
    };
    const size_t before = sent();
    NluServiceManagerPrivate::get(service)->activity.setState(S::Available, true);
    QCOMPARE(recognizer ? service->setRecognizerLanguage(Language_ja_JP, skipped)
                        : service->setPrompterLanguage(Language_ja_JP, skipped),
             nuance_natp_FB_STATUS_OK);
    // Checked without waiting, since in Available the change is sent within the setter. If the
    // refused language had stayed pending or had been adopted, the count would not rise by exactly
    // one.
    QCOMPARE(sent(), before + 1);
    QVERIFY(refusals.wait());
}

void TestNluServiceManagerConnection::languageDuringRecognitionWaits()
{
    S* service = S::instance();
    QVERIFY(requestAndConnect(service));
    QTRY_COMPARE(service->state(), S::Preparing);
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service);
    d->activity.setState(S::Available, true);
    // Only the flag is set; no recognition was started with the simulator, so the result is fired
    // by hand further down.
    d->activity.setActivityFlag(S::Recognizing, true, true, true); // a recognition runs

    bool skipped = true;
    QCOMPARE(service->setRecognizerLanguage(Language_en_US, skipped), nuance_natp_FB_STATUS_OK);
    QVERIFY(!skipped);
    // The 1 is the change from the start-up. The new request is accepted and not skipped, but held
    // back while the recognition runs.
    QCOMPARE(callCount("nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged"), 1);

    // The end of the recognition sends it, after the recognition's own result.
    QSignalSpy finished(service, &S::recognitionFinished);
    QSignalSpy languageChanged(service, &S::recognizerLanguageChanged);
    // The -1 tells a slot that never ran from one that ran and counted. A count of 1 at the moment
    // of the result means that en_US had not been sent yet; it follows as the second call.
    int sentAtResult = -1;
    connect(service, &S::recognitionFinished, this,
            [&] { sentAtResult = callCount("nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged"); });
    Answer result;
    result.callback = Callback::RecogResult;
    result.text = "{}";
    QVERIFY(sim().fire(result));
    QVERIFY(finished.wait());
    QCOMPARE(sentAtResult, 1);
    QTRY_COMPARE(languageChanged.size(), 1);
    const auto sent = sim().waitForCall(Fb::RecogLanguageChanged, NuanceSim::Milliseconds(100), 2);
    QVERIFY(sent);
    QCOMPARE(sent->text("isoCode"), std::string("en_US"));
    QCOMPARE(service->recognizerLanguage(), Language_en_US);
}

void TestNluServiceManagerConnection::newerRequestWinsOverInFlight()
{
    // Set before connecting, so that the start-up chain stops with the recognizer change
    // unanswered. The prompter change before it is still answered normally.
    sim().setReply(Fb::RecogLanguageChanged, NuanceSim::Reply::Never);
    S* service = S::instance();
    QVERIFY(requestAndConnect(service));
    QTRY_VERIFY(sim().pendingCount(Fb::RecogLanguageChanged) == 1);
    QCOMPARE(NluServiceManagerPrivate::get(service)->connection.inFlightLanguages.recognizer, Language_de_DE);

    // A newer request while the first recognizer change is with the engine.
    bool skipped = false;
    // The request goes to the pending languages while de_DE remains the one in flight. Keeping the
    // two apart lets the service see that the result for de_DE is out of date.
    QCOMPARE(service->setRecognizerLanguage(Language_en_US, skipped), nuance_natp_FB_STATUS_OK);
    QSignalSpy languageChanged(service, &S::recognizerLanguageChanged);
    // Meant for the second change, which the service sends after handling the held result. With
    // Never still in force that change would get no answer and the wait below would time out.
    sim().setReply(Fb::RecogLanguageChanged, NuanceSim::Reply::Immediate);
    QVERIFY(sim().releaseHeld(Fb::RecogLanguageChanged));
    // The stale result is not adopted; the pending language follows it.
    QVERIFY(languageChanged.wait());
    QCOMPARE(languageChanged.count(), 1);
    QCOMPARE(service->recognizerLanguage(), Language_en_US);
    // One call for de_DE and one for en_US, but only one change announced: the outdated result
    // moves the chain on without a signal.
    QCOMPARE(callCount("nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged"), 2);
    QTRY_COMPARE(service->state(), S::Preparing);
}

void TestNluServiceManagerConnection::callbacksArriveInOrderInServiceThread()
{
    S* service = S::instance();
    QVERIFY(requestAndConnect(service));
    QTRY_COMPARE(service->state(), S::Preparing);

    QStringList events;
    bool inServiceThread = true;
    auto note = [&](const QString& event) {
        inServiceThread = inServiceThread && QThread::currentThread() == service->thread();
        events.append(event);
    };
    connect(service, &S::recognitionStateChanged, this, [&](NluState state) { note("state " + QString::number(state)); });
    connect(service, &S::soundLevelChanged, this, [&](int level) { note("level " + QString::number(level)); });
    QByteArray json;
    connect(service, &S::recognitionFinished, this, [&](NluStatus, NluRecognizerError error, QByteArray text) {
        json = text;
        note("result " + QString::number(error));
    });
    QList<QByteArray> ids;
    connect(service, &S::forceUploadRequested, this, [&](QList<QByteArray> list) {
        ids = list;
        note("upload");
    });
    QSignalSpy uploads(service, &S::forceUploadRequested);

    // Builds a text of about 43,000 characters, to show that a long result arrives whole. Each of
    // the 2000 entries ends with a comma, and the empty object at the end keeps the JSON valid.
    std::string bigJson = "{\"results\":[";
    for (int i = 0; i < 2000; ++i)
        bigJson += "{\"intent\":\"NAV_" + std::to_string(i) + "\"},";
    bigJson += "{}]}";

    QVERIFY(sim().fireStateSet(nuance_natp_SIGNAL_STATE_RECOG_START));
    QVERIFY(sim().fireSoundLevel(42));
    QVERIFY(sim().fireStateSet(nuance_natp_SIGNAL_STATE_SPEECH_DETECTED));
    Answer result;
    result.callback = Callback::RecogResult;
    result.recogResult = nuance_natp_RECOG_RESULT_REJECTED;
    result.text = bigJson;
    QVERIFY(sim().fire(result));
    QVERIFY(sim().fireStateSet(nuance_natp_SIGNAL_STATE_RECOG_END));
    // The empty id in the middle must survive in its place, so that the list still has three
    // entries.
    QVERIFY(sim().fireForceUpload({"phonebook-1", "", "media-2"}));
    // The upload request is fired last. As the callbacks keep their order, its arrival means that
    // the others have been delivered too.
    QVERIFY(uploads.wait());

    // The start of recognition arrives as state 1, detected speech as 2 and the end as 0; the
    // rejected result arrives as error 5.
    QCOMPARE(events, (QStringList{"state 1", "level 42", "state 2", "result 5", "state 0", "upload"}));
    QVERIFY(inServiceThread);
    QCOMPARE(json, QByteArray::fromStdString(bigJson));
    QCOMPARE(ids, (QList<QByteArray>{"phonebook-1", "", "media-2"}));
}

void TestNluServiceManagerConnection::fatalErrorAndReconnect()
{
    S* service = S::instance();
    QVERIFY(requestAndConnect(service));
    QTRY_COMPARE(service->state(), S::Preparing);

    LogCapture log;
    SignalRecorder recorder(service);
    QVERIFY(sim().fireFatalError("server crashed"));
    QTRY_COMPARE(service->state(), S::Disconnected);
    QCOMPARE(recorder.events(), (QStringList{"stateChanged Disconnecting", "stateChanged Disconnected"}));
    // The vendor's text reaches the log.
    QVERIFY(log.containsPart(QtCriticalMsg, "server crashed"));
    QVERIFY(sim().waitForCall(Fb::Exit));
    QCOMPARE(callCount("nuance_natp_HMI_destroy"), 1);

    // No reconnection by itself, and none until both languages are asked for again.
    QVERIFY(!service->connectToServer());
    QVERIFY(requestAndConnect(service));
    QTRY_VERIFY(service->isInitialized());
    // A new handle was created after the old one was destroyed. Not by address: the allocator
    // may well hand the old address out again.
    const std::vector<NuanceSim::CallRecord> creates = sim().calls(std::string("nuance_natp_HMI_create"));
    const std::vector<NuanceSim::CallRecord> destroys = sim().calls(std::string("nuance_natp_HMI_destroy"));
    QCOMPARE(creates.size(), size_t(2));
    QCOMPARE(destroys.size(), size_t(1));
    QVERIFY(creates[1].sequence > destroys[0].sequence);
    QCOMPARE(creates[1].result, 1LL);
    QVERIFY(NluServiceManagerPrivate::get(service)->engine.hasHandle());
}

void TestNluServiceManagerConnection::fatalErrorRacingDisconnect()
{
    // The fatal-error callback reads the handle on the server thread while the service's thread
    // tears the connection down; the handle must never be read after its destruction.
    S* service = S::instance();
    // Which thread gets there first is up to the scheduler, so the race is run many times, each
    // time with a new connection.
    for (int round = 0; round < 20; ++round) {
        QVERIFY(requestAndConnect(service));
        QTRY_VERIFY(service->isInitialized());
        QVERIFY(sim().fireFatalError("boom"));
        service->disconnectFromServer();
        // Delivers what the error callback has posted to this thread by now. An error handled
        // after the disconnection must leave the state at Disconnected.
        QCoreApplication::processEvents();
        QCOMPARE(service->state(), S::Disconnected);
    }
    // The server's thread may still be at work after the last round. Once it is idle, the next
    // line handles whatever it posted last, and the final check covers that as well.
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(service->state(), S::Disconnected);
}

void TestNluServiceManagerConnection::lateResultsAfterDisconnectIgnored()
{
    S* service = S::instance();
    QVERIFY(requestAndConnect(service));
    QTRY_COMPARE(service->state(), S::Preparing);
    NluServiceManagerPrivate::get(service)->activity.setState(S::Available, true);
    // Pretends that a prompt is playing. Its flag is the 2 in the expected activityFinished.
    NluServiceManagerPrivate::get(service)->activity.setActivityFlag(S::Prompting, true, true, true);
    SignalRecorder recorder(service);
    service->disconnectFromServer();
    // The running prompt ended with the connection, before the service announced its going.
    QCOMPARE(recorder.events(), (QStringList{"activityFinished 2", "activityFlagsChanged 0",
                                             "stateChanged Disconnecting", "stateChanged Disconnected"}));
    recorder.clear();

    // Answers that were on their way before the connection went away, taking the road of the
    // vendor's callbacks.
    void* const userData = &NluServiceManagerPrivate::get(service)->engine;
    NluEngine::Callbacks::promptResult(nuance_natp_FB_STATUS_OK, nuance_natp_PROMPT_RESULT_OK, userData);
    char late[] = "late";
    NluEngine::Callbacks::initStart(late, userData);
    char german[] = "de_DE";
    NluEngine::Callbacks::initResult(nuance_natp_FB_STATUS_OK, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                     0, nuance_natp_VOCON_OK, nuance_natp_VOCALIZER_OK, german, german, userData);
    // The late answers take effect, if at all, in the event loop. Without this line the checks
    // below would pass before the answers were handled.
    QCoreApplication::processEvents();
    QCOMPARE(service->state(), S::Disconnected);
    QVERIFY(!service->isAvailable(S::Recognizing));
    QCOMPARE(recorder.events(), QStringList());
    // The late start message did not set off a second Init; the one counted is from the start-up.
    QCOMPARE(callCount("nuance_natp_HMI_call_HMI_FB_Init"), 1);
}

void TestNluServiceManagerConnection::fatalErrorWithoutHandle()
{
    S* service = S::instance();
    LogCapture log;
    // As the vendor's thread would call it, with no handle on the service.
    std::thread vendor([service]() { NluEngine::Callbacks::fatalError(&NluServiceManagerPrivate::get(service)->engine); });
    // The callback has returned before the log is checked, and the thread cannot use the engine
    // beyond this point.
    vendor.join();
    QTRY_COMPARE(log.count(QtCriticalMsg), 1); // the error is reported, once, though no handle goes
    QCOMPARE(service->state(), S::Disconnected);
}

void TestNluServiceManagerConnection::failedConnectKeepsHandleUntilDestruction()
{
    sim().setConnectResult(0);
    S* service = S::instance();
    SignalRecorder recorder(service);
    // The false comes from the connect itself and not from the language requests, as the
    // Connecting event on the next line shows.
    QVERIFY(!requestAndConnect(service));
    QCOMPARE(recorder.events(), (QStringList{"stateChanged Connecting", "stateChanged Disconnected"}));
    QVERIFY(NluServiceManagerPrivate::get(service)->engine.hasHandle());
    QVERIFY(!service->connectToServer());
    QCOMPARE(callCount("nuance_natp_HMI_create"), 1);
    // The second attempt reuses the handle, so there are two connects but one create. It also
    // shows that a failed connect keeps the requested languages, whereas a disconnection drops
    // them.
    QCOMPARE(callCount("nuance_natp_HMI_connect"), 2);

    // Dropped here to check the teardown while the simulator still has its records. cleanup()
    // calls this again, so it must also work when the service is already gone.
    dropService();
    QCOMPARE(callCount("nuance_natp_HMI_destroy"), 1);
    // Exit belongs to a connection that was established; here the handle is destroyed without it.
    QCOMPARE(callCount("nuance_natp_HMI_call_HMI_FB_Exit"), 0);
}

// Supplies the core application without a GUI; the queued callbacks need its event loop.
QTEST_GUILESS_MAIN(TestNluServiceManagerConnection)
#include "tst_nluservicemanager_connection.moc"
