#pragma once

/// \file
/// \brief A TCP socket that connects from a chosen local address.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"

#include <QHostAddress>
#include <QSslSocket>

#include <memory>

class TcpSocketPrivate;

/// A TCP socket that can connect from a chosen local IPv4 address and port: bind() first, then
/// connectToHost() with an IPv4 address. The socket is created, bound and connected here and
/// handed to QSslSocket once the connection exists, after which the object is an ordinary
/// QSslSocket. IPv6 addresses and connects without an own bind are QSslSocket's own.
///
/// A failed own bind or connect logs a warning, closes the socket and leaves the state
/// UnconnectedState; as QAbstractSocket does, it sets error() and errorString() (the system's
/// reason) and emits errorOccurred() (under Qt 5 also the deprecated error() signal).
/// A QObject of the thread that creates it, owned by its parent or creator.
/// \ingroup kov_ipc
class KOVIPC_EXPORT TcpSocket : public QSslSocket
{
    Q_OBJECT

public:
    /// An unconnected socket, owned by `parent` when given.
    explicit TcpSocket(QObject* parent = nullptr);
    /// Closes an own socket not yet handed over to QSslSocket (bound or still connecting).
    ~TcpSocket() override;

    using QSslSocket::connectToHost;
    /// Connects from the bound local address when the socket is bound and `hostName` is an IPv4
    /// address (and `protocol` allows IPv4); otherwise as QSslSocket. A connect to a QHostAddress
    /// comes here too, through whichever class it is called: QAbstractSocket passes the address on
    /// as text. Connecting is asynchronous: connected() follows, or a failure leaves the socket
    /// unconnected (logged, warning; errorOccurred() tells the kind).
    void connectToHost(const QString& hostName, quint16 port, OpenMode mode = ReadWrite,
                       NetworkLayerProtocol protocol = AnyIPProtocol) override;
    /// A negative time-out waits without limit.
    bool waitForConnected(int msecs = 30000) override;
    /// Binds to a local IPv4 address (or any) and port (0: any); an IPv6 address goes to QSslSocket.
    /// False on failure (logged, warning; the socket is closed, errorOccurred() tells the kind).
    /// Overrides QAbstractSocket's bind() where Qt made it virtual (Qt 6).
    bool bind(const QHostAddress& address, quint16 port = 0,
              BindMode mode = DefaultForPlatform) KOVIPC_OVERRIDE_SINCE_QT6;
    /// bind() to any local address.
    bool bind(quint16 port = 0, BindMode mode = DefaultForPlatform);

private:
    Q_DISABLE_COPY(TcpSocket)
    friend class TcpSocketPrivate;
    std::unique_ptr<TcpSocketPrivate> const d;
};
