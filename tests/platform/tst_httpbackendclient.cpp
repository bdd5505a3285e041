/*
 * Drives an HTTP client over real loopback connections against a scripted test server and checks
 * bytes, states, errors and log texts on both sides. A test queues the server's replies first,
 * then connects, sends a request and takes the reply, either whole through readReply() or piece by
 * piece through readInSlices(). The server's record of requests shows what reached it and on which
 * connection. Log captures and signal spies have to exist before the step they observe, since they
 * see only what happens after their creation.
 */
#include "httptestserver.h"
#include "logcapture.h"

#include "services/http/httpbackendclient.h"
#include "services/http/httpreplyreader.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QtTest>

#include <cerrno>
#include <memory>

namespace {

// Returns a client that is not yet connected, so a test can attach spies first. Reply processing
// is switched off because these tests fetch the reply themselves; processesRepliesWhenAsked()
// builds its client directly to keep it on.
std::unique_ptr<HttpBackendClient> clientFor(const HttpTestServer& server)
{
    auto client = std::make_unique<HttpBackendClient>(QStringLiteral("127.0.0.1"), server.port());
    client->disableReplyProcessing();
    return client;
}

// Reads a reply slice by slice, the way a caller that must notice an abort does.
HttpData readInSlices(HttpBackendClient& client, qint64 maximumSize = HttpReplyReader::DefaultMaximumSize)
{
    HttpReplyReader reader(HttpReplyReader::Reply, maximumSize);
    QElapsedTimer timer;
    timer.start();
    // Ends on a complete reply, a failed one, or after 30 seconds. The clock is checked only
    // between waits, so the limit can be overrun by about one wait of 500 ms.
    while (!reader.isComplete() && !reader.hasFailed() && timer.elapsed() < 30000) {
        // A false result means either that nothing came in this slice or that the connection is
        // gone, and only the state tells them apart. While connected the loop simply tries again;
        // once unconnected, finish() tells the reader that no more bytes will follow, so it can
        // settle the reply instead of spinning until the time limit.
        if (client.waitForReadyRead(500))
            reader.feed(client.read());
        else if (client.state() == QAbstractSocket::UnconnectedState)
            reader.finish();
    }
    // May be incomplete or failed, so callers check isComplete() or hasError() where it matters.
    return reader.httpData();
}

} // namespace

// Qt Test runs the private slots in order of declaration and calls readsRepliesInSegments() once
// per row of its _data() slot. The tests share no members: each sets up its own server and client,
// so one can be changed or run alone.
class TestHttpBackendClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendsTheExactRequest();
    void processesRepliesWhenAsked();
    void readsRepliesInSegments_data();
    void readsRepliesInSegments();
    void replyThatNeverCompletes();
    void silentServer();
    void serverClosesTheConnection();
    void bodyUntilClose();
    void oversizeReplyFails();
    void refusesHeaderInjection();
    void keepsTheConnectionAndDropsLeftovers();
    void worksFromAPoolThread();
    void connectionRefused();
};

void TestHttpBackendClient::sendsTheExactRequest()
{
    HttpTestServer server;
    QVERIFY(server.isListening());
    server.enqueue(HttpTestServer::Reply(200).body("fine"));
    auto client = clientFor(server);
    QCOMPARE(client->outgoingPort(), quint16(0));
    QSignalSpy states(client.get(), &BackendClient::stateChanged);
    QVERIFY(client->connectToBackend());
    QVERIFY(client->outgoingPort() != 0);
    QCOMPARE(states.last().at(0).value<QAbstractSocket::SocketState>(), QAbstractSocket::ConnectedState);

    // The space in the query has to arrive as %20, because a bare space would end the target in
    // the request line.
    HttpData request = client->createHttpRequest(HttpMethod::Post, server.url(QStringLiteral("/stt?SessionID=1 2")));
    request.headers().insert("Content-Type", "text/xml");
    request.headers().insert("Content-Length", "4");
    request.setBody("<a/>");
    // Path is an attribute meant for the client, so only a=1 may appear in the Cookie line.
    request.setCookies({"a=1; Path=/"});
    QVERIFY(client->sendRequest(request));
    QVERIFY(server.waitForRequests(1));
    const HttpTestServer::Request received = server.requests().at(0);
    // Compared byte for byte, so header order counts: Host comes first and Content-Length precedes
    // Content-Type although it was inserted later. The length of 4 matches the four characters of
    // <a/>.
    QCOMPARE(received.raw, QByteArray("POST /stt?SessionID=1%202 HTTP/1.1\r\n"
                                      "Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"
                                      "Content-Length: 4\r\n"
                                      "Content-Type: text/xml\r\n"
                                      "Cookie: a=1\r\n\r\n<a/>"));
    const HttpData reply = client->readReply(10000);
    QVERIFY(reply.isComplete());
    QCOMPARE(reply.statusCode(), 200);
    QCOMPARE(reply.body(), QByteArray("fine"));
}

