// The middleware's C++ connection class over the simulated middleware.
#include "vyq/vyq_p.h"

using VyqSim::ClientCore;
using VyqSim::ConnectionCore;
using VyqSim::SimulatorPrivate;
using VyqSim::sim;
using VyqSim::startConnection;
using VyqSim::newConnection;

// Wraps a ConnectionCore, made under the simulator's mutex, as the C++ connection object. Apart
// from start(), the calls hold that mutex while they work on the core, and add() and remove() pass
// on the cores of the server or client. The destructor ends a running loop before it detaches what
// is left and drops the core from the table.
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
        // The wait gives up the mutex, which the loop's thread needs in order to finish; detaching
        // starts only once running is false.
        sim().changed.wait(lock, [this] { return !core->running; });
    }
    core->detachAll(lock);
    sim().connections.erase(core.get());
}

int CVyqConnection::start()
{
    // Called without the mutex: the loop blocks here until a stop, and stop() needs the mutex to
    // ask for one.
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
