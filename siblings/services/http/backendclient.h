// One connection to an online back end, in our stand-in for libKovServices. Include as
// "services/http/backendclient.h".
//
// A plain TCP socket with blocking calls: connecting waits up to connectTimeout() ms, writing up
// to writeTimeout() ms, waitForReadyRead(msecs) waits with poll() for at most msecs. Nothing is
// bound to an event loop, so the client works from whichever thread calls it (a pool thread
// included), one thread at a time: callers serialise with OffboardServices::httpClientMutex().
//
// Signals are emitted in the calling thread: stateChanged() on every change of state() (Unconnected,
// HostLookup, Connecting, Connected, Closing), error() when connecting or writing fails or the
// peer closes the connection (RemoteHostClosedError). Receivers in other threads get them
// queued; both types are registered meta types.
//
// Defaults: not connected; connect and write time-outs 10000 ms; no extra headers. Reading
// after the peer has closed the connection gives the bytes still buffered, then nothing:
// waitForReadyRead() returns false at once and state() is UnconnectedState.
#pragma once

#include "services/kovservices_export.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class BackendClientPrivate;

class KOVSERVICES_EXPORT BackendClient : public QObject
{
    Q_OBJECT

public:
    BackendClient(const QString& host, quint16 port, QObject* parent = nullptr);
    ~BackendClient() override;

    QString host() const;
    quint16 port() const;
    // The local port of the connection; 0 while not connected.
    quint16 outgoingPort() const;
    QAbstractSocket::SocketState state() const;
    QString errorString() const;
    // The kind of the failure errorString() tells, as error() gave it; UnknownSocketError while
    // there is none (as Qt's sockets say), which the next connectToBackend() or write() restores.
    QAbstractSocket::SocketError socketError() const;
    // The system's errno value behind that failure (ECONNREFUSED, EPIPE, ...); 0 when the failure
    // had none (a time-out, a host not found, the peer closing the connection) or there is none.
    int nativeErrorCode() const;

    // Headers the platform adds about the head unit (e.g. "HU-Version"); informative, they are
    // not written into requests by themselves.
    QMap<QByteArray, QByteArray> extraHeaders() const;
    void setExtraHeaders(const QMap<QByteArray, QByteArray>& headers);

    int connectTimeout() const;
    void setConnectTimeout(int msecs);
    int writeTimeout() const;
    void setWriteTimeout(int msecs);

    // Connects (closing an earlier connection first); true when connected.
    bool connectToBackend();
    // True when the connection is usable: connects when it is not, or when the peer has closed it.
    bool reconnectIfNeeded();
    void disconnectFromBackend();

    // True as soon as bytes are there to read (at once when some are buffered already).
    bool waitForReadyRead(int msecs);
    // The bytes received so far and not read yet (at most 256 KiB per call), without waiting.
    QByteArray read();
    // Drops bytes received and not read (left over from an earlier exchange).
    void discardPendingInput();
    // Writes all of `bytes`, waiting at most writeTimeout() ms; false on failure (error() emitted).
    bool write(const QByteArray& bytes);

Q_SIGNALS:
    void error(QAbstractSocket::SocketError socketError);
    void stateChanged(QAbstractSocket::SocketState state);

private:
    friend class BackendClientPrivate;
    std::unique_ptr<BackendClientPrivate> const d;
};
