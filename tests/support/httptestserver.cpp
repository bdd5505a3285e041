/*
 * Plays scripted HTTP replies from one background thread. The constructor opens a wake pipe and a
 * loopback socket and starts run(), whose poll loop accepts connections, gathers their bytes and
 * hands each connection to serve(). serve() cuts complete requests out of the buffer, records them
 * and carries out the steps of the chosen reply through sendAll() and pause(). The test's threads
 * share the reply queue, the recorded requests and the counters with it under m_mutex, and
 * m_changed tells waiting tests of progress. The destructor writes to the wake pipe, which run(),
 * sendAll() and pause() all poll, so that it can join the thread.
 */
#include "httptestserver.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// An unlisted status such as 418 gets the placeholder "Status", so that the status line still has
// its third part.
QByteArray defaultReason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Where the request at the start of `buffer` ends; -1 while it is incomplete.
int requestEnd(const QByteArray& buffer)
{
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return -1;
    // Stays 0 without a Content-Length header, and becomes 0 when the value is not a number; the
    // request then ends at the empty line.
    qint64 length = 0;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    for (const QByteArray& line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    // The 4 covers the "\r\n\r\n" itself. With headerEnd 50 and a length of 10 the request ends at
    // 64: a buffer of 60 bytes gives -1, one of 80 gives 64 and leaves 16 bytes for the next
    // request.
    const qint64 end = headerEnd + 4 + length;
    return buffer.size() >= end ? int(end) : -1;
}

// Expects exactly one complete request, as cut off by requestEnd(), so the empty line is known to
// be there.
HttpTestServer::Request parseRequest(const QByteArray& raw)
{
    HttpTestServer::Request request;
    request.raw = raw;
    const int headerEnd = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = raw.left(headerEnd).split('\n');
    // value() yields an empty array for a missing part, so a malformed request line leaves method
    // or target empty instead of failing.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // Splitting at '\n' leaves the '\r' on a line, except on the last one, whose '\r' was cut
        // off at headerEnd.
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append(qMakePair(line.left(colon), line.mid(colon + 1).trimmed()));
    }
    request.body = raw.mid(headerEnd + 4);
    return request;
}

} // namespace

HttpTestServer::Reply::Reply(int status, const QByteArray& reason)
    : m_status(status), m_reason(reason.isEmpty() ? defaultReason(status) : reason)
{
}

HttpTestServer::Reply& HttpTestServer::Reply::header(const QByteArray& name, const QByteArray& value)
{
    m_headers.append(qMakePair(name, value));
    return *this;
}

HttpTestServer::Reply& HttpTestServer::Reply::body(const QByteArray& body)
{
    m_body = body;
    return *this;
}

HttpTestServer::Reply& HttpTestServer::Reply::chunked(int chunkSize)
{
    // At least 1, because 0 means "not chunked" in rawBytes() and the chunk loop advances by this
    // value.
    m_chunkSize = qMax(1, chunkSize);
    return *this;
}

HttpTestServer::Reply& HttpTestServer::Reply::untilClose()
{
    m_untilClose = true;
    // Without a length only the end of the connection marks the end of the body, so steps() has to
    // add a Close step.
    m_close = true;
    return *this;
}

HttpTestServer::Reply& HttpTestServer::Reply::inSegments(int size, int pauseMsecs)
{
    // At least 1, because 0 means "in one piece" in steps().
    m_segmentSize = qMax(1, size);
    m_segmentPause = pauseMsecs;
    return *this;
}

HttpTestServer::Reply& HttpTestServer::Reply::truncatedTo(int bytes)
{
    m_truncate = bytes;
    return *this;
}

HttpTestServer::Reply& HttpTestServer::Reply::pauseFirst(int msecs)
{
    m_pauseFirst = msecs;
    return *this;
}

HttpTestServer::Reply& HttpTestServer::Reply::thenClose()
{
    m_close = true;
    return *this;
}

HttpTestServer::Reply HttpTestServer::Reply::raw(const QByteArray& bytes)
{
    Reply reply;
    reply.m_raw = true;
    reply.m_rawBytes = bytes;
    return reply;
}

HttpTestServer::Reply HttpTestServer::Reply::silence()
{
    Reply reply;
    reply.m_silence = true;
    return reply;
}

HttpTestServer::Reply HttpTestServer::Reply::close()
{
    // Raw with no bytes: steps() then yields no Send, only the Close.
    Reply reply;
    reply.m_raw = true;
    reply.m_close = true;
    return reply;
}

HttpTestServer::Reply HttpTestServer::Reply::oversize(qint64 bytes)
{
    Reply reply;
    reply.m_oversize = bytes;
    return reply;
}

