// The speech service's engine on its own against the simulated server, and its place in the
// service: every answer of the vendor reaches one job, and no connection hears another's.

#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluengine_p.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "nuanceapi/nuancesimulator.h"

#include "tempplatformroot.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using NuanceSim::Callback;

namespace {

NuanceSim::Simulator& sim()
{
    return NuanceSim::Simulator::instance();
}

const QByteArray ServerAddress("/dev/scp_natp");

// Opens a connection of `engine` to the simulated server and waits for the server's
// announcement and the answer to the initialisation.
bool openConnection(NluEngine& engine)
{
    QSignalSpy started(&engine, &NluEngine::initStarted);
    QSignalSpy initialized(&engine, &NluEngine::initAnswered);
    if (!engine.createHandle())
        return false;
    engine.bindCallbacks();
    if (engine.connectTo(ServerAddress) == 0)
        return false;
    engine.startDialogManager();
    if (!started.wait(30000))
        return false;
    if (engine.init(nuance_natp_MICROPHONE_SETUP_ONE, QByteArray(), QByteArray(), 4) != nuance_natp_FB_STATUS_OK)
        return false;
    return initialized.wait(30000);
}

} // namespace

class TestNluEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyAnswerReachesOneListener();
    void callWithoutHandleFails();
    void callAnsweredOnce_data();
    void callAnsweredOnce();
    void answerOfClosedConnectionDropped_data();
    void answerOfClosedConnectionDropped();

private:
    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<NluEngine> m_engine;
};

void TestNluEngine::initTestCase()
{
    m_root.reset(new TempPlatformRoot);
}

void TestNluEngine::init()
{
    sim().reset();
    m_engine.reset(new NluEngine);
}

void TestNluEngine::cleanup()
{
    m_engine->closeHandle();
    m_engine.reset();
    sim().reset();
}

void TestNluEngine::everyAnswerReachesOneListener()
{
    // An answer heard by no job leaves its activity running for ever; one heard by two ends it
    // twice. The service wires each of the engine's signals to exactly one receiver.
    const NluEngine& engine = NluServiceManagerPrivate::get(NluServiceManager::instance())->engine;
    const QMetaObject& meta = NluEngine::staticMetaObject;
    int signalCount = 0;
    for (int index = meta.methodOffset(); index < meta.methodCount(); ++index) {
        const QMetaMethod method = meta.method(index);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        ++signalCount;
        QVERIFY2(engine.receiverCount(method) == 1, method.methodSignature().constData());
    }
    QCOMPARE(signalCount, 18);
}

void TestNluEngine::callWithoutHandleFails()
{
    // Nothing reaches the library without a handle: the call fails and the server sees nothing.
    QVERIFY(!m_engine->hasHandle());
    QCOMPARE(m_engine->playPrompt("Hello.", nuance_natp_PROMPT_TYPE_TEXT, nuance_natp_PROMPT_DOMAIN_DEFAULT),
             nuance_natp_FB_STATUS_FAILED);
    QCOMPARE(m_engine->abort(nuance_natp_FB_ALL), nuance_natp_FB_STATUS_FAILED);
    QCOMPARE(m_engine->writePersistentData(), nuance_natp_FB_STATUS_FAILED);
    QVERIFY(sim().journal().empty());
}

void TestNluEngine::callAnsweredOnce_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("prompt") << QStringLiteral("prompt");
    QTest::newRow("prompter language") << QStringLiteral("prompter language");
    QTest::newRow("recognizer language") << QStringLiteral("recognizer language");
    QTest::newRow("persistence") << QStringLiteral("persistence");
}

void TestNluEngine::callAnsweredOnce()
{
    QFETCH(QString, call);
    QVERIFY(openConnection(*m_engine));

    QSignalSpy prompt(m_engine.get(), &NluEngine::promptAnswered);
    QSignalSpy prompter(m_engine.get(), &NluEngine::prompterLanguageAnswered);
    QSignalSpy recognizer(m_engine.get(), &NluEngine::recognizerLanguageAnswered);
    QSignalSpy* expected = nullptr;
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (call == QLatin1String("prompt")) {
        status = m_engine->playPrompt("One. Two.", nuance_natp_PROMPT_TYPE_TEXT, nuance_natp_PROMPT_DOMAIN_DEFAULT);
        expected = &prompt;
    } else if (call == QLatin1String("prompter language")) {
        status = m_engine->changePrompterLanguage("en_US");
        expected = &prompter;
    } else if (call == QLatin1String("recognizer language")) {
        status = m_engine->changeRecognizerLanguage("en_US");
        expected = &recognizer;
    } else {
        // Answered by its status alone.
        status = m_engine->writePersistentData();
    }
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForIdle());
    if (expected)
        QTRY_COMPARE_WITH_TIMEOUT(expected->count(), 1, 30000);
    QCoreApplication::processEvents();
    // Each answer once, as the engine's own signal; no other answer came.
    QCOMPARE(prompt.count(), expected == &prompt ? 1 : 0);
    QCOMPARE(prompter.count(), expected == &prompter ? 1 : 0);
    QCOMPARE(recognizer.count(), expected == &recognizer ? 1 : 0);
    if (expected == &prompt)
        QCOMPARE(prompt.first().first().value<NluStatus>(), nuance_natp_FB_STATUS_OK);
}

void TestNluEngine::answerOfClosedConnectionDropped_data()
{
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("closed") << false;
    QTest::newRow("closed and opened again") << true;
}

void TestNluEngine::answerOfClosedConnectionDropped()
{
    QFETCH(bool, reconnect);
    QVERIFY(openConnection(*m_engine));
    QSignalSpy prompt(m_engine.get(), &NluEngine::promptAnswered);
    QCOMPARE(m_engine->playPrompt("Hello.", nuance_natp_PROMPT_TYPE_TEXT, nuance_natp_PROMPT_DOMAIN_DEFAULT),
             nuance_natp_FB_STATUS_OK);
    // The server has answered; the answer waits in this thread's queue.
    QVERIFY(sim().waitForCallback(Callback::PromptResult));
    QCOMPARE(prompt.count(), 0);

    m_engine->closeHandle();
    QVERIFY(!m_engine->hasHandle());
    QSignalSpy started(m_engine.get(), &NluEngine::initStarted);
    if (reconnect) {
        QVERIFY(m_engine->createHandle());
        m_engine->bindCallbacks();
        QVERIFY(m_engine->connectTo(ServerAddress) != 0);
        // The new connection's own answers still come.
        QVERIFY(started.wait(30000));
    }
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(prompt.count(), 0);
}

QTEST_GUILESS_MAIN(TestNluEngine)
#include "tst_nluengine.moc"
