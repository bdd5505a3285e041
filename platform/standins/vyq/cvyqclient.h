// The middleware's client class: a client of one service, named by interface and instance.
// Include as "vyq/cvyqclient.h".
//
// Derive from it and override the hooks; they run on the thread of the connection the object is
// added to (CVyqConnection), one at a time. Requests, subscriptions and internal events may be
// sent from any thread. The stream handed to onMessage is valid only while it runs.
#ifndef CVYQCLIENT_H
#define CVYQCLIENT_H

#include "vyq/kovvyq_export.h"
#include "vyq/vyq.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VyqSim {
class ClientCore;
}

class KOVVYQ_EXPORT CVyqClient
{
public:
    CVyqClient(const std::string& interfaceName, const std::string& instanceName, int majorVersion = 1,
               int minorVersion = 0);
    virtual ~CVyqClient();

    std::string interfaceName() const;
    std::string instanceName() const;
    bool isConnected() const;

    int32_t createId();
    // VYQ_OK, or VYQ_NOT_CONNECTED while not connected (nothing is sent).
    int sendRequest(uint32_t requestCode, int32_t requestId, const VYQStream& stream);
    int subscribe(const std::vector<uint32_t>& informationIds, int32_t requestId);
    int setNotification(uint32_t attributeId);
    int clearNotification(uint32_t attributeId);
    // Calls onInternalEvent on the connection's thread; VYQ_NOT_CONNECTED when it does not run.
    int postInternalEvent(int32_t eventId, void* data);

    CVyqClient(const CVyqClient&) = delete;
    CVyqClient& operator=(const CVyqClient&) = delete;

protected:
    virtual void onConnected();
    virtual void onDisconnected();
    virtual void onMessage(VYQStream& stream, const VYQMessageHeader& header);
    virtual void onInternalEvent(int32_t eventId, void* data);

private:
    friend class VyqSim::ClientCore;
    friend class CVyqConnection;
    std::shared_ptr<VyqSim::ClientCore> const core;
};

#endif // CVYQCLIENT_H
