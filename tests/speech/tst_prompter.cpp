/*
 * Checks a Prompter against a simulated speech server: its states, signals, errors and properties,
 * and the calls that reach the server. A test first scripts the server through sim(), then makes a
 * request on the prompter, lets the event loop run inside the QTRY macros, and compares the
 * recorded signals with the calls the simulator noted. Prompts started under Reply::Never stay
 * unfinished until releaseHeld() or a stop ends them, which gives a test time to act in the
 * middle. The simulator and the service are shared by all tests, so init() and cleanup() must
 * bring them back to a known state around each one.
 */
#include "prompterfixture.h"

#include "speech/offboardsynthesizerinterface.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace NluServiceFixture;
using namespace PrompterFixture;

// QTest runs each private slot as a test, once for every row its _data slot adds. init() and
// cleanup() run around every single row, so no row may count on what an earlier one left behind.
class TestPrompter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void onboardRoad();
    void pauseResumeStop();
    void operationsWithoutPrompt_data();
    void operationsWithoutPrompt();
    void playOnlyWhenIdle();
    void serverRefusesPrompt();
    void playFromFile();
    void moveTo_data();
    void moveTo();
    void startsWhereTheBackendIs();
    void languageAndErrors();
    void languageChangeDuringPrompt();
    void serverLoss_data();
    void serverLoss();
    void destroyedWhilePlaying_data();
    void destroyedWhilePlaying();
    void signalsOfAPrompt_data();
    void signalsOfAPrompt();
    void storedPromptSignals();
    void secondPrompterWarns();
    void printers();
    void stopAtAnyMoment_data();
    void stopAtAnyMoment();
    void pauseBeforeTheStart();
    void repeatedPauses_data();
    void repeatedPauses();
    void refusedStopSaysSo();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void deletedInItsOwnSignal_data();
    void deletedInItsOwnSignal();
    void valuesForQml();
    void errorStringClearedByTheNextRequest_data();
    void errorStringClearedByTheNextRequest();
    void outOfRangeValuesRefused_data();
    void outOfRangeValuesRefused();
    void connectionDropAtAnyMoment_data();
    void connectionDropAtAnyMoment();
    void refusedLanguageStays();
    void serverRefusalsSayWhy_data();
    void serverRefusalsSayWhy();

private:
    // Created once in initTestCase() and kept for the whole run, as the checksum path in the
    // environment points into it.
    std::unique_ptr<TempPlatformRoot> m_root;
    // Held by pointer because some tests replace or delete the prompter in the middle. It may be
    // replaced by a new one by the time cleanup() runs, so don't keep a raw pointer to it across a
    // reset().
    std::unique_ptr<Prompter> m_prompter;
};

void TestPrompter::initTestCase()
{
    m_root.reset(new TempPlatformRoot);
    // Set before this file first calls service(), so that whatever that call builds already finds
    // the path inside the temporary tree.
    qputenv("KOV_SPEECH_CHECKSUM_FILE", m_root->path(QStringLiteral("/mnt/share/speech/checksum.json")).toUtf8());
    service();
}

void TestPrompter::init()
{
    // Drops what the last test scripted. A refusal left over from it, such as a failing
    // PromptLanguageChanged, could otherwise disturb bringUp().
    sim().reset();
    QVERIFY(bringUp());
    // Forgets the calls bringUp() itself made, so that a test counts from zero.
    // operationsWithoutPrompt() relies on this when it expects an empty journal.
    sim().reset();
    m_prompter.reset(new Prompter(nullptr));
    // play() is accepted in Idle alone, so a test may start a prompt at once without waiting for
    // the prompter to become ready.
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
}

void TestPrompter::cleanup()
{
    // The prompter goes before the service is taken down, so it does not react to that shutdown.
    // After a test that has already dropped it, reset() on the empty pointer does nothing.
    m_prompter.reset();
    tearDown();
}

void TestPrompter::onboardRoad()
{
    StateRecorder recorder(m_prompter.get());
    QList<Prompter::Progress> progress;
    connect(m_prompter.get(), &Prompter::progressChanged, this,
            [this, &progress] { progress.append(m_prompter->progress()); });
    QSignalSpy errors(m_prompter.get(), &Prompter::error);

    m_prompter->play(PromptData(QStringLiteral("Turn left. Then right. Arrived!"), TextPrompt),
                     PromptContext(12));
    // The strategy starts from the event loop.
    QCOMPARE(m_prompter->state(), Prompter::Idle);
    // Aborting is a stage of every ending, not a sign of a stop: a prompt that plays to its end
    // passes through it as well. Whether a prompt was cut short is told by aborted().
    QTRY_COMPARE(recorder.states, (QStringList{"Playing", "Aborting", "Idle"}));

    // The current sentence counts from zero and the total from one, so three sentences give 0, 1
    // and 2 of 3, and the last report is never 3 of 3.
    QCOMPARE(progress, (QList<Prompter::Progress>{{0, 3}, {1, 3}, {2, 3}}));
    QCOMPARE(errors.count(), 0);
    const auto call = sim().calls(Fb::PromptPlay);
    QCOMPARE(int(call.size()), 1);
    QCOMPARE(call.front().text("text"), std::string("Turn left. Then right. Arrived!"));
    QCOMPARE(call.front().number("type"), 1LL);   // text
    QCOMPARE(call.front().number("domain"), 1LL); // context 12
    QCOMPARE(m_prompter->context(), PromptContext(12));
}

void TestPrompter::pauseResumeStop()
{
    // The server takes the prompt but does not answer, so the prompt stays in Playing. With an
    // automatic answer it could be over before pause() is called, and pause() would then fail.
    sim().setReply(Fb::PromptPlay, Reply::Never);
    StateRecorder recorder(m_prompter.get());
    QSignalSpy aborted(m_prompter.get(), &Prompter::aborted);
    QSignalSpy errors(m_prompter.get(), &Prompter::error);

    m_prompter->play(PromptData(QStringLiteral("One. Two."), TextPrompt), PromptContext_Default);
    QTRY_COMPARE(m_prompter->state(), Prompter::Playing);
    m_prompter->pause();
    // Pausing and resuming change the state before the call returns, hence the plain QCOMPARE. The
    // stop further down needs the event loop to reach Idle and is polled for.
    QCOMPARE(m_prompter->state(), Prompter::Paused);
    m_prompter->resume();
    QCOMPARE(m_prompter->state(), Prompter::Playing);
    m_prompter->stop();
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);

    QCOMPARE(recorder.states, (QStringList{"Playing", "Paused", "Playing", "Aborting", "Idle"}));
    QCOMPARE(int(sim().calls(Fb::PromptPause).size()), 1);
    QCOMPARE(int(sim().calls(Fb::PromptResume).size()), 1);
    QCOMPARE(int(sim().calls(Fb::Abort).size()), 1);
    // A stopped prompt says so once it is over.
    QCOMPARE(aborted.count(), 1);
    QCOMPARE(errors.count(), 0);
}

void TestPrompter::operationsWithoutPrompt_data()
{
    QTest::addColumn<QString>("operation");
    // A Prompter::Error as a number, or -1 for an operation that emits no error. The warning
    // column holds a further warning logged besides the one for the refusal, and is empty if there
    // is none.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("warning");

    const QString progressWarning = QStringLiteral("Requested progress, but there is no prompting at the moment");
    QTest::newRow("pause") << "pause" << int(Prompter::PauseFailed) << QString();
    QTest::newRow("resume") << "resume" << int(Prompter::ResumeFailed) << QString();
    QTest::newRow("stop") << "stop" << int(Prompter::StopFailed) << QString();
    QTest::newRow("setPosition") << "setPosition" << int(Prompter::MoveFailed) << QString();
    // A relative move has to know the current sentence and so asks for the progress first, which
    // logs its own warning. A move to the start needs no current sentence and logs the refusal
    // alone.
    QTest::newRow("moveTo forward") << "forward" << int(Prompter::MoveFailed) << progressWarning;
    QTest::newRow("moveTo start") << "start" << int(Prompter::MoveFailed) << QString();
    QTest::newRow("position") << "position" << -1
                              << QStringLiteral("Requested position, but there is no prompting at the moment");
}

