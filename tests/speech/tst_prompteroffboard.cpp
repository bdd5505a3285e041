#include "prompterfixture.h"

#include "speech/offboardsynthesizerinterface.h"
#include "speech/prompter/prompterstrategy.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace NluServiceFixture;
using namespace PrompterFixture;

namespace {

// The host's synthesiser as the tests script it: it records what the prompter asks and emits
// its reports when told to.
class FakeSynthesizer : public OffboardSynthesizerInterface
{
    Q_OBJECT

public:
    void synthesize(const PromptData& prompt, bool isDeleteNeeded) override
    {
        prompts.append(prompt);
        deleteFlags.append(isDeleteNeeded);
    }
    void stopSynthesis() override { ++stops; }

    QList<PromptData> prompts;
    QList<bool> deleteFlags;
    int stops = 0;
};

const QString WaveWarning = QStringLiteral("Could not remove unnecessary WAVE file:");

} // namespace

class TestPrompterOffboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void chunksFromFiles();
    void laterChunkReportedFirst();
    void failedChunkRetriedOnceFromText();
    void stopBeforeAnyChunk();
    void stopDuringChunk();
    void setPositionJumps();
    void jumpDuringRetry();
    void chunkIndexOutOfRange_data();
    void chunkIndexOutOfRange();
    void chunkEndsWhileBackendBusy();
    void withoutSynthesizer();
    void repeatedPauses();
    void refusedStopEndsWithTheChunk();
    void connectionDropDuringChunk_data();
    void connectionDropDuringChunk();

private:
    // Plays an off-board prompt and waits until the synthesiser has been asked for it.
    void playOffboard(const QString& text = QStringLiteral("<offboard>"));
    QString chunkFile(int index);

    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<Prompter> m_prompter;
    QPointer<FakeSynthesizer> m_synthesizer;
};

void TestPrompterOffboard::initTestCase()
{
    m_root.reset(new TempPlatformRoot);
    qputenv("KOV_SPEECH_CHECKSUM_FILE", m_root->path(QStringLiteral("/mnt/share/speech/checksum.json")).toUtf8());
    service();
}

void TestPrompterOffboard::init()
{
    sim().reset();
    QVERIFY(bringUp());
    sim().reset();
    m_synthesizer = new FakeSynthesizer;
    m_prompter.reset(new Prompter(m_synthesizer));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
}

void TestPrompterOffboard::cleanup()
{
    m_prompter.reset();
    // The prompter owns its synthesiser.
    QVERIFY(m_synthesizer.isNull());
    tearDown();
}

void TestPrompterOffboard::playOffboard(const QString& text)
{
    PromptData prompt(text, OffboardPrompt);
    prompt.language = Language_en_GB;
    prompt.isDeleteNeeded = true;
    m_prompter->play(prompt, PromptContext(19));
    // The strategy starts within play().
    QCOMPARE(m_prompter->state(), Prompter::Playing);
    QCOMPARE(m_synthesizer->prompts.size(), 1);
    QCOMPARE(m_synthesizer->prompts.at(0), prompt);
    QCOMPARE(m_synthesizer->deleteFlags, QList<bool>{true});
}

QString TestPrompterOffboard::chunkFile(int index)
{
    return m_root->writeFile(QStringLiteral("/dev/shmem/chunk%1.wav").arg(index), "RIFF");
}

