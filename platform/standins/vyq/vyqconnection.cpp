// Connections, clients and servers of the middleware: the event loop and the routing between a
// client and the service it names.
#include "vyq/vyq_p.h"

#include <algorithm>
#include <cstring>

namespace VyqSim {

namespace {

// The value must not be a reference to an element of the list, because std::remove moves elements
// while it still compares against it.
template <typename T>
void eraseAll(std::vector<T>& list, const T& value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

} // namespace

// ---- hooks ------------------------------------------------------------------------------------

void ClientCore::callConnected(int32_t componentId)
{
    // The C++ object takes precedence over the C structure. freeClient clears both pointers, so a
    // call after that reaches no hook.
    if (cppClient)
        cppClient->onConnected();
    else if (cClient && cClient->onConnected)
        cClient->onConnected(cClient, componentId, nullptr);
}

void ClientCore::callDisconnected(int32_t componentId)
{
    if (cppClient)
        cppClient->onDisconnected();
    else if (cClient && cClient->onDisconnected)
        cClient->onDisconnected(cClient, componentId, nullptr);
}

// The stream is open just for the duration of the hook: the event built by deliver closes it as
// soon as this returns.
void ClientCore::callMessage(VYQStream& stream, const VYQMessageHeader& header)
{
    if (cppClient)
        cppClient->onMessage(stream, header);
    else if (cClient && cClient->dispatch)
        cClient->dispatch(cClient, &stream, &header);
}

void ClientCore::callInternalEvent(int32_t eventId, void* data)
{
    if (cppClient)
        cppClient->onInternalEvent(eventId, data);
    else if (cClient && cClient->onInternalEvent)
        cClient->onInternalEvent(cClient, eventId, data);
}

void ClientCore::callNotification(uint32_t attributeId, bool set)
{
    // The flag travels in the pointer argument: non-null (the value 1) for set, null for cleared.
    // It must not be dereferenced. A C++ client gets no call here.
    if (cClient && cClient->onNotification)
        cClient->onNotification(cClient, static_cast<int32_t>(attributeId), set ? reinterpret_cast<void*>(1) : nullptr);
}

// The ids are merged into the client's set, so repeated ones collapse, and no answer is sent.
// disconnectClient empties the set, so a client has to subscribe again after a reconnect.
void ServerCore::subscribe(ClientCore* client, const std::vector<uint32_t>& ids, int32_t)
{
    client->subscriptions.insert(ids.begin(), ids.end());
}

void ServerCore::notificationChanged(ClientCore* client, uint32_t attributeId, bool set)
{
    if (!client->connection)
        return;
    Event event;
    event.target = client;
    // The lambda holds a bare pointer; this reference keeps the core alive until the event has
    // been run or dropped.
    event.keepClient = client->shared_from_this();
    event.run = [client, attributeId, set] { client->callNotification(attributeId, set); };
    client->connection->post(std::move(event));
}

void CppServerCore::clientConnected(ClientCore* client)
{
    if (!connection)
        return;
    // The handle is copied, not the client pointer, because the client may be freed before the
    // server's loop gets to this event.
    const uint32_t handle = client->handle;
    CVyqServer* server = owner;
    connection->post(Event::running(this, [server, handle] { server->onClientConnected(handle); }));
}

void CppServerCore::clientDisconnected(ClientCore* client)
{
    if (!connection)
        return;
    const uint32_t handle = client->handle;
    CVyqServer* server = owner;
    connection->post(Event::running(this, [server, handle] { server->onClientDisconnected(handle); }));
}

void CppServerCore::request(ClientCore* client, uint32_t code, int32_t requestId, std::vector<uint8_t> bytes)
{
    if (!connection)
        return;
    const uint32_t handle = client->handle;
    CVyqServer* server = owner;
    // The payload sits in shared storage owned by the closure, since the stream reads from it when
    // the hook runs, long after this call has returned.
    auto data = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    connection->post(Event::running(this, [server, handle, code, requestId, data] {
        VYQStream stream;
        VYQOpenRead(&stream, data->data(), static_cast<uint32_t>(data->size()));
        server->onRequest(handle, code, requestId, stream);
        VYQClose(&stream);
    }));
}

// ---- the loop ---------------------------------------------------------------------------------

void ConnectionCore::post(Event event)
{
    // The loop need not be running: an event posted earlier waits in the queue until run() reaches
    // it or drops it.
    queue.push_back(std::move(event));
    wake.notify_all();
}

// The endpoint is compared by address and not dereferenced, so the target of an old event may be
// asked about even when it has gone.
bool ConnectionCore::contains(const Endpoint* endpoint) const
{
    return std::find(clients.begin(), clients.end(), endpoint) != clients.end()
        || std::find(servers.begin(), servers.end(), endpoint) != servers.end();
}

void ConnectionCore::waitNotDispatching(std::unique_lock<std::mutex>& lock, const Endpoint* endpoint)
{
    // On the loop's own thread the hook being waited for is the caller itself, so waiting would
    // deadlock. Elsewhere the wait releases the mutex, so other state may have changed by the time
    // it returns.
    if (onLoopThread())
        return;
    SimulatorPrivate::get().changed.wait(lock, [&] { return dispatching != endpoint; });
}

int ConnectionCore::addClient(ClientCore* client)
{
    SimulatorPrivate& sim = SimulatorPrivate::get();
    // An endpoint belongs to at most one connection; its connection pointer is both the link and
    // the mark that it is taken.
    if (client->connection) {
        sim.violation("a client was added to a second connection, or twice");
        return VYQ_ERROR;
    }
    client->connection = this;
    clients.push_back(client);
    if (client->cClient)
        client->cClient->channelHandle = id;
    // On a stopped connection nothing more happens now; run() tries to connect the clients it
    // finds in the list.
    if (running)
        sim.tryConnect(client);
    return VYQ_OK;
}

int ConnectionCore::removeClient(std::unique_lock<std::mutex>& lock, ClientCore* client)
{
    SimulatorPrivate& sim = SimulatorPrivate::get();
    if (client->connection != this) {
        sim.violation("a client was removed from a connection it is not on");
        return VYQ_ERROR;
    }
    // The client is unlinked completely before the wait, because the wait gives up the mutex.
    // Events still queued for it then fail the contains() check and are skipped, and once the wait
    // ends no hook of it is running, unless the caller is on the loop's thread.
    sim.disconnectClient(client, false);
    eraseAll(clients, client);
    client->connection = nullptr;
    if (client->cClient)
        client->cClient->channelHandle = 0;
    waitNotDispatching(lock, client);
    return VYQ_OK;
}

int ConnectionCore::addServer(ServerCore* server)
{
    SimulatorPrivate& sim = SimulatorPrivate::get();
    if (server->connection) {
        sim.violation("a server was added to a second connection, or twice");
        return VYQ_ERROR;
    }
    server->connection = this;
    servers.push_back(server);
    if (running)
        sim.publish(server);
    return VYQ_OK;
}

int ConnectionCore::removeServer(std::unique_lock<std::mutex>& lock, ServerCore* server)
{
    SimulatorPrivate& sim = SimulatorPrivate::get();
    if (server->connection != this) {
        sim.violation("a server was removed from a connection it is not on");
        return VYQ_ERROR;
    }
    // Withdrawing comes first, while the server still has its connection, so that its clients are
    // disconnected and told. As with a client, the wait must come last.
    sim.withdraw(server, true);
    eraseAll(servers, static_cast<ServerCore*>(server));
    server->connection = nullptr;
    waitNotDispatching(lock, server);
    return VYQ_OK;
}

void ConnectionCore::requestStop()
{
    SimulatorPrivate& sim = SimulatorPrivate::get();
    // A positive count swallows that many stops, a negative one swallows them without end. With 2,
    // the first two calls just raise ignoredStopCount and the third one stops the loop.
    if (sim.stopsIgnored != 0) {
        ++sim.ignoredStopCount;
        if (sim.stopsIgnored > 0)
            --sim.stopsIgnored;
        sim.changed.notify_all();
        return;
    }
    // The flag is kept even when no loop runs. The next run() then publishes and connects, skips
    // its loop, tears down again and clears the flag.
    stopRequested = true;
    wake.notify_all();
}

int ConnectionCore::run()
{
    SimulatorPrivate& sim = SimulatorPrivate::get();
    std::unique_lock<std::mutex> lock(sim.mutex);
    if (running) {
        sim.violation("a connection was started while its loop runs");
        return VYQ_ERROR;
    }
    // This must be set before the loops below, since tryConnect ignores clients whose connection
    // is not running.
    running = true;
    loopThread = std::this_thread::get_id();
    // Servers go first so that clients on this same connection find them. The second loop then
    // picks up services already published by other connections.
    for (ServerCore* server : servers)
        sim.publish(server);
    for (ClientCore* client : std::vector<ClientCore*>(clients))
        sim.tryConnect(client);

    // The flag is looked at before each event, so a stop lets the current hook finish and leaves
    // the rest of the queue to be dropped below.
    while (!stopRequested) {
        if (queue.empty()) {
            wake.wait(lock);
            continue;
        }
        Event event = std::move(queue.front());
        queue.pop_front();
        // Membership is checked at the last moment under the mutex, as the target may have been
        // removed since the event was posted. Setting dispatching before the unlock is what makes
        // a concurrent remove wait for this hook. An event without a target is not filtered.
        if (!event.target || contains(event.target)) {
            dispatching = event.target;
            if (event.started)
                event.started();
            lock.unlock();
            if (event.run)
                event.run();
            lock.lock();
            dispatching = nullptr;
        }
        // This is also done for a skipped event; otherwise a poster waiting in internalEvent would
        // hang.
        if (event.completion)
            event.completion->done = true;
        if (event.finished)
            event.finished();
        sim.changed.notify_all();
    }

    // Nothing runs on this thread any more: detach every client and withdraw the servers.
    for (ClientCore* client : clients)
        sim.disconnectClient(client, false);
    // Clients of this connection are already disconnected and so get no event; those on other
    // connections are told. Both lists stay filled, so a later run() publishes and connects them
    // again.
    for (ServerCore* server : servers)
        sim.withdraw(server, true);
    // The remaining events are dropped without calling run, but their waiters are released and
    // their finished callbacks still take place.
    while (!queue.empty()) {
        Event event = std::move(queue.front());
        queue.pop_front();
        if (event.completion)
            event.completion->done = true;
        if (event.finished)
            event.finished();
    }
    running = false;
    stopRequested = false;
    loopThread = std::thread::id();
    sim.changed.notify_all();
    return VYQ_OK;
}

void ConnectionCore::detachAll(std::unique_lock<std::mutex>& lock)
{
    // The loops walk copies because each removal erases from the original vector.
    for (ClientCore* client : std::vector<ClientCore*>(clients))
        removeClient(lock, client);
    for (ServerCore* server : std::vector<ServerCore*>(servers))
        removeServer(lock, server);
}

// ---- routing ----------------------------------------------------------------------------------

ServerCore* SimulatorPrivate::findService(const ClientCore* client) const
{
    // Names alone decide, and publish admits one server per pair of names, so there is at most one
    // match. The major version is left to tryConnect.
    for (ServerCore* server : published) {
        if (server->interfaceName == client->interfaceName && server->instanceName == client->instanceName)
            return server;
    }
    return nullptr;
}

void SimulatorPrivate::tryConnect(ClientCore* client)
{
    // This is called whenever either side appears, so a client that is already connected or not
    // yet ready is a normal case and returns quietly.
    if (client->server || !client->connection || !client->connection->running)
        return;
    ServerCore* server = findService(client);
    if (!server)
        return;
    // A client asking for major version 2 of a service with 1 stays unconnected, and each further
    // attempt records another violation. The minor version plays no part.
    if (server->majorVersion != client->majorVersion) {
        violation("client of " + client->interfaceName + " asks for major version "
                  + std::to_string(client->majorVersion) + ", the service has "
                  + std::to_string(server->majorVersion));
        return;
    }
    // Both links are set before clientConnected is called, because deliver refuses a client whose
    // server is not the sender.
    client->server = server;
    server->clients.insert(client);
    server->clientConnected(client);
    const int32_t component = static_cast<int32_t>(server->componentId);
    Event event;
    event.target = client;
    event.keepClient = client->shared_from_this();
    event.run = [client, component] { client->callConnected(component); };
    client->connection->post(std::move(event));
}

void SimulatorPrivate::disconnectClient(ClientCore* client, bool tellClient)
{
    ServerCore* server = client->server;
    if (!server)
        return;
    // Clearing the link first makes a repeated call do nothing and makes deliver refuse new
    // messages. Messages already queued stay ahead of the disconnect event.
    client->server = nullptr;
    client->subscriptions.clear();
    client->notifications.clear();
    server->clients.erase(client);
    server->clientDisconnected(client);
    if (tellClient && client->connection) {
        const int32_t component = static_cast<int32_t>(server->componentId);
        Event event;
        event.target = client;
        event.keepClient = client->shared_from_this();
        event.run = [client, component] { client->callDisconnected(component); };
        client->connection->post(std::move(event));
    }
}

void SimulatorPrivate::publish(ServerCore* server)
{
    if (std::find(published.begin(), published.end(), server) != published.end())
        return;
    // A second server with the same names is refused: it stays on its connection but is not
    // published, so no client is routed to it.
    for (ServerCore* other : published) {
        if (other->interfaceName == server->interfaceName && other->instanceName == server->instanceName) {
            violation("a second server of " + server->interfaceName + "/" + server->instanceName);
            return;
        }
    }
    published.push_back(server);
    // Every registered client is tried, whatever its connection; tryConnect sorts out those that
    // do not fit.
    for (auto& entry : clients)
        tryConnect(entry.first);
}

void SimulatorPrivate::withdraw(ServerCore* server, bool tellClients)
{
    if (std::find(published.begin(), published.end(), server) == published.end())
        return;
    // The server leaves the list before its clients are disconnected, so none can be routed back
    // to it. The set is copied because disconnectClient erases from it.
    eraseAll(published, server);
    for (ClientCore* client : std::set<ClientCore*>(server->clients))
        disconnectClient(client, tellClients);
}

int SimulatorPrivate::deliver(ServerCore* from, ClientCore* client, uint32_t kind, uint32_t id, int32_t requestId,
                              std::vector<uint8_t> bytes, std::function<void()> finished,
                              std::function<void()> started)
{
    // On this return nothing is queued and neither callback will be called, so the caller must
    // undo its own bookkeeping.
    if (!client || client->server != from || !client->connection)
        return VYQ_NOT_CONNECTED;
    auto data = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    Event event;
    event.target = client;
    event.keepClient = client->shared_from_this();
    event.run = [client, kind, id, requestId, data] {
        VYQStream stream;
        VYQOpenRead(&stream, data->data(), static_cast<uint32_t>(data->size()));
        VYQMessageHeader header{static_cast<uint32_t>(data->size()), kind, id, requestId};
        client->callMessage(stream, header);
        VYQClose(&stream);
    };
    event.started = std::move(started);
    event.finished = std::move(finished);
    client->connection->post(std::move(event));
    return VYQ_OK;
}

int SimulatorPrivate::sendRequest(ClientCore* client, uint32_t code, int32_t requestId, const VYQStream* stream)
{
    if (!client->server)
        return VYQ_NOT_CONNECTED;
    // The bytes are copied before this returns, so the request does not depend on the caller's
    // stream. A null stream gives an empty payload.
    std::vector<uint8_t> bytes;
    if (stream)
        bytes = streamBytes(*stream);
    client->server->request(client, code, requestId, std::move(bytes));
    return VYQ_OK;
}

int SimulatorPrivate::internalEvent(uint32_t clientHandle, uint32_t channelHandle, int flags, int32_t eventId,
                                    void* data, bool wait, const char* function)
{
    // The mutex is taken here, so the caller must not hold it.
    std::unique_lock<std::mutex> lock(mutex);
    auto it = clientsByHandle.find(clientHandle);
    if (it == clientsByHandle.end() || flags != 0) {
        violation(std::string(function) + ": unknown client handle or flags not 0");
        return VYQ_ERROR;
    }
    ClientCore* client = it->second;
    ConnectionCore* connection = client->connection;
    // A channel handle of 0 skips this check; any other value must be the id of the client's
    // connection.
    if (channelHandle != 0 && (!connection || connection->id != channelHandle)) {
        violation(std::string(function) + ": the channel handle is not the client's connection");
        return VYQ_ERROR;
    }
    if (!connection || !connection->running)
        return VYQ_NOT_CONNECTED;
    // The loop cannot run a queued event while its own thread waits for it, so the hook is called
    // directly, ahead of whatever is queued.
    if (wait && connection->onLoopThread()) {
        lock.unlock();
        client->callInternalEvent(eventId, data);
        return VYQ_OK;
    }
    auto completion = std::make_shared<Completion>();
    Event event;
    event.target = client;
    event.keepClient = client->shared_from_this();
    // The data pointer is passed on as it is: without wait, what it points to must outlive this
    // call until the hook has run.
    event.run = [client, eventId, data] { client->callInternalEvent(eventId, data); };
    event.completion = completion;
    connection->post(std::move(event));
    // The wait also ends when the event is dropped, so VYQ_OK does not prove that the hook ran.
    if (wait)
        changed.wait(lock, [&] { return completion->done; });
    return VYQ_OK;
}

// ---- registry of the C interface --------------------------------------------------------------

ClientCore* SimulatorPrivate::newClient(const std::string& interfaceName, const std::string& instanceName, int major,
                                        int minor)
{
    auto core = std::make_shared<ClientCore>();
    core->interfaceName = interfaceName;
    core->instanceName = instanceName;
    core->majorVersion = major;
    core->minorVersion = minor;
    // Clients and connections draw from one counter starting at 1: a client with 1 may be followed
    // by a connection with 2. That leaves 0 free to mean no connection in channelHandle.
    core->handle = nextHandle++;
    clients[core.get()] = core;
    clientsByHandle[core->handle] = core.get();
    return core.get();
}

void SimulatorPrivate::freeClient(std::unique_lock<std::mutex>& lock, ClientCore* client)
{
    // This comes first, as it waits for a running hook before the pointers below are cleared. A
    // hook freeing its own client does not wait; the event being run holds the core.
    if (client->connection)
        client->connection->removeClient(lock, client);
    client->alive = false;
    client->cClient = nullptr;
    client->cppClient = nullptr;
    clientsByHandle.erase(client->handle);
    mostClients.erase(client);
    clients.erase(client); // events still queued keep the core alive until they are dropped
}

ClientCore* SimulatorPrivate::checkClient(const VYQClient* client, const char* function)
{
    if (!client) {
        violation(std::string(function) + ": null client");
        return nullptr;
    }
    auto* core = static_cast<ClientCore*>(client->impl);
    // The registry lookup by address comes before core->cClient is read, so a stale pointer is not
    // followed. The last test rejects a copy of the structure, which has the same impl but another
    // address.
    if (!core || clients.find(core) == clients.end() || core->cClient != client) {
        violation(std::string(function) + ": client not initialised");
        return nullptr;
    }
    return core;
}

ConnectionCore* SimulatorPrivate::checkConnection(const VYQConnection* connection, const char* function)
{
    if (!connection) {
        violation(std::string(function) + ": null connection");
        return nullptr;
    }
    auto* core = static_cast<ConnectionCore*>(connection->impl);
    // As in checkClient, the address is looked up before anything could read through it.
    if (!core || connections.find(core) == connections.end()) {
        violation(std::string(function) + ": connection not initialised");
        return nullptr;
    }
    return core;
}

std::shared_ptr<ConnectionCore> newConnection()
{
    auto core = std::make_shared<ConnectionCore>();
    core->id = sim().nextHandle++;
    // The registry holds its own reference, so the core outlives the returned pointer until its
    // entry is erased.
    sim().connections[core.get()] = core;
    return core;
}

} // namespace VyqSim
