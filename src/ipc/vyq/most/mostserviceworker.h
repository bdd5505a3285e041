#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/mostmessage.h"

#include <QList>
#include <QObject>

#include <memory>

class MostServiceWorkerPrivate;
class VyqMostClient;

// Owns this process's connection to the MOST service: runs the middleware connection in the
// thread "MostService.Thread" and turns the client's requests into service requests. The request
// operations are called directly from the owner's thread and return the request id, or -1 when
// no connection runs (nothing is sent then).
class KOVIPC_EXPORT MostServiceWorker : public QObject
{
    Q_OBJECT
public:
    MostServiceWorker();
    ~MostServiceWorker() override;

    // The client object, created (in the calling thread) on first use.
    VyqMostClient* client();
    bool isRunning() const;

public slots:
    void start();
    void terminate();
    // Stops the connection and waits for its thread; a connection that will not stop ends the
    // process after `wait` milliseconds.
    void terminate(int wait);
    void run();

    int registerClient();
    int unregisterClient();
    int registerDevices(uint clientId, ushort device);
    int registerDevices(uint clientId, QList<quint16> devices);
    int unregisterDevices(uint clientId, ushort device);
    int unregisterDevices(uint clientId, QList<quint16> devices);
    int registerControllers(uint clientId, ushort controller);
    int registerControllers(uint clientId, QList<quint16> controllers);
    int unregisterControllers(uint clientId, ushort controller);
    int unregisterControllers(uint clientId, QList<quint16> controllers);
    int sendMessage(uint clientId, MostMessage message);
    int sendMessages(uint clientId, QList<MostMessage> messages);
    void setDisableMostHighChannel(bool disable);

private:
    friend class MostServiceWorkerPrivate;
    std::unique_ptr<MostServiceWorkerPrivate> const d;
};
