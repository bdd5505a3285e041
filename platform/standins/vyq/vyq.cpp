// The middleware's C interface (vyq.h): clients and connections of the simulated middleware.
#include "vyq/vyq_p.h"

#include <cstring>

using VyqSim::ClientCore;
using VyqSim::ConnectionCore;
using VyqSim::SimulatorPrivate;
using VyqSim::sim;
using VyqSim::startConnection;
using VyqSim::newConnection;

// ---- C interface ------------------------------------------------------------------------------

extern "C" {

// Maps the C calls onto the simulator's client and connection cores. A caller's structure holds
// only a raw impl pointer; the simulator's tables own the cores, and the check functions turn a
// structure into its core or null before it is used. State is read and changed under the
// simulator's one mutex, which is released before an event loop starts, because the loop blocks
// its thread until a stop that itself needs the mutex.
void VYQInit(void) { (void)sim(); }

int VYQClientInit(VYQClient* client, const char* interfaceName, const char* instanceName, int majorVersion,
                  int minorVersion)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (!client || !interfaceName || !instanceName) {
        sim().violation("VYQClientInit: null argument");
        return VYQ_ERROR;
    }
    // A repeated init replaces the old core. The pointer is looked up in the table before it is
    // followed, so a stale one is ignored, and the cClient test spares a core that belongs to
    // another structure: a byte copy of a VYQClient has the same impl, but cClient still names the
    // original.
    if (client->impl) {
        auto* old = static_cast<ClientCore*>(client->impl);
        if (sim().clients.count(old) && old->cClient == client)
            sim().freeClient(lock, old);
    }
    ClientCore* core = sim().newClient(interfaceName, instanceName, majorVersion, minorVersion);
    core->cClient = client;
    client->impl = core;
    client->clientHandle = core->handle;
    client->channelHandle = 0;
    return VYQ_OK;
}

int VYQClientRun(VYQClient* client)
{
    // Declared outside the locked block so that this reference keeps the connection alive for the
    // whole loop.
    std::shared_ptr<ConnectionCore> connection;
    {
        std::unique_lock<std::mutex> lock(sim().mutex);
        ClientCore* core = sim().checkClient(client, "VYQClientRun");
        if (!core)
            return VYQ_ERROR;
        if (core->connection) {
            sim().violation("VYQClientRun: the client is on a connection");
            return VYQ_ERROR;
        }
        connection = newConnection();
        // VYQClientStop finds the loop to end through this field, so it is set before the loop
        // starts.
        core->standalone = connection;
        connection->addClient(core);
    }
    const int result = startConnection(connection.get());
    std::unique_lock<std::mutex> lock(sim().mutex);
    // While the loop ran without the mutex, the client may have been freed, initialised again or
    // moved. So impl is read afresh, and the client is detached only if its core is still listed
    // and still on this connection.
    auto* core = static_cast<ClientCore*>(client->impl);
    if (core && sim().clients.count(core) && core->connection == connection.get()) {
        connection->removeClient(lock, core);
        core->standalone.reset();
    }
    sim().connections.erase(connection.get());
    return result;
}

int VYQClientStop(VYQClient* client)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ClientCore* core = sim().checkClient(client, "VYQClientStop");
    // Only a client started with VYQClientRun has a standalone connection; one attached with
    // VYQConnection_AddClient gets VYQ_ERROR and is stopped through its connection.
    if (!core || !core->standalone)
        return VYQ_ERROR;
    core->standalone->requestStop();
    return VYQ_OK;
}

void VYQClientFree(VYQClient* client)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ClientCore* core = sim().checkClient(client, "VYQClientFree");
    if (!core)
        return;
    // A client that still runs is recorded as a violation, but freeing goes on.
    if (core->standalone && core->standalone->running)
        sim().violation("VYQClientFree: the client still runs");
    sim().freeClient(lock, core);
    client->impl = nullptr;
    client->clientHandle = 0;
    client->channelHandle = 0;
}

int VYQClientSetNotification(VYQClient* client, uint32_t attributeId)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ClientCore* core = sim().checkClient(client, "VYQClientSetNotification");
    if (!core)
        return VYQ_ERROR;
    // Without a service nothing is remembered: the id is not kept for a later connection and must
    // be set again then.
    if (!core->server)
        return VYQ_NOT_CONNECTED;
    core->notifications.insert(attributeId);
    core->server->notificationChanged(core, attributeId, true);
    return VYQ_OK;
}

int VYQClientClearNotification(VYQClient* client, uint32_t attributeId)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ClientCore* core = sim().checkClient(client, "VYQClientClearNotification");
    if (!core)
        return VYQ_ERROR;
    if (!core->server)
        return VYQ_NOT_CONNECTED;
    core->notifications.erase(attributeId);
    core->server->notificationChanged(core, attributeId, false);
    return VYQ_OK;
}

int VYQClientClearAllNotifications(VYQClient* client)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ClientCore* core = sim().checkClient(client, "VYQClientClearAllNotifications");
    if (!core)
        return VYQ_ERROR;
    if (!core->server)
        return VYQ_NOT_CONNECTED;
    // Copied first, because the service must hear of each id after the set has been emptied. With
    // 3 and 7 set, it gets two calls, 3 and then 7.
    const std::set<uint32_t> attributes = core->notifications;
    core->notifications.clear();
    for (uint32_t attribute : attributes)
        core->server->notificationChanged(core, attribute, false);
    return VYQ_OK;
}

