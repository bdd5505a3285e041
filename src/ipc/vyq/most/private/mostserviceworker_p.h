#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/vyq/most/mostserviceworker.h"
#include "ipc/vyq/most/private/vyqsmostserverproxy_p.h"

#include <QMutex>

class QThread;

class KOVIPC_AUTOTEST_EXPORT MostServiceWorkerPrivate
{
public:
    explicit MostServiceWorkerPrivate(MostServiceWorker* worker);

    static MostServiceWorkerPrivate* get(const MostServiceWorker* worker) { return worker->d.get(); }

    // How long terminate() waits for the connection thread after each stop (500 ms in the
    // product; tests shorten it). Process-wide.
    static void setStopWaitMs(int waitMs);
    static int stopWaitMs();

    // Turns a message into a service message record, choosing its channel. False when the
    // payload buffer cannot be allocated (the record then holds nothing to free).
    static bool createVyqMostMessage(const MostMessage& message, VYQSMOSTTypes_MessageType* record);
    // A received record as a message (channel and transmission are dropped).
    static MostMessage fromVyqMostMessage(const VYQSMOSTTypes_MessageType& record);

    int sendKeys(int request, uint clientId, const QList<quint16>& keys);

    MostServiceWorker* q;
    // Guards connection, proxy, client and stopRequested. Requests hold it while they use the
    // proxy, so the connection thread cannot free the proxy under them.
    mutable QMutex lock;
    VYQConnection* connection = nullptr;
    VYQSMOSTServerProxy* proxy = nullptr;
    VyqMostClient* client = nullptr;
    QThread* thread = nullptr;
    bool stopRequested = false; // a terminate() that came before the connection was published
};

// Adapter from the proxy's callbacks (connection thread) to queued slot calls on the client.
class KOVIPC_AUTOTEST_EXPORT VyqMostWrapper
{
public:
    static void registerWrapper(VYQSMOSTServerProxy* proxy, VyqMostClient* client);
    static void unregisterWrapper(VYQSMOSTServerProxy* proxy);
    // Enters the callbacks below into the proxy.
    static void install(VYQSMOSTServerProxy* proxy);

    static void componentConnected(VYQSMOSTServerProxy* proxy, int32_t value, void* data);
    static void componentDisconnected(VYQSMOSTServerProxy* proxy, int32_t value, void* data);
    static void internalEvent(VYQSMOSTServerProxy* proxy, int32_t eventId, void* data);
    static void responseMOSTClient(VYQSMOSTServerProxy* proxy, uint32_t clientId, uint16_t deviceId);
    static void informationProcessMessage(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_MessageType* message);
    static void informationConnect(VYQSMOSTServerProxy* proxy, const VYQSMOSTServer_DeviceInfoVector* devices);
    static void informationDisconnect(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_FBlockKeyVector* keys);
    static void informationActivate(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_FBlockKeyVector* keys);
    static void informationDeactivate(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_FBlockKeyVector* keys);
};
