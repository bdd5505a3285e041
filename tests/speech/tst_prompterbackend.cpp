/*
 * Drives PrompterBackend against a simulated speech server and checks its states, its signals and
 * the requests that reach the server. init() brings the service up and builds a fresh back end,
 * and cleanup() destroys that back end before the service is torn down. Tests that must act in the
 * middle of a prompt start it with playHeld(), which keeps the server's answer back until an abort
 * or releaseHeld() ends it. Reactions that come from the server need the event loop and are waited
 * for, while those made inside a call are compared at once.
 */
#include "prompterfixture.h"

#include "speech/nuance/nlu/private/prompterbackendnlu_p.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace NluServiceFixture;
using namespace PrompterFixture;

Q_DECLARE_METATYPE(PrompterBackend::State)

class TestPrompterBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void position_data();
    void position();
    void progressFromServer();
    void noServiceCallOutsidePrompt();
    void promptEnd_data();
    void promptEnd();
    void strayAbortConfirmationIsNotKept();
    void fileRemoval_data();
    void fileRemoval();
    void followsService_data();
    void followsService();
    void startsFromServiceState();
    void languageChange();
    void availableLanguagesAscending();

private:
    // Plays a prompt that the server holds until it is released or aborted.
    void playHeld(const QString& text = QStringLiteral("One. Two. Three. Four. Five."));

    // Created once in initTestCase() and kept for the whole run; the checksum path and the prompt
    // file of fileRemoval() lie below it.
    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<PrompterBackend> m_backend;
};

void TestPrompterBackend::initTestCase()
{
    // The root and the variable come before service(), so that the service already finds the
    // temporary path if it reads the environment while being set up.
    m_root.reset(new TempPlatformRoot);
    qputenv("KOV_SPEECH_CHECKSUM_FILE", m_root->path(QStringLiteral("/mnt/share/speech/checksum.json")).toUtf8());
    service();
}

void TestPrompterBackend::init()
{
    // The first reset removes replies and statuses that the previous test configured, so that
    // bringUp() meets a server that answers normally. The second one discards what the bring-up
    // left in the simulator, because the tests compare exact numbers of requests.
    sim().reset();
    QVERIFY(bringUp());
    sim().reset();
    m_backend.reset(new PrompterBackend);
    // The back end becomes Idle only once its machine has run, which takes the event loop. Tests
    // call play() straight away and rely on starting from Idle.
    QTRY_COMPARE(m_backend->state(), PrompterBackend::Idle);
}

void TestPrompterBackend::cleanup()
{
    // The back end goes first, so that it no longer follows the service while tearDown() runs.
    m_backend.reset();
    tearDown();
}

void TestPrompterBackend::playHeld(const QString& text)
{
    // Must be set before play(): otherwise the server would answer, and the prompt could end while
    // the test is still working with it.
    sim().setReply(Fb::PromptPlay, Reply::Never);
    m_backend->setText(text);
    m_backend->setMode(TextPrompt);
    m_backend->play();
    // The service raises its Prompting flag during the call.
    QCOMPARE(m_backend->state(), PrompterBackend::Playing);
}

// The requested position is clamped to 0..total-1, and the jump is the clamped position minus the
// current one. With 5 sentences and the second index current, a request for 10 becomes 4 and the
// jump is 4 - 2 = 2; a request for -4 becomes 0 and the jump is -2.
void TestPrompterBackend::position_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("positionSignals");
    // The relative jump the server is sent (at once while playing, on resume while paused);
    // INT_MIN for none.
    QTest::addColumn<int>("jump");

    QTest::newRow("beyond the end, playing") << 2 << 5 << false << 10 << 4 << 1 << 2;
    QTest::newRow("back, playing") << 3 << 5 << false << 1 << 1 << 1 << -2;
    QTest::newRow("negative, playing") << 2 << 5 << false << -4 << 0 << 1 << -2;
    // INT_MIN stands for "no request" because 0 is a real jump value, which the next row and the
    // last one expect to be sent.
    QTest::newRow("unchanged, playing") << 2 << 5 << false << 2 << 2 << 0 << INT_MIN;
    // Without a progress report the total is unknown, so a request for 3 ends at 0. Unlike an
    // unchanged position, it is still signalled and sent, with a jump of 0.
    QTest::newRow("nothing known yet") << 0 << 0 << false << 3 << 0 << 1 << 0;
    QTest::newRow("paused, forward") << 1 << 4 << true << 3 << 3 << 1 << 2;
    // Setting the same position emits nothing, but the later resume() still sends its request,
    // with a jump of 0.
    QTest::newRow("paused, unchanged") << 1 << 4 << true << 1 << 1 << 0 << 0;
}