void TestPrompter::operationsWithoutPrompt()
{
    QFETCH(QString, operation);
    QFETCH(int, error);
    QFETCH(QString, warning);

    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    LogCapture log;
    if (operation == QLatin1String("pause"))
        m_prompter->pause();
    else if (operation == QLatin1String("resume"))
        m_prompter->resume();
    else if (operation == QLatin1String("stop"))
        m_prompter->stop();
    else if (operation == QLatin1String("setPosition"))
        m_prompter->setPosition(2);
    else if (operation == QLatin1String("forward"))
        m_prompter->moveTo(Prompter::Forward, 1);
    else if (operation == QLatin1String("start"))
        m_prompter->moveTo(Prompter::ToStart, 1);
    else if (operation == QLatin1String("position"))
        QCOMPARE(m_prompter->position(), 0);

    // The row decides how many warnings are due: pause gives 0 + 1 = 1, moveTo forward 1 + 1 = 2,
    // and position, which has no error but its own warning, 1 + 0 = 1.
    if (error < 0) {
        QCOMPARE(errors.count(), 0);
    } else {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<Prompter::Error>(), Prompter::Error(error));
    }
    // A refused operation is a failure: a warning with its reason, as errorString has it.
    QCOMPARE(log.count(QtWarningMsg), (warning.isEmpty() ? 0 : 1) + (error < 0 ? 0 : 1));
    if (!warning.isEmpty())
        QVERIFY(log.texts(QtWarningMsg).contains(warning));
    if (error >= 0) {
        QVERIFY(!m_prompter->errorString().isEmpty());
        QVERIFY(log.containsPart(QtWarningMsg, m_prompter->errorString()));
    }
    QCOMPARE(m_prompter->state(), Prompter::Idle);
    // The prompter refuses by itself: with no prompt there, none of these operations may cause a
    // call to the server.
    QVERIFY(sim().journal().empty());
}

void TestPrompter::playOnlyWhenIdle()
{
    sim().setReply(Fb::PromptPlay, Reply::Never);
    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    m_prompter->play(PromptData(QStringLiteral("First."), TextPrompt), PromptContext_Default);
    // Before the strategy has started: a strategy exists.
    m_prompter->play(PromptData(QStringLiteral("Second."), TextPrompt), PromptContext_Default);
    QTRY_COMPARE(m_prompter->state(), Prompter::Playing);
    m_prompter->play(PromptData(QStringLiteral("Third."), TextPrompt), PromptContext_Default);
    // One error each for the second and the third prompt. The second is refused although the state
    // is still Idle, because the first play() has already been accepted and merely waits for the
    // event loop.
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(1).at(0).value<Prompter::Error>(), Prompter::PlayFailed);
    QCOMPARE(promptTexts(), std::vector<std::string>{"First."});

    // Ended but not yet cleaned up.
    bool playedWhileAborting = false;
    // play() is called from inside the state signal, as Aborting may be gone before a polling test
    // sees it. The flag keeps the attempt to one, so the total of errors is exactly 2 + 1 = 3.
    connect(m_prompter.get(), &Prompter::stateChanged, this, [&] {
        if (m_prompter->state() == Prompter::Aborting && !playedWhileAborting) {
            playedWhileAborting = true;
            m_prompter->play(PromptData(QStringLiteral("Fourth."), TextPrompt), PromptContext_Default);
        }
    });
    QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    QVERIFY(playedWhileAborting);
    QCOMPARE(errors.count(), 3);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
}

void TestPrompter::serverRefusesPrompt()
{
    // The back end cannot start the prompt: the prompt ends, and the host hears why.
    sim().setCallStatus(Fb::PromptPlay, Failed);
    StateRecorder recorder(m_prompter.get());
    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    QSignalSpy aborted(m_prompter.get(), &Prompter::aborted);
    LogCapture log;
    m_prompter->play(PromptData(QStringLiteral("Hello."), TextPrompt), PromptContext_Default);
    // Playing is entered before the server has been given the prompt, so even a refused prompt
    // runs through all three states instead of staying Idle.
    QTRY_COMPARE(recorder.states, (QStringList{"Playing", "Aborting", "Idle"}));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<Prompter::Error>(), Prompter::PlayFailed);
    QCOMPARE(aborted.count(), 0);
    QVERIFY(!log.containsPart(QtWarningMsg, QStringLiteral("unknown errror")));
}

void TestPrompter::playFromFile()
{
    const QString path = m_root->path(QStringLiteral("/opt/speech/data/prompts/welcome.prm"));
    StateRecorder recorder(m_prompter.get());
    m_prompter->playFromFile(path, PromptContext(3));
    // The server may finish the prompt before the test looks: check the recorded sequence.
    QTRY_COMPARE(recorder.states, (QStringList{"Playing", "Aborting", "Idle"}));
    const auto call = sim().calls(Fb::PromptPlay);
    QCOMPARE(int(call.size()), 1);
    QCOMPARE(QString::fromStdString(call.front().text("text")), path);
    QCOMPARE(call.front().number("type"), 0LL);   // prompt file
    // The context is not sent as it is but turned into a domain number: context 3 arrives as 5
    // here, and context 12 as 1 in onboardRoad().
    QCOMPARE(call.front().number("domain"), 5LL); // context 3
}

void TestPrompter::moveTo_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<uint>("count");
    // The jump sent to the server from sentence 1 of 4: the requested position, clamped.
    QTest::addColumn<int>("jump");

    QTest::newRow("forward 1") << int(Prompter::Forward) << 1u << 1;
    // Four sentences have the positions 0 to 3. From 1, ten forward asks for 11, which is cut to
    // 3, so the server is told to jump 3 - 1 = 2.
    QTest::newRow("forward past the end") << int(Prompter::Forward) << 10u << 2;
    // The count fits an unsigned int but not a signed one. Taken as a signed 32-bit number it
    // would be -294967296, the target would be cut to 0, and the jump would come out as -1 instead
    // of 2.
    QTest::newRow("forward huge") << int(Prompter::Forward) << 4000000000u << 2;
    QTest::newRow("backward 1") << int(Prompter::Backward) << 1u << -1;
    QTest::newRow("backward past the start") << int(Prompter::Backward) << 5u << -1;
    // The count is 0 in this row and the next, and the prompter still has to move: the target of
    // these two directions does not depend on it.
    QTest::newRow("to start") << int(Prompter::ToStart) << 0u << -1;
    QTest::newRow("to end") << int(Prompter::ToEnd) << 0u << 2;
}

