#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/network/tcpsocket.h"

class QSocketNotifier;

class KOVIPC_AUTOTEST_EXPORT TcpSocketPrivate
{
public:
    explicit TcpSocketPrivate(TcpSocket* owner);
    ~TcpSocketPrivate();

    static TcpSocketPrivate* get(const TcpSocket* socket) { return socket->d.get(); }

    bool initialize();
    void destroy();
    void detachNotifiers();
    void attachNotifiers();
    void checkErrorNo(int error);
    // A failed own socket, bind or connect (logged by the caller): closed, and told as
    // QAbstractSocket tells (error(), errorString(), errorOccurred()).
    void fail(int error);
    static QAbstractSocket::SocketError socketError(int error);
    void handOver(QIODevice::OpenMode mode);
    void _q_checkLastError();
    void _q_checkConnection(int socket);

    TcpSocket* q;
    int fd = -1; // the own descriptor until it is handed over; -1: none
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    int lastError = 0;
};
