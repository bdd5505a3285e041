// Inner working of the middleware stand-in; not part of the installed interface.
//
// One process-wide mutex (SimulatorPrivate::mutex) guards every connection, client, server and
// the simulated service. Hooks and user code run without it; everything called with it held only
// changes state and queues events.
#ifndef VYQ_P_H
#define VYQ_P_H

#include "vyq/cvyqclient.h"
#include "vyq/cvyqconnection.h"
#include "vyq/cvyqserver.h"
#include "vyq/vyq.h"
#include "vyq/vyqsimulator.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace VyqSim {

// VYQAllocBuffer calls still to fail (fault injection; -1: all). Read without the lock.
extern std::atomic<int> failingBufferAllocations;

class ConnectionCore;
class ServerCore;

// Something whose hooks a connection's loop calls.
class Endpoint {
public:
    virtual ~Endpoint() = default;
    ConnectionCore* connection = nullptr; // the connection it is added to
};

class ClientCore : public Endpoint, public std::enable_shared_from_this<ClientCore> {
public:
    std::string interfaceName;
    std::string instanceName;
    int majorVersion = 0;
    int minorVersion = 0;
    uint32_t handle = 0;
    bool alive = true;
    ServerCore* server = nullptr; // the service it is connected to
    std::set<uint32_t> subscriptions;
    std::set<uint32_t> notifications;

    VYQClient* cClient = nullptr;    // the C structure whose hooks are called
    CVyqClient* cppClient = nullptr; // or the C++ object
    std::shared_ptr<ConnectionCore> standalone; // VYQClientRun's own connection

    // Hooks, called on the loop's thread without the lock.
    void callConnected(int32_t componentId);
    void callDisconnected(int32_t componentId);
    void callMessage(VYQStream& stream, const VYQMessageHeader& header);
    void callInternalEvent(int32_t eventId, void* data);
    void callNotification(uint32_t attributeId, bool set);
};

// A service's side. All members are called with the lock held.
class ServerCore : public Endpoint {
public:
    std::string interfaceName;
    std::string instanceName;
    int majorVersion = 0;
    uint32_t componentId = 0;
    std::set<ClientCore*> clients; // connected clients

    virtual void clientConnected(ClientCore* client) = 0;
    virtual void clientDisconnected(ClientCore* client) = 0;
    virtual void request(ClientCore* client, uint32_t code, int32_t requestId, std::vector<uint8_t> bytes) = 0;
    virtual void subscribe(ClientCore* client, const std::vector<uint32_t>& ids, int32_t requestId);
    virtual void notificationChanged(ClientCore* client, uint32_t attributeId, bool set);
};

// A CVyqServer's core: its hooks run on the loop of the connection it is added to.
class CppServerCore : public ServerCore {
public:
    CVyqServer* owner = nullptr;
    void clientConnected(ClientCore* client) override;
    void clientDisconnected(ClientCore* client) override;
    void request(ClientCore* client, uint32_t code, int32_t requestId, std::vector<uint8_t> bytes) override;
};

// Shared between a poster that waits and the loop.
struct Completion {
    bool done = false;
};

struct Event {
    Endpoint* target = nullptr; // skipped unless still added to this connection
    std::shared_ptr<ClientCore> keepClient;
    std::function<void()> run;       // without the lock
    std::function<void()> finished;  // with the lock, after run or when dropped
    std::shared_ptr<Completion> completion;
    std::function<void()> started;   // with the lock, just before run

    // Only `run`, on `target`'s connection.
    static Event running(Endpoint* target, std::function<void()> run)
    {
        Event event;
        event.target = target;
        event.run = std::move(run);
        return event;
    }
};

class ConnectionCore {
public:
    uint32_t id = 0;
    bool running = false;
    bool stopRequested = false;
    std::thread::id loopThread;
    std::deque<Event> queue;
    std::condition_variable wake;
    Endpoint* dispatching = nullptr;
    std::vector<ClientCore*> clients;
    std::vector<ServerCore*> servers;

    // With the lock held.
    void post(Event event);
    bool contains(const Endpoint* endpoint) const;
    bool onLoopThread() const { return running && std::this_thread::get_id() == loopThread; }
    // Waits until no hook of the endpoint runs (not on the loop's thread).
    void waitNotDispatching(std::unique_lock<std::mutex>& lock, const Endpoint* endpoint);

    int addClient(ClientCore* client);
    int removeClient(std::unique_lock<std::mutex>& lock, ClientCore* client);
    int addServer(ServerCore* server);
    int removeServer(std::unique_lock<std::mutex>& lock, ServerCore* server);

    int run(); // takes the lock itself
    void requestStop();
    void detachAll(std::unique_lock<std::mutex>& lock);
};

// The MOST service's state per connected client.
struct MostClientState {
    bool registered = false;
    uint32_t clientId = 0;
    uint16_t address = 0;
    std::set<uint16_t> devices;
    std::set<uint16_t> controllers;
};

class MostServiceCore : public ServerCore {
public:
    void clientConnected(ClientCore* client) override;
    void clientDisconnected(ClientCore* client) override;
    void request(ClientCore* client, uint32_t code, int32_t requestId, std::vector<uint8_t> bytes) override;
    void subscribe(ClientCore* client, const std::vector<uint32_t>& ids, int32_t requestId) override;
    void notificationChanged(ClientCore* client, uint32_t attributeId, bool set) override;
};

class SimulatorPrivate {
public:
    static SimulatorPrivate& get();
    SimulatorPrivate();
    ~SimulatorPrivate();

    mutable std::mutex mutex;
    mutable std::condition_variable changed; // journals, deliveries, dispatch ends, idle