void TestHttpBackendClient::processesRepliesWhenAsked()
{
    HttpTestServer server;
    server.enqueue(HttpTestServer::Reply(204));
    HttpBackendClient client(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(client.isReplyProcessingEnabled());
    QSignalSpy replies(&client, &HttpBackendClient::replyReceived);
    QVERIFY(client.connectToBackend());
    QVERIFY(client.sendRequest(client.createHttpRequest(HttpMethod::Get, server.url())));
    // Nothing waits between sending and counting, so with processing enabled sendRequest() must
    // have read the reply and emitted the signal before it returned.
    QCOMPARE(replies.count(), 1);
    const HttpData reply = replies.at(0).at(0).value<HttpData>();
    QVERIFY(reply.isComplete());
    QCOMPARE(reply.statusCode(), 204);
}

void TestHttpBackendClient::readsRepliesInSegments_data()
{
    // A chunkSize of 0 leaves the reply unchunked; other values are the size of one chunk.
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("segment");
    QTest::addColumn<int>("bodySize");

    QTest::newRow("length, 1-byte segments") << 0 << 1 << 300;
    QTest::newRow("length, 7-byte segments") << 0 << 7 << 5000;
    // 400 bytes make 25 chunks of 16, and segments of 3 bytes cut through size lines, data and
    // line ends alike.
    QTest::newRow("chunked, 3-byte segments") << 16 << 3 << 400;
    // Here a segment of 1024 bytes is larger than a chunk of 1000, so a single read can hold the
    // end of one chunk and the start of the next.
    QTest::newRow("chunked, 1 KiB segments") << 1000 << 1024 << 100000;
}

void TestHttpBackendClient::readsRepliesInSegments()
{
    QFETCH(int, chunkSize);
    QFETCH(int, segment);
    QFETCH(int, bodySize);

    // The repeating alphabet makes lost, doubled or swapped pieces visible, which a body of one
    // repeated letter would hide when the length still fits.
    QByteArray body;
    for (int i = 0; i < bodySize; ++i)
        body.append(char('a' + i % 26));
    HttpTestServer::Reply reply = HttpTestServer::Reply(200).header("Content-Type", "text/plain").body(body).inSegments(segment, 1);
    if (chunkSize > 0)
        reply.chunked(chunkSize);
    HttpTestServer server;
    server.enqueue(reply);
    auto client = clientFor(server);
    QVERIFY(client->connectToBackend());
    QVERIFY(client->sendRequest(client->createHttpRequest(HttpMethod::Post, server.url())));
    const HttpData received = readInSlices(*client);
    QVERIFY(received.isComplete());
    // Asked for in lower case although the server sends Content-Type, as header names are
    // case-insensitive.
    QCOMPARE(received.header("content-type"), QByteArray("text/plain"));
    QCOMPARE(received.body(), body);
}

// Running out of time is not a failure of the reply: the header is there, the body is short, no
// error is set and the connection stays open. The caller must therefore check isComplete() as well
// as hasError().
void TestHttpBackendClient::replyThatNeverCompletes()
{
    LogCapture log;
    HttpTestServer server;
    server.enqueue(HttpTestServer::Reply(200).body(QByteArray(100, 'x')).truncatedTo(60));
    auto client = clientFor(server);
    QVERIFY(client->connectToBackend());
    QVERIFY(client->sendRequest(client->createHttpRequest(HttpMethod::Post, server.url())));
    const HttpData reply = client->readReply(300);
    QVERIFY(reply.isHeaderComplete());
    QVERIFY(!reply.isComplete());
    QVERIFY(!reply.hasError());
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("No complete reply within 300 ms")));
    QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
}

void TestHttpBackendClient::silentServer()
{
    HttpTestServer server;
    server.enqueue(HttpTestServer::Reply::silence());
    auto client = clientFor(server);
    QVERIFY(client->connectToBackend());
    QVERIFY(client->sendRequest(client->createHttpRequest(HttpMethod::Post, server.url())));
    // Makes sure that the request has arrived, so the empty wait below is due to the server's
    // silence and not to a request still on its way.
    QVERIFY(server.waitForRequests(1));
    QVERIFY(!client->waitForReadyRead(100));
    QVERIFY(client->read().isEmpty());
    QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
    // The local port serves as the identity of the connection: if it is unchanged,
    // reconnectIfNeeded() kept the socket instead of opening another.
    const quint16 port = client->outgoingPort();
    QVERIFY(client->reconnectIfNeeded());
    QCOMPARE(client->outgoingPort(), port); // the silent connection is still usable
}

