// The middleware's server class: offers one service, named by interface and instance, to the
// clients of every connection in this process. Include as "vyq/cvyqserver.h".
//
// The service exists while the server is added to a connection whose loop runs. Derive from it
// and override the hooks; they run on that connection's thread, one at a time. Answers may be
// sent from any thread. A client is named by a handle (non-zero) valid while it is connected.
#ifndef CVYQSERVER_H
#define CVYQSERVER_H

#include "vyq/kovvyq_export.h"
#include "vyq/vyq.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VyqSim {
class ServerCore;
class CppServerCore;
}

class KOVVYQ_EXPORT CVyqServer
{
public:
    CVyqServer(const std::string& interfaceName, const std::string& instanceName, int majorVersion = 1,
               int minorVersion = 0);
    virtual ~CVyqServer();

    std::string interfaceName() const;
    std::string instanceName() const;

    // Sends a message of `kind` and `id` with the stream's bytes (null stream: no values) to one
    // client; VYQ_NOT_CONNECTED when the client is gone.
    int send(uint32_t clientHandle, uint32_t kind, uint32_t id, int32_t requestId, const VYQStream* stream);
    // Sends an information to every client subscribed to its id; the number of clients reached.
    int broadcast(uint32_t informationId, const VYQStream* stream);

    CVyqServer(const CVyqServer&) = delete;
    CVyqServer& operator=(const CVyqServer&) = delete;

protected:
    virtual void onClientConnected(uint32_t clientHandle);
    virtual void onClientDisconnected(uint32_t clientHandle);
    virtual void onRequest(uint32_t clientHandle, uint32_t requestCode, int32_t requestId, VYQStream& stream);

private:
    friend class VyqSim::CppServerCore;
    friend class CVyqConnection;
    std::shared_ptr<VyqSim::ServerCore> const core;
};

#endif // CVYQSERVER_H
