#include "core/posixsignals.h"
#include "core/private/logging_p.h"
#include "core/private/posixsignals_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

PosixSignals PosixSignals::instance;

namespace {

// Only write() here: runs in signal context.
bool writeAll(int fd, const char* text, size_t length)
{
    return ::write(fd, text, length) == ssize_t(length);
}

template <size_t N>
bool writeMessage(const char (&text)[N])
{
    return writeAll(STDERR_FILENO, text, N - 1);
}

// What the raw handler reads lives in statics that no destructor frees (a handler may still run
// while the library unloads); the flag is lock-free.
std::atomic<bool> s_quitting{false};
static_assert(std::atomic<bool>::is_always_lock_free, "signal handler reads this flag");
// [0] is written by the raw handler, [1] is watched and read in the event loop.
int s_sockets[2] = {-1, -1};

void setDescriptorFlags(int fd)
{
    // Close on exec so that child programs do not inherit the pair; non-blocking so that a full
    // socket never blocks the signal handler (it then ends the process instead) nor the loop.
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

PosixSignals::PosixSignals()
    : d(std::make_unique<PosixSignalsPrivate>())
{
}

PosixSignals::~PosixSignals()
{
    // The sockets stay open: a handler still installed may write to them until the process
    // ends, and a closed descriptor could by then belong to some other file.
    delete d->notifier;
}

void PosixSignals::setup(int signalNumber, QObject* receiver, const char* method)
{
    d->handlers.insert(signalNumber, qMakePair(QPointer<QObject>(receiver), QByteArray(method)));
    QTimer::singleShot(0, this, &PosixSignals::initialize);
}

void PosixSignals::initialize()
{
    if (!d->initialized) {
        qCDebug(lcKovCore) << "void PosixSignals::initialize()";
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_sockets) != 0) {
            s_sockets[0] = s_sockets[1] = -1;
            qCCritical(lcKovCore) << "void PosixSignals::initialize()" << "Creating Unix socket failed";
            QCoreApplication::quit();
            return;
        }
        setDescriptorFlags(s_sockets[0]);
        setDescriptorFlags(s_sockets[1]);
        d->notifier = new QSocketNotifier(s_sockets[1], QSocketNotifier::Read);
        connect(d->notifier, &QSocketNotifier::activated, this, &PosixSignals::signalHandle);
    }

    for (auto it = d->handlers.cbegin(); it != d->handlers.cend(); ++it) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = &PosixSignals::rawSignalHandle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(it.key(), &action, nullptr) != 0)
            qCWarning(lcKovCore) << Q_FUNC_INFO << "Cannot install handler for signal" << it.key()
                       << std::strerror(errno);
    }
    d->initialized = true;
}

void PosixSignals::rawSignalHandle(int signalNumber)
{
    const int savedErrno = errno;
    if (s_quitting.load(std::memory_order_relaxed)) {
        const bool written =
            writeMessage("Signal caught when application is terminating, immediate termination...\n");
        ::_exit(written ? 2 : 1);
    }
    if (::write(s_sockets[0], &signalNumber, sizeof signalNumber)
        == ssize_t(sizeof signalNumber)) {
        errno = savedErrno;
        return;
    }
    const bool written =
        writeMessage("Unable to pass signal information to application, immediate termination...\n");
    ::_exit(written ? 4 : 3);
}

void PosixSignals::signalHandle()
{
    int signalNumber = -1;
    ssize_t received;
    do {
        received = ::read(s_sockets[1], &signalNumber, sizeof signalNumber);
    } while (received < 0 && errno == EINTR);
    if (received != ssize_t(sizeof signalNumber)) {
        qCWarning(lcKovCore) << "void PosixSignals::signalHandle()"
                   << "Could not read signal number from socket, ignoring";
        return;
    }
    qCDebug(lcKovCore) << "void PosixSignals::signalHandle()" << "Processing signal" << signalNumber;

    const auto found = d->handlers.constFind(signalNumber);
    if (found == d->handlers.cend())
        return;
    QObject* receiver = found.value().first.data();
    if (!receiver) {
        qCWarning(lcKovCore) << Q_FUNC_INFO << "Receiver of signal" << signalNumber << "no longer exists";
        return;
    }
    QMetaObject::invokeMethod(receiver, found.value().second.constData(), Qt::AutoConnection);
}

void PosixSignals::applicationQuit()
{
    if (s_quitting.load()) {
        qCWarning(lcKovCore) << "void PosixSignals::applicationQuit()"
                   << "Cleanup taking too long, immediate termination...";
        // Straight out: the normal exit would run every exit handler, the very cleanup that is
        // taking too long.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(1);
    }
    qCDebug(lcKovCore) << "void PosixSignals::applicationQuit()" << "Cleaning up and terminating...";
    QCoreApplication::quit();
    s_quitting.store(true);
}
