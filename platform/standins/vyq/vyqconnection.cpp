// Connections, clients and servers of the middleware: the event loop and the routing between a
// client and the service it names.
#include "vyq/vyq_p.h"

#include <algorithm>
#include <cstring>

namespace VyqSim {

namespace {

template <typename T>
void eraseAll(std::vector<T>& list, const T& value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

} // namespace

// ---- hooks ------------------------------------------------------------------------------------

void ClientCore::callConnected(int32_t componentId)
{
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
    if (cClient && cClient->onNotification)
        cClient->onNotification(cClient, static_cast<int32_t>(attributeId), set ? reinterpret_cast<void*>(1) : nullptr);
}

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
    event.keepClient = client->shared_from_this();
    event.run = [client, attributeId, set] { client->callNotification(attributeId, set); };
    client->connection->post(std::move(event));
}

void CppServerCore::clientConnected(ClientCore* client)
{
    if (!connection)
        return;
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
    queue.push_back(std::move(event));
    wake.notify_all();
}

bool ConnectionCore::contains(const Endpoint* endpoint) const
{
    return std::find(clients.begin(), clients.end(), endpoint) != clients.end()
        || std::find(servers.begin(), servers.end(), endpoint) != servers.end();
}

void ConnectionCore::waitNotDispatching(std::unique_lock<std::mutex>& lock, const Endpoint* endpoint)
{
    if (onLoopThread())
        return;
    SimulatorPrivate::get().changed.wait(lock, [&] { return dispatching != endpoint; });
}

int ConnectionCore::addClient(ClientCore* client)
{
    SimulatorPrivate& sim = SimulatorPrivate::get();
    if (client->connection) {
        sim.violation("a client was added to a second connection, or twice");
        return VYQ_ERROR;
    }
    client->connection = this;
    clients.push_back(client);
    if (client->cClient)
        client->cClient->channelHandle = id;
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
    sim.withdraw(server, true);
    eraseAll(servers, static_cast<ServerCore*>(server));
    server->connection = nullptr;
    waitNotDispatching(lock, server);
    return VYQ_OK;
}

void ConnectionCore::requestStop()
{
    SimulatorPrivate& sim = SimulatorPrivate::get();
    if (sim.stopsIgnored != 0) {
        ++sim.ignoredStopCount;
        if (sim.stopsIgnored > 0)
            --sim.stopsIgnored;
        sim.changed.notify_all();
        return;
    }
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
    running = true;
    loopThread = std::this_thread::get_id();
    for (ServerCore* server : servers)
        sim.publish(server);
    for (ClientCore* client : std::vector<ClientCore*>(clients))
        sim.tryConnect(client);

    while (!stopRequested) {
        if (queue.empty()) {
            wake.wait(lock);
            continue;
        }
        Event event = std::move(queue.front());
        queue.pop_front();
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
        if (event.completion)
            event.completion->done = true;
        if (event.finished)
            event.finished();
        sim.changed.notify_all();
    }

    // Nothing runs on this thread any more: detach every client and withdraw the servers.
    for (ClientCore* client : clients)
        sim.disconnectClient(client, false);
    for (ServerCore* server : servers)
        sim.withdraw(server, true);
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
    for (ClientCore* client : std::vector<ClientCore*>(clients))
        removeClient(lock, client);
    for (ServerCore* server : std::vector<ServerCore*>(servers))
        removeServer(lock, server);
}

// ---- routing ----------------------------------------------------------------------------------

ServerCore* SimulatorPrivate::findService(const ClientCore* client) const
{
    for (ServerCore* server : published) {
        if (server->interfaceName == client->interfaceName && server->instanceName == client->instanceName)
            return server;
    }
    return nullptr;
}

void SimulatorPrivate::tryConnect(ClientCore* client)
{
    if (client->server || !client->connection || !client->connection->running)
        return;
    ServerCore* server = findService(client);
    if (!server)
        return;
    if (server->majorVersion != client->majorVersion) {
        violation("client of " + client->interfaceName + " asks for major version "
                  + std::to_string(client->majorVersion) + ", the service has "
                  + std::to_string(server->majorVersion));
        return;
    }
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
    for (ServerCore* other : published) {
        if (other->interfaceName == server->interfaceName && other->instanceName == server->instanceName) {
            violation("a second server of " + server->interfaceName + "/" + server->instanceName);
            return;
        }
    }
    published.push_back(server);
    for (auto& entry : clients)
        tryConnect(entry.first);
}

void SimulatorPrivate::withdraw(ServerCore* server, bool tellClients)
{
    if (std::find(published.begin(), published.end(), server) == published.end())
        return;
    eraseAll(published, server);
    for (ClientCore* client : std::set<ClientCore*>(server->clients))
        disconnectClient(client, tellClients);
}

int SimulatorPrivate::deliver(ServerCore* from, ClientCore* client, uint32_t kind, uint32_t id, int32_t requestId,
                              std::vector<uint8_t> bytes, std::function<void()> finished,
                              std::function<void()> started)
{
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
    std::vector<uint8_t> bytes;
    if (stream)
        bytes = streamBytes(*stream);
    client->server->request(client, code, requestId, std::move(bytes));
    return VYQ_OK;
}

int SimulatorPrivate::internalEvent(uint32_t clientHandle, uint32_t channelHandle, int flags, int32_t eventId,
                                    void* data, bool wait, const char* function)
{
    std::unique_lock<std::mutex> lock(mutex);
    auto it = clientsByHandle.find(clientHandle);
    if (it == clientsByHandle.end() || flags != 0) {
        violation(std::string(function) + ": unknown client handle or flags not 0");
        return VYQ_ERROR;
    }
    ClientCore* client = it->second;
    ConnectionCore* connection = client->connection;
    if (channelHandle != 0 && (!connection || connection->id != channelHandle)) {
        violation(std::string(function) + ": the channel handle is not the client's connection");
        return VYQ_ERROR;
    }
    if (!connection || !connection->running)
        return VYQ_NOT_CONNECTED;
    if (wait && connection->onLoopThread()) {
        lock.unlock();
        client->callInternalEvent(eventId, data);
        return VYQ_OK;
    }
    auto completion = std::make_shared<Completion>();
    Event event;
    event.target = client;
    event.keepClient = client->shared_from_this();
    event.run = [client, eventId, data] { client->callInternalEvent(eventId, data); };
    event.completion = completion;
    connection->post(std::move(event));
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
    core->handle = nextHandle++;
    clients[core.get()] = core;
    clientsByHandle[core->handle] = core.get();
    return core.get();
}

void SimulatorPrivate::freeClient(std::unique_lock<std::mutex>& lock, ClientCore* client)
{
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
    if (!core || connections.find(core) == connections.end()) {
        violation(std::string(function) + ": connection not initialised");
        return nullptr;
    }
    return core;
}

} // namespace VyqSim