void TestPrompterBackend::position()
{
    QFETCH(int, current);
    QFETCH(int, total);
    QFETCH(bool, pause);
    QFETCH(int, requested);
    QFETCH(int, expected);
    QFETCH(int, positionSignals);
    QFETCH(int, jump);

    playHeld();
    // A total of 0 skips the report, which leaves the back end without any knowledge of the
    // sentences.
    if (total > 0) {
        QSignalSpy progress(m_backend.get(), &PrompterBackend::progressChanged);
        QVERIFY(fireSentence(total, current));
        QVERIFY(progress.wait());
    }
    if (pause) {
        QSignalSpy paused(m_backend.get(), &PrompterBackend::paused);
        m_backend->pause();
        // paused() is emitted inside pause(), so no waiting is needed.
        QCOMPARE(paused.count(), 1);
        QCOMPARE(m_backend->state(), PrompterBackend::Paused);
    }

    // Created after the progress report, so that it counts just the signals of setPosition().
    QSignalSpy positionChanged(m_backend.get(), &PrompterBackend::positionChanged);
    m_backend->setPosition(requested);
    QCOMPARE(m_backend->position(), expected);
    QCOMPARE(positionChanged.count(), positionSignals);

    if (pause) {
        // The jump waits for the resume.
        QVERIFY(sim().calls(Fb::PromptResume).empty());
        QSignalSpy resumed(m_backend.get(), &PrompterBackend::resumed);
        m_backend->resume();
        QCOMPARE(resumed.count(), 1);
        QCOMPARE(m_backend->state(), PrompterBackend::Playing);
    }
    // Both paths meet here: while playing, setPosition() itself sends PromptResume, while paused
    // resume() does. More than one request would mean that the jump was applied twice.
    const auto resumes = sim().calls(Fb::PromptResume);
    if (jump == INT_MIN) {
        QVERIFY(resumes.empty());
    } else {
        QCOMPARE(int(resumes.size()), 1);
        QCOMPARE(resumes.front().number("skipSentenceCount"), (long long)jump);
    }
}

void TestPrompterBackend::progressFromServer()
{
    // The server counts sentences from 1; a resume continues from the sentence being spoken.
    playHeld();
    QSignalSpy progress(m_backend.get(), &PrompterBackend::progressChanged);
    QSignalSpy positionChanged(m_backend.get(), &PrompterBackend::positionChanged);
    // The first report counts as a change even at sentence 0, because it makes the total of 5
    // known; together with the second one this gives two signals.
    QVERIFY(fireSentence(5, 0));
    QVERIFY(fireSentence(5, 2));
    QTRY_COMPARE(progress.count(), 2);
    QCOMPARE(m_backend->progress(), (Prompter::Progress{2, 5}));
    QCOMPARE(m_backend->position(), 2);
    // position() follows the server's reports silently; positionChanged() answers a setPosition()
    // call, as position() checks.
    QCOMPARE(positionChanged.count(), 0);

    // A repeated report changes nothing.
    QVERIFY(fireSentence(5, 2));
    // No signal is expected, so there is none to wait for. The simulator finishes its work first,
    // then the queued events are delivered; comparing earlier would pass even if a signal were
    // still on its way.
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(progress.count(), 2);
}

void TestPrompterBackend::noServiceCallOutsidePrompt()
{
    QSignalSpy resumed(m_backend.get(), &PrompterBackend::resumed);
    QSignalSpy error(m_backend.get(), &PrompterBackend::error);
    // In Idle both calls must do nothing at all: no request to the server, and neither a signal
    // nor an error to the host.
    m_backend->resume();
    m_backend->stop();
    QVERIFY(sim().calls(Fb::PromptResume).empty());
    QVERIFY(sim().calls(Fb::Abort).empty());
    QCOMPARE(resumed.count() + error.count(), 0);

    // A second stop while the first abort is pending is ignored.
    playHeld();
    // Holding the confirmation keeps the first abort pending while the second stop() is made.
    sim().setReply(Fb::Abort, Reply::Never);
    LogCapture log;
    m_backend->stop();
    m_backend->stop();
    QCOMPARE(int(sim().calls(Fb::Abort).size()), 1);
    QVERIFY(sim().releaseHeld(Fb::Abort));
    // Creating the spy after the release relies on the answer being handled only when wait() runs
    // the event loop.
    QSignalSpy finished(m_backend.get(), &PrompterBackend::promptFinished);
    QVERIFY(finished.wait());
    // One abort, one end, and the second stop is no failure.
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(error.count(), 0);
    QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
}