void TestPrompter::moveTo()
{
    QFETCH(int, direction);
    QFETCH(uint, count);
    QFETCH(int, jump);

    sim().setReply(Fb::PromptPlay, Reply::Never);
    m_prompter->play(PromptData(QStringLiteral("A. B. C. D."), TextPrompt), PromptContext_Default);
    QTRY_COMPARE(m_prompter->state(), Prompter::Playing);
    QSignalSpy progress(m_prompter.get(), &Prompter::progressChanged);
    // Arguments are the number of sentences and the zero-based current one. Starting at 1 of 4
    // leaves room on both sides, so that backward and forward moves both give a jump other than
    // zero.
    QVERIFY(fireSentence(4, 1));
    QVERIFY(progress.wait());
    QCOMPARE(m_prompter->progress(), (Prompter::Progress{1, 4}));

    QSignalSpy positionChanged(m_prompter.get(), &Prompter::positionChanged);
    m_prompter->moveTo(Prompter::Direction(direction), count);
    QCOMPARE(positionChanged.count(), 1);
    // The position is already the requested one when moveTo() returns, before the server has
    // reported any sentence from there. For the row that goes past the end it is 1 + 2 = 3.
    QCOMPARE(m_prompter->position(), 1 + jump);
    // A move travels as a PromptResume with a relative sentence count, even though the prompt was
    // not paused. Tests that count resumes must allow for this.
    const auto resumes = sim().calls(Fb::PromptResume);
    QCOMPARE(int(resumes.size()), 1);
    QCOMPARE(resumes.front().number("skipSentenceCount"), (long long)jump);
    m_prompter->stop();
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
}

void TestPrompter::startsWhereTheBackendIs()
{
    // init() built the prompter while the service was up: it reached Idle without any change of
    // the back end's state. One built while the service is down waits for it.
    service()->disconnectFromServer();
    // The prompter follows the service at once, without a pass of the event loop: losing the
    // connection takes even an idle prompter back to Initializing.
    QCOMPARE(m_prompter->state(), Prompter::Initializing);
    Prompter second;
    // These passes give anything the new prompter has queued a chance to run. Checked right after
    // construction, Initializing would prove little, since a wrong change to Idle could still be
    // on its way.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(second.state(), Prompter::Initializing);
    QVERIFY(bringUp());
    QTRY_COMPARE(second.state(), Prompter::Idle);
    QCOMPARE(m_prompter->state(), Prompter::Idle);
}

void TestPrompter::languageAndErrors()
{
    QSignalSpy languageChanged(m_prompter.get(), &Prompter::languageChanged);
    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    QCOMPARE(m_prompter->language(), Language_en_US);
    m_prompter->setLanguage(Language_it_IT);
    // The change takes effect after the server has answered, so language() still gives the old
    // value until this signal has come.
    QVERIFY(languageChanged.wait());
    QCOMPARE(m_prompter->language(), Language_it_IT);

    // A language the server refuses is still taken over (and reported) by the service; one the
    // service cannot send at all is an error on the prompter.
    QVERIFY(bringUp(Language_de_DE, Language_it_IT));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    sim().setReply(Fb::PromptPlay, Reply::Never);
    // Holding the answer to the abort keeps the prompt in the middle of its stop. In that stretch
    // setLanguage() fails immediately, whereas during plain playing it is put off, as
    // languageChangeDuringPrompt() shows.
    sim().setReply(Fb::Abort, Reply::Never);
    m_prompter->play(PromptData(QStringLiteral("Ciao."), TextPrompt), PromptContext_Default);
    QTRY_COMPARE(m_prompter->state(), Prompter::Playing);
    m_prompter->stop();
    m_prompter->setLanguage(Language_es_ES);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<Prompter::Error>(), Prompter::LanguageChangeFailed);
    // The stop can complete now. Without this the prompter would not get back to Idle, as the
    // simulator keeps the answer until told otherwise.
    QVERIFY(sim().releaseHeld(Fb::Abort));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
}

// A language asked for while a prompt plays is taken over once the prompt has ended.
void TestPrompter::languageChangeDuringPrompt()
{
    QSignalSpy languageChanged(m_prompter.get(), &Prompter::languageChanged);
    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    sim().setReply(Fb::PromptPlay, Reply::Never);
    m_prompter->play(PromptData(QStringLiteral("Hello."), TextPrompt), PromptContext_Default);
    QTRY_COMPARE(m_prompter->state(), Prompter::Playing);

    m_prompter->setLanguage(Language_it_IT);
    QCOMPARE(errors.count(), 0);
    // The request is kept by the client side: while the prompt plays nothing about the language
    // goes to the server, and no error is reported for the delay.
    QVERIFY(sim().calls(Fb::PromptLanguageChanged).empty());

    QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    QTRY_COMPARE(languageChanged.count(), 1);
    QCOMPARE(m_prompter->language(), Language_it_IT);
    QCOMPARE(errors.count(), 0);
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
}

// The server is lost while a prompt plays or is paused: the prompt ends, and once the service is
// back the prompter plays again.
void TestPrompter::serverLoss_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("playing") << false;
    QTest::newRow("paused") << true;
}

void TestPrompter::serverLoss()
{
    QFETCH(bool, paused);
    StateRecorder recorder(m_prompter.get());
    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    sim().setReply(Fb::PromptPlay, Reply::Never);
    m_prompter->play(PromptData(QStringLiteral("One. Two."), TextPrompt), PromptContext_Default);
    QTRY_COMPARE(m_prompter->state(), Prompter::Playing);
    if (paused) {
        m_prompter->pause();
        QCOMPARE(m_prompter->state(), Prompter::Paused);
    }

    QVERIFY(sim().fireFatalError("server lost"));
    QTRY_COMPARE(service()->state(), NluServiceManager::Disconnected);
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    // The paused row has one state more, so the expected list is put together here and its length
    // is used again below to split the recording into the two prompts.
    QStringList expected{"Playing"};
    if (paused)
        expected << "Paused";
    expected << "Aborting"
             << "Idle";
    QCOMPARE(recorder.states, expected);
    // The prompt could not play to its end: the host hears why.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<Prompter::Error>(), Prompter::PlayFailed);
    // The loss has been reported and checked. Clearing the spy lets the last check of this test
    // speak for the second prompt alone.
    errors.clear();

    // Removes the scripted Reply::Never, so that the next prompt ends by itself, and empties the
    // list of calls, so that promptTexts() holds only that prompt.
    sim().reset();
    QVERIFY(bringUp());
    m_prompter->play(PromptData(QStringLiteral("Again."), TextPrompt), PromptContext_Default);
    // The recorder was not cleared, so the new states are added to the old ones: 3 + 3 = 6 entries
    // after playing, 4 + 3 = 7 after a pause.
    QTRY_COMPARE(recorder.states.size(), expected.size() + 3);
    QCOMPARE(recorder.states.mid(expected.size()), (QStringList{"Playing", "Aborting", "Idle"}));
    QCOMPARE(promptTexts(), std::vector<std::string>{"Again."});
    QCOMPARE(errors.count(), 0);
}

void TestPrompter::destroyedWhilePlaying_data()
{
    QTest::addColumn<bool>("offboard");
    QTest::newRow("onboard") << false;
    QTest::newRow("offboard") << true;
}

void TestPrompter::destroyedWhilePlaying()
{
    // The host may drop its prompter in the middle of a prompt; the server's late answers and
    // the synthesiser (owned by the prompter) must not reach freed objects.
    QFETCH(bool, offboard);
    // Delivers its one chunk while synthesize() is still running, so the prompter gets both
    // signals before that call returns. There is nothing left to interrupt afterwards, hence the
    // empty stopSynthesis(). The onboard row never asks it for anything.
    class Synthesizer : public OffboardSynthesizerInterface
    {
    public:
        void synthesize(const PromptData&, bool) override
        {
            Q_EMIT splittingFinished({QStringLiteral("Chunk.")});
            Q_EMIT singleChunkFinished(QString(), 0);
        }
        void stopSynthesis() override {}
    };
    // The new prompter is built before reset() deletes the one from init(), so for a moment there
    // are two. The wait for Idle that follows is about the new one.
    m_prompter.reset(new Prompter(new Synthesizer));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    // Delayed rather than Never: the server has to answer by itself, but only after the prompter
    // has been deleted.
    sim().setReply(Fb::PromptPlay, Reply::Delayed);
    m_prompter->play(PromptData(QStringLiteral("One. Two."), offboard ? OffboardPrompt : TextPrompt),
                     PromptContext_Default);
    // The call must have reached the server before the prompter goes, or there would be no late
    // answer to test. In the offboard row it is the synthesised chunk that is played through this
    // same call.
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
    m_prompter.reset();
    // Waits until the late answer has been handed out with no prompter there to take it. The flags
    // then have to fall to zero, or the service would count as busy for whoever uses it next.
    QTRY_VERIFY(sim().pendingCount(Fb::PromptPlay) == 0);
    QTRY_COMPARE(service()->activityFlags(), 0u);
}