void TestHttpBackendClient::serverClosesTheConnection()
{
    LogCapture log;
    HttpTestServer server;
    // The first request is answered by closing the connection, the second, sent after
    // reconnecting, by a normal reply.
    server.enqueue(HttpTestServer::Reply::close());
    server.enqueue(HttpTestServer::Reply(200).body("again"));
    auto client = clientFor(server);
    QSignalSpy errors(client.get(), &BackendClient::error);
    QVERIFY(client->connectToBackend());
    QVERIFY(client->sendRequest(client->createHttpRequest(HttpMethod::Post, server.url())));
    // Goes through the unconnected branch of readInSlices(), where finish() turns a reply that
    // never began into an error.
    const HttpData reply = readInSlices(*client);
    QVERIFY(!reply.isComplete());
    QVERIFY(reply.hasError());
    QCOMPARE(client->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<QAbstractSocket::SocketError>(), QAbstractSocket::RemoteHostClosedError);
    QCOMPARE(client->socketError(), QAbstractSocket::RemoteHostClosedError);
    QCOMPARE(client->nativeErrorCode(), 0); // an orderly close is no error of the system
    QVERIFY(!client->errorString().isEmpty());
    QVERIFY(!client->waitForReadyRead(1000)); // at once, not after a second

    QVERIFY(client->reconnectIfNeeded());
    QCOMPARE(client->socketError(), QAbstractSocket::UnknownSocketError); // the new connection cleared it
    QVERIFY(client->errorString().isEmpty());
    QVERIFY(client->sendRequest(client->createHttpRequest(HttpMethod::Post, server.url())));
    QCOMPARE(client->readReply(10000).body(), QByteArray("again"));
    // Connections are counted from 1, so 2 proves that the second request travelled on a new one.
    QCOMPARE(server.requests().at(1).connection, 2);
}

// The close itself marks the end of this body, so the same event that is an error in
// serverClosesTheConnection() has to yield a complete reply here.
void TestHttpBackendClient::bodyUntilClose()
{
    HttpTestServer server;
    server.enqueue(HttpTestServer::Reply(200).body("to the end").untilClose().inSegments(4, 2));
    auto client = clientFor(server);
    LogCapture log;
    QVERIFY(client->connectToBackend());
    QVERIFY(client->sendRequest(client->createHttpRequest(HttpMethod::Get, server.url())));
    const HttpData reply = client->readReply(10000);
    QVERIFY(reply.isComplete());
    QCOMPARE(reply.body(), QByteArray("to the end"));
}

void TestHttpBackendClient::oversizeReplyFails()
{
    LogCapture log;
    HttpTestServer server;
    server.enqueue(HttpTestServer::Reply(200).body(QByteArray(200000, 'x')).chunked(4096));
    server.enqueue(HttpTestServer::Reply::oversize(qint64(64) << 20));
    auto client = clientFor(server);
    // The first body of 200000 bytes is twice this limit, and the second reply, asked for at 64 <<
    // 20 or 67108864 bytes, is far beyond it.
    client->setMaximumReplySize(100000);
    QVERIFY(client->connectToBackend());

    QVERIFY(client->sendRequest(client->createHttpRequest(HttpMethod::Post, server.url())));
    HttpData reply = client->readReply(10000);
    QVERIFY(reply.hasError());
    QVERIFY(!reply.isComplete());
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("larger than 100000 bytes")));

    // Both replies cause the same warning text; without clearing, the second check would pass on
    // the first reply's warning.
    log.clear();
    QVERIFY(client->reconnectIfNeeded());
    QVERIFY(client->sendRequest(client->createHttpRequest(HttpMethod::Post, server.url())));
    reply = client->readReply(10000);
    QVERIFY(reply.hasError());
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("larger than 100000 bytes")));
    client->disconnectFromBackend();
}