// The columns "aborted" and "failed" are the two arguments expected from promptFinished();
// "stopErrors" is the number of error() signals.
void TestPrompterBackend::promptEnd_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("stopErrors");

    // The server confirms the abort, then reports the prompt as aborted (status ABORTED).
    QTest::newRow("confirmation first") << "confirmation first" << true << true << 0;
    // The prompt ended on its own just before the abort reached the server.
    QTest::newRow("result first") << "result first" << true << false << 0;
    // The server refuses the abort: the prompt's own end is reported, no wait for a confirmation.
    QTest::newRow("confirmation refused") << "confirmation refused" << false << false << 1;
    QTest::newRow("no abort") << "no abort" << false << false << 0;
    // A failing prompt is reported through the second argument of promptFinished() alone, so no
    // error() is expected.
    QTest::newRow("prompt failed") << "prompt failed" << false << true << 0;
}

void TestPrompterBackend::promptEnd()
{
    QFETCH(QString, order);
    QFETCH(bool, aborted);
    QFETCH(bool, failed);
    QFETCH(int, stopErrors);

    QSignalSpy finished(m_backend.get(), &PrompterBackend::promptFinished);
    QSignalSpy abortedSpy(m_backend.get(), &PrompterBackend::aborted);
    QSignalSpy error(m_backend.get(), &PrompterBackend::error);

    if (order == QLatin1String("result first")) {
        m_backend->setText(QStringLiteral("Short."));
        m_backend->play();
        // Every answer of the prompt is on its way before the abort is sent.
        QVERIFY(sim().waitForIdle());
        // The event loop has not run since play(), so the back end has not yet seen the result and
        // still takes the prompt as playing. The stop therefore counts: the end is reported as
        // aborted, but not as failed, since the result itself was a success.
        m_backend->stop();
    } else if (order == QLatin1String("confirmation refused")) {
        sim().setResultStatus(Fb::Abort, Failed);
        playHeld();
        m_backend->stop();
        // The refusal has to arrive before the prompt is released, otherwise the prompt could end
        // first and the row would test a different order.
        QTRY_COMPARE(error.count(), 1);
        QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    } else if (order == QLatin1String("prompt failed")) {
        sim().setResultStatus(Fb::PromptPlay, Failed);
        m_backend->setText(QStringLiteral("Short."));
        m_backend->play();
    } else if (order == QLatin1String("no abort")) {
        m_backend->setText(QStringLiteral("Short."));
        m_backend->play();
    } else {
        // Handles "confirmation first". No release is needed, because the abort itself ends the
        // held prompt.
        playHeld();
        m_backend->stop();
    }

    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), aborted);
    QCOMPARE(finished.at(0).at(1).toBool(), failed);
    QCOMPARE(abortedSpy.count(), aborted ? 1 : 0);
    QCOMPARE(error.count(), stopErrors);
    QCOMPARE(m_backend->state(), PrompterBackend::Idle);

    // Nothing is left waiting: the next prompt is reported on its own terms.
    sim().reset();
    finished.clear();
    m_backend->setText(QStringLiteral("Next."));
    m_backend->play();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(finished.at(0).at(1).toBool(), false);
}

void TestPrompterBackend::strayAbortConfirmationIsNotKept()
{
    // A general abort while no prompt plays (here: of a recognition) is confirmed to the back end
    // too; it must not make the next prompt count as aborted.
    sim().setReply(Fb::Recog, Reply::Never);
    NluServiceManager* s = service();
    QCOMPARE(s->recognize(nuance_natp_DIALOG_TYPE_COMMAND, true, false, QString(), nuance_natp_PROMPT_TYPE_TEXT,
                          false, false),
             Ok);
    QSignalSpy abortedSpy(m_backend.get(), &PrompterBackend::aborted);
    QCOMPARE(s->abort(), Ok);
    // The confirmation must have reached the back end before the next prompt starts; arriving
    // later, it would fall into that prompt and the test would prove nothing.
    QVERIFY(abortedSpy.wait());
    QTRY_COMPARE(s->state(), NluServiceManager::Available);
    QTRY_COMPARE(m_backend->state(), PrompterBackend::Idle);

    QSignalSpy finished(m_backend.get(), &PrompterBackend::promptFinished);
    m_backend->setText(QStringLiteral("Hello."));
    m_backend->play();
    QVERIFY(finished.wait());
    QCOMPARE(finished.at(0).at(0).toBool(), false);
}

