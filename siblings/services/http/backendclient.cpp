/*
 * Gives one non-blocking TCP socket blocking calls with time limits by waiting in poll().
 * connectToBackend() tries the resolved addresses in turn and keeps the first descriptor that
 * connects; a negative fd means there is no connection. Incoming bytes pass through one buffer,
 * filled by receiveAvailable() and emptied by read() or discardPendingInput(), and they outlive
 * the socket when the peer closes it. Where a failure ends the connection, the state changes first
 * and setError() signals afterwards, so a directly connected error() receiver already sees
 * UnconnectedState.
 */
#include "services/http/backendclient.h"

#include "services/http/private/backendclient_p.h"
#include "services/private/logging_p.h"

#include <QDeadlineTimer>
#include <QDebug>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Queued connections copy arguments by registered type, so both enums are registered on loading,
// before a receiver in another thread needs them.
void registerSocketMetaTypes()
{
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
}

// A soft limit: receiveAvailable() checks it before each recv(), not after, so with 262143 bytes
// buffered one more 65536-byte chunk is still taken and leaves 327679. read() cuts such a surplus.
constexpr int MaximumReadSize = 256 * 1024;

// poll() on one descriptor for up to `msecs` (negative: no limit), going on after signals.
int pollFor(int fd, short events, int msecs, short* revents)
{
    // QDeadlineTimer takes -1 as no limit, so other negative waits are mapped to it.
    QDeadlineTimer deadline(msecs < 0 ? qint64(-1) : qint64(msecs));
    for (;;) {
        pollfd entry{fd, events, 0};
        // The time left is taken anew each round, so signals do not stretch the wait: interrupted
        // after 400 of 1000 ms, the next poll() gets 600.
        const int result = ::poll(&entry, 1, msecs < 0 ? -1 : int(deadline.remainingTime()));
        if (result < 0 && errno == EINTR)
            continue;
        *revents = entry.revents;
        return result;
    }
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerSocketMetaTypes)

BackendClientPrivate::~BackendClientPrivate()
{
    if (fd >= 0)
        ::close(fd);
}

void BackendClientPrivate::setState(QAbstractSocket::SocketState newState)
{
    if (state == newState)
        return;
    state = newState;
    Q_EMIT q->stateChanged(newState);
}

// The fields are filled before the signal, so a directly connected slot can read errorString() and
// nativeErrorCode() for this very failure.
void BackendClientPrivate::setError(QAbstractSocket::SocketError kind, const QString& text, int nativeCode)
{
    errorString = text;
    socketError = kind;
    nativeErrorCode = nativeCode;
    qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Back end" << host << port << ":" << text;
    Q_EMIT q->error(kind);
}

void BackendClientPrivate::clearError()
{
    errorString.clear();
    socketError = QAbstractSocket::UnknownSocketError;
    nativeErrorCode = 0;
}

// Leaves received and the error fields alone, so buffered bytes stay readable. With no descriptor
// open, ClosingState is skipped, and setState() stays silent if the state is already
// UnconnectedState.
void BackendClientPrivate::closeSocket()
{
    if (fd >= 0) {
        setState(QAbstractSocket::ClosingState);
        ::close(fd);
        fd = -1;
    }
    setState(QAbstractSocket::UnconnectedState);
}