void TestHttpBackendClient::refusesHeaderInjection()
{
    LogCapture log;
    HttpTestServer server;
    server.enqueue(HttpTestServer::Reply(200));
    auto client = clientFor(server);
    QVERIFY(client->connectToBackend());
    HttpData request = client->createHttpRequest(HttpMethod::Post, server.url());
    // Written out as it stands, the line break would end the Keyword header and make X-Injected a
    // header of its own.
    request.headers().insert("Keyword", "weather\r\nX-Injected: 1");
    QVERIFY(!client->sendRequest(request));
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Refusing to send the request")));

    // The refusal concerns the request, not the connection: the corrected request goes out without
    // reconnecting.
    request.headers().insert("Keyword", "weather");
    QVERIFY(client->sendRequest(request));
    QVERIFY(server.waitForRequests(1));
    // Exactly one request shows that nothing of the refused one was sent ahead of the good one.
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.requests().at(0).header("Keyword"), QByteArray("weather"));
    QVERIFY(!server.requests().at(0).raw.contains("X-Injected"));
}

void TestHttpBackendClient::keepsTheConnectionAndDropsLeftovers()
{
    HttpTestServer server;
    // The first reply carries bytes after its announced end; they must not spoil the second.
    server.enqueue(HttpTestServer::Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none" "HTTP/1.1 500 Stale\r\n\r\n"));
    server.enqueue(HttpTestServer::Reply(200).body("two"));
    auto client = clientFor(server);
    QVERIFY(client->connectToBackend());
    QVERIFY(client->sendRequest(client->createHttpRequest(HttpMethod::Post, server.url())));
    QCOMPARE(client->readReply(10000).body(), QByteArray("one"));
    QVERIFY(client->reconnectIfNeeded());
    QVERIFY(client->sendRequest(client->createHttpRequest(HttpMethod::Post, server.url())));
    const HttpData second = client->readReply(10000);
    QCOMPARE(second.statusCode(), 200);
    QCOMPARE(second.body(), QByteArray("two"));
    // A client that got rid of the leftovers by opening a new connection would fail here, with a
    // count of 2.
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.requests().at(1).connection, 1);
}

void TestHttpBackendClient::worksFromAPoolThread()
{
    HttpTestServer server;
    server.enqueue(HttpTestServer::Reply(200).body("from the pool").inSegments(5, 1));
    auto client = clientFor(server);
    QSignalSpy states(client.get(), &BackendClient::stateChanged);
    const QString url = server.url();
    // The client is made in the test's thread but connected, used and disconnected inside the
    // task, so its socket is opened and closed in one thread. It is captured by reference and must
    // outlive the task. The early returns carry distinct texts, so a failed comparison names the
    // step that went wrong.
    QFuture<QByteArray> future = QtConcurrent::run([&client, url] {
        if (!client->reconnectIfNeeded())
            return QByteArray("no connection");
        if (!client->sendRequest(client->createHttpRequest(HttpMethod::Post, url)))
            return QByteArray("not sent");
        const HttpData reply = readInSlices(*client);
        client->disconnectFromBackend();
        return reply.body();
    });
    // Keeps the client alive until the task is done, and the spy is read only after that, when no
    // more signals come from the task.
    future.waitForFinished();
    QCOMPARE(future.result(), QByteArray("from the pool"));
    QVERIFY(states.count() >= 3);
    QCOMPARE(states.last().at(0).value<QAbstractSocket::SocketState>(), QAbstractSocket::UnconnectedState);
}

void TestHttpBackendClient::connectionRefused()
{
    // The inner scope destroys the server after its port is noted, which leaves a port that was
    // just in use but has no listener, so connecting is refused.
    quint16 port;
    {
        HttpTestServer gone;
        port = gone.port();
    }
    LogCapture log;
    HttpBackendClient client(QStringLiteral("127.0.0.1"), port);
    QSignalSpy errors(&client, &BackendClient::error);
    QVERIFY(!client.connectToBackend());
    QVERIFY(!client.reconnectIfNeeded());
    QCOMPARE(client.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(errors.at(0).at(0).value<QAbstractSocket::SocketError>(), QAbstractSocket::ConnectionRefusedError);
    // The kind and the system's code stand beside the text.
    QCOMPARE(client.socketError(), QAbstractSocket::ConnectionRefusedError);
    QCOMPARE(client.nativeErrorCode(), ECONNREFUSED);
    QVERIFY(!client.errorString().isEmpty());
    // Without a connection, sending and waiting have to report failure through their return
    // values.
    QVERIFY(!client.sendRequest(client.createHttpRequest(HttpMethod::Post, QStringLiteral("http://127.0.0.1/"))));
    QVERIFY(!client.waitForReadyRead(1000));
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHttpBackendClient)
#include "tst_httpbackendclient.moc"
