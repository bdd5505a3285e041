#pragma once

/// \file
/// \brief The connection to the MOST service over Vyq.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"
#include "ipc/most/mostmessage.h"

#include <QList>
#include <QObject>

#include <memory>

class MostServiceWorkerPrivate;
class VyqMostClient;

/// Owns this process's connection to the MOST service: runs the middleware connection in the
/// thread "MostService.Thread" and turns the client's requests into service requests. The request
/// operations are called directly from the owner's thread and return the request id, or -1 when
/// no connection runs (nothing is sent then).
/// Owned by the MOST facade's back end; once started the object lives in the connection's
/// thread.
/// \ingroup kov_ipc
class KOVIPC_EXPORT MostServiceWorker : public QObject
{
    Q_OBJECT
public:
    /// A worker without connection; the client is created on first use.
    MostServiceWorker();
    /// Stops the connection (as terminate(60000)) and deletes the client and the thread.
    ~MostServiceWorker() override;

    /// The client object, created (in the calling thread) on first use.
    VyqMostClient* client();
    /// True while the connection's thread runs.
    bool isRunning() const;

public slots:
    /// Creates the client if need be, moves the worker to the thread "MostService.Thread" and starts
    /// it; nothing when it runs already.
    void start();
    /// terminate(60000).
    void terminate();
    /// Stops the connection and waits for its thread; a connection that will not stop ends the
    /// process after `wait` milliseconds.
    void terminate(int wait);
    /// The connection's thread: connects to the MOST service and serves it until stopped.
    void run();

    /// Registers this process as a MOST client. The request id, or -1 without a connection.
    int registerClient();
    /// Unregisters this process. The request id, or -1 without a connection.
    int unregisterClient();
    /// Registers one device by block key. The request id, or -1 (no connection, no memory).
    int registerDevices(uint clientId, ushort device);
    /// Registers devices by block key. The request id, or -1 (no connection, no memory).
    int registerDevices(uint clientId, QList<quint16> devices);
    /// Unregisters one device. The request id, or -1.
    int unregisterDevices(uint clientId, ushort device);
    /// Unregisters devices. The request id, or -1.
    int unregisterDevices(uint clientId, QList<quint16> devices);
    /// Registers one controller by block key. The request id, or -1.
    int registerControllers(uint clientId, ushort controller);
    /// Registers controllers by block key. The request id, or -1.
    int registerControllers(uint clientId, QList<quint16> controllers);
    /// Unregisters one controller. The request id, or -1.
    int unregisterControllers(uint clientId, ushort controller);
    /// Unregisters controllers. The request id, or -1.
    int unregisterControllers(uint clientId, QList<quint16> controllers);
    /// Sends one message (over the high channel where its function uses it). The request id, or -1
    /// (no connection; no memory for the payload, logged).
    int sendMessage(uint clientId, MostMessage message);
    /// Sends the messages in one request; 0 for an empty list. The request id, or -1 (none sent).
    int sendMessages(uint clientId, QList<MostMessage> messages);
    /// See MostServiceManager::setDisableMostHighChannel().
    void setDisableMostHighChannel(bool disable);

private:
    friend class MostServiceWorkerPrivate;
    std::unique_ptr<MostServiceWorkerPrivate> const d;
};