// Drains the socket without waiting, until it would block or the buffer reaches MaximumReadSize.
// True means the connection still stands, not that bytes came in; false can also follow bytes that
// were appended just before the close, so callers look at received.
bool BackendClientPrivate::receiveAvailable()
{
    char buffer[65536];
    while (fd >= 0 && received.size() < MaximumReadSize) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0) {
            received.append(buffer, int(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        const bool closed = count == 0;
        // errno is saved here because close() and the slots run by closeSocket() may overwrite it.
        const int code = closed ? 0 : errno;
        const QString text = closed ? QStringLiteral("The remote host closed the connection")
                                    : QString::fromLocal8Bit(std::strerror(code));
        endOfStream = true;
        closeSocket();
        setError(closed ? QAbstractSocket::RemoteHostClosedError : QAbstractSocket::NetworkError, text, code);
        return false;
    }
    return fd >= 0;
}

// Asks the socket without consuming anything: a zero wait, then MSG_PEEK. recv() giving 0 is an
// orderly close, while a waiting byte counts as open even if a close is queued behind it.
bool BackendClientPrivate::peerClosed()
{
    if (fd < 0)
        return true;
    short revents = 0;
    if (pollFor(fd, POLLIN, 0, &revents) <= 0)
        return false;
    if (revents & (POLLERR | POLLNVAL))
        return true;
    char byte;
    const ssize_t count = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

BackendClient::BackendClient(const QString& host, quint16 port, QObject* parent)
    : QObject(parent), d(new BackendClientPrivate(this))
{
    d->host = host;
    d->port = port;
}

BackendClient::~BackendClient() = default;

QString BackendClient::host() const
{
    return d->host;
}

quint16 BackendClient::port() const
{
    return d->port;
}

quint16 BackendClient::outgoingPort() const
{
    if (d->fd < 0)
        return 0;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(d->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

QAbstractSocket::SocketState BackendClient::state() const
{
    return d->state;
}

QString BackendClient::errorString() const
{
    return d->errorString;
}

QAbstractSocket::SocketError BackendClient::socketError() const
{
    return d->socketError;
}

int BackendClient::nativeErrorCode() const
{
    return d->nativeErrorCode;
}

QMap<QByteArray, QByteArray> BackendClient::extraHeaders() const
{
    return d->extraHeaders;
}

void BackendClient::setExtraHeaders(const QMap<QByteArray, QByteArray>& headers)
{
    d->extraHeaders = headers;
}

int BackendClient::connectTimeout() const
{
    return d->connectTimeout;
}

void BackendClient::setConnectTimeout(int msecs)
{
    d->connectTimeout = msecs;
}

int BackendClient::writeTimeout() const
{
    return d->writeTimeout;
}

void BackendClient::setWriteTimeout(int msecs)
{
    d->writeTimeout = msecs;
}

bool BackendClient::connectToBackend()
{
    // A new request: an earlier failure no longer stands.
    d->clearError();
    d->closeSocket();
    d->received.clear();
    d->endOfStream = false;
    d->setState(QAbstractSocket::HostLookupState);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const QByteArray service = QByteArray::number(d->port);
    const int lookup = ::getaddrinfo(d->host.toUtf8().constData(), service.constData(), &hints, &addresses);
    if (lookup != 0 || !addresses) {
        d->setState(QAbstractSocket::UnconnectedState);
        d->setError(QAbstractSocket::HostNotFoundError,
                    QStringLiteral("Host not found: %1").arg(QString::fromLocal8Bit(::gai_strerror(lookup))));
        return false;
    }

    // Starts after the name look-up and is shared by the addresses: if the first uses 7000 of
    // 10000 ms before failing, the second has 3000 left.
    QDeadlineTimer deadline(d->connectTimeout);
    QAbstractSocket::SocketError failure = QAbstractSocket::ConnectionRefusedError;
    QString failureText;
    int failureCode = 0;
    for (addrinfo* address = addresses; address; address = address->ai_next) {
        // Non-blocking from the start, so connect() can return EINPROGRESS and the wait can be
        // limited by poll().
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                address->ai_protocol);
        if (fd < 0)
            continue;
        d->setState(QAbstractSocket::ConnectingState);
        int result = ::connect(fd, address->ai_addr, address->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            short revents = 0;
            result = pollFor(fd, POLLOUT, int(deadline.remainingTime()), &revents);
            if (result == 0) {
                failure = QAbstractSocket::SocketTimeoutError;
                failureText = QStringLiteral("Connecting timed out");
                failureCode = 0;
                ::close(fd);
                continue;
            }
            // Writability says that the attempt has ended, not how; SO_ERROR holds the outcome. It
            // is put into errno so that the branch below treats it like an immediate connect()
            // failure.
            int socketError = 0;
            socklen_t length = sizeof socketError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length);
            result = socketError == 0 ? 0 : -1;
            errno = socketError;
        }
        if (result != 0) {
            failureCode = errno;
            failureText = QString::fromLocal8Bit(std::strerror(failureCode));
            ::close(fd);
            continue;
        }
        // Sends small requests at once rather than holding them back while earlier data is
        // unacknowledged.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        d->fd = fd;
        break;
    }
    ::freeaddrinfo(addresses);
    if (d->fd < 0) {
        d->setState(QAbstractSocket::UnconnectedState);
        d->setError(failure, failureText.isEmpty() ? QStringLiteral("Could not connect") : failureText, failureCode);
        return false;
    }
    d->setState(QAbstractSocket::ConnectedState);
    return true;
}

// The peer's close is noticed when something reads, so state() can still say connected;
// peerClosed() asks the socket itself.
bool BackendClient::reconnectIfNeeded()
{
    if (d->state == QAbstractSocket::ConnectedState && !d->peerClosed())
        return true;
    return connectToBackend();
}

void BackendClient::disconnectFromBackend()
{
    d->closeSocket();
    d->received.clear();
}

bool BackendClient::waitForReadyRead(int msecs)
{
    if (!d->received.isEmpty())
        return true;
    if (d->fd < 0)
        return false;
    short revents = 0;
    if (pollFor(d->fd, POLLIN, msecs, &revents) <= 0)
        return false;
    // Readiness may mean data, a close or both, so the answer comes from the buffer: bytes
    // followed by a close still give true.
    d->receiveAvailable();
    return !d->received.isEmpty();
}

QByteArray BackendClient::read()
{
    if (d->received.size() < MaximumReadSize)
        d->receiveAvailable();
    if (d->received.size() <= MaximumReadSize) {
        QByteArray bytes;
        bytes.swap(d->received);
        return bytes;
    }
    // With 300000 bytes buffered this returns 262144 and keeps 37856 for the next call.
    const QByteArray bytes = d->received.left(MaximumReadSize);
    d->received.remove(0, MaximumReadSize);
    return bytes;
}

void BackendClient::discardPendingInput()
{
    int dropped = d->received.size();
    d->received.clear();
    // Repeats because one round stops at MaximumReadSize. The clear after the loop catches bytes
    // that came in the same round as the peer's close.
    while (d->fd >= 0 && d->receiveAvailable() && !d->received.isEmpty()) {
        dropped += d->received.size();
        d->received.clear();
    }
    d->received.clear();
    if (dropped > 0)
        qCDebug(lcKovPlatform) << Q_FUNC_INFO << "Dropped" << dropped << "bytes left over from an earlier reply";
}

bool BackendClient::write(const QByteArray& bytes)
{
    d->clearError();
    if (d->fd < 0) {
        d->setError(QAbstractSocket::NetworkError, QStringLiteral("Not connected"));
        return false;
    }
    QDeadlineTimer deadline(d->writeTimeout);
    int written = 0;
    while (written < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t count = ::send(d->fd, bytes.constData() + written, size_t(bytes.size() - written),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            written += int(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            short revents = 0;
            if (!deadline.hasExpired() && pollFor(d->fd, POLLOUT, int(deadline.remainingTime()), &revents) > 0)
                continue;
            d->setError(QAbstractSocket::SocketTimeoutError, QStringLiteral("Writing timed out"));
            return false;
        }
        const int code = errno;
        const QString text = QString::fromLocal8Bit(std::strerror(code));
        d->closeSocket();
        d->setError(QAbstractSocket::RemoteHostClosedError, text, code);
        return false;
    }
    return true;
}
