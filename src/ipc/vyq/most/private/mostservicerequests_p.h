#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/mostmessage.h"
#include "ipc/vyq/most/private/vyqsmostserverproxy_p.h"

#include <QList>

class MostServiceWorkerPrivate;

// The requests to the MOST service, each sent over the proxy that the worker's connection thread
// publishes, in the caller's (the owner's) thread. The client asks through this object and the
// worker that owns both reports back by calling the client, so client and worker never call each
// other. Each request returns the service's request id, or -1 when it cannot be sent (no
// connection, no memory).
class KOVIPC_AUTOTEST_EXPORT MostServiceRequests
{
public:
    explicit MostServiceRequests(MostServiceWorkerPrivate& worker);

    // Debug switch: messages of the high channel go over the control channel, with a critical
    // log each time. Process-wide; written and read in the owner's thread.
    static void setHighChannelDisabled(bool disabled);

    // Turns a message into a service message record, choosing its channel. False when the
    // payload buffer cannot be allocated (the record then holds nothing to free).
    static bool createVyqMostMessage(const MostMessage& message, VYQSMOSTTypes_MessageType* record);

    int registerMostClient();
    int unregisterMostClient();
    int requestRegisterDevices(uint clientId, const QList<quint16>& devices);
    int requestUnregisterDevices(uint clientId, const QList<quint16>& devices);
    int requestRegisterDevCtrls(uint clientId, const QList<quint16>& controllers);
    int requestUnregisterDevCtrls(uint clientId, const QList<quint16>& controllers);
    int requestProcessMessage(uint clientId, const MostMessage& message);
    // All messages in one request; 0 for an empty list (nothing sent), -1 when any cannot be
    // converted (none sent).
    int requestProcessMessageVector(uint clientId, const QList<MostMessage>& messages);

private:
    int sendKeys(int request, uint clientId, const QList<quint16>& keys);

    // Its lock and published proxy.
    MostServiceWorkerPrivate& m_worker;
};
