/*
 * Runs the bind and connect of a TCP socket on a plain non-blocking IPv4 descriptor, then gives
 * the connected descriptor to QSslSocket. The path is bind(), which creates the descriptor and
 * enters BoundState, then connectToHost(), which starts the connect and leaves the outcome to
 * socket notifiers or to waitForConnected(). Both of these read the pending socket error and pass
 * it to checkErrorNo(), which keeps waiting, hands the descriptor over or closes it through
 * fail(). The member fd says who owns the descriptor: it is -1 before creation, after the
 * hand-over and after closing. Calls that do not fit this path go to QSslSocket unchanged.
 */
#include "ipc/network/tcpsocket.h"
#include "ipc/network/private/tcpsocket_p.h"
#include "ipc/private/logging_p.h"

#include <QDebug>
#include <QPointer>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The IPv4 socket address of `address` (the any-address for QHostAddress::Any) and `port`.
bool socketAddress(const QHostAddress& address, quint16 port, sockaddr_in& result)
{
    // The structure is zeroed first because sockaddr_in has padding that is not set below.
    std::memset(&result, 0, sizeof result);
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    if (address == QHostAddress(QHostAddress::Any)) {
        result.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // inet_pton() returns 1 only for a valid dotted address, so text such as "::1" gives false
    // here and the callers report EADDRNOTAVAIL.
    return inet_pton(AF_INET, address.toString().toUtf8().constData(), &result.sin_addr) == 1;
}

// Whether the descriptor is writable within `msecs` (negative: no limit).
bool waitWritable(int fd, int msecs)
{
    // A time-out of 0 only asks for the current state, which is how _q_checkLastError() uses it. A
    // poll interrupted by a signal is repeated.
    pollfd entry{fd, POLLOUT, 0};
    int result;
    do {
        result = ::poll(&entry, 1, msecs < 0 ? -1 : msecs);
    } while (result < 0 && errno == EINTR);
    // A failed connect shows up as POLLERR or POLLHUP. These count as writable so that the caller
    // goes on to read the error instead of waiting on.
    return result > 0 && (entry.revents & (POLLOUT | POLLERR | POLLHUP));
}

} // namespace

TcpSocketPrivate::TcpSocketPrivate(TcpSocket* owner)
    : q(owner)
{
}

TcpSocketPrivate::~TcpSocketPrivate()
{
    // When TcpSocket is destroyed, its destructor has already closed the descriptor, so destroy()
    // returns at its first check.
    destroy();
    detachNotifiers();
}

bool TcpSocketPrivate::initialize()
{
    // An existing descriptor is kept, so connectToHost() goes on with the one that bind() has
    // bound.
    if (fd >= 0)
        return true;
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        // errno is saved before logging, which may overwrite it.
        const int error = errno;
        fd = -1;
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Cannot create a socket:" << std::strerror(error);
        // fail() is called directly because checkErrorNo() ignores errors while there is no
        // descriptor.
        fail(error);
        return false;
    }
    // Non-blocking mode makes ::connect() return at once with EINPROGRESS; without it the calling
    // thread would be held until the peer answers. The reuse options below must be set before
    // ::bind() to have an effect on it.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    // Closing resets the connection at once.
    const linger resetOnClose{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &resetOnClose, sizeof resetOnClose);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return true;
}

void TcpSocketPrivate::destroy()
{
    if (fd < 0)
        return;
    // Notifiers must not outlive the descriptor they watch.
    detachNotifiers();
    ::close(fd);
    fd = -1;
    q->setSocketState(QAbstractSocket::UnconnectedState);
}

void TcpSocketPrivate::detachNotifiers()
{
    // The loop goes over the addresses of the two members so that it can reset them. A null member
    // is skipped, so repeated calls do nothing and attachNotifiers() can create new notifiers
    // later.
    for (QSocketNotifier** notifier : {&readNotifier, &writeNotifier}) {
        if (!*notifier)
            continue;
        QObject::disconnect(*notifier, nullptr, q, nullptr);
        (*notifier)->setEnabled(false);
        delete *notifier;
        *notifier = nullptr;
    }
}

