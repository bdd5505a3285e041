// The bindable TCP socket, on 127.0.0.1 only: binding, connecting from a chosen port, refused
// and late connects, and what is left to QSslSocket.
#include "ipc/network/private/tcpsocket_p.h"
#include "ipc/network/tcpsocket.h"

#include "logcapture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QHostAddress loopback(QHostAddress::LocalHost);

// A port nothing listens on right now.
quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(loopback, 0))
        return 0;
    return server.serverPort();
}

// A listening socket of our own whose accept queue we control.
class RawListener
{
public:
    explicit RawListener(int backlog)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, backlog);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~RawListener()
    {
        for (int accepted : acceptedFds)
            ::close(accepted);
        ::close(fd);
    }
    int acceptOne()
    {
        const int accepted = ::accept(fd, nullptr, nullptr);
        if (accepted >= 0)
            acceptedFds.push_back(accepted);
        return accepted;
    }

    int fd = -1;
    quint16 port = 0;
    QVector<int> acceptedFds;
};

} // namespace

class TestTcpSocket : public QObject
{
    Q_OBJECT

private slots:
    void bindToPortZero();
    void bindFailures_data();
    void bindFailures();
    void ipv6AndUnboundConnectsAreQtsOwn();
    void connectFromABoundPort_data();
    void connectFromABoundPort();
    void connectToAClosedPort();
    void connectWhoseListenerAcceptsLate();
    void waitWithoutLimit();
};

void TestTcpSocket::bindToPortZero()
{
    TcpSocket socket;
    LogCapture log;
    QVERIFY(socket.bind(0));
    QCOMPARE(socket.state(), QAbstractSocket::BoundState);
    QVERIFY(TcpSocketPrivate::get(&socket)->fd >= 0);
    QCOMPARE(socket.socketDescriptor(), qintptr(-1)); // not handed over
    QCOMPARE(log.count(QtWarningMsg), 0);
}

void TestTcpSocket::bindFailures_data()
{
    QTest::addColumn<bool>("portInUse");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QAbstractSocket::SocketError>("kind");
    QTest::newRow("port in use") << true << QString("127.0.0.1") << QString("Address already in use")
                                 << QAbstractSocket::AddressInUseError;
    // A documentation address no interface has: refused locally, nothing is sent.
    QTest::newRow("address not on the machine") << false << QString("192.0.2.1") << QString("Can't assign requested address")
                                                << QAbstractSocket::SocketAddressNotAvailableError;
}

void TestTcpSocket::bindFailures()
{
    QFETCH(bool, portInUse);
    QFETCH(QString, address);
    QFETCH(QString, warning);
    QFETCH(QAbstractSocket::SocketError, kind);
    QTcpServer listener;
    quint16 port = 0;
    if (portInUse) {
        QVERIFY(listener.listen(loopback, 0));
        port = listener.serverPort();
    }
    TcpSocket socket;
    QSignalSpy errors(&socket, &QAbstractSocket::errorOccurred);
    LogCapture log;
    QVERIFY(!socket.bind(QHostAddress(address), port));
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    // The host learns the kind and the reason as from any QAbstractSocket.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().value<QAbstractSocket::SocketError>(), kind);
    QCOMPARE(socket.error(), kind);
    QVERIFY(!socket.errorString().isEmpty());
    QCOMPARE(TcpSocketPrivate::get(&socket)->fd, -1);
    const QStringList warnings = log.messages(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].endsWith(warning), qPrintable(warnings[0]));
    for (const LogCapture::Entry& entry : log.entries()) {
        if (entry.type == QtWarningMsg)
            QCOMPARE(entry.category, QStringLiteral("kov.ipc")); // the library's own category
    }
}

void TestTcpSocket::ipv6AndUnboundConnectsAreQtsOwn()
{
    TcpSocket v6;
    if (v6.bind(QHostAddress(QHostAddress::LocalHostIPv6), 0)) {
        QCOMPARE(TcpSocketPrivate::get(&v6)->fd, -1);
        QVERIFY(v6.socketDescriptor() != -1);
    }

    QTcpServer listener;
    QVERIFY(listener.listen(loopback, 0));
    TcpSocket unbound;
    QSignalSpy connected(&unbound, &QAbstractSocket::connected);
    unbound.connectToHost(loopback, listener.serverPort());
    QCOMPARE(TcpSocketPrivate::get(&unbound)->fd, -1);
    QVERIFY2(unbound.waitForConnected(10000), qPrintable(unbound.errorString()));
    QCOMPARE(connected.count(), 1);
}

// However the connect is called (through a base class, with the address as text), it starts
// from the bound port.
enum class ConnectCall { Address, AddressThroughBase, TextThroughBase };
Q_DECLARE_METATYPE(ConnectCall)