int32_t VYQCreateId(VYQClient* client)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (!client) {
        sim().violation("VYQCreateId: null client");
        return 0;
    }
    const int32_t id = sim().nextRequestId;
    // Wraps before the signed addition could overflow: after 2147483647 comes 1. Zero is left out
    // because it is the answer for a null client.
    sim().nextRequestId = id == INT32_MAX ? 1 : id + 1;
    return id;
}

int VYQClientSendRegister(VYQClient* client, const uint32_t* ids, uint32_t count, int32_t requestId)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ClientCore* core = sim().checkClient(client, "VYQClientSendRegister");
    if (!core)
        return VYQ_ERROR;
    // Null ids with count 0 pass and make an empty list; null with count 3 is refused. This is
    // tested before the connection, so the misuse is reported even when no service is there.
    if (!ids && count) {
        sim().violation("VYQClientSendRegister: null ids with a count");
        return VYQ_ERROR;
    }
    if (!core->server)
        return VYQ_NOT_CONNECTED;
    core->server->subscribe(core, std::vector<uint32_t>(ids, ids + count), requestId);
    return VYQ_OK;
}

int VYQClientSendRequest(VYQClient* client, uint32_t requestCode, int32_t requestId, const VYQStream* stream)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ClientCore* core = sim().checkClient(client, "VYQClientSendRequest");
    if (!core)
        return VYQ_ERROR;
    // A null stream is allowed; one that is closed (0) or open for reading (2) is refused before
    // anything is sent.
    if (stream && stream->mode != 1) {
        sim().violation("VYQClientSendRequest: the stream is not open for writing");
        return VYQ_ERROR;
    }
    return sim().sendRequest(core, requestCode, requestId, stream);
}

int VYQPostInternalEvent(uint32_t clientHandle, uint32_t channelHandle, int flags, int32_t eventId, void* data)
{
    return sim().internalEvent(clientHandle, channelHandle, flags, eventId, data, false, "VYQPostInternalEvent");
}

int VYQSendInternalEvent(uint32_t clientHandle, uint32_t channelHandle, int flags, int32_t eventId, void* data)
{
    // The true makes this call wait for the hook, where VYQPostInternalEvent passes false. The
    // mutex is not held here in either call.
    return sim().internalEvent(clientHandle, channelHandle, flags, eventId, data, true, "VYQSendInternalEvent");
}

int VYQConnection_Init(VYQConnection* connection)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (!connection) {
        sim().violation("VYQConnection_Init: null connection");
        return VYQ_ERROR;
    }
    // Only a pointer to a listed connection counts as initialised, so leftover bytes in impl do
    // not block a first init.
    if (connection->impl && sim().connections.count(static_cast<ConnectionCore*>(connection->impl))) {
        sim().violation("VYQConnection_Init: initialised twice");
        return VYQ_ERROR;
    }
    // The returned shared pointer ends with this statement; the simulator's connections table
    // keeps the core alive until VYQConnection_DeInit erases it.
    connection->impl = newConnection().get();
    return VYQ_OK;
}

int VYQConnection_AddClient(VYQConnection* connection, VYQClient* client)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ConnectionCore* core = sim().checkConnection(connection, "VYQConnection_AddClient");
    // The client is checked only once the connection has passed.
    ClientCore* clientCore = core ? sim().checkClient(client, "VYQConnection_AddClient") : nullptr;
    if (!clientCore)
        return VYQ_ERROR;
    return core->addClient(clientCore);
}

int VYQConnection_RemoveClient(VYQConnection* connection, VYQClient* client)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ConnectionCore* core = sim().checkConnection(connection, "VYQConnection_RemoveClient");
    ClientCore* clientCore = core ? sim().checkClient(client, "VYQConnection_RemoveClient") : nullptr;
    if (!clientCore)
        return VYQ_ERROR;
    // The lock goes along because removal may have to wait for a running hook, which cannot be
    // done with the mutex held.
    return core->removeClient(lock, clientCore);
}

int VYQConnection_Start(VYQConnection* connection)
{
    std::shared_ptr<ConnectionCore> core;
    {
        std::unique_lock<std::mutex> lock(sim().mutex);
        ConnectionCore* found = sim().checkConnection(connection, "VYQConnection_Start");
        if (!found)
            return VYQ_ERROR;
        // Takes a share in the core, so that it stays valid while the loop runs without the mutex.
        core = sim().connections[found];
    }
    return startConnection(core.get());
}

int VYQConnection_Stop(VYQConnection* connection, int flags)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ConnectionCore* core = sim().checkConnection(connection, "VYQConnection_Stop");
    if (!core)
        return VYQ_ERROR;
    // Wrong flags are recorded, but the stop still takes place and VYQ_OK is returned.
    if (flags != 0)
        sim().violation("VYQConnection_Stop: flags not 0");
    core->requestStop();
    return VYQ_OK;
}

void VYQConnection_DeInit(VYQConnection* connection)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ConnectionCore* core = sim().checkConnection(connection, "VYQConnection_DeInit");
    if (!core)
        return;
    // A running connection is left untouched, block included; the caller must stop it and call
    // again. The CVyqConnection destructor instead stops the loop and waits.
    if (core->running) {
        sim().violation("VYQConnection_DeInit: the connection still runs");
        return;
    }
    // Clients are detached while the core still exists; erasing then drops the table's share.
    // Zeroing the block last clears impl, so it can be initialised anew.
    core->detachAll(lock);
    sim().connections.erase(core);
    std::memset(connection, 0, sizeof *connection);
}

} // extern "C"
