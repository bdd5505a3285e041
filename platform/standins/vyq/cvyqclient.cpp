// The middleware's C++ client class over the simulated middleware.
#include "vyq/vyq_p.h"

using VyqSim::ClientCore;
using VyqSim::ConnectionCore;
using VyqSim::SimulatorPrivate;
using VyqSim::sim;

// Implements a client object as a thin shell over a ClientCore held in the simulator's clients
// table. The constructor has the core made, then enters itself as its cppClient; calls that use
// the connection state lock the simulator's one mutex and work on that core. Subscriptions and
// notification changes need a service in core->server and otherwise end with VYQ_NOT_CONNECTED.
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

// Remove the client from its connection first: when this body runs, the derived part is already
// destroyed and its overrides can no longer be reached. Being still attached is recorded as a
// violation, but the core is freed all the same.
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
    // VYQCreateId only tests the pointer for null, so an empty structure will do. It locks the
    // mutex itself, hence no lock here.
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
    // Setting an id twice leaves one entry in the set, yet the service is told each time.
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