void TestTcpSocket::connectFromABoundPort_data()
{
    QTest::addColumn<ConnectCall>("call");
    QTest::newRow("address") << ConnectCall::Address;
    QTest::newRow("address, through QAbstractSocket") << ConnectCall::AddressThroughBase;
    QTest::newRow("text, through QSslSocket") << ConnectCall::TextThroughBase;
}

void TestTcpSocket::connectFromABoundPort()
{
    QFETCH(ConnectCall, call);
    QTcpServer listener;
    QVERIFY(listener.listen(loopback, 0));
    const quint16 localPort = freePort();
    QVERIFY(localPort != 0);

    TcpSocket socket;
    QSignalSpy connected(&socket, &QAbstractSocket::connected);
    QVERIFY(socket.bind(loopback, localPort));
    switch (call) {
    case ConnectCall::Address:
        socket.connectToHost(loopback, listener.serverPort());
        break;
    case ConnectCall::AddressThroughBase:
        static_cast<QAbstractSocket&>(socket).connectToHost(loopback, listener.serverPort());
        break;
    case ConnectCall::TextThroughBase:
        static_cast<QSslSocket&>(socket).connectToHost(loopback.toString(), listener.serverPort());
        break;
    }
    if (socket.state() != QAbstractSocket::ConnectedState)
        QVERIFY(connected.wait(10000));
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(connected.count(), 1);
    QCOMPARE(TcpSocketPrivate::get(&socket)->fd, -1); // QSslSocket owns it now
    QVERIFY(socket.socketDescriptor() != -1);

    QVERIFY(listener.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> peer(listener.nextPendingConnection());
    QCOMPARE(peer->peerPort(), localPort); // the connection comes from the bound port

    socket.write("ping");
    QVERIFY(socket.waitForBytesWritten(10000));
    QTRY_COMPARE(peer->bytesAvailable(), qint64(4));
    QCOMPARE(peer->readAll(), QByteArray("ping"));
    peer->write("pong");
    QVERIFY(peer->waitForBytesWritten(10000));
    QTRY_COMPARE(socket.bytesAvailable(), qint64(4));
    QCOMPARE(socket.readAll(), QByteArray("pong"));
    QTest::qWait(0);
    QCOMPARE(connected.count(), 1);
}

void TestTcpSocket::connectToAClosedPort()
{
    const quint16 closed = freePort();
    TcpSocket socket;
    QSignalSpy connected(&socket, &QAbstractSocket::connected);
    QSignalSpy errors(&socket, &QAbstractSocket::errorOccurred);
    LogCapture log;
    QVERIFY(socket.bind(loopback, 0));
    socket.connectToHost(loopback, closed);
    QVERIFY(!socket.waitForConnected(10000));
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    QCOMPARE(socket.errorString(), QString::fromLocal8Bit(std::strerror(ECONNREFUSED)));
    QCOMPARE(TcpSocketPrivate::get(&socket)->fd, -1);
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Socket error: %1").arg(ECONNREFUSED)));
    QTest::qWait(50); // a late notifier must not report anything either
    QCOMPARE(connected.count(), 0);
    QCOMPARE(errors.count(), 1);
}

// The listener's accept queue is full, so the connect stays in progress until the listener
// accepts: the socket must not be reported connected before that.
void TestTcpSocket::connectWhoseListenerAcceptsLate()
{
    RawListener listener(0);
    QTcpSocket filler;
    filler.connectToHost(loopback, listener.port);
    QVERIFY(filler.waitForConnected(10000)); // takes the one place of the queue

    TcpSocket socket;
    QSignalSpy connected(&socket, &QAbstractSocket::connected);
    QVERIFY(socket.bind(loopback, 0));
    socket.connectToHost(loopback, listener.port);
    QCOMPARE(socket.state(), QAbstractSocket::ConnectingState);
    QCOMPARE(connected.count(), 0);
    QVERIFY(!socket.waitForConnected(0));
    QCOMPARE(socket.state(), QAbstractSocket::ConnectingState);

    QVERIFY(listener.acceptOne() >= 0); // room for the retried handshake
    QVERIFY(connected.wait(20000));
    QCOMPARE(connected.count(), 1);
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    const int peer = listener.acceptOne();
    QVERIFY(peer >= 0);
    socket.write("late");
    QVERIFY(socket.waitForBytesWritten(10000));
    char buffer[4];
    QCOMPARE(::read(peer, buffer, 4), ssize_t(4));
    QCOMPARE(QByteArray(buffer, 4), QByteArray("late"));
}

void TestTcpSocket::waitWithoutLimit()
{
    QTcpServer listener;
    QVERIFY(listener.listen(loopback, 0));
    TcpSocket socket;
    QSignalSpy connected(&socket, &QAbstractSocket::connected);
    QVERIFY(socket.bind(loopback, 0));
    socket.connectToHost(loopback, listener.serverPort());
    QVERIFY(socket.waitForConnected(-1));
    QCOMPARE(connected.count(), 1);
}

QTEST_GUILESS_MAIN(TestTcpSocket)
#include "tst_tcpsocket.moc"
