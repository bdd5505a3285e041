#pragma once

#include "ipc/kovipc_export.h"

#include <QHostAddress>
#include <QSslSocket>

#include <memory>

class TcpSocketPrivate;

// A TCP socket that can connect from a chosen local IPv4 address and port: bind() first, then
// connectToHost() with an IPv4 address. The socket is created, bound and connected here and
// handed to QSslSocket once the connection exists, after which the object is an ordinary
// QSslSocket. IPv6 addresses and connects without an own bind are QSslSocket's own.
//
// A failed own bind or connect logs a warning, closes the socket and leaves the state
// UnconnectedState; it emits no error() signal.
class KOVIPC_EXPORT TcpSocket : public QSslSocket
{
    Q_OBJECT

public:
    explicit TcpSocket(QObject* parent = nullptr);
    ~TcpSocket() override;

    using QSslSocket::connectToHost;
    void connectToHost(const QHostAddress& address, quint16 port, OpenMode mode = ReadWrite) override;
    // A negative time-out waits without limit.
    bool waitForConnected(int msecs = 30000) override;
    bool bind(const QHostAddress& address, quint16 port = 0, BindMode mode = DefaultForPlatform);
    bool bind(quint16 port = 0, BindMode mode = DefaultForPlatform);

private:
    Q_DISABLE_COPY(TcpSocket)
    friend class TcpSocketPrivate;
    Q_PRIVATE_SLOT(d, void _q_checkConnection(int))
    std::unique_ptr<TcpSocketPrivate> const d;
};