void TestPrompter::signalsOfAPrompt_data()
{
    // Steps separated by spaces and done in order. Any word other than pause, resume and stop,
    // here end, lets the server finish the prompt.
    QTest::addColumn<QString>("road");
    QTest::addColumn<QStringList>("signalNames");

    QTest::newRow("played out") << "end" << QStringList{"finished"};
    QTest::newRow("stopped") << "stop" << QStringList{"aborted", "finished"};
    QTest::newRow("paused, resumed, played out") << "pause resume end" << QStringList{"paused", "resumed", "finished"};
    QTest::newRow("paused, stopped") << "pause stop" << QStringList{"paused", "aborted", "finished"};
}

// What a prompt does is told by the signal that names it, and its end by finished(), once the
// prompter takes the next play().
void TestPrompter::signalsOfAPrompt()
{
    QFETCH(QString, road);
    QFETCH(QStringList, signalNames);

    sim().setReply(Fb::PromptPlay, Reply::Never);
    QStringList seen;
    bool idleAtFinished = false;
    connect(m_prompter.get(), &Prompter::paused, this, [&seen] { seen.append("paused"); });
    connect(m_prompter.get(), &Prompter::resumed, this, [&seen] { seen.append("resumed"); });
    connect(m_prompter.get(), &Prompter::aborted, this, [&seen] { seen.append("aborted"); });
    // The state is taken inside the slot. Read after the wait it would be Idle in any case and
    // would not show whether a host may call play() straight from finished().
    connect(m_prompter.get(), &Prompter::finished, this, [&] {
        seen.append("finished");
        idleAtFinished = m_prompter->state() == Prompter::Idle;
    });
    QSignalSpy finished(m_prompter.get(), &Prompter::finished);

    m_prompter->playText(QStringLiteral("One. Two."));
    QTRY_COMPARE(m_prompter->state(), Prompter::Playing);
    // Playing comes before the server has the prompt. Without this second wait releaseHeld() might
    // find nothing to release, and a stop would take the shorter way tested in stopAtAnyMoment().
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
    for (const QString& step : road.split(QLatin1Char(' '))) {
        if (step == QLatin1String("pause"))
            m_prompter->pause();
        else if (step == QLatin1String("resume"))
            m_prompter->resume();
        else if (step == QLatin1String("stop"))
            m_prompter->stop();
        else
            QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    }
    // Waits up to 20 seconds instead of the usual 5 of QTRY_COMPARE. It returns as soon as
    // finished() arrives, so the longer limit costs time only in a failing run.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(seen, signalNames);
    QVERIFY(idleAtFinished);
    QCOMPARE(finished.count(), 1);
}

// The stored prompt and context are properties: each change is told, a repeated value is not.
void TestPrompter::storedPromptSignals()
{
    QSignalSpy text(m_prompter.get(), &Prompter::textChanged);
    QSignalSpy mode(m_prompter.get(), &Prompter::modeChanged);
    QSignalSpy context(m_prompter.get(), &Prompter::contextChanged);

    // The stored prompt starts as an empty text prompt.
    m_prompter->setPromptData(PromptData(QStringLiteral("Hello."), AudioPrompt));
    m_prompter->setPromptData(PromptData(QStringLiteral("Hello."), AudioPrompt));
    m_prompter->setPromptData(PromptData(QStringLiteral("Hello."), FilePrompt));
    m_prompter->setContext(PromptContext_BrandSound);
    m_prompter->setContext(PromptContext_BrandSound);

    // The text changes once, from empty to Hello. The mode changes twice, text to audio and audio
    // to file, while the repeated audio prompt adds nothing. The context changes once and its
    // repetition is silent.
    QCOMPARE(text.count(), 1);
    QCOMPARE(mode.count(), 2);
    QCOMPARE(context.count(), 1);
    QCOMPARE(m_prompter->property("text").toString(), QStringLiteral("Hello."));
    QCOMPARE(m_prompter->property("mode").toInt(), int(FilePrompt));
    QCOMPARE(m_prompter->property("context").toInt(), int(PromptContext_BrandSound));
    QCOMPARE(m_prompter->property("state").value<Prompter::State>(), Prompter::Idle);
}

void TestPrompter::secondPrompterWarns()
{
    // Must exist before the second prompter, because the warning is logged while that one is being
    // constructed.
    LogCapture log;
    {
        Prompter second(nullptr);
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("A second Prompter in this process")));
    }
    log.clear();
    // With the second gone, the first alone warns of nothing.
    QCOMPARE(m_prompter->state(), Prompter::Idle);
    QCOMPARE(log.count(QtWarningMsg), 0);
}

void TestPrompter::printers()
{
    QString text;
    // Prints into the string instead of the log. The temporary QDebug ends with the statement, so
    // the text is complete on the next line. A space follows each value, which is why the expected
    // text ends with one.
    QDebug(&text) << Prompter::Progress{1, 4} << Prompter::PlayFailed << Prompter::Aborting
                  << PrompterBackend::Paused;
    QCOMPARE(text, QStringLiteral("Prompter::Progress { current = 1, total = 4 } Prompter::Error { PlayFailed } "
                                  "Prompter::State { Aborting } PrompterBackend::State { Paused } "));
}

// stop() works whenever a prompt is there: on the state change to Playing (before the prompt
// reaches the server), once the server has it but before it speaks, during a sentence and after
// one; after the end it changes nothing. aborted() comes only for a prompt cut short.
void TestPrompter::stopAtAnyMoment_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<int>("prompts");  // PromptPlay calls the server got
    QTest::addColumn<int>("aborts");   // Abort calls
    QTest::addColumn<bool>("aborted"); // aborted() before finished()

    // The prompt is withdrawn before it was sent: no PromptPlay, and therefore no Abort either. To
    // the host it still counts as cut short, so aborted() comes.
    QTest::newRow("on Playing, before the server has it") << "playing" << 0 << 0 << true;
    QTest::newRow("before the server's start") << "held" << 1 << 1 << true;
    QTest::newRow("during the first sentence") << "sentence 0" << 1 << 1 << true;
    QTest::newRow("between sentences") << "sentence 1" << 1 << 1 << true;
    // Here the prompt has ended by itself and stop() comes during Aborting. It must neither send
    // an Abort nor emit aborted() or error(), as there is nothing left to cut short.
    QTest::newRow("after the end") << "aborting" << 1 << 0 << false;
}