using VyqSim::ClientCore;
using VyqSim::ConnectionCore;
using VyqSim::SimulatorPrivate;

namespace {

SimulatorPrivate& sim() { return SimulatorPrivate::get(); }

std::shared_ptr<ConnectionCore> newConnection()
{
    auto core = std::make_shared<ConnectionCore>();
    core->id = sim().nextHandle++;
    sim().connections[core.get()] = core;
    return core;
}

int startConnection(ConnectionCore* core)
{
    // run() takes the lock; the core stays registered while it runs.
    return core->run();
}

} // namespace

// ---- C interface ------------------------------------------------------------------------------

extern "C" {

void VYQInit(void) { (void)sim(); }

int VYQClientInit(VYQClient* client, const char* interfaceName, const char* instanceName, int majorVersion,
                  int minorVersion)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (!client || !interfaceName || !instanceName) {
        sim().violation("VYQClientInit: null argument");
        return VYQ_ERROR;
    }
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
        core->standalone = connection;
        connection->addClient(core);
    }
    const int result = startConnection(connection.get());
    std::unique_lock<std::mutex> lock(sim().mutex);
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
    sim().nextRequestId = id == INT32_MAX ? 1 : id + 1;
    return id;
}

int VYQClientSendRegister(VYQClient* client, const uint32_t* ids, uint32_t count, int32_t requestId)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ClientCore* core = sim().checkClient(client, "VYQClientSendRegister");
    if (!core)
        return VYQ_ERROR;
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
    return sim().internalEvent(clientHandle, channelHandle, flags, eventId, data, true, "VYQSendInternalEvent");
}

int VYQConnection_Init(VYQConnection* connection)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (!connection) {
        sim().violation("VYQConnection_Init: null connection");
        return VYQ_ERROR;
    }
    if (connection->impl && sim().connections.count(static_cast<ConnectionCore*>(connection->impl))) {
        sim().violation("VYQConnection_Init: initialised twice");
        return VYQ_ERROR;
    }
    connection->impl = newConnection().get();
    return VYQ_OK;
}

int VYQConnection_AddClient(VYQConnection* connection, VYQClient* client)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    ConnectionCore* core = sim().checkConnection(connection, "VYQConnection_AddClient");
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
    if (core->running) {
        sim().violation("VYQConnection_DeInit: the connection still runs");
        return;
    }
    core->detachAll(lock);
    sim().connections.erase(core);
    std::memset(connection, 0, sizeof *connection);
}

} // extern "C"

// ---- C++ classes ------------------------------------------------------------------------------

CVyqConnection::CVyqConnection()
    : core([] {
          std::unique_lock<std::mutex> lock(sim().mutex);
          return newConnection();
      }())
{
}

CVyqConnection::~CVyqConnection()
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (core->running) {
        sim().violation("CVyqConnection destroyed while its loop runs");
        core->stopRequested = true;
        core->wake.notify_all();
        sim().changed.wait(lock, [this] { return !core->running; });
    }
    core->detachAll(lock);
    sim().connections.erase(core.get());
}