void TestPrompterOffboard::chunksFromFiles()
{
    StateRecorder recorder(m_prompter.get());
    QList<Prompter::Progress> progress;
    connect(m_prompter.get(), &Prompter::progressChanged, this,
            [this, &progress] { progress.append(m_prompter->progress()); });
    QSignalSpy positionChanged(m_prompter.get(), &Prompter::positionChanged);

    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("One."), QStringLiteral("Two."), QStringLiteral("Three.")});
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files.append(chunkFile(i));
        Q_EMIT m_synthesizer->singleChunkFinished(files.last(), i);
    }
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);

    std::vector<std::string> expected;
    for (const QString& file : qAsConst(files))
        expected.push_back(file.toStdString());
    QCOMPARE(promptTexts(), expected);
    QCOMPARE(promptTypes(), (std::vector<long long>{2, 2, 2})); // audio files
    QCOMPARE(int(sim().calls(Fb::PromptPlay).front().number("domain")), 0); // context 19
    for (const QString& file : qAsConst(files))
        QVERIFY(!QFile::exists(file));
    QCOMPARE(progress, (QList<Prompter::Progress>{{0, 3}, {1, 3}, {2, 3}}));
    QCOMPARE(positionChanged.count(), 3);
    QCOMPARE(m_synthesizer->stops, 1);
    QCOMPARE(recorder.states, (QStringList{"Playing", "Aborting", "Idle"}));
}

void TestPrompterOffboard::laterChunkReportedFirst()
{
    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("First part."), QStringLiteral("Second part.")});
    const QString second = chunkFile(1);
    Q_EMIT m_synthesizer->singleChunkFinished(second, 1);
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 2);
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);

    // Chunk 0 had no file when its turn came: spoken from its text (off-board maps to text).
    QCOMPARE(promptTexts(), (std::vector<std::string>{"First part.", second.toStdString()}));
    QCOMPARE(promptTypes(), (std::vector<long long>{1, 2}));
    QVERIFY(!QFile::exists(second));
}

void TestPrompterOffboard::failedChunkRetriedOnceFromText()
{
    sim().setResultStatus(Fb::PromptPlay, Failed);
    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("Alpha."), QStringLiteral("Beta.")});
    const QString first = chunkFile(0);
    const QString second = chunkFile(1);
    LogCapture log;
    Q_EMIT m_synthesizer->singleChunkFinished(first, 0);
    Q_EMIT m_synthesizer->singleChunkFinished(second, 1);
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);

    // Each chunk: its file, then once from its text, then on to the next.
    QCOMPARE(promptTexts(), (std::vector<std::string>{first.toStdString(), "Alpha.", second.toStdString(), "Beta."}));
    QCOMPARE(promptTypes(), (std::vector<long long>{2, 1, 2, 1}));
    QVERIFY(!QFile::exists(first));
    QVERIFY(!QFile::exists(second));
    QCOMPARE(m_synthesizer->stops, 1);
    // The played files were removed by the back end already.
    QCOMPARE(log.count(QtWarningMsg), 2);
    QVERIFY(log.containsPart(QtWarningMsg, WaveWarning));
}

void TestPrompterOffboard::stopBeforeAnyChunk()
{
    StateRecorder recorder(m_prompter.get());
    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("Never played.")});
    m_prompter->stop();
    QCOMPARE(m_synthesizer->stops, 1);
    QCOMPARE(m_prompter->state(), Prompter::Aborting);
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);

    // A late report of the synthesiser reaches nobody.
    const QString late = chunkFile(0);
    Q_EMIT m_synthesizer->singleChunkFinished(late, 0);
    QCoreApplication::processEvents();
    QVERIFY(sim().calls(Fb::PromptPlay).empty());
    QVERIFY(sim().calls(Fb::Abort).empty());
    QCOMPARE(recorder.states, (QStringList{"Playing", "Aborting", "Idle"}));
    QFile::remove(late);
}