void TestPrompter::stopAtAnyMoment()
{
    QFETCH(QString, moment);
    QFETCH(int, prompts);
    QFETCH(int, aborts);
    QFETCH(bool, aborted);

    sim().setReply(Fb::PromptPlay, Reply::Never);
    StateRecorder recorder(m_prompter.get());
    QStringList seen;
    connect(m_prompter.get(), &Prompter::aborted, this, [&seen] { seen.append("aborted"); });
    connect(m_prompter.get(), &Prompter::finished, this, [&seen] { seen.append("finished"); });
    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    // A Stop button bound to the state.
    connect(m_prompter.get(), &Prompter::stateChanged, this, [&] {
        // Connected after the recorder, and Qt calls slots in the order of their connection. The
        // recorder has therefore noted Playing before stop() sets off the next states from in
        // here, which keeps the recorded order right.
        const Prompter::State state = m_prompter->state();
        if ((moment == QLatin1String("playing") && state == Prompter::Playing)
            || (moment == QLatin1String("aborting") && state == Prompter::Aborting))
            m_prompter->stop();
    });

    m_prompter->playText(QStringLiteral("One. Two. Three."));
    if (moment != QLatin1String("playing")) {
        QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
        if (moment.startsWith(QLatin1String("sentence"))) {
            QSignalSpy progress(m_prompter.get(), &Prompter::progressChanged);
            // The number after the space is the sentence to report: the row with sentence 1 tells
            // the prompter it is at 1 of 3.
            QVERIFY(fireSentence(3, moment.section(QLatin1Char(' '), 1).toInt()));
            QVERIFY(progress.wait());
        }
        if (moment == QLatin1String("aborting"))
            QVERIFY(sim().releaseHeld(Fb::PromptPlay));
        else
            m_prompter->stop();
    }
    QTRY_COMPARE(seen.size(), aborted ? 2 : 1);
    QCOMPARE(seen, aborted ? (QStringList{"aborted", "finished"}) : (QStringList{"finished"}));
    QCOMPARE(recorder.states, (QStringList{"Playing", "Aborting", "Idle"}));
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), prompts);
    QCOMPARE(int(sim().calls(Fb::Abort).size()), aborts);
    QCOMPARE(errors.count(), 0);
    QTRY_COMPARE(service()->activityFlags(), 0u);
}

// pause() on the state change to Playing, before the server has the prompt, pauses it once the
// server plays it; resume() before then cancels it.
void TestPrompter::pauseBeforeTheStart()
{
    sim().setReply(Fb::PromptPlay, Reply::Never);
    StateRecorder recorder(m_prompter.get());
    bool resumeAlso = false;
    connect(m_prompter.get(), &Prompter::stateChanged, this, [&] {
        // Acts on the first Playing of a prompt and on no other. The recorder is connected earlier
        // and already holds that state, so its size is 1. Without the limit, the Playing that may
        // follow a resume would pause the prompt again.
        if (m_prompter->state() != Prompter::Playing || !recorder.states.endsWith(QStringLiteral("Playing"))
            || recorder.states.size() != 1)
            return;
        m_prompter->pause();
        if (resumeAlso)
            m_prompter->resume();
    });

    m_prompter->playText(QStringLiteral("One. Two."));
    // The pause was asked for inside the state signal, yet Paused is reached only after the server
    // has the prompt. Then exactly one PromptPause has been sent for it.
    QTRY_COMPARE(m_prompter->state(), Prompter::Paused);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
    QCOMPARE(int(sim().calls(Fb::PromptPause).size()), 1);
    m_prompter->stop();
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    QCOMPARE(recorder.states, (QStringList{"Playing", "Paused", "Aborting", "Idle"}));

    // The slot above acts only while the recording has a single entry, so it must be emptied for
    // the second prompt to be paused as well.
    recorder.states.clear();
    resumeAlso = true;
    m_prompter->playText(QStringLiteral("Three."));
    // The simulator still counts the first prompt: two PromptPlay calls now, but still one
    // PromptPause, since a pause taken back before the start never reaches the server.
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 2);
    QCOMPARE(m_prompter->state(), Prompter::Playing);
    QCOMPARE(int(sim().calls(Fb::PromptPause).size()), 1);
    QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
}

// However many pauses came before it, one resume() plays the prompt on: a second pause is no
// pause of its own that the resume would only cancel.
void TestPrompter::repeatedPauses_data()
{
    QTest::addColumn<QString>("steps");
    // Says where the steps run: inside the change to Playing, before the server has the prompt, or
    // from the test once the server has received it.
    QTest::addColumn<bool>("beforeTheStart");

    QTest::newRow("pause, pause, resume") << "pause pause resume" << false;
    QTest::newRow("pause x3, resume") << "pause pause pause resume" << false;
    QTest::newRow("pause, pause, resume, pause, resume") << "pause pause resume pause resume" << false;
    QTest::newRow("two pauses before the start, resume") << "pause pause resume" << true;
}

void TestPrompter::repeatedPauses()
{
    QFETCH(QString, steps);
    QFETCH(bool, beforeTheStart);

    sim().setReply(Fb::PromptPlay, Reply::Never);
    StateRecorder recorder(m_prompter.get());
    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    const auto run = [this, &steps] {
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("pause"))
                m_prompter->pause();
            else
                m_prompter->resume();
        }
    };
    if (beforeTheStart) {
        // The size check keeps a resume inside run() from starting the steps over, should it bring
        // about another change to Playing.
        connect(m_prompter.get(), &Prompter::stateChanged, this, [&] {
            if (m_prompter->state() == Prompter::Playing && recorder.states.size() == 1)
                run();
        });
    }

    m_prompter->playText(QStringLiteral("One. Two."));
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
    QTRY_COMPARE(m_prompter->state(), Prompter::Playing);
    if (!beforeTheStart)
        run();
    QCOMPARE(m_prompter->state(), Prompter::Playing);
    // Compared with each other and not with a fixed number. One pause and one resume may be sent,
    // or none at all when the resume cancels a pause before the start. A surplus pause would leave
    // the server's prompt halted.
    QCOMPARE(sim().calls(Fb::PromptPause).size(), sim().calls(Fb::PromptResume).size());
    QCOMPARE(errors.count(), 0);

    // Played on, it ends as a prompt that was never paused does.
    QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    QCOMPARE(recorder.states.last(), QStringLiteral("Idle"));
    // A recorded pause must be followed by a return to Playing, so Playing has to be there at
    // least twice: once for the start and once for the resume.
    QVERIFY(!recorder.states.contains(QStringLiteral("Paused")) || recorder.states.count(QStringLiteral("Playing")) > 1);
}

// A stop the speech service refuses leaves the prompt playing: no success, so a warning says so,
// and the prompter stays Playing until the server ends the prompt.
void TestPrompter::refusedStopSaysSo()
{
    sim().setReply(Fb::PromptPlay, Reply::Never);
    m_prompter->playText(QStringLiteral("One. Two."));
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
    QTRY_COMPARE(m_prompter->state(), Prompter::Playing);

    // Makes the simulator reject the Abort call itself. It is set only now, with the prompt
    // already playing, and applies to no other call.
    sim().setCallStatus(Fb::Abort, Failed);
    LogCapture log;
    m_prompter->stop();
    QVERIFY2(log.containsPart(QtWarningMsg, QStringLiteral("refused to stop the prompt")),
             qPrintable(log.messages().join(QLatin1Char('\n'))));
    // The server's prompt plays on, and so the prompter's: it ends when the server ends it.
    QVERIFY(service()->activityFlags() & NluServiceManager::Prompting);
    // Lets anything queued by the refused stop run first. A change to Aborting that comes a little
    // later would go unnoticed without it.
    QCoreApplication::processEvents();
    QCOMPARE(m_prompter->state(), Prompter::Playing);

    QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
}

// Every failure comes with a text that says why, set before error(); a prompt that cannot play
// is an error, not only its end.
void TestPrompter::failuresSayWhy_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("why");

    QTest::newRow("server refuses the prompt") << "refused" << int(Prompter::PlayFailed) << "refused the prompt";
    QTest::newRow("server fails the prompt") << "failed" << int(Prompter::PlayFailed) << "could not play";
    QTest::newRow("stop without a prompt") << "stop" << int(Prompter::StopFailed) << "nothing to stop";
    QTest::newRow("pause without a prompt") << "pause" << int(Prompter::PauseFailed) << "nothing to pause";
    QTest::newRow("unknown language code") << "language" << int(Prompter::LanguageChangeFailed)
                                           << "Unknown language code \"xx_XX\"";
}

