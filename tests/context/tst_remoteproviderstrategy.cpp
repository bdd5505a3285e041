/*
 * Tests the shared base of strategies that talk to a remote server: whether a backend may be used,
 * how the connection is made, how a reply is awaited or aborted, and how a recorded file is taken
 * from a hint. A small subclass exposes the protected steps, and a test HTTP server supplies
 * replies that are whole, cut short or never sent. Tests that exchange data keep a fixed order:
 * isBackendReady() makes the connection, send() uses it and waitForReply() collects the result.
 * Log warnings tell the failures apart.
 */
#include "remoteproviderfixture.h"
#include "logcapture.h"

#include "context/strategies/remoteproviderstrategy.h"
#include "services/http/httpbackendclient.h"
#include "services/http/httpdata.h"

#include <QtConcurrent>
#include <QtTest>

namespace {

// Opens the base's protected steps to the tests.
class Provider : public RemoteProviderStrategy
{
    Q_OBJECT

public:
    ContextManager::StrategyType id() const override { return ContextManager::StrategyThirdParty; }

    using RemoteProviderStrategy::clearAborted;
    using RemoteProviderStrategy::connection;
    using RemoteProviderStrategy::createConnection;
    using RemoteProviderStrategy::getRecordedFile;
    using RemoteProviderStrategy::isBackendReady;
    using RemoteProviderStrategy::isCapable;
    using RemoteProviderStrategy::setOffboardServices;
    using RemoteProviderStrategy::waitForReply;

    QList<int> urlRequests;

protected:
    // Only records the application. The URLs come from World, and the record shows how often a new
    // connection asked for one.
    void createRequestUrl(int application) override { urlRequests.append(application); }
};

} // namespace

class TestRemoteProviderStrategy : public QObject
{
    Q_OBJECT

private:
    struct World : RemoteProviderFixture
    {
        World()
        {
            services->setRequestUrl(OffboardServices::SpeechToText, server.url());
            services->setRequestUrl(OffboardServices::ThirdPartyKeyword, server.url());
            provider.reset(new Provider);
            // Shorter than each non-zero time-out used below, so those waits can span several
            // slices.
            provider->setSliceLength(50);
            // The subclasses subscribe to the offboard services; this one is handed them.
            provider->setOffboardServices(services.get());
            settle();
        }
        // Sends a request on the provider's connection.
        void send()
        {
            HttpBackendClient* client = provider->connection();
            QVERIFY(client->sendRequest(client->createHttpRequest(HttpMethod::Type(2), server.url())));
        }
        // A member of the derived struct, so it is destroyed before the services, tracker and
        // server of the base. The provider was handed a raw pointer to those services.
        std::unique_ptr<Provider> provider;
    };

private Q_SLOTS:
    // Capabilities are bit sets. The rows fit one rule: the asked bits and bit 1, the network bit,
    // must all be present. 5 asks 2 fails since 101 lacks 010; 2 asks 2 fails since 010 lacks 001;
    // 7 asks 6 has everything.
    void capability_data()
    {
        QTest::addColumn<int>("capabilities");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("capable");
        QTest::newRow("3 asks 2") << 3 << 2 << true;
        QTest::newRow("2 asks 2: network bit missing") << 2 << 2 << false;
        QTest::newRow("1 asks 0") << 1 << 0 << true;
        QTest::newRow("0 asks 0") << 0 << 0 << false;
        QTest::newRow("5 asks 2") << 5 << 2 << false;
        QTest::newRow("7 asks 6") << 7 << 6 << true;
    }
    void capability()
    {
        QFETCH(int, capabilities);
        QFETCH(int, asked);
        QFETCH(bool, capable);
        World world;
        LogCapture log;
        world.tracker->setCapabilities(quint16(capabilities));
        // The new value may reach the provider only after events have been processed, so this
        // polls instead of comparing once.
        QTRY_COMPARE(world.provider->capabilities(), quint16(capabilities));
        QCOMPARE(world.provider->isCapable(quint16(asked)), capable);
        QCOMPARE(log.containsPart(QtWarningMsg, QStringLiteral("Currently not capable of usage of a remote provider.")),
                 !capable);
        // The same condition decides whether isBackendReady() makes a connection at all: one when
        // capable, none otherwise.
        QCOMPARE(world.provider->isBackendReady(OffboardServices::SpeechToText, quint16(asked)), capable);
        QCOMPARE(world.services->connectionsCreated(), capable ? 1 : 0);
    }