int CVyqConnection::start()
{
    return startConnection(core.get());
}

int CVyqConnection::stop(int flags)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (flags != 0)
        sim().violation("CVyqConnection::stop: flags not 0");
    core->requestStop();
    return VYQ_OK;
}

bool CVyqConnection::isRunning() const
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    return core->running;
}

int CVyqConnection::add(CVyqServer& server)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    return core->addServer(server.core.get());
}

int CVyqConnection::remove(CVyqServer& server)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    return core->removeServer(lock, server.core.get());
}

int CVyqConnection::add(CVyqClient& client)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    return core->addClient(client.core.get());
}

int CVyqConnection::remove(CVyqClient& client)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    return core->removeClient(lock, client.core.get());
}

CVyqClient::CVyqClient(const std::string& interfaceName, const std::string& instanceName, int majorVersion,
                       int minorVersion)
    : core([&] {
          std::unique_lock<std::mutex> lock(sim().mutex);
          return sim().clients[sim().newClient(interfaceName, instanceName, majorVersion, minorVersion)];
      }())
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    core->cppClient = this;
}

CVyqClient::~CVyqClient()
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (core->connection)
        sim().violation("CVyqClient destroyed while on a connection");
    sim().freeClient(lock, core.get());
}

std::string CVyqClient::interfaceName() const { return core->interfaceName; }
std::string CVyqClient::instanceName() const { return core->instanceName; }

bool CVyqClient::isConnected() const
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    return core->server != nullptr;
}

int32_t CVyqClient::createId()
{
    VYQClient dummy{};
    return VYQCreateId(&dummy);
}

int CVyqClient::sendRequest(uint32_t requestCode, int32_t requestId, const VYQStream& stream)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    return sim().sendRequest(core.get(), requestCode, requestId, &stream);
}

int CVyqClient::subscribe(const std::vector<uint32_t>& informationIds, int32_t requestId)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (!core->server)
        return VYQ_NOT_CONNECTED;
    core->server->subscribe(core.get(), informationIds, requestId);
    return VYQ_OK;
}

int CVyqClient::setNotification(uint32_t attributeId)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (!core->server)
        return VYQ_NOT_CONNECTED;
    core->notifications.insert(attributeId);
    core->server->notificationChanged(core.get(), attributeId, true);
    return VYQ_OK;
}

int CVyqClient::clearNotification(uint32_t attributeId)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (!core->server)
        return VYQ_NOT_CONNECTED;
    core->notifications.erase(attributeId);
    core->server->notificationChanged(core.get(), attributeId, false);
    return VYQ_OK;
}

int CVyqClient::postInternalEvent(int32_t eventId, void* data)
{
    return sim().internalEvent(core->handle, 0, 0, eventId, data, false, "CVyqClient::postInternalEvent");
}

void CVyqClient::onConnected() {}
void CVyqClient::onDisconnected() {}
void CVyqClient::onMessage(VYQStream&, const VYQMessageHeader&) {}
void CVyqClient::onInternalEvent(int32_t, void*) {}

CVyqServer::CVyqServer(const std::string& interfaceName, const std::string& instanceName, int majorVersion, int)
    : core(std::make_shared<VyqSim::CppServerCore>())
{
    auto* server = static_cast<VyqSim::CppServerCore*>(core.get());
    server->owner = this;
    server->interfaceName = interfaceName;
    server->instanceName = instanceName;
    server->majorVersion = majorVersion;
    std::unique_lock<std::mutex> lock(sim().mutex);
    server->componentId = sim().nextHandle++;
}

CVyqServer::~CVyqServer()
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    if (core->connection) {
        sim().violation("CVyqServer destroyed while on a connection");
        core->connection->removeServer(lock, core.get());
    }
}

std::string CVyqServer::interfaceName() const { return core->interfaceName; }
std::string CVyqServer::instanceName() const { return core->instanceName; }

int CVyqServer::send(uint32_t clientHandle, uint32_t kind, uint32_t id, int32_t requestId, const VYQStream* stream)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    auto it = sim().clientsByHandle.find(clientHandle);
    if (it == sim().clientsByHandle.end())
        return VYQ_NOT_CONNECTED;
    return sim().deliver(core.get(), it->second, kind, id, requestId, stream ? VyqSim::streamBytes(*stream) : std::vector<uint8_t>());
}

int CVyqServer::broadcast(uint32_t informationId, const VYQStream* stream)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    int reached = 0;
    for (VyqSim::ClientCore* client : core->clients) {
        if (client->subscriptions.count(informationId)
            && sim().deliver(core.get(), client, VYQ_KIND_INFORMATION, informationId, 0,
                             stream ? VyqSim::streamBytes(*stream) : std::vector<uint8_t>()) == VYQ_OK)
            ++reached;
    }
    return reached;
}

void CVyqServer::onClientConnected(uint32_t) {}
void CVyqServer::onClientDisconnected(uint32_t) {}
void CVyqServer::onRequest(uint32_t, uint32_t, int32_t, VYQStream&) {}