void TestPrompter::failuresSayWhy()
{
    QFETCH(QString, road);
    QFETCH(int, error);
    QFETCH(QString, why);

    QStringList seen;
    QString textAtError;
    // The text is copied inside the slot, which proves it was set before the signal. Reading
    // errorString() only after the test's wait would also accept a text set too late.
    connect(m_prompter.get(), &Prompter::error, this, [&](Prompter::Error e) {
        seen.append(QStringLiteral("error %1").arg(int(e)));
        textAtError = m_prompter->errorString();
    });
    connect(m_prompter.get(), &Prompter::finished, this, [&seen] { seen.append("finished"); });
    LogCapture log;
    if (road == QLatin1String("refused") || road == QLatin1String("failed")) {
        // Two different failures. With the call status the server turns the prompt down when it is
        // handed over, with the result status it takes the prompt and reports the failure in its
        // answer. The expected texts differ accordingly.
        if (road == QLatin1String("refused"))
            sim().setCallStatus(Fb::PromptPlay, Failed);
        else
            sim().setResultStatus(Fb::PromptPlay, Failed);
        m_prompter->playText(QStringLiteral("Hello."));
        // Both signals have to come, the error first and finished() last, so a host that starts
        // its next prompt on finished() has heard of the failure by then.
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), QStringLiteral("finished"));
        QCOMPARE(m_prompter->state(), Prompter::Idle);
    } else if (road == QLatin1String("stop")) {
        m_prompter->stop();
    } else if (road == QLatin1String("pause")) {
        m_prompter->pause();
    } else {
        // Goes through the property as QML would. A code that is not known is refused within the
        // call and leaves the language as it was.
        m_prompter->setProperty("languageCode", QStringLiteral("xx_XX"));
        QCOMPARE(m_prompter->languageCode(), QStringLiteral("en_US"));
        QVERIFY(log.containsPart(QtWarningMsg, why));
    }
    QCOMPARE(seen.first(), QStringLiteral("error %1").arg(error));
    QVERIFY2(textAtError.contains(why), qPrintable(textAtError));
    QCOMPARE(m_prompter->errorString(), textAtError);
    QVERIFY(!log.containsPart(QtWarningMsg, QStringLiteral("unknown errror")));
}

// A host may delete the prompter in any of its signals' slots; nothing of it is used afterwards.
void TestPrompter::deletedInItsOwnSignal_data()
{
    QTest::addColumn<QString>("signalName");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("fail");

    QTest::newRow("finished") << "finished" << false << false;
    QTest::newRow("aborted") << "aborted" << true << false;
    QTest::newRow("error") << "error" << false << true;
    QTest::newRow("stateChanged to Playing") << "Playing" << false << false;
    QTest::newRow("stateChanged to Aborting") << "Aborting" << false << false;
    QTest::newRow("stateChanged to Idle") << "Idle" << false << false;
}

void TestPrompter::deletedInItsOwnSignal()
{
    QFETCH(QString, signalName);
    QFETCH(bool, stop);
    QFETCH(bool, fail);

    if (fail)
        sim().setCallStatus(Fb::PromptPlay, Failed);
    bool deleted = false;
    // The slots below are bound to this local object and not to the test, so they are disconnected
    // when the function returns and cannot run later with references to its dead variables.
    QObject context;
    auto dropPrompter = [&] {
        if (deleted)
            return;
        // Set before the deletion, so that a signal emitted while the prompter is being destroyed
        // does not start a second deletion.
        deleted = true;
        m_prompter.reset();
    };
    Prompter* prompter = m_prompter.get();
    connect(prompter, &Prompter::finished, &context, [&] {
        if (signalName == QLatin1String("finished"))
            dropPrompter();
    });
    connect(prompter, &Prompter::aborted, &context, [&] {
        if (signalName == QLatin1String("aborted"))
            dropPrompter();
    });
    connect(prompter, &Prompter::error, &context, [&] {
        if (signalName == QLatin1String("error"))
            dropPrompter();
    });
    connect(prompter, &Prompter::stateChanged, &context, [&] {
        // The state is read first and the prompter is not touched after dropPrompter(). The stop
        // for the aborted row is queued, so aborted() comes from the event loop and not from
        // within this signal, and Qt discards the queued call if the prompter is gone.
        const Prompter::State state = prompter->state();
        if (signalName == enumName(state))
            dropPrompter();
        else if (stop && state == Prompter::Playing)
            QMetaObject::invokeMethod(prompter, &Prompter::stop, Qt::QueuedConnection);
    });

    prompter->playText(QStringLiteral("One. Two."));
    QTRY_VERIFY(deleted);
    // The next passes of the event loop, deferred deletions included, must not reach the
    // deleted prompter.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // processEvents() does not carry out deferred deletions by itself, so they are sent explicitly
    // before it and again after it, for objects that were marked during this pass.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The prompt must end on the server's side too, though nobody is left to hear of it. Otherwise
    // the service would stay busy for the prompter made next.
    QTRY_COMPARE(service()->activityFlags(), 0u);
    // The service plays for the next prompter.
    m_prompter.reset(new Prompter(nullptr));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
}

// What a screen shows: the state in its signal, progress and position as properties set before
// their signals, the language by its code, enums with names.
// errorString tells of the last request: the next request empties it as it starts (with its
// change signal), so a request that then succeeds leaves no older failure behind.
void TestPrompter::errorStringClearedByTheNextRequest_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("play") << "play";
    QTest::newRow("play text") << "playText";
    QTest::newRow("language") << "language";
}

void TestPrompter::errorStringClearedByTheNextRequest()
{
    QFETCH(QString, request);

    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    // Leaves an error text behind for the request under test to clear.
    m_prompter->pause(); // nothing to pause
    QCOMPARE(errors.count(), 1);
    QVERIFY(!m_prompter->errorString().isEmpty());

    // Created after the failure, so it does not count the text being set. The single change
    // expected at the end is the clearing, which also shows that no other text was set meanwhile.
    QSignalSpy changed(m_prompter.get(), &Prompter::errorStringChanged);
    StateRecorder recorder(m_prompter.get());
    if (request == QLatin1String("play")) {
        m_prompter->play(PromptData(QStringLiteral("One."), TextPrompt), PromptContext_Default);
        QTRY_COMPARE(recorder.states, (QStringList{"Playing", "Aborting", "Idle"}));
    } else if (request == QLatin1String("playText")) {
        m_prompter->playText(QStringLiteral("One."));
        QTRY_COMPARE(recorder.states, (QStringList{"Playing", "Aborting", "Idle"}));
    } else {
        QSignalSpy languages(m_prompter.get(), &Prompter::languageChanged);
        m_prompter->setLanguage(Language_de_DE);
        QTRY_VERIFY(languages.count() > 0);
    }
    QCOMPARE(errors.count(), 1);
    QCOMPARE(m_prompter->errorString(), QString());
    QCOMPARE(changed.count(), 1);
}

