// A MOST function block of this process on the simulated MOST service: the block registers, a
// device elsewhere on the bus asks for its function list, and the host prints the request and the
// reply the framework sent for it.
//
// Build it against an install (see examples/README.md) and run it without arguments. Nothing is
// written to disk; the MOST service runs in this process.

#include <ipc/most/abstractmostdevice.h>
#include <ipc/most/functionidlist.h>
#include <ipc/most/mostdatastream.h>
#include <ipc/most/mostservicemanager.h>
#include <vyq/vyqsimulator.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

const int StepTimeoutMs = 30000;

constexpr quint8 FunctionBlockId = 0x31;
constexpr quint8 InstanceId = 0x02;
constexpr quint16 RemoteAddress = 0x0300; // the asking device's bus address
constexpr quint16 FunctionList = 0x000;   // every block's list of its functions
constexpr quint8 OperationGet = 0x1;
constexpr quint16 Volume = 0x400;         // a property of this block that others may subscribe to

// Runs the event loop until done() holds or the step's time is up; done() is asked again after
// every event this thread handles, so it must turn true in one (a signal, a queued call).
bool waitFor(const std::function<bool()>& done)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(StepTimeoutMs);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

int fail(const char* why)
{
    std::printf("Failed: %s\n", why);
    return 1;
}

// This process's function block. The framework answers the standard functions (0x000 to 0x002)
// itself; a block's own properties and methods are slots named after them (see
// AbstractMostEventFilter). Requests arrive in the MOST facade's thread, here the main thread.
class Device : public AbstractMostDevice
{
public:
    Device() : AbstractMostDevice(FunctionBlockId, InstanceId) { addMostNotifiableProperty(Volume, "volume"); }

    void processMessage(const MostMessage& message) override
    {
        AbstractMostDevice::processMessage(message);
        ++handled;
    }

    int handled = 0;
};

void printMessage(const char* title, const VyqSim::Message& message)
{
    std::string payload;
    for (const uint8_t byte : message.payload) {
        char text[4];
        std::snprintf(text, sizeof text, " %02x", unsigned(byte));
        payload += text;
    }
    std::printf("%s: from 0x%04x to 0x%04x, block 0x%02x instance 0x%02x, function 0x%03x, operation 0x%x, "
                "payload%s\n",
                title, unsigned(message.sourceDeviceId), unsigned(message.targetDeviceId),
                unsigned(message.functionBlockId), unsigned(message.instanceId), unsigned(message.functionId),
                unsigned(message.operationType), payload.empty() ? " (none)" : payload.c_str());
}

int run()
{
    VyqSim::Simulator& bus = VyqSim::Simulator::instance();
    MostServiceManager* most = MostServiceManager::instance();

    // Owned by the MOST client while it is registered.
    auto* device = new Device;
    // Every member was resolved when it was registered: one misspelt or of an unfit type is
    // refused there, with a warning that names it.
    if (!device->refusedMostMembers().isEmpty())
        return fail("a member of the function block was refused");
    most->add(device);
    most->start();
    if (!waitFor([device] { return device->isActive(); }))
        return fail("the MOST service did not activate the function block");
    std::printf("Function block 0x%02x instance 0x%02x active at bus address 0x%04x\n", unsigned(FunctionBlockId),
                unsigned(InstanceId), unsigned(most->mostDeviceId()));

    // A device elsewhere on the bus asks for the block's function list.
    VyqSim::Message request;
    request.sourceDeviceId = RemoteAddress;
    request.targetDeviceId = most->mostDeviceId();
    request.functionBlockId = FunctionBlockId;
    request.instanceId = InstanceId;
    request.functionId = FunctionList;
    request.operationType = OperationGet;
    const uint64_t sentBefore = bus.messageCount();
    bus.injectMessage(request);
    printMessage("Request", request);
    if (!waitFor([device] { return device->handled > 0; })
        || !bus.waitForMessages(sentBefore + 1, std::chrono::milliseconds(StepTimeoutMs)))
        return fail("no reply to the request");

    // The service's journal holds every message this process sent, in order.
    const VyqSim::Message reply = bus.messages().at(sentBefore).message;
    printMessage("Reply", reply);
    FunctionIdList functions;
    MostDataStream stream(QByteArray(reinterpret_cast<const char*>(reply.payload.data()), int(reply.payload.size())));
    stream >> functions;
    std::printf("The block's functions:");
    for (const quint16 id : functions)
        std::printf(" 0x%03x", unsigned(id));
    std::printf("\n");

    // The block tells the asking device its volume: the values go typed, as C++ values, and the
    // compiler checks that each is a type the payload can carry.
    const uint64_t statusBefore = bus.messageCount();
    device->notifyMostProperty(RemoteAddress, Volume, quint8(12));
    if (!bus.waitForMessages(statusBefore + 1, std::chrono::milliseconds(StepTimeoutMs)))
        return fail("the status was not sent");
    printMessage("Status", bus.messages().at(statusBefore).message);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int exitCode = run();
    // Unregisters the block and ends the connection's thread; the facade and the blocks still
    // registered with it are deleted at exit.
    MostServiceManager::instance()->stop();
    if (exitCode == 0)
        std::printf("Done.\n");
    return exitCode;
}
