/*
 * Checks how OffboardServices turns a request URL set for an application into HttpBackendClient
 * objects, when it refuses to, and who owns the result. The first test goes the whole way: it sets
 * the URL of a local HttpTestServer, creates a client, connects it and reads the request back from
 * the server. The others open no connection and look at warnings, locking and thread affinity.
 */
#include "httptestserver.h"
#include "logcapture.h"

#include "services/http/httpbackendclient.h"
#include "services/http/offboardservices.h"

#include <QPointer>
#include <QtConcurrent>
#include <QtTest>

class TestOffboardServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createsConnectionsToTheSetUrl();
    void givesNoConnection_data();
    void givesNoConnection();
    void httpClientMutexIsRecursive();
    void ownsConnectionsMadeInAPoolThread();
};

void TestOffboardServices::createsConnectionsToTheSetUrl()
{
    HttpTestServer server;
    server.enqueue(HttpTestServer::Reply(200).body("ok"));
    OffboardServices services;
    services.setRequestUrl(OffboardServices::SpeechToText, server.url(QStringLiteral("/stt/v2")));
    services.setExtraHeader("HU-Version", "H42.7");
    QCOMPARE(services.createRequestUrl(OffboardServices::SpeechToText), server.url(QStringLiteral("/stt/v2")));
    QVERIFY(services.createRequestUrl(OffboardServices::ThirdPartyKeyword).isEmpty());

    // The client comes back configured but unconnected: host and port are taken from the URL and
    // the extra header set on the services is already in place. The socket opens at
    // connectToBackend() further down.
    HttpBackendClient* connection = services.createConnection(OffboardServices::SpeechToText);
    QVERIFY(connection);
    QCOMPARE(connection->host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(connection->port(), server.port());
    QCOMPARE(connection->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(connection->extraHeaders().value("HU-Version"), QByteArray("H42.7"));
    QCOMPARE(services.connectionsCreated(), 1);

    HttpBackendClient* second = services.createConnection(OffboardServices::SpeechToText);
    QVERIFY(second && second != connection);
    QCOMPARE(services.connectionsCreated(), 2);

    QVERIFY(connection->connectToBackend());
    QVERIFY(connection->sendRequest(connection->createHttpRequest(HttpMethod::Post,
                                                                  services.createRequestUrl(OffboardServices::SpeechToText))));
    QVERIFY(server.waitForRequests(1));
    QVERIFY(server.requests().at(0).raw.startsWith("POST /stt/v2 HTTP/1.1\r\n"));
}

void TestOffboardServices::givesNoConnection_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("warning");

    QTest::newRow("no URL") << QString() << true << QStringLiteral("No request URL set for application 9");
    QTest::newRow("https") << QStringLiteral("https://example.org/x") << true << QStringLiteral("Not a plain http URL");
    QTest::newRow("no host") << QStringLiteral("http:///x") << true << QStringLiteral("Not a plain http URL");
    QTest::newRow("unavailable") << QStringLiteral("http://127.0.0.1/x") << false << QStringLiteral("No connection available");
}

void TestOffboardServices::givesNoConnection()
{
    QFETCH(QString, url);
    QFETCH(bool, available);
    QFETCH(QString, warning);

    OffboardServices services;
    // The "no URL" row leaves the setter uncalled, so it covers an application that was never
    // given a URL, not one given an empty one.
    if (!url.isEmpty())
        services.setRequestUrl(OffboardServices::ThirdPartyKeyword, url);
    services.setConnectionsAvailable(available);
    LogCapture log;
    QVERIFY(!services.createConnection(OffboardServices::ThirdPartyKeyword));
    QVERIFY2(log.containsPart(QtWarningMsg, warning), qPrintable(log.messages().join('\n')));
    QCOMPARE(services.connectionsCreated(), 0);
}

void TestOffboardServices::httpClientMutexIsRecursive()
{
    OffboardServices services;
    QRecursiveMutex* mutex = services.httpClientMutex();
    QCOMPARE(mutex, services.httpClientMutex());
    QMutexLocker outer(mutex);
    QMutexLocker inner(mutex); // a holder locks it again
    // The attempt has to come from another thread, because tryLock() by the holder would succeed
    // on a recursive mutex. result() blocks until the attempt is over, while outer and inner still
    // hold the lock.
    const bool otherThreadGotIt = QtConcurrent::run([mutex] {
        const bool locked = mutex->tryLock();
        if (locked)
            mutex->unlock();
        return locked;
    }).result();
    QVERIFY(!otherThreadGotIt);
}

void TestOffboardServices::ownsConnectionsMadeInAPoolThread()
{
    auto services = std::make_unique<OffboardServices>();
    services->setRequestUrl(OffboardServices::ThirdPartyDialog, QStringLiteral("http://127.0.0.1:1/x"));
    OffboardServices* raw = services.get();
    // An object made in a pool thread would normally belong to that thread, which runs no event
    // loop for it. The client is expected in the thread of the services instead, and to be
    // destroyed with them; the QPointer turns null when that happens. Nothing has to listen at the
    // URL, as the client is not connected.
    QPointer<HttpBackendClient> connection = QtConcurrent::run([raw] {
        return raw->createConnection(OffboardServices::ThirdPartyDialog);
    }).result();
    QVERIFY(connection);
    QCOMPARE(connection->thread(), services->thread());
    services.reset();
    QVERIFY(connection.isNull());
}

QTEST_GUILESS_MAIN(TestOffboardServices)
#include "tst_offboardservices.moc"