void TestPrompter::valuesForQml()
{
    QList<Prompter::State> states;
    // The property must already agree with the value the signal carries. A failing QCOMPARE in
    // here leaves only the lambda, but QTest still marks the test as failed.
    connect(m_prompter.get(), &Prompter::stateChanged, this, [&](Prompter::State state) {
        QCOMPARE(m_prompter->state(), state);
        states.append(state);
    });
    // A host's receiver without arguments still connects.
    int plainCount = 0;
    connect(m_prompter.get(), &Prompter::stateChanged, this, [&plainCount] { ++plainCount; });
    QList<QPair<int, int>> progress;
    // Both properties are read inside the slot, as a QML binding would do, so a value stored only
    // after the signal would be caught as the old one.
    connect(m_prompter.get(), &Prompter::progressChanged, this, [&] {
        progress.append(
            {m_prompter->property("progressCurrent").toInt(), m_prompter->property("progressTotal").toInt()});
    });
    QSignalSpy position(m_prompter.get(), &Prompter::positionChanged);
    LogCapture log;

    QCOMPARE(m_prompter->property("languageCode").toString(), QStringLiteral("en_US"));
    // Read as a property, the position is simply 0 without a prompt. A direct call of position()
    // logs a warning in that case, as operationsWithoutPrompt() expects, whereas a binding must
    // not fill the log.
    QCOMPARE(m_prompter->property("position").toInt(), 0);
    QCOMPARE(m_prompter->property("progressTotal").toInt(), 0);
    sim().setReply(Fb::PromptPlay, Reply::Never);
    m_prompter->playText(QStringLiteral("A. B. C."));
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
    QVERIFY(fireSentence(3, 0));
    QVERIFY(fireSentence(3, 1));
    QTRY_COMPARE(progress.size(), 2);
    m_prompter->setPosition(2);
    QCOMPARE(position.count(), 1);
    QCOMPARE(m_prompter->property("position").toInt(), 2);
    QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);

    // Just the first two entries are compared, since the move by setPosition() may add reports of
    // its own behind them.
    QCOMPARE(progress.mid(0, 2), (QList<QPair<int, int>>{{0, 3}, {1, 3}}));
    // Kept after the end, for the screen that shows the last prompt.
    QCOMPARE(m_prompter->property("progressTotal").toInt(), 3);
    QCOMPARE(states, (QList<Prompter::State>{Prompter::Playing, Prompter::Aborting, Prompter::Idle}));
    QCOMPARE(plainCount, 3);
    // Reading the properties with no prompt is quiet.
    QCOMPARE(log.count(QtWarningMsg), 0);

    QSignalSpy languageChanged(m_prompter.get(), &Prompter::languageChanged);
    // setProperty() returns true only for a property the class declares. With a misspelt name it
    // would add a dynamic property and return false, so the result is worth checking.
    QVERIFY(m_prompter->setProperty("languageCode", QStringLiteral("it_IT")));
    QVERIFY(languageChanged.wait());
    QCOMPARE(m_prompter->languageCode(), QStringLiteral("it_IT"));

    const QMetaObject& meta = Prompter::staticMetaObject;
    // indexOfEnumerator() gives -1 for an enumeration the meta-object does not know, and QML could
    // then not use its names.
    for (const char* name : {"State", "Error", "Mode", "Context", "Direction"})
        QVERIFY2(meta.indexOfEnumerator(name) >= 0, name);
    // The names offered to QML must have the same numbers as the plain enumerations, because play
    // requests from there arrive as integers.
    QCOMPARE(QMetaEnum::fromType<Prompter::Mode>().keyToValue("TextMode"), int(TextPrompt));
    QCOMPARE(QMetaEnum::fromType<Prompter::Context>().keyToValue("BrandSoundContext"), int(PromptContext_BrandSound));
}

// Numbers from QML outside their enumeration: refused with a warning and a text, nothing played
// or changed.
void TestPrompter::outOfRangeValuesRefused_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("error");

    QTest::newRow("context 20") << "context" << 20 << int(Prompter::PlayFailed);
    QTest::newRow("context -1") << "context" << -1 << int(Prompter::PlayFailed);
    QTest::newRow("play in context 42") << "playTextInContext" << 42 << int(Prompter::PlayFailed);
    QTest::newRow("mode 4") << "playWithMode" << 4 << int(Prompter::PlayFailed);
    QTest::newRow("mode -1") << "playWithMode" << -1 << int(Prompter::PlayFailed);
    QTest::newRow("direction 7") << "moveTo" << 7 << int(Prompter::MoveFailed);
}

void TestPrompter::outOfRangeValuesRefused()
{
    QFETCH(QString, call);
    QFETCH(int, value);
    QFETCH(int, error);

    // Starts from a valid context, set before the spies exist. The check further down can then
    // tell a refused value from one that was stored or replaced by a default.
    m_prompter->setContext(PromptContext(3));
    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    LogCapture log;
    if (call == QLatin1String("context"))
        m_prompter->setProperty("context", value);
    else if (call == QLatin1String("playTextInContext"))
        m_prompter->playTextInContext(QStringLiteral("Hello."), value);
    else if (call == QLatin1String("playWithMode"))
        m_prompter->playWithMode(QStringLiteral("Hello."), value);
    else
        m_prompter->moveTo(Prompter::Direction(value), 1);

    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<Prompter::Error>(), Prompter::Error(error));
    // The text has to name the refused number itself, for instance 42, so the person reading it
    // can find the wrong call.
    QVERIFY2(m_prompter->errorString().contains(QString::number(value)), qPrintable(m_prompter->errorString()));
    QCOMPARE(log.count(QtWarningMsg), 1);
    QCOMPARE(m_prompter->context(), PromptContext(3));
    QCOMPARE(m_prompter->state(), Prompter::Idle);
    // A strategy starts from the event loop, so a prompt accepted by mistake would send its call
    // only now. Without this pass the empty list would prove nothing.
    QCoreApplication::processEvents();
    QVERIFY(sim().calls(Fb::PromptPlay).empty());
}


// The connection drops at any moment of a prompt, by the host or by the server: the prompt ends
// once, and once the service is back the prompter plays the next prompt.
void TestPrompter::connectionDropAtAnyMoment_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<bool>("fatal");
    // Five moments, each with both kinds of loss, make ten rows.
    for (const char* moment : {"same turn", "playing", "sentence", "paused", "aborting"}) {
        QTest::addRow("%s, host disconnects", moment) << QString::fromLatin1(moment) << false;
        QTest::addRow("%s, server lost", moment) << QString::fromLatin1(moment) << true;
    }
}

void TestPrompter::connectionDropAtAnyMoment()
{
    QFETCH(QString, moment);
    QFETCH(bool, fatal);
    int finished = 0;
    connect(m_prompter.get(), &Prompter::finished, this, [&finished] { ++finished; });
    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    // Both answers are held back, so that the prompt, and in the aborting row the stop as well, is
    // still open when the connection drops.
    sim().setReply(Fb::PromptPlay, Reply::Never);
    sim().setReply(Fb::Abort, Reply::Never);

    m_prompter->playText(QStringLiteral("One. Two. Three."));
    // In the row called same turn the drop follows without any pass of the event loop, so the
    // prompt has been accepted but its strategy has not started yet.
    if (moment != QLatin1String("same turn")) {
        QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
        QTRY_COMPARE(m_prompter->state(), Prompter::Playing);
        if (moment == QLatin1String("sentence")) {
            QSignalSpy progress(m_prompter.get(), &Prompter::progressChanged);
            QVERIFY(fireSentence(3, 1));
            QVERIFY(progress.wait());
        } else if (moment == QLatin1String("paused")) {
            m_prompter->pause();
            QTRY_COMPARE(m_prompter->state(), Prompter::Paused);
        } else if (moment == QLatin1String("aborting")) {
            m_prompter->stop();
            QTRY_COMPARE(int(sim().calls(Fb::Abort).size()), 1);
        }
    }

    if (fatal) {
        // A loss on the server's side reaches the service through the event loop and has to be
        // waited for. The disconnect by the host needs no such wait.
        QVERIFY(sim().fireFatalError("server lost"));
        QTRY_COMPARE(service()->state(), NluServiceManager::Disconnected);
    } else {
        service()->disconnectFromServer();
    }
    // Takes back the held answers before the service comes up again, and empties the list of
    // calls, so that only the next prompt is found in it.
    sim().reset();
    QVERIFY(bringUp());
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    // Ended once: a finished(), an error(), or both for a prompt that had started.
    QTRY_VERIFY(finished + errors.count() > 0);
    // The two signals may come alone or together depending on how far the prompt had got, so each
    // is merely limited to one. A second finished() would make a host believe its next prompt had
    // already ended.
    QVERIFY(finished <= 1);
    QVERIFY(errors.count() <= 1);
    for (const QList<QVariant>& error : qAsConst(errors))
        QCOMPARE(error.at(0).value<Prompter::Error>(), Prompter::PlayFailed);

    // Ready for the next prompt.
    finished = 0;
    errors.clear();
    StateRecorder recorder(m_prompter.get());
    m_prompter->playText(QStringLiteral("Again."));
    // finished() comes once the prompter is Idle again, so the recording is complete when this
    // wait is over.
    QTRY_COMPARE(finished, 1);
    QCOMPARE(recorder.states, (QStringList{"Playing", "Aborting", "Idle"}));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(promptTexts(), std::vector<std::string>{"Again."});
}