    // --- middleware registry ---
    uint32_t nextHandle = 1;
    int32_t nextRequestId = 1;
    std::map<ClientCore*, std::shared_ptr<ClientCore>> clients; // every initialised client
    std::map<uint32_t, ClientCore*> clientsByHandle;
    std::map<ConnectionCore*, std::shared_ptr<ConnectionCore>> connections;
    std::vector<ServerCore*> published; // services that exist now
    std::vector<std::string> violationList;
    int stopsIgnored = 0;
    int ignoredStopCount = 0;

    void violation(const std::string& text) { violationList.push_back(text); }
    ClientCore* checkClient(const VYQClient* client, const char* function);
    ConnectionCore* checkConnection(const VYQConnection* connection, const char* function);
    ClientCore* newClient(const std::string& interfaceName, const std::string& instanceName, int major, int minor);
    void freeClient(std::unique_lock<std::mutex>& lock, ClientCore* client);

    // Routing, with the lock held.
    ServerCore* findService(const ClientCore* client) const;
    void tryConnect(ClientCore* client);
    void disconnectClient(ClientCore* client, bool tellClient);
    void publish(ServerCore* server);
    void withdraw(ServerCore* server, bool tellClients);
    // Queues a message to a connected client; `finished` runs after its hook (or when dropped).
    int deliver(ServerCore* from, ClientCore* client, uint32_t kind, uint32_t id, int32_t requestId,
                std::vector<uint8_t> bytes, std::function<void()> finished = {},
                std::function<void()> started = {});
    int sendRequest(ClientCore* client, uint32_t code, int32_t requestId, const VYQStream* stream);
    int internalEvent(uint32_t clientHandle, uint32_t channelHandle, int flags, int32_t eventId, void* data,
                      bool wait, const char* function);

    // --- the MOST service ---
    MostServiceCore most;
    bool serviceAvailable = true;
    std::thread serviceThread;
    std::thread::id serviceThreadId;
    std::condition_variable serviceWake;
    std::deque<std::function<void(std::unique_lock<std::mutex>&)>> serviceQueue;
    bool serviceBusy = false;
    bool quit = false;
    int outstandingDeliveries = 0;
    std::map<ClientCore*, MostClientState> mostClients;
    std::map<int32_t, std::vector<uint32_t>> pendingSubscriptions; // by request id

    // scripts
    uint32_t registrationClientId = 1;
    uint16_t registrationAddress = 0x0100;
    std::map<uint32_t, uint32_t> requestResults;
    std::set<uint32_t> heldRequests; // numbers whose requests wait for setRequestsHeld(n, false)
    std::deque<std::function<void(std::unique_lock<std::mutex>&)>> heldAnswers; // in arrival order
    bool confirmRegistrations = true;
    std::map<uint16_t, uint16_t> remoteBlocks;
    Simulator::Responder responder;
    std::map<uint32_t, std::optional<std::vector<uint8_t>>> attributes;

    // journals, each keeping its latest Simulator::JournalLimit entries
    uint64_t nextSequence = 1;
    uint64_t messagesSent = 0; // since the last reset(), kept or not
    std::deque<RequestRecord> requestJournal;
    std::deque<MessageRecord> messageJournal;
    std::deque<DeliveryRecord> deliveryJournal;
    template <typename Entry>
    static void keepLatest(std::deque<Entry>& entries, Entry entry)
    {
        entries.push_back(std::move(entry));
        if (entries.size() > Simulator::JournalLimit)
            entries.pop_front();
    }

    void restoreDefaults();
    void serviceLoop();
    void queueService(std::function<void(std::unique_lock<std::mutex>&)> task);
    // Service side, with the lock held (on the service thread).
    void handleRequest(std::unique_lock<std::mutex>& lock, ClientCore* client, uint32_t code, int32_t requestId,
                       const std::vector<uint8_t>& bytes);
    void carryOut(std::unique_lock<std::mutex>& lock, ClientCore* client, const RequestRecord& record);
    int sendToClient(ClientCore* client, uint32_t kind, uint32_t id, int32_t requestId, std::vector<uint8_t> bytes);
    int sendInformation(ClientCore* client, uint32_t id, std::vector<uint8_t> bytes);
    int sendAttribute(ClientCore* client, uint32_t attributeId);
    int routeMessage(const Message& message, bool fromBus);
    void connectControllers(const std::set<uint16_t>& keys);
    std::vector<ClientCore*> registeredClients() const;
};

// Stream forms shared by the service and its tests.
void writeU8(VYQStream& s, uint8_t v);
void writeU16(VYQStream& s, uint16_t v);
void writeU32(VYQStream& s, uint32_t v);
void writeMessage(VYQStream& s, const Message& message);
bool readMessage(VYQStream& s, Message& message);
std::vector<uint8_t> streamBytes(const VYQStream& s);

// The one simulated middleware of the process, under whose mutex everything above changes.
inline SimulatorPrivate& sim() { return SimulatorPrivate::get(); }

// The information payloads of key and device lists, and the request decoder that fills a
// record's values (false for a payload the interface does not take).
std::vector<uint8_t> keyVectorBytes(const std::vector<uint16_t>& keys);
std::vector<uint8_t> deviceInfoBytes(const std::vector<DeviceInfo>& devices);
bool decodeRequest(RequestRecord& r);

// A new connection core, registered with the simulator; the caller holds sim().mutex.
std::shared_ptr<ConnectionCore> newConnection();

// Runs the connection's loop until it is stopped; run() takes the lock, and the core stays
// registered while it runs.
inline int startConnection(ConnectionCore* core) { return core->run(); }

} // namespace VyqSim

#endif // VYQ_P_H