    void connectionIsMadeOnceAndConfigured()
    {
        World world;
        world.tracker->setCapabilities(3);
        QTRY_COMPARE(world.provider->capabilities(), quint16(3));
        QVERIFY(world.provider->isBackendReady(OffboardServices::SpeechToText, 2));
        QVERIFY(world.provider->isBackendReady(OffboardServices::SpeechToText, 2));
        QCOMPARE(world.services->connectionsCreated(), 1);
        QCOMPARE(world.provider->urlRequests, QList<int>{OffboardServices::SpeechToText});
        QCOMPARE(world.provider->huVersion(), QStringLiteral("H1.2 B&7"));
        QVERIFY(!world.provider->connection()->isReplyProcessingEnabled());

        // A later connection keeps the first version.
        world.services->setExtraHeader("HU-Version", QByteArray("other\0tail", 10));
        // Called directly, createConnection() makes a second connection even though one exists;
        // the reuse is up to isBackendReady().
        world.provider->createConnection(OffboardServices::SpeechToText);
        QCOMPARE(world.services->connectionsCreated(), 2);
        QCOMPARE(world.provider->huVersion(), QStringLiteral("H1.2 B&7"));
    }

    void versionEndsAtZeroByte()
    {
        World world;
        // The length is passed because the plain string constructor would stop at the zero byte:
        // V7, the zero and junk make 7 bytes.
        world.services->setExtraHeader("HU-Version", QByteArray("V7\0junk", 7));
        world.provider->createConnection(OffboardServices::ThirdPartyKeyword);
        QCOMPARE(world.provider->huVersion(), QStringLiteral("V7"));
    }