// The file is removed only for an audio prompt that also has the delete flag set. The warning
// appears when such a removal finds no file; the other modes leave the file alone despite the
// flag.
void TestPrompterBackend::fileRemoval_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("deleteNeeded");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("warning");

    QTest::newRow("audio, delete needed") << int(AudioPrompt) << true << true << true << false;
    QTest::newRow("audio, kept") << int(AudioPrompt) << false << true << false << false;
    QTest::newRow("text, delete needed") << int(TextPrompt) << true << true << false << false;
    QTest::newRow("file prompt, delete needed") << int(FilePrompt) << true << true << false << false;
    QTest::newRow("audio, file gone") << int(AudioPrompt) << true << false << false << true;
}

void TestPrompterBackend::fileRemoval()
{
    QFETCH(int, mode);
    QFETCH(bool, deleteNeeded);
    QFETCH(bool, fileExists);
    QFETCH(bool, removed);
    QFETCH(bool, warning);

    const QString path = m_root->path(QStringLiteral("/dev/shmem/prompt.wav"));
    if (fileExists)
        QVERIFY(!m_root->writeFile(QStringLiteral("/dev/shmem/prompt.wav"), "RIFF").isEmpty());

    m_backend->setText(path);
    m_backend->setMode(PromptMode(mode));
    m_backend->setIsDeleteNeeded(deleteNeeded);

    // Records whether the file is still there when promptFinished() is emitted. The host may rely
    // on it in its handler, so the removal has to come after the signal, yet before wait() returns
    // here.
    bool existedAtSignal = false;
    QSignalSpy finished(m_backend.get(), &PrompterBackend::promptFinished);
    connect(m_backend.get(), &PrompterBackend::promptFinished, this,
            [&existedAtSignal, path] { existedAtSignal = QFile::exists(path); });
    LogCapture log;
    m_backend->play();
    QVERIFY(finished.wait());

    QCOMPARE(existedAtSignal, fileExists);
    QCOMPARE(QFile::exists(path), fileExists && !removed);
    QCOMPARE(log.texts(QtWarningMsg).contains(QStringLiteral("Could not remove unnecessary file: \"%1\"").arg(path)),
             warning);
    // Rows that keep the file would otherwise hand it on to the next row, and "audio, file gone"
    // depends on its absence.
    QFile::remove(path);
}

// A change of either language means Initializing, but Prompting wins when both are flagged at
// once. Phonetizing and recognizing do not concern the prompter and leave it Idle.
void TestPrompterBackend::followsService_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<int>("expected");

    QTest::newRow("prompting") << uint(NluServiceManager::Prompting) << int(PrompterBackend::Playing);
    QTest::newRow("prompter language") << uint(NluServiceManager::PrompterLanguageChanging)
                                       << int(PrompterBackend::Initializing);
    QTest::newRow("recognizer language") << uint(NluServiceManager::RecognizerLanguageChanging)
                                         << int(PrompterBackend::Initializing);
    QTest::newRow("prompting and language at once")
        << uint(NluServiceManager::Prompting | NluServiceManager::PrompterLanguageChanging)
        << int(PrompterBackend::Playing);
    QTest::newRow("phonetizing") << uint(NluServiceManager::PhonetizingAddressBook) << int(PrompterBackend::Idle);
    QTest::newRow("recognizing") << uint(NluServiceManager::Recognizing) << int(PrompterBackend::Idle);
}

void TestPrompterBackend::followsService()
{
    QFETCH(uint, flags);
    QFETCH(int, expected);

    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service());
    // Sets the activity directly, without the server. The cast is needed because a row may combine
    // two flags into a value that is no single enumerator.
    d->activity.setActivityFlag(NluServiceManager::ActivityFlag(flags), true, true, true);
    QCOMPARE(int(m_backend->state()), expected);

    // Back to an available service: Initializing returns to Idle; a prompt stays Playing until
    // its end is reported.
    d->activity.setState(NluServiceManager::Available, true);
    QCOMPARE(int(m_backend->state()),
             expected == PrompterBackend::Playing ? int(PrompterBackend::Playing) : int(PrompterBackend::Idle));
}

