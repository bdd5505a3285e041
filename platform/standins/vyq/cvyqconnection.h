// The middleware's connection class. Include as "vyq/cvyqconnection.h".
//
// start() runs the connection's event loop in the calling thread until stop(); the hooks of every
// added server and client run there, one at a time. stop() may be called from any thread and any
// number of times; a stop that comes before the loop begins ends the next start() at once. The
// object may be started again after it stopped.
//
// add() and remove() may be called from any thread, also while the loop runs. remove() returns
// only after a hook of that object that is running on the loop's thread has returned (called on
// the loop's thread itself it does not wait); afterwards no hook of it runs on this connection.
// Remove an object before destroying it; the connection's destructor detaches what is left.
#ifndef CVYQCONNECTION_H
#define CVYQCONNECTION_H

#include "vyq/kovvyq_export.h"

#include <memory>

class CVyqClient;
class CVyqServer;

namespace VyqSim {
class ConnectionCore;
}

class KOVVYQ_EXPORT CVyqConnection
{
public:
    CVyqConnection();
    virtual ~CVyqConnection();

    // 0 after a stop; -1 when the loop already runs on another thread.
    int start();
    // `flags` must be 0. Returns 0.
    int stop(int flags = 0);
    bool isRunning() const;

    // 0 on success, -1 when the object is already on a connection (this or another).
    int add(CVyqServer& server);
    int remove(CVyqServer& server);
    int add(CVyqClient& client);
    int remove(CVyqClient& client);

    CVyqConnection(const CVyqConnection&) = delete;
    CVyqConnection& operator=(const CVyqConnection&) = delete;

private:
    std::shared_ptr<VyqSim::ConnectionCore> const core;
};

#endif // CVYQCONNECTION_H