void TestPrompterOffboard::stopDuringChunk()
{
    sim().setReply(Fb::PromptPlay, Reply::Never);
    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("One."), QStringLiteral("Two.")});
    const QString first = chunkFile(0);
    const QString second = chunkFile(1);
    Q_EMIT m_synthesizer->singleChunkFinished(first, 0);
    Q_EMIT m_synthesizer->singleChunkFinished(second, 1);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);

    LogCapture log;
    StateRecorder recorder(m_prompter.get());
    QSignalSpy aborted(m_prompter.get(), &Prompter::aborted);
    QSignalSpy finished(m_prompter.get(), &Prompter::finished);
    sim().setReply(Fb::Abort, Reply::Never);
    m_prompter->stop();
    // The chunk with the back end is aborted, and the prompt ends with that chunk's end: until the
    // server confirms the abort nothing ends, and then the chunk after it is skipped, not played.
    QCOMPARE(int(sim().calls(Fb::Abort).size()), 1);
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QVERIFY(m_prompter->state() != Prompter::Idle);
    QCOMPARE(finished.count(), 0);
    QVERIFY(sim().releaseHeld(Fb::Abort));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    QCOMPARE(int(sim().calls(Fb::Abort).size()), 1);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
    QCOMPARE(recorder.states, (QStringList{"Aborting", "Idle"}));
    QCOMPARE(aborted.count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_synthesizer->stops, 1);
    // The aborted chunk's file went with the back end, the unplayed one at the end.
    QVERIFY(!QFile::exists(first));
    QVERIFY(!QFile::exists(second));
}

void TestPrompterOffboard::setPositionJumps()
{
    sim().setReply(Fb::PromptPlay, Reply::Never);
    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished(
        {QStringLiteral("A."), QStringLiteral("B."), QStringLiteral("C."), QStringLiteral("D.")});
    Q_EMIT m_synthesizer->singleChunkFinished(chunkFile(0), 0);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);

    // Past the last chunk, or negative: nothing.
    m_prompter->setPosition(4);
    m_prompter->setPosition(-1);
    QVERIFY(sim().calls(Fb::Abort).empty());

    m_prompter->setPosition(2);
    QCOMPARE(int(sim().calls(Fb::Abort).size()), 1);
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 2);
    QCOMPARE(promptTexts().back(), std::string("C."));
    QCOMPARE(m_prompter->progress(), (Prompter::Progress{2, 4}));
    QCOMPARE(m_prompter->position(), 2);

    m_prompter->stop();
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 2);
}

void TestPrompterOffboard::jumpDuringRetry()
{
    // Chunk 0 fails from its file; while it is retried from its text the host jumps to chunk 2,
    // which is the chunk that plays next.
    sim().setReply(Fb::PromptPlay, Reply::Never);
    sim().setResultStatus(Fb::PromptPlay, Failed);
    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished(
        {QStringLiteral("A."), QStringLiteral("B."), QStringLiteral("C."), QStringLiteral("D.")});
    for (int i = 0; i < 4; ++i)
        Q_EMIT m_synthesizer->singleChunkFinished(chunkFile(i), i);
    QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 2);
    QCOMPARE(promptTexts().back(), std::string("A."));

    m_prompter->setPosition(2);
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 3);
    QCOMPARE(QString::fromStdString(promptTexts().back()), m_root->path(QStringLiteral("/dev/shmem/chunk2.wav")));
    QCOMPARE(m_prompter->position(), 2);
    m_prompter->stop();
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
}

void TestPrompterOffboard::chunkIndexOutOfRange_data()
{
    QTest::addColumn<bool>("split");
    QTest::addColumn<int>("index");

    QTest::newRow("before splitting") << false << 0;
    QTest::newRow("negative") << true << -1;
    QTest::newRow("one past the end") << true << 2;
}

void TestPrompterOffboard::chunkIndexOutOfRange()
{
    QFETCH(bool, split);
    QFETCH(int, index);

    playOffboard();
    if (split)
        Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("One."), QStringLiteral("Two.")});
    const QString file = chunkFile(9);
    LogCapture log;
    Q_EMIT m_synthesizer->singleChunkFinished(file, index);
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Invalid chunk index, ignoring")));
    QVERIFY(sim().calls(Fb::PromptPlay).empty());
    QCOMPARE(m_prompter->state(), Prompter::Playing);

    // The prompt goes on normally afterwards.
    if (!split)
        Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("One."), QStringLiteral("Two.")});
    Q_EMIT m_synthesizer->singleChunkFinished(chunkFile(0), 0);
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 2);
    // The ignored report's file is not the strategy's to remove.
    QVERIFY(QFile::exists(file));
    QFile::remove(file);
}