// Watches the descriptor for the end of a connect. The system reports a finished connect, good or
// bad, as writable; both notifiers lead to the same check, and whichever fires first decides.
// Existing notifiers are kept.
void TcpSocketPrivate::attachNotifiers()
{
    if (!writeNotifier) {
        writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, q);
        QObject::connect(writeNotifier, &QSocketNotifier::activated, q,
                         [this](QSocketDescriptor socket) { _q_checkConnection(int(socket)); });
        writeNotifier->setEnabled(true);
    }
    if (!readNotifier) {
        readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, q);
        QObject::connect(readNotifier, &QSocketNotifier::activated, q,
                         [this](QSocketDescriptor socket) { _q_checkConnection(int(socket)); });
        readNotifier->setEnabled(true);
    }
}

void TcpSocketPrivate::handOver(QIODevice::OpenMode mode)
{
    // The own notifiers go first, since QSslSocket watches the descriptor itself once it has it.
    detachNotifiers();
    const int descriptor = fd;
    // Cleared before the call below, so that destroy() cannot close a descriptor that now belongs
    // to QSslSocket, even if a slot deletes the socket.
    fd = -1; // QSslSocket owns it from here on, or it is closed below
    if (q->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, mode)) {
        emit q->connected();
        return;
    }
    ::close(descriptor);
    q->setSocketState(QAbstractSocket::UnconnectedState);
}

// Decides what an errno value means for the own descriptor. With 0 a socket in ConnectingState is
// handed over, EINPROGRESS changes nothing, and the remaining values close the socket through
// fail(). Callers can therefore tell from state() whether the connect is still open.
void TcpSocketPrivate::checkErrorNo(int error)
{
    if (fd < 0)
        return;
    switch (error) {
    case 0:
        qCDebug(lcKovIpc) << Q_FUNC_INFO << "No error.";
        // A zero error means a finished connect only in ConnectingState; in BoundState it just
        // says that nothing has failed.
        if (q->state() == QAbstractSocket::ConnectingState)
            handOver(QIODevice::ReadWrite);
        break;
    case EINPROGRESS:
        qCDebug(lcKovIpc) << Q_FUNC_INFO << "Connection in progress...";
        break;
    case EADDRINUSE:
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Address already in use";
        fail(error);
        break;
    case EADDRNOTAVAIL:
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Can't assign requested address";
        fail(error);
        break;
    default:
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Socket error:" << error;
        fail(error);
        break;
    }
}

void TcpSocketPrivate::fail(int error)
{
    // As QAbstractSocket tells of its own failures: the kind and the system's text are set before
    // the state changes, and errorOccurred() follows it.
    q->setSocketError(socketError(error));
    q->setErrorString(QString::fromLocal8Bit(std::strerror(error)));
    // The guard turns null when the socket is deleted, and this object goes with it, so it is
    // checked before q is used again.
    const QPointer<TcpSocket> alive(q);
    destroy();
    if (!alive)
        return;
    // Copied so that both signals carry the same kind, even if a slot of the first one changes
    // error().
    const QAbstractSocket::SocketError kind = q->error();
    emit q->errorOccurred(kind);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0) && QT_DEPRECATED_SINCE(5, 15)
    // Qt 5 still announces a failure by its deprecated signal too; a host may listen to that one.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    if (alive)
        emit q->error(kind);
    QT_WARNING_POP
#endif
}

QAbstractSocket::SocketError TcpSocketPrivate::socketError(int error)
{
    // Translates errno into Qt's coarser kinds: ECONNREFUSED becomes ConnectionRefusedError, while
    // a value without a case, such as EINVAL, becomes UnknownSocketError. The exact reason stays
    // available in errorString().
    switch (error) {
    case EADDRINUSE: return QAbstractSocket::AddressInUseError;
    case EADDRNOTAVAIL: return QAbstractSocket::SocketAddressNotAvailableError;
    case ECONNREFUSED: return QAbstractSocket::ConnectionRefusedError;
    case ETIMEDOUT: return QAbstractSocket::SocketTimeoutError;
    case EACCES:
    case EPERM: return QAbstractSocket::SocketAccessError;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM: return QAbstractSocket::SocketResourceError;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ECONNRESET: return QAbstractSocket::NetworkError;
    default: return QAbstractSocket::UnknownSocketError;
    }
}

