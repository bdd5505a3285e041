#pragma once

#include "services/http/backendclient.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class BackendClientPrivate
{
public:
    explicit BackendClientPrivate(BackendClient* q) : q(q) {}
    ~BackendClientPrivate();

    static BackendClientPrivate* get(const BackendClient* client) { return client->d.get(); }

    void setState(QAbstractSocket::SocketState newState);
    // `nativeCode`: the system's errno value behind the failure, 0 where none is.
    void setError(QAbstractSocket::SocketError socketError, const QString& text, int nativeCode = 0);
    // A new request: an earlier failure no longer stands.
    void clearError();
    void closeSocket();
    // Reads what the socket has without waiting; false when the peer closed it or it failed.
    bool receiveAvailable();
    bool peerClosed();

    BackendClient* q;
    QString host;
    quint16 port = 0;
    int fd = -1;
    QAbstractSocket::SocketState state = QAbstractSocket::UnconnectedState;
    QString errorString;
    QAbstractSocket::SocketError socketError = QAbstractSocket::UnknownSocketError;
    int nativeErrorCode = 0;
    QMap<QByteArray, QByteArray> extraHeaders;
    int connectTimeout = 10000;
    int writeTimeout = 10000;
    QByteArray received;
    bool endOfStream = false;
};