void TestPrompterBackend::startsFromServiceState()
{
    // Built while the service is up: Idle once its machine runs.
    QCOMPARE(m_backend->state(), PrompterBackend::Idle);

    // Disconnection sends it back to Initializing, and a new back end built now starts there.
    service()->disconnectFromServer();
    QCOMPARE(m_backend->state(), PrompterBackend::Initializing);
    bool skipped = false;
    service()->setRecognizerLanguage(Language_de_DE, skipped);
    service()->setPrompterLanguage(Language_en_US, skipped);
    PrompterBackend second;
    // Lets the machine of the second back end start, so that the state compared next is the one it
    // chose from the disconnected service.
    QCoreApplication::processEvents();
    QCOMPARE(second.state(), PrompterBackend::Initializing);

    // Both follow the service back up (the second back end asked for the connection).
    QTRY_VERIFY(service()->isConnected());
    QVERIFY(bringUp());
    QTRY_COMPARE(second.state(), PrompterBackend::Idle);
    QCOMPARE(m_backend->state(), PrompterBackend::Idle);
}

// The service's languages reach the host ascending, whatever the set's order.
void TestPrompterBackend::availableLanguagesAscending()
{
    // Replaces the service's set directly, which is why initializeAvailableLanguages() is then
    // called by hand. Ascending means by Language value, not by code: it_IT is expected before
    // fr_FR, and ko_KR before ja_JP.
    NluServiceManagerPrivate::get(service())->availablePrompterLanguages = {
        Language_ru_RU, Language_de_DE, Language_ja_JP, Language_fr_FR, Language_en_GB,
        Language_ko_KR, Language_es_ES, Language_nl_NL, Language_it_IT, Language_en_US};
    QSignalSpy changed(m_backend.get(), &PrompterBackend::availableLanguagesChanged);
    static_cast<PrompterBackendNluPrivate*>(PrompterBackendPrivate::get(m_backend.get()))
        ->initializeAvailableLanguages();
    // One signal covers the whole list, not one per language.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_backend->availableLanguages(),
             (QList<Language>{Language_de_DE, Language_en_GB, Language_en_US, Language_es_ES, Language_it_IT,
                              Language_fr_FR, Language_nl_NL, Language_ko_KR, Language_ja_JP, Language_ru_RU}));
}

void TestPrompterBackend::languageChange()
{
    QSignalSpy languageChanged(m_backend.get(), &PrompterBackend::languageChanged);
    QSignalSpy error(m_backend.get(), &PrompterBackend::error);
    QCOMPARE(m_backend->language(), Language_en_US);

    // The current language: no request, no signal.
    m_backend->setLanguage(Language_en_US);
    QVERIFY(sim().calls(Fb::PromptLanguageChanged).empty());
    QCOMPARE(languageChanged.count(), 0);

    // A new one is taken over when the service reports it.
    m_backend->setLanguage(Language_fr_FR);
    // The request leaves at once and the state becomes Initializing, but language() keeps the old
    // value until the service reports the new one. A host must therefore wait for
    // languageChanged() before relying on it.
    QCOMPARE(int(sim().calls(Fb::PromptLanguageChanged).size()), 1);
    QCOMPARE(m_backend->state(), PrompterBackend::Initializing);
    QCOMPARE(m_backend->language(), Language_en_US);
    QVERIFY(languageChanged.wait());
    QCOMPARE(m_backend->language(), Language_fr_FR);

    // Refused while an abort runs on the server.
    QTRY_VERIFY(isSettled(service()));
    service()->setStaticVocabularies(NluStaticVocabularies());
    QCOMPARE(service()->updateStaticVocabularies(), Ok);
    QTRY_COMPARE(m_backend->state(), PrompterBackend::Idle);
    playHeld();
    // Keeps the abort pending, so that setLanguage() is called while it is still running. The
    // refusal comes at once through error(), and the language stays fr_FR.
    sim().setReply(Fb::Abort, Reply::Never);
    m_backend->stop();
    m_backend->setLanguage(Language_de_DE);
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.at(0).at(0).value<Prompter::Error>(), Prompter::LanguageChangeFailed);
    QCOMPARE(m_backend->language(), Language_fr_FR);
    // Lets the prompt come to its end, so that cleanup() does not run with an abort still open.
    QVERIFY(sim().releaseHeld(Fb::Abort));
    QSignalSpy finished(m_backend.get(), &PrompterBackend::promptFinished);
    QVERIFY(finished.wait());
}

// Provides a QCoreApplication, whose event loop the signal waits need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestPrompterBackend)
#include "tst_prompterbackend.moc"
