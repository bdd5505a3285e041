#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// A small HTTP/1.1 server for tests, on a thread of its own, listening on 127.0.0.1 at a port
// the system picks. It records every request it receives, byte for byte, and answers each one
// with the next scripted reply (in the order they were queued; when none is left, with the
// default reply, "404 Not Found" with an empty body). A connection stays open after a reply
// unless the reply closes it, so a client may send several requests over one connection; the
// server serves its connections one reply at a time.
//
// A reply is a list of steps run in order: send bytes, pause, send filler bytes, close the
// connection, or fall silent (keep the connection open and answer nothing more on it). Build
// one with the Reply helpers:
//
//     server.enqueue(HttpTestServer::Reply(200).header("Content-Type", "text/xml").body("<a/>"));
//     server.enqueue(HttpTestServer::Reply(200).body(data).inSegments(1024, 5)); // 1 KiB / 5 ms
//     server.enqueue(HttpTestServer::Reply(200).body(data).chunked(100));        // chunked
//     server.enqueue(HttpTestServer::Reply::silence());                         // never answers
//     server.enqueue(HttpTestServer::Reply(200).body(data).truncatedTo(30));     // 30 bytes, then silence
//     server.enqueue(HttpTestServer::Reply::oversize(64 << 20));                // announces and streams 64 MiB
//
// Requests are complete after their header and "Content-Length" bytes of body; chunked request
// bodies are not read. Time-outs of the waits below only bound a hang.
class HttpTestServer
{
public:
    struct Step
    {
        enum Kind { Send, Pause, Fill, Close, Silence };
        Kind kind;
        QByteArray bytes; // Send
        int msecs = 0;    // Pause
        qint64 count = 0; // Fill
    };

    class Reply
    {
    public:
        explicit Reply(int status = 200, const QByteArray& reason = QByteArray());

        Reply& header(const QByteArray& name, const QByteArray& value);
        Reply& body(const QByteArray& body);
        // The body in chunks of this size ("Transfer-Encoding: chunked", no length).
        Reply& chunked(int chunkSize);
        // No "Content-Length": the body ends when the server closes the connection.
        Reply& untilClose();
        // The raw reply written in pieces of `size` bytes with a pause of `pauseMsecs` between them.
        Reply& inSegments(int size, int pauseMsecs);
        // Only the first `bytes` bytes of the raw reply are sent, then the connection falls silent.
        Reply& truncatedTo(int bytes);
        Reply& pauseFirst(int msecs);
        Reply& thenClose();

        // Exactly these bytes.
        static Reply raw(const QByteArray& bytes);
        // No answer; the connection stays open.
        static Reply silence();
        // The connection is closed without an answer.
        static Reply close();
        // A 200 reply announcing `bytes` bytes of body and streaming them until sent or the
        // client goes away.
        static Reply oversize(qint64 bytes);

        QByteArray rawBytes() const; // the reply as one block (no pauses, no filler)
        std::vector<Step> steps() const;

    private:
        int m_status;
        QByteArray m_reason;
        QList<QPair<QByteArray, QByteArray>> m_headers;
        QByteArray m_body;
        int m_chunkSize = 0;
        bool m_untilClose = false;
        int m_segmentSize = 0;
        int m_segmentPause = 0;
        int m_truncate = -1;
        int m_pauseFirst = 0;
        bool m_close = false;
        bool m_raw = false;
        QByteArray m_rawBytes;
        bool m_silence = false;
        qint64 m_oversize = -1;
    };

    struct Request
    {
        QByteArray raw;
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers; // as sent, in order
        QByteArray body;
        int connection = 0; // which accepted connection carried it, from 1

        QByteArray header(const QByteArray& name) const; // first of that name, case ignored
        QByteArray rawHeader() const;                     // raw up to and including the empty line
    };

    HttpTestServer();
    ~HttpTestServer();

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool isListening() const { return m_listenFd >= 0; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port><path>".
    QString url(const QString& path = QStringLiteral("/")) const;

    void enqueue(const Reply& reply);
    void setDefaultReply(const Reply& reply);

    QList<Request> requests() const;
    int requestCount() const;
    bool waitForRequests(int count, int msecs = 30000) const;
    int connectionCount() const;
    // Connections the client closed (or that failed) so far.
    int closedByClient() const;
    // Waits until `count` connections have been closed by the client.
    bool waitForClientCloses(int count, int msecs = 30000) const;

private:
    struct Connection;

    void run();
    void serve(Connection& connection);
    bool sendAll(int fd, const char* data, qint64 size);
    bool pause(int msecs);

    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stop = false;
    std::deque<Reply> m_replies;
    Reply m_defaultReply;
    QList<Request> m_requests;
    int m_connections = 0;
    int m_closedByClient = 0;
};
