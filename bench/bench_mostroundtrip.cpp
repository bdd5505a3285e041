// MOST messages round-tripped through the simulated MOST service: a device registered on the
// service manager sends to its own bus address and waits for the message to come back to it,
// one at a time, against a plain Vyq client looping the same bytes through the same service
// (request out, information back on its connection's thread), without the facade.
#include "benchsupport.h"

#include "ipc/most/abstractmostdevice.h"
#include "ipc/most/mostservicemanager.h"

#include "core/kovglobalinstance.h"

#include "vyq/vyq.h"
#include "vyq/vyqsimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int MessagesPerIteration = 100;
constexpr quint8 FunctionBlock = 0x31;
constexpr quint8 Instance = 0x02;
constexpr quint16 Function = 0x0200;
constexpr quint8 Operation = 0x0; // set
constexpr quint16 OwnAddress = 0x0100; // the simulated service's default address for us
constexpr uint32_t PlainClientId = 9;
constexpr uint16_t PlainAddress = 0x0200;

QByteArray payload()
{
    QByteArray bytes;
    for (int i = 0; i < 16; ++i)
        bytes.append(char(i * 7));
    return bytes;
}

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Counts what comes back; leaves the event loop once the awaited message is in.
class EchoDevice : public AbstractMostDevice
{
public:
    EchoDevice() : AbstractMostDevice(FunctionBlock, Instance) {}

    void processMessage(const MostMessage& message) override
    {
        if (message.header.functionId != Function)
            return AbstractMostDevice::processMessage(message);
        ++received;
        if (loop)
            loop->quit();
    }

    int received = 0;
    QEventLoop* loop = nullptr;
};

// The facade with one registered, activated device, built once.
struct FacadeFixture
{
    FacadeFixture()
    {
        qInstallMessageHandler(quiet);
        VyqSim::Simulator::instance().setServiceAvailable(true);
        device = new EchoDevice;
        MostServiceManager* manager = MostServiceManager::instance();
        manager->add(device);
        manager->start();
        QElapsedTimer timer;
        timer.start();
        while ((manager->mostDeviceId() != OwnAddress || !device->isActive()) && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ready = manager->mostDeviceId() == OwnAddress && device->isActive();
        VyqSim::Simulator::instance().waitForIdle();
        QCoreApplication::processEvents();
    }

    EchoDevice* device = nullptr; // owned by the manager
    bool ready = false;
};

void tearDown();

FacadeFixture& facade()
{
    static FacadeFixture* fixture = [] {
        qAddPostRoutine(tearDown);
        return new FacadeFixture; // its device goes with the manager
    }();
    return *fixture;
}

void roundTripOurs(benchmark::State& state)
{
    FacadeFixture& fixture = facade();
    if (!fixture.ready) {
        state.SkipWithError("device not registered");
        return;
    }
    MostMessage message;
    message.header.functionBlockId = FunctionBlock;
    message.header.instanceId = Instance;
    message.header.functionId = Function;
    message.header.operationType = Operation;
    message.data = payload();
    QEventLoop loop;
    fixture.device->loop = &loop;
    const uint64_t journaled = VyqSim::Simulator::instance().messageCount();
    for (auto _ : state) {
        for (int i = 0; i < MessagesPerIteration; ++i) {
            const int before = fixture.device->received;
            MostServiceManager::instance()->send(OwnAddress, message);
            if (fixture.device->received == before)
                loop.exec();
            if (fixture.device->received != before + 1) {
                state.SkipWithError("message not looped back");
                break;
            }
        }
    }
    fixture.device->loop = nullptr;
    // Every message went through the service, none was handed over inside the process.
    if (VyqSim::Simulator::instance().messageCount() - journaled
        < uint64_t(state.iterations()) * MessagesPerIteration)
        state.SkipWithError("messages bypassed the service");
    state.counters["messages_per_s"] =
        benchmark::Counter(double(state.iterations()) * MessagesPerIteration, benchmark::Counter::kIsRate);
}

// A plain client of the MOST service: registered at its own address, subscribed to messages.
struct PlainClient
{
    PlainClient()
    {
        VyqSim::Simulator& sim = VyqSim::Simulator::instance();
        sim.setRegistration(PlainClientId, PlainAddress);
        std::memset(&client, 0, sizeof client);
        VYQInit();
        VYQClientInit(&client, VyqSim::MostInterfaceName, VyqSim::MostInstanceName, 4, 5);
        client.onConnected = [](VYQClient* c, int32_t, void*) { of(c)->signal([](PlainClient* p) { p->connected = true; }); };
        client.dispatch = [](VYQClient* c, VYQStream*, const VYQMessageHeader* header) {
            if (header->id == VyqSim::InformationProcessMessage)
                of(c)->signal([](PlainClient* p) { ++p->received; });
            else if (header->id == 0x80000000u)
                of(c)->signal([](PlainClient* p) { p->registered = true; });
        };
        std::memset(&connection, 0, sizeof connection);
        VYQConnection_Init(&connection);
        VYQConnection_AddClient(&connection, &client);
        loop = std::thread([this] { VYQConnection_Start(&connection); });
        if (!waitFor([this] { return connected; }))
            return;
        const uint32_t informations[] = {VyqSim::InformationProcessMessage};
        VYQClientSendRegister(&client, informations, 1, VYQCreateId(&client));
        VYQStream none;
        VYQOpen(&none);
        VYQClientSendRequest(&client, VyqSim::RegisterMOSTClient, VYQCreateId(&client), &none);
        VYQClose(&none);
        ready = waitFor([this] { return registered; }) && sim.waitForIdle();
        sim.setRegistration(1, OwnAddress); // back to the default for anyone registering later

        VyqSim::Message message;
        message.functionBlockId = FunctionBlock;
        message.instanceId = Instance;
        message.functionId = Function;
        message.operationType = Operation;
        message.targetDeviceId = PlainAddress;
        message.sourceDeviceId = PlainAddress;
        const QByteArray data = payload();
        message.payload.assign(data.begin(), data.end());
        record = VyqSim::encodeMessage(message);
    }