void TestPrompterOffboard::chunkEndsWhileBackendBusy()
{
    // A prompter language change begins just as a chunk ends: the back end is Initializing when
    // the strategy wants the next chunk.
    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("One."), QStringLiteral("Two.")});
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service());
    QMetaObject::Connection busy;
    busy = connect(service(), &NluServiceManager::promptFinished, this, [&] {
        QObject::disconnect(busy);
        d->activity.setActivityFlag(NluServiceManager::PrompterLanguageChanging, true, true, true);
    });
    Q_EMIT m_synthesizer->singleChunkFinished(chunkFile(0), 0);
    QTRY_VERIFY(service()->activityFlags() & NluServiceManager::PrompterLanguageChanging);
    QCoreApplication::processEvents();
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
    QCOMPARE(m_prompter->state(), Prompter::Playing);

    // The language change ends: the prompt goes on with the next chunk.
    d->activity.setActivityFlag(NluServiceManager::PrompterLanguageChanging, true, false, true);
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    QCOMPARE(promptTexts().back(), std::string("Two."));

    // Stopped during such a wait, the prompt ends at once.
    sim().reset();
    m_synthesizer->prompts.clear();
    m_synthesizer->deleteFlags.clear();
    m_synthesizer->stops = 0;
    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("One."), QStringLiteral("Two.")});
    busy = connect(service(), &NluServiceManager::promptFinished, this, [&] {
        QObject::disconnect(busy);
        d->activity.setActivityFlag(NluServiceManager::PrompterLanguageChanging, true, true, true);
    });
    Q_EMIT m_synthesizer->singleChunkFinished(chunkFile(0), 0);
    QTRY_VERIFY(service()->activityFlags() & NluServiceManager::PrompterLanguageChanging);
    QCoreApplication::processEvents();
    m_prompter->stop();
    QCOMPARE(m_synthesizer->stops, 1);
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
    d->activity.setActivityFlag(NluServiceManager::PrompterLanguageChanging, true, false, true);
}

void TestPrompterOffboard::withoutSynthesizer()
{
    // A prompter without synthesiser refuses off-board prompts and stays usable.
    Prompter plain(nullptr);
    QTRY_COMPARE(plain.state(), Prompter::Idle);
    QSignalSpy errors(&plain, &Prompter::error);
    LogCapture log;
    plain.play(PromptData(QStringLiteral("Offboard text"), OffboardPrompt), PromptContext_Default);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<Prompter::Error>(), Prompter::PlayFailed);
    QCOMPARE(plain.state(), Prompter::Idle);
    QVERIFY(log.containsPart(QtCriticalMsg, QStringLiteral("No offboard synthesizer, cannot play")));
    plain.play(PromptData(QStringLiteral("Onboard."), TextPrompt), PromptContext_Default);
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
    QTRY_COMPARE(plain.state(), Prompter::Idle);

    // A strategy built without one ends its prompt at once and calls nothing.
    PrompterBackend backend;
    PrompterStrategy strategy(true, nullptr, &backend);
    QSignalSpy initialized(&strategy, &PrompterStrategy::initialized);
    QSignalSpy finished(&strategy, &PrompterStrategy::finished);
    strategy.initialize();
    QCOMPARE(initialized.count(), 1);
    strategy.play(PromptData(QStringLiteral("Offboard text"), OffboardPrompt), PromptContext_Default);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(strategy.state(), PrompterStrategy::Finished);
    strategy.stop();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
}