    void thirdPartyNeedsActivation()
    {
        World world;
        LogCapture log;
        // All bits are set, so the refusal below can only come from the missing activation.
        world.tracker->setCapabilities(0xffff);
        QVERIFY(!world.provider->isBackendReady(OffboardServices::ThirdPartyKeyword, 0));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("The third-party provider is not active")));
        QCOMPARE(world.services->connectionsCreated(), 0);
        world.tracker->setThirdPartyActive(true);
        QVERIFY(world.provider->isBackendReady(OffboardServices::ThirdPartyKeyword, 0));
    }

    void withoutServices()
    {
        World world;
        LogCapture log;
        world.tracker->setThirdPartyActive(true);
        // Unregister, take the pointer from the provider, then destroy: in this order neither the
        // factory nor the provider is left with a dead object.
        ServiceFactory::unregisterService(world.services.get());
        world.provider->setOffboardServices(nullptr);
        world.services.reset();
        QVERIFY(!world.provider->isBackendReady(OffboardServices::ThirdPartyKeyword, 0));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("offboard services is null")));
        world.provider->createConnection(OffboardServices::ThirdPartyKeyword);
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Offboard services not available.")));
        QVERIFY(!world.provider->waitForReply(1000, false).first);
    }

    void headerSuffices_data()
    {
        QTest::addColumn<bool>("headerSuffices");
        QTest::newRow("header suffices") << true;
        QTest::newRow("whole reply needed") << false;
    }
    void headerSuffices()
    {
        QFETCH(bool, headerSuffices);
        World world;
        LogCapture log;
        world.tracker->setThirdPartyActive(true);
        // A header announcing a body that never comes.
        world.server.enqueue(HttpTestServer::Reply(200).body("0123456789").truncatedTo(40));
        QVERIFY(world.provider->isBackendReady(OffboardServices::ThirdPartyKeyword, 0));
        world.send();
        // The generous 60000 is not used up when the header is enough. Otherwise the wait has to
        // run out, so it is kept to 300.
        const auto reply = world.provider->waitForReply(headerSuffices ? 60000 : 300, headerSuffices);
        QCOMPARE(reply.first, headerSuffices);
        // After a failed wait the result is empty: the status is 0, although a header with 200 had
        // been sent.
        QCOMPARE(reply.second.statusCode(), headerSuffices ? 200 : 0);
        QCOMPARE(log.containsPart(QtWarningMsg, QStringLiteral("No reply received. Aborting.")), !headerSuffices);
    }

    void replyCompleteInTheLastSlice()
    {
        World world;
        world.tracker->setThirdPartyActive(true);
        world.server.enqueue(HttpTestServer::Reply(204));
        QVERIFY(world.provider->isBackendReady(OffboardServices::ThirdPartyKeyword, 0));
        world.send();
        // The reply is there before the wait starts; a wait of no time at all still takes it.
        QVERIFY(world.provider->connection()->waitForReadyRead(10000));
        const auto reply = world.provider->waitForReply(0, false);
        QVERIFY(reply.first);
        QCOMPARE(reply.second.statusCode(), 204);
    }

    void peerClosesEarly()
    {
        World world;
        LogCapture log;
        world.tracker->setThirdPartyActive(true);
        // Ten bytes are promised and four arrive before the close, so the reply can never be
        // completed.
        world.server.enqueue(HttpTestServer::Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123").thenClose());
        QVERIFY(world.provider->isBackendReady(OffboardServices::ThirdPartyKeyword, 0));
        world.send();
        // Ends when the connection closes, long before the time-out.
        QVERIFY(!world.provider->waitForReply(10 * 60 * 1000, false).first);
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Connection closed before the reply was complete.")));
    }

    void bodyUntilClose()
    {
        World world;
        world.tracker->setThirdPartyActive(true);
        // Here the close marks the end of the body, so the same event that spoils the reply in
        // peerClosesEarly() completes this one.
        world.server.enqueue(HttpTestServer::Reply(200).body("to the end").untilClose());
        QVERIFY(world.provider->isBackendReady(OffboardServices::ThirdPartyKeyword, 0));
        world.send();
        const auto reply = world.provider->waitForReply(10 * 60 * 1000, false);
        QVERIFY(reply.first);
        QCOMPARE(reply.second.body(), QByteArray("to the end"));
    }

    void abortBeforeAndDuringTheWait()
    {
        World world;
        LogCapture log;
        world.tracker->setThirdPartyActive(true);
        world.server.enqueue(HttpTestServer::Reply::silence());
        QVERIFY(world.provider->isBackendReady(OffboardServices::ThirdPartyKeyword, 0));
        world.send();

        // The abort is remembered: given before the wait starts, it still ends that wait.
        world.provider->abort();
        QVERIFY(!world.provider->waitForReply(10 * 60 * 1000, false).first);
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Aborted by user.")));

        // Without this the second wait would end on the old abort and prove nothing; the log is
        // cleared for the same reason.
        world.provider->clearAborted();
        log.clear();
        auto running = QtConcurrent::run([&] { return world.provider->waitForReply(10 * 60 * 1000, false); });
        // This may run before or after the other thread has begun to wait; the result must be the
        // same. The limit of 20 seconds below is far under the ten minutes of the wait, so only
        // the abort can finish it in time.
        world.provider->abort();
        QTRY_VERIFY_WITH_TIMEOUT(running.isFinished(), 20000);
        QVERIFY(!running.result().first);
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Aborted by user.")));
    }

    void recordedFile_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("slotGiven");
        QTest::addColumn<bool>("remove");
        QTest::newRow("found, kept") << true << true << false;
        QTest::newRow("found, removed") << true << true << true;
        QTest::newRow("file missing") << false << true << false;
        QTest::newRow("slot missing, kept") << false << false << false;
        QTest::newRow("slot missing, removed") << false << false << true;
    }
    void recordedFile()
    {
        QFETCH(bool, present);
        QFETCH(bool, slotGiven);
        QFETCH(bool, remove);
        World world;
        LogCapture log;
        const QString path = world.root.path(QStringLiteral("/dev/shmem/rec.pcm"));
        if (present)
            world.writeRecording(QStringLiteral("/dev/shmem/rec.pcm"));
        RecognizerIntent intent;
        intent.hints.append(RecognizerHint());
        intent.hints.append(RecognizerHint());
        if (slotGiven)
            intent.hints[0].values.insert(8312, path);
        const QString found = world.provider->getRecordedFile(intent, 8312, remove);
        QCOMPARE(found, present ? path : QString());
        QCOMPARE(found.isNull(), !present);
        QCOMPARE(log.containsPart(QtWarningMsg, QStringLiteral("Missing recorded file.")), !present);
        // Removing takes the slot out of the first hint whether or not a file was found. Keeping
        // creates a missing slot with an empty value, so it is present afterwards in all three
        // kept rows.
        QCOMPARE(intent.hints[0].values.contains(8312), !remove);
        if (!remove && !slotGiven)
            QVERIFY(intent.hints[0].values.value(8312).isEmpty());
        QVERIFY(intent.hints[1].values.isEmpty());
    }

    void followsTheTracker()
    {
        World world;
        world.tracker->setCapabilities(3);
        QTRY_COMPARE(world.provider->capabilities(), quint16(3));
        ServiceFactory::unregisterService(world.tracker.get());
        world.tracker.reset();
        // The last known capabilities outlive the tracker, but the third-party check below needs
        // the tracker itself and so fails.
        QCOMPARE(world.provider->capabilities(), quint16(3));
        LogCapture log;
        QVERIFY(!world.provider->isBackendReady(OffboardServices::ThirdPartyKeyword, 0));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("No NetworkPermissionsTracker registered")));
    }
};

QTEST_GUILESS_MAIN(TestRemoteProviderStrategy)
#include "tst_remoteproviderstrategy.moc"
