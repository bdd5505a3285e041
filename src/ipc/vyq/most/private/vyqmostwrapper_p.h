#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/mostmessage.h"
#include "ipc/vyq/most/private/vyqsmostserverproxy_p.h"

class VyqMostClient;

// Adapter from the proxy's callbacks (connection thread) to queued slot calls on the client.
class KOVIPC_AUTOTEST_EXPORT VyqMostWrapper
{
public:
    static void registerWrapper(VYQSMOSTServerProxy* proxy, VyqMostClient* client);
    static void unregisterWrapper(VYQSMOSTServerProxy* proxy);
    // Enters the callbacks below into the proxy.
    static void install(VYQSMOSTServerProxy* proxy);

    // A received record as a message (channel and transmission are dropped).
    static MostMessage fromVyqMostMessage(const VYQSMOSTTypes_MessageType& record);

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