// However many pauses came before it, one resume() plays an off-board chunk on.
void TestPrompterOffboard::repeatedPauses()
{
    sim().setReply(Fb::PromptPlay, Reply::Never);
    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("One."), QStringLiteral("Two.")});
    Q_EMIT m_synthesizer->singleChunkFinished(chunkFile(0), 0);
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);

    m_prompter->pause();
    m_prompter->pause();
    m_prompter->pause();
    QCOMPARE(m_prompter->state(), Prompter::Paused);
    m_prompter->resume();
    QCOMPARE(m_prompter->state(), Prompter::Playing);
    QVERIFY(!sim().calls(Fb::PromptResume).empty());

    m_prompter->stop(); // aborts the held chunk
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
}

// A stop the speech service refuses leaves the chunk playing: the prompt ends with that chunk's
// end, not while the server still speaks it.
void TestPrompterOffboard::refusedStopEndsWithTheChunk()
{
    sim().setReply(Fb::PromptPlay, Reply::Never);
    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("One."), QStringLiteral("Two.")});
    Q_EMIT m_synthesizer->singleChunkFinished(chunkFile(0), 0);
    QTRY_COMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);

    sim().setCallStatus(Fb::Abort, Failed);
    m_prompter->stop();
    QCoreApplication::processEvents();
    QCOMPARE(m_prompter->state(), Prompter::Playing);
    QCOMPARE(m_synthesizer->stops, 0);

    QVERIFY(sim().releaseHeld(Fb::PromptPlay));
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    QCOMPARE(m_synthesizer->stops, 1);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 1); // chunk 1 was not played after the stop
}

// The connection drops while a chunk plays or before any chunk is ready: the prompt ends once,
// while the service is away, and the next prompt plays once it is back.
void TestPrompterOffboard::connectionDropDuringChunk_data()
{
    QTest::addColumn<bool>("chunkPlaying");
    QTest::addColumn<bool>("fatal");
    QTest::newRow("chunk playing, host disconnects") << true << false;
    QTest::newRow("chunk playing, server lost") << true << true;
    QTest::newRow("no chunk yet, host disconnects") << false << false;
    QTest::newRow("no chunk yet, server lost") << false << true;
}

void TestPrompterOffboard::connectionDropDuringChunk()
{
    QFETCH(bool, chunkPlaying);
    QFETCH(bool, fatal);
    sim().setReply(Fb::PromptPlay, Reply::Never);
    QSignalSpy finished(m_prompter.get(), &Prompter::finished);
    QSignalSpy errors(m_prompter.get(), &Prompter::error);
    playOffboard();
    Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("One."), QStringLiteral("Two.")});
    if (chunkPlaying) {
        Q_EMIT m_synthesizer->singleChunkFinished(chunkFile(0), 0);
        QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 1);
    }

    if (fatal)
        QVERIFY(sim().fireFatalError("server lost"));
    else
        service()->disconnectFromServer();
    QTRY_COMPARE(service()->state(), NluServiceManager::Disconnected);
    // Ended while the service is away, not held until it returns nor until the synthesiser
    // delivers.
    QTRY_VERIFY(finished.count() + errors.count() > 0);
    QTRY_VERIFY(m_prompter->state() != Prompter::Playing && m_prompter->state() != Prompter::Aborting);
    QVERIFY(finished.count() <= 1);
    QVERIFY(errors.count() <= 1);

    sim().reset();
    QVERIFY(bringUp());
    QTRY_COMPARE(m_prompter->state(), Prompter::Idle);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 0); // nothing of the old prompt replayed
    finished.clear();
    errors.clear();
    if (!chunkPlaying) // the synthesiser delivers late: nothing is played of it
        Q_EMIT m_synthesizer->singleChunkFinished(chunkFile(0), 0);
    QCOMPARE(int(sim().calls(Fb::PromptPlay).size()), 0);
    m_prompter->play(PromptData(QStringLiteral("<again>"), OffboardPrompt), PromptContext(19));
    Q_EMIT m_synthesizer->splittingFinished({QStringLiteral("Again.")});
    Q_EMIT m_synthesizer->singleChunkFinished(chunkFile(1), 0);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 0);
}

QTEST_GUILESS_MAIN(TestPrompterOffboard)
#include "tst_prompteroffboard.moc"
