// The middleware's C++ server class over the simulated middleware.
#include "vyq/vyq_p.h"

using VyqSim::ClientCore;
using VyqSim::ConnectionCore;
using VyqSim::SimulatorPrivate;
using VyqSim::sim;

// Implements a server object over a CppServerCore that points back to it through owner. The
// constructor fills in the service's names and major version, ignores the minor one and draws a
// component id from the simulator's handle counter. Answers go out through the simulator's
// deliver(), either to one client found by handle or to the subscribed ones among core->clients.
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
    // The core must leave the connection before this object goes, since its owner pointer would
    // otherwise outlive the server.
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
    // The handle is looked up, not turned into a pointer, so one that is no longer listed gives
    // VYQ_NOT_CONNECTED.
    auto it = sim().clientsByHandle.find(clientHandle);
    if (it == sim().clientsByHandle.end())
        return VYQ_NOT_CONNECTED;
    return sim().deliver(core.get(), it->second, kind, id, requestId, stream ? VyqSim::streamBytes(*stream) : std::vector<uint8_t>());
}

int CVyqServer::broadcast(uint32_t informationId, const VYQStream* stream)
{
    std::unique_lock<std::mutex> lock(sim().mutex);
    int reached = 0;
    // Only deliveries that return VYQ_OK count: with three clients, two of them subscribed and one
    // of those deliveries failing, the result is 1.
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