    ~PlainClient()
    {
        if (!loop.joinable())
            return;
        VYQConnection_Stop(&connection, 0);
        loop.join();
        VYQConnection_RemoveClient(&connection, &client);
        VYQConnection_DeInit(&connection);
        VYQClientFree(&client);
    }

    static PlainClient* of(VYQClient* c) { return reinterpret_cast<PlainClient*>(c); }

    template<typename Change>
    void signal(Change change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        change(this);
        changed.notify_all();
    }

    template<typename Condition>
    bool waitFor(Condition condition)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, VyqSim::DefaultWaitTimeout, condition);
    }

    // Sends the record to our own address and waits for it to come back.
    bool roundTrip()
    {
        int before;
        {
            std::lock_guard<std::mutex> lock(mutex);
            before = received;
        }
        VYQStream s;
        VYQOpen(&s);
        VYQWrite(&s, &PlainClientId, 4, 4);
        for (uint8_t byte : record) // appended as it is: the record starts aligned
            VYQWrite(&s, &byte, 1, 1);
        VYQClientSendRequest(&client, VyqSim::RequestProcessMessage, VYQCreateId(&client), &s);
        VYQClose(&s);
        return waitFor([this, before] { return received > before; });
    }

    VYQClient client; // first: the hooks cast the client back to this object
    VYQConnection connection;
    std::thread loop;
    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    bool registered = false;
    int received = 0;
    bool ready = false;
    std::vector<uint8_t> record;
};

PlainClient*& plainInstance()
{
    static PlainClient* fixture = nullptr;
    return fixture;
}

// Both loops stop while the application still exists: the plain client's, then the facade's.
void tearDown()
{
    delete plainInstance();
    plainInstance() = nullptr;
    SingletonTracker::erase("MostServiceManager");
}

PlainClient& plain()
{
    if (!plainInstance())
        plainInstance() = new PlainClient;
    return *plainInstance();
}

void roundTripBaseline(benchmark::State& state)
{
    facade(); // the facade's client stays registered, as in the other run
    PlainClient& client = plain();
    if (!client.ready) {
        state.SkipWithError("plain client not registered");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < MessagesPerIteration; ++i) {
            if (!client.roundTrip()) {
                state.SkipWithError("message not looped back");
                break;
            }
        }
    }
    state.counters["messages_per_s"] =
        benchmark::Counter(double(state.iterations()) * MessagesPerIteration, benchmark::Counter::kIsRate);
}

const bool registered = [] {
    KovBench::registerPair("most_round_trip_100_messages", 1.5, roundTripOurs, roundTripBaseline);
    return true;
}();

} // namespace