QByteArray HttpTestServer::Reply::rawBytes() const
{
    if (m_raw)
        return m_rawBytes;
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(m_status) + ' ' + m_reason + "\r\n";
    bool hasLength = false;
    for (const auto& header : m_headers) {
        raw += header.first + ": " + header.second + "\r\n";
        // A Content-Length given through header() is kept as it is and suppresses the computed
        // one, so a reply can announce a length that differs from its body.
        hasLength = hasLength || header.first.toLower() == "content-length";
    }
    // These statuses carry no body in HTTP, so no length is added for them. A body that was set is
    // still appended below.
    const bool bodyless = m_status < 200 || m_status == 204 || m_status == 304;
    if (m_chunkSize > 0)
        raw += "Transfer-Encoding: chunked\r\n";
    else if (!hasLength && !m_untilClose && !bodyless)
        raw += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    raw += "\r\n";
    if (m_chunkSize > 0) {
        // Chunk sizes are written in hexadecimal: a body of 250 bytes with chunk size 100 becomes
        // chunks headed "64", "64" and "32".
        for (int pos = 0; pos < m_body.size(); pos += m_chunkSize) {
            const QByteArray chunk = m_body.mid(pos, m_chunkSize);
            raw += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        // The zero-sized chunk and the empty line after it end the body; an empty body consists of
        // these alone.
        raw += "0\r\n\r\n";
    } else {
        raw += m_body;
    }
    return raw;
}

// Turns the settings into the list serve() carries out. The first pause combines with every kind
// of reply; after it, silence and then oversize take precedence and ignore all other settings.
std::vector<HttpTestServer::Step> HttpTestServer::Reply::steps() const
{
    std::vector<Step> steps;
    if (m_pauseFirst > 0)
        steps.push_back(Step{Step::Pause, {}, m_pauseFirst, 0});
    if (m_silence) {
        steps.push_back(Step{Step::Silence, {}, 0, 0});
        return steps;
    }
    // -1 means unset, so 0 is still an oversize reply, with an empty body. The filler is only a
    // count here; serve() produces the bytes, and the list stays small however large the reply is.
    if (m_oversize >= 0) {
        steps.push_back(Step{Step::Send,
                             "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_oversize) + "\r\n\r\n",
                             0, 0});
        steps.push_back(Step{Step::Fill, {}, 0, m_oversize});
        return steps;
    }
    QByteArray raw = rawBytes();
    if (m_truncate >= 0)
        raw = raw.left(m_truncate);
    // 2500 bytes in segments of 1024 give sends of 1024, 1024 and 452 bytes, with a pause between
    // two sends but none before the first or after the last.
    if (m_segmentSize > 0) {
        for (int pos = 0; pos < raw.size(); pos += m_segmentSize) {
            if (pos > 0 && m_segmentPause > 0)
                steps.push_back(Step{Step::Pause, {}, m_segmentPause, 0});
            steps.push_back(Step{Step::Send, raw.mid(pos, m_segmentSize), 0, 0});
        }
    } else if (!raw.isEmpty()) {
        steps.push_back(Step{Step::Send, raw, 0, 0});
    }
    // Truncation wins over closing: even after thenClose() the client is left waiting for the rest
    // on an open connection.
    if (m_truncate >= 0)
        steps.push_back(Step{Step::Silence, {}, 0, 0});
    else if (m_close)
        steps.push_back(Step{Step::Close, {}, 0, 0});
    return steps;
}

QByteArray HttpTestServer::Request::header(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

QByteArray HttpTestServer::Request::rawHeader() const
{
    const int end = raw.indexOf("\r\n\r\n");
    return end < 0 ? raw : raw.left(end + 4);
}

// Belongs to the server thread alone, in run()'s vector, and so needs no lock. An fd of -1 marks
// it as closed, to be erased at the end of the round. It has no destructor that closes fd, so
// whoever drops it must have closed it.
struct HttpTestServer::Connection
{
    int fd = -1;
    int id = 0;
    QByteArray buffer;
    bool silent = false;
};

// On failure m_listenFd stays -1 and no thread is started, which isListening() shows. The thread
// starts last, once the socket and port it relies on are set.
HttpTestServer::HttpTestServer() : m_defaultReply(404)
{
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // getsockname() overwrites the address with the port the system chose for port 0.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    m_listenFd = fd;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

// The descriptors are closed only after the join, because the thread polls them until it ends.
HttpTestServer::~HttpTestServer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // Nothing reads this byte, so the pipe stays readable and each later poll on it returns at
    // once, in whichever function the thread is.
    if (m_wakePipe[1] >= 0) {
        const char byte = 1;
        (void)!::write(m_wakePipe[1], &byte, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    for (int fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

QString HttpTestServer::url(const QString& path) const
{
    // The port is filled in first, so a "%1" inside path is left as written.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

// The queue is shared by all connections: a reply goes to the next request served, whichever
// connection carries it.
void HttpTestServer::enqueue(const Reply& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back(reply);
}

void HttpTestServer::setDefaultReply(const Reply& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaultReply = reply;
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int HttpTestServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

// Returns at once if the count is already reached, and false if it is still short when the time is
// up.
bool HttpTestServer::waitForRequests(int count, int msecs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(msecs),
                              [&] { return m_requests.size() >= count; });
}

int HttpTestServer::connectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

int HttpTestServer::closedByClient() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closedByClient;
}

bool HttpTestServer::waitForClientCloses(int count, int msecs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(msecs),
                              [&] { return m_closedByClient >= count; });
}

// Returns false when the server is stopping. The end is fixed beforehand, so a poll that returns
// early only waits for what is left. Other connections are not served meanwhile.
bool HttpTestServer::pause(int msecs)
{
    pollfd wake{m_wakePipe[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(msecs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        const int result = ::poll(&wake, 1, int(left.count()));
        if (result > 0)
            return false; // stopping
    }
}

bool HttpTestServer::sendAll(int fd, const char* data, qint64 size)
{
    qint64 sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a send to a closed connection into an error; otherwise SIGPIPE would
        // end the test program.
        const ssize_t count = ::send(fd, data + sent, size_t(size - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            sent += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket's buffer is full. Waiting on the wake pipe as well lets the destructor
            // finish even if the client never reads.
            pollfd entries[2] = {{fd, POLLOUT, 0}, {m_wakePipe[0], POLLIN, 0}};
            ::poll(entries, 2, -1);
            if (entries[1].revents)
                return false; // stopping
            if (entries[0].revents & (POLLERR | POLLHUP))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Handles each complete request in the buffer and leaves an incomplete one for the next call. The
// connection may be closed on return, so the caller must check fd.
void HttpTestServer::serve(Connection& connection)
{
    for (;;) {
        const int end = requestEnd(connection.buffer);
        if (end < 0)
            return;
        Request request = parseRequest(connection.buffer.left(end));
        request.connection = connection.id;
        connection.buffer.remove(0, end);
        Reply reply = m_defaultReply;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.append(request);
            // A silent connection still has its requests recorded but takes no reply, which leaves
            // the queue to the others.
            if (!connection.silent && !m_replies.empty()) {
                reply = m_replies.front();
                m_replies.pop_front();
            }
        }
        // Sent before the reply goes out, so waitForRequests() can return while the client is
        // still waiting for its answer.
        m_changed.notify_all();
        if (connection.silent)
            continue;
        for (const Step& step : reply.steps()) {
            bool ok = true;
            switch (step.kind) {
            case Step::Send:
                ok = sendAll(connection.fd, step.bytes.constData(), step.bytes.size());
                break;
            case Step::Pause:
                ok = pause(step.msecs);
                break;
            case Step::Fill: {
                const QByteArray block(64 * 1024, 'x');
                // The last block is cut to size: 150000 bytes go out as 65536, 65536 and 18928.
                for (qint64 left = step.count; ok && left > 0; left -= block.size())
                    ok = sendAll(connection.fd, block.constData(), qMin<qint64>(left, block.size()));
                break;
            }
            case Step::Close:
                ::shutdown(connection.fd, SHUT_RDWR);
                ::close(connection.fd);
                connection.fd = -1;
                return;
            case Step::Silence:
                connection.silent = true;
                break;
            }
            if (!ok) {
                ::close(connection.fd);
                connection.fd = -1;
                return;
            }
            // Leaves only the steps; the outer loop goes on recording requests already in the
            // buffer.
            if (connection.silent)
                break;
        }
    }
}

void HttpTestServer::run()
{
    std::vector<Connection> connections;
    for (;;) {
        std::vector<pollfd> entries;
        entries.push_back({m_wakePipe[0], POLLIN, 0});
        entries.push_back({m_listenFd, POLLIN, 0});
        // Connection i is watched by entries[i + 2], after the wake pipe and the listening socket.
        for (const Connection& connection : connections)
            entries.push_back({connection.fd, POLLIN, 0});
        if (::poll(entries.data(), entries.size(), -1) < 0 && errno != EINTR)
            break;
        if (entries[0].revents)
            break;
        // Takes one connection a round; further ones stay pending and make the next poll return at
        // once.
        if (entries[1].revents & POLLIN) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                connections.push_back(Connection{fd, ++m_connections, {}, false});
            }
        }
        // A connection accepted in this round has no entry yet; the first bound leaves it for the
        // next round.
        for (size_t i = 0; i + 2 < entries.size() && i < connections.size(); ++i) {
            if (!entries[i + 2].revents)
                continue;
            Connection& connection = connections[i];
            char buffer[65536];
            bool closed = false;
            for (;;) {
                const ssize_t count = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (count > 0) {
                    connection.buffer.append(buffer, int(count));
                    continue;
                }
                if (count < 0 && errno == EINTR)
                    continue;
                // Running out of data leaves the connection open; a count of 0 (end of stream) or
                // another error means it is over.
                closed = !(count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
                break;
            }
            // Comes before the close below, so requests that arrived together with the client's
            // close are still recorded. If serve() closed the connection itself, fd is -1 and it
            // is not counted as closed by the client.
            serve(connection);
            if (closed && connection.fd >= 0) {
                ::close(connection.fd);
                connection.fd = -1;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    ++m_closedByClient;
                }
                m_changed.notify_all();
            }
        }
        // Erasing waits until the loop is done, as it would shift the connections against their
        // entries.
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const Connection& c) { return c.fd < 0; }),
                          connections.end());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                break;
        }
    }
    for (Connection& connection : connections) {
        if (connection.fd >= 0)
            ::close(connection.fd);
    }
}