void TcpSocketPrivate::_q_checkLastError()
{
    if (fd < 0)
        return;
    // A connect in progress reports no pending error either: it is decided once the socket is
    // writable (connected, or failed with the error read below).
    if (q->state() == QAbstractSocket::ConnectingState && !waitWritable(fd, 0))
        return;
    // SO_ERROR returns the pending error and clears it, so a second read would give 0. If the
    // query itself fails, its errno is handled as the socket's error.
    socklen_t length = sizeof lastError;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &lastError, &length) != 0)
        lastError = errno;
    checkErrorNo(lastError);
}

void TcpSocketPrivate::_q_checkConnection(int socket)
{
    qCDebug(lcKovIpc) << Q_FUNC_INFO << socket;
    // A notification for a descriptor that has been closed or handed over no longer matches fd and
    // is dropped.
    if (socket == fd)
        _q_checkLastError();
}

TcpSocket::TcpSocket(QObject* parent)
    : QSslSocket(parent)
    , d(new TcpSocketPrivate(this))
{
}

TcpSocket::~TcpSocket()
{
    // Done here, while the object is still a TcpSocket, because destroy() calls back into it to
    // set the state.
    d->destroy();
}

bool TcpSocket::bind(const QHostAddress& address, quint16 port, BindMode mode)
{
    // The any-address is tested separately because its protocol is not IPv4Protocol; without that
    // test it would go to QSslSocket.
    if (address != QHostAddress(QHostAddress::Any) && address.protocol() != QAbstractSocket::IPv4Protocol)
        return QSslSocket::bind(address, port, mode);
    if (!d->initialize())
        return false;
    sockaddr_in local;
    if (!socketAddress(address, port, local)) {
        d->checkErrorNo(EADDRNOTAVAIL);
        return false;
    }
    if (::bind(d->fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        d->checkErrorNo(errno);
        return false;
    }
    // connectToHost() takes the own path only in this state.
    setSocketState(QAbstractSocket::BoundState);
    return true;
}

bool TcpSocket::bind(quint16 port, BindMode mode)
{
    return bind(QHostAddress(QHostAddress::Any), port, mode);
}

void TcpSocket::connectToHost(const QString& hostName, quint16 port, OpenMode mode,
                              NetworkLayerProtocol protocol)
{
    // Only a literal address parses here. A name such as "localhost" gives an address without the
    // IPv4 protocol and goes to QSslSocket, which looks it up.
    const QHostAddress address(hostName);
    if (address.protocol() != QAbstractSocket::IPv4Protocol || protocol == QAbstractSocket::IPv6Protocol
        || state() != QAbstractSocket::BoundState) {
        QSslSocket::connectToHost(hostName, port, mode, protocol);
        return;
    }
    if (!d->initialize())
        return;
    sockaddr_in peer;
    if (!socketAddress(address, port, peer)) {
        d->checkErrorNo(EADDRNOTAVAIL);
        return;
    }
    // Set before ::connect(), because checkErrorNo() and _q_checkLastError() rely on this state to
    // recognise a connect in progress.
    setSocketState(QAbstractSocket::ConnectingState);
    if (::connect(d->fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        d->handOver(mode);
        return;
    }
    d->checkErrorNo(errno);
    // EINPROGRESS leaves the state as it is; a real error has already closed the socket, and there
    // is nothing left to watch.
    if (state() != QAbstractSocket::ConnectingState)
        return;
    d->attachNotifiers();
    // Catches a connect that has finished in the meantime, without waiting for the event loop. If
    // it is still open, the notifiers stay in place.
    d->_q_checkLastError();
}

bool TcpSocket::waitForConnected(int msecs)
{
    // Only an own connect in progress is waited for here; a connect of the base class (no own
    // descriptor) is the base class's to wait for.
    if (state() != QAbstractSocket::ConnectingState || socketDescriptor() != -1 || d->fd < 0)
        return QSslSocket::waitForConnected(msecs);
    // The outcome is polled for here, so the notifiers are not needed during the wait.
    d->detachNotifiers();
    if (waitWritable(d->fd, msecs))
        d->_q_checkLastError();
    // Still connecting after the time-out: keep watching for the outcome.
    if (d->fd >= 0 && state() == QAbstractSocket::ConnectingState)
        d->attachNotifiers();
    // After a failure the state is UnconnectedState and after a time-out still ConnectingState;
    // both give false.
    return state() == QAbstractSocket::ConnectedState;
}

#include "moc_tcpsocket.cpp"