// A prompter language the server cannot run is refused: the prompter keeps its language and says
// why; a prompt plays on in the language it had.
void TestPrompter::refusedLanguageStays()
{
    QSignalSpy changed(m_prompter.get(), &Prompter::languageChanged);
    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    // The call goes through and the refusal comes with the answer, which is why the error is
    // waited for and not expected as soon as setLanguageCode() returns.
    sim().setResultStatus(Fb::PromptLanguageChanged, Failed);
    m_prompter->setLanguageCode(QStringLiteral("fr_FR"));
    QVERIFY(errors.wait());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<Prompter::Error>(), Prompter::LanguageChangeFailed);
    QVERIFY2(m_prompter->errorString().contains(QLatin1String("fr_FR")), qPrintable(m_prompter->errorString()));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_prompter->languageCode(), QStringLiteral("en_US"));
    // The service must keep the old language as well. If it had taken over the refused one, the
    // two would disagree about the language of the next prompt.
    QCOMPARE(service()->prompterLanguage(), Language_en_US);

    // The service loads its vocabularies again after any language change, as it does here.
    QVERIFY(bringUp());
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    int finished = 0;
    connect(m_prompter.get(), &Prompter::finished, this, [&finished] { ++finished; });
    m_prompter->playText(QStringLiteral("Still English."));
    QTRY_COMPARE(finished, 1);
    // Still the one error of the refused language: the prompt that followed has added none.
    QCOMPARE(errors.count(), 1);
}


// A text a screen shows a person: one sentence, capital first, a full stop last, single spaces, no
// C++ names or debug dumps.
static bool isSentence(const QString& text)
{
    // The check for an empty text comes first, as at(0) must not be called on an empty string. A
    // text such as "Nothing to pause." passes, while "Prompter::PauseFailed" is turned down for
    // its colons and its missing full stop.
    return !text.isEmpty() && text.at(0).isUpper() && text.endsWith(QLatin1Char('.'))
        && !text.contains(QLatin1String("  ")) && !text.contains(QLatin1String("::")) && text == text.trimmed();
}

// Each request of a running prompt that the server refuses: the prompt stays as it was, the
// matching error comes with a sentence, and the success signal does not.
void TestPrompter::serverRefusalsSayWhy_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("refusedFb");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("stateAfter");

    QTest::newRow("pause") << "pause" << int(Fb::PromptPause) << int(Prompter::PauseFailed) << int(Prompter::Playing);
    QTest::newRow("resume") << "resume" << int(Fb::PromptResume) << int(Prompter::ResumeFailed)
                            << int(Prompter::Paused);
    // Moving and resuming use the same server call, so this row refuses the same function as the
    // one before. The error has to follow from what the host asked for, not from the call that
    // failed.
    QTest::newRow("move") << "move" << int(Fb::PromptResume) << int(Prompter::MoveFailed) << int(Prompter::Playing);
    QTest::newRow("stop") << "stop" << int(Fb::Abort) << int(Prompter::StopFailed) << int(Prompter::Playing);
}

void TestPrompter::serverRefusalsSayWhy()
{
    QFETCH(QString, request);
    QFETCH(int, refusedFb);
    QFETCH(int, error);
    QFETCH(int, stateAfter);

    sim().setReply(Fb::PromptPlay, Reply::Never);
    m_prompter->play(PromptData(QStringLiteral("A. B. C."), TextPrompt), PromptContext_Default);
    QTRY_COMPARE(m_prompter->state(), Prompter::Playing);
    QSignalSpy progress(m_prompter.get(), &Prompter::progressChanged);
    // Puts the prompt at sentence 0 of 3, so that the move to position 2 is a real one and has to
    // be sent to the server.
    QVERIFY(fireSentence(3, 0));
    QVERIFY(progress.wait());
    if (request == QLatin1String("resume")) {
        m_prompter->pause();
        QCOMPARE(m_prompter->state(), Prompter::Paused);
    }

    QStringList seen;
    QString textAtError;
    connect(m_prompter.get(), &Prompter::error, this, [&](Prompter::Error e) {
        seen.append(QStringLiteral("error %1").arg(int(e)));
        textAtError = m_prompter->errorString();
    });
    // One loop can serve these four because they are signals without arguments and share one
    // pointer type. A signal with an argument, such as error, would not fit into the list.
    for (auto success : {&Prompter::paused, &Prompter::resumed, &Prompter::aborted, &Prompter::finished})
        connect(m_prompter.get(), success, this, [&seen] { seen.append(QStringLiteral("success")); });
    QSignalSpy positionChanged(m_prompter.get(), &Prompter::positionChanged);

    // Set after the prompt has been started, and paused where the row needs it, so that only the
    // request under test meets the refusal.
    sim().setCallStatus(Fb(refusedFb), Failed);
    if (request == QLatin1String("pause"))
        m_prompter->pause();
    else if (request == QLatin1String("resume"))
        m_prompter->resume();
    else if (request == QLatin1String("move"))
        m_prompter->setPosition(2);
    else
        m_prompter->stop();
    // The whole list is compared: exactly one error, of the right kind, and no success signal
    // before it.
    QTRY_COMPARE(seen, QStringList{QStringLiteral("error %1").arg(error)});
    QVERIFY2(isSentence(textAtError), qPrintable(textAtError));
    QVERIFY2(textAtError.contains(QLatin1String("refused")), qPrintable(textAtError));
    QCOMPARE(m_prompter->errorString(), textAtError);
    // Gives a late change of state the chance to show itself before the state is checked.
    QCoreApplication::processEvents();
    QCOMPARE(int(m_prompter->state()), stateAfter);
    QVERIFY(service()->activityFlags() & NluServiceManager::Prompting);

    // The prompt is still the prompter's: a stop the server takes ends it.
    sim().setCallStatus(Fb(refusedFb), Ok);
    // Doubles as clean-up: the play answer is still held back, so the prompt would not end without
    // a stop the server accepts.
    m_prompter->stop();
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
}

// Runs with a QCoreApplication, which is enough for signals, timers and the event loop, so no
// display is needed. The class with Q_OBJECT is defined in this source file, hence the generated
// moc code is included after it.
QTEST_GUILESS_MAIN(TestPrompter)
#include "tst_prompter.moc"
