/*
 * Puts a function block on the simulated MOST service, sends it one request as if from another
 * device, and prints both messages. runMostShow() resets the shared simulator, lets show() do the
 * exchange and then tears the manager down whatever the outcome. Inside show() the order matters:
 * the block must be active before the request goes in, and the service's message count must be
 * read before that, since the reply is found by counting from it. waitFor() keeps the event loop
 * running while signals from DemoDevice are awaited.
 */
#include "mostshow.h"

#include "resultprinter.h"

#include "ipc/most/abstractmostdevice.h"
#include "ipc/most/functionidlist.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/mostservicemanager.h"

#include "core/kovglobalinstance.h"

#include "vyq/vyqsimulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace {

// Used both to register the device and to address the request, so the two agree.
constexpr quint8 FunctionBlockId = 0x31;
constexpr quint8 InstanceId = 0x02;
constexpr quint16 RemoteAddress = 0x0300;
constexpr quint16 FunctionList = 0x000;
constexpr quint8 OperationGet = 0x1;
// Milliseconds, applied to each wait separately.
const int WaitMs = 10000;

// This process's function block; the framework answers the standard functions itself.
class DemoDevice : public AbstractMostDevice
{
    Q_OBJECT

public:
    DemoDevice() : AbstractMostDevice(FunctionBlockId, InstanceId) {}

    void processMessage(const MostMessage& message) override
    {
        // The base class goes first, so whoever the signal wakes finds the message already
        // processed.
        AbstractMostDevice::processMessage(message);
        ++handled;
        emit requestHandled();
    }

    // Kept as a count because a signal emitted before anyone connects is lost, while the count can
    // still be checked afterwards.
    int handled = 0;

Q_SIGNALS:
    void requestHandled();
};

// Runs the event loop until `done` holds or the time is up.
template <typename Signal, typename Sender>
bool waitFor(Sender* sender, Signal signal, const std::function<bool()>& done)
{
    // The signal may already have been emitted; without this check the loop would then sit out the
    // whole time limit.
    if (done())
        return true;
    QEventLoop loop;
    // With the loop as context object the connection ends when the loop is destroyed, so the
    // captured references cannot be used after the return.
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked again because the loop ends in the same way on success and on time-out.
    return done();
}

QString hex(const std::vector<uint8_t>& bytes)
{
    QStringList parts;
    // Two digits per byte, padded with zero: 0x0a becomes "0a".
    for (const uint8_t byte : bytes)
        parts.append(QStringLiteral("%1").arg(uint(byte), 2, 16, QLatin1Char('0')));
    return parts.isEmpty() ? QStringLiteral("(none)") : parts.join(QLatin1Char(' '));
}

// Operation types of properties, the ones a request and its reply here use.
QString operationName(quint8 type)
{
    // The names carry their leading space, so an unlisted type adds nothing after the number.
    switch (type) {
    case 0x0: return QStringLiteral(" (Set)");
    case 0x1: return QStringLiteral(" (Get)");
    case 0x2: return QStringLiteral(" (SetGet)");
    case 0x3: return QStringLiteral(" (Increment)");
    case 0x4: return QStringLiteral(" (Decrement)");
    case 0x5: return QStringLiteral(" (GetInterface)");
    case 0xC: return QStringLiteral(" (Status)");
    case 0xE: return QStringLiteral(" (Interface)");
    case 0xF: return QStringLiteral(" (Error)");
    default: return QString();
    }
}

// Hexadecimal with a fixed number of digits; unsigned, so no char or QChar overload of arg() applies.
QString hexNumber(uint value, int digits)
{
    // The digit count is a minimum: 0 with three digits gives "0x000", and a longer value is not
    // cut.
    return QStringLiteral("0x%1").arg(value, digits, 16, QLatin1Char('0'));
}

QString address(quint16 value)
{
    return hexNumber(value, 4);
}

void printMessage(const char* title, const VyqSim::Message& message)
{
    out() << "  " << title << ": from " << address(message.sourceDeviceId) << " to " << address(message.targetDeviceId)
          << ", function block " << hexNumber(message.functionBlockId, 2)
          << " instance " << hexNumber(message.instanceId, 2) << ", function "
          << hexNumber(message.functionId, 3) << ", operation "
          << hexNumber(message.operationType, 1) << operationName(message.operationType) << ", channel "
          << (message.channel == 0 ? "control" : "high") << "\n";
    out() << "     payload: " << hex(message.payload) << "\n";
    out() << "     service record (channel, transmission, header, payload):\n       " << hex(VyqSim::encodeMessage(message)) << "\n";
}

int show()
{
    VyqSim::Simulator& service = VyqSim::Simulator::instance();
    MostServiceManager* manager = MostServiceManager::instance();
    auto* device = new DemoDevice;
    manager->add(device);
    manager->start();
    // The condition covers a block that became active before the wait began.
    if (!waitFor(device, &AbstractMostDevice::activated, [device] { return device->isActive(); })) {
        errorLine(QStringLiteral("Failed: the MOST service did not activate the function block"));
        return 1;
    }
    // Lets the traffic of the registration settle before messages are counted, then delivers the
    // events it left for this thread.
    service.waitForIdle();
    QCoreApplication::processEvents();
    out() << "  function block " << hexNumber(FunctionBlockId, 2) << " instance "
          << hexNumber(InstanceId, 2) << " registered and active at bus address "
          << address(manager->mostDeviceId()) << "\n";

    // A remote device asks for the block's function list.
    VyqSim::Message request;
    request.sourceDeviceId = RemoteAddress;
    request.targetDeviceId = manager->mostDeviceId();
    request.functionBlockId = FunctionBlockId;
    request.instanceId = InstanceId;
    request.functionId = FunctionList;
    request.operationType = OperationGet;
    // Counted, not read off the journal's length, which stops growing at its bound.
    const uint64_t sentBefore = service.messageCount();
    // Must follow the reading of the count: a reply sent in between would pass for an old message
    // and the wait below would run out.
    service.injectMessage(request);
    printMessage("request", request);
    // First the event loop runs until the device has handled the request, then the service is
    // given time to record the reply. A failure of the first wait skips the second.
    if (!waitFor(device, &DemoDevice::requestHandled, [device] { return device->handled > 0; })
        || !service.waitForMessages(sentBefore + 1, std::chrono::milliseconds(WaitMs))) {
        errorLine(QStringLiteral("Failed: no reply to the request"));
        return 1;
    }
    const std::vector<VyqSim::MessageRecord> sent = service.messages();
    const uint64_t since = service.messageCount() - sentBefore;
    // Also guards the subtraction below, which is unsigned and would wrap round if more messages
    // were sent than the journal holds.
    if (since > sent.size()) {
        errorLine(QStringLiteral("Failed: the reply is no longer in the service's journal"));
        return 1;
    }
    // Picks the first message after the request: with 5 records and 2 of them new, index 3. The
    // successful wait means at least one is new, so the index stays below the size.
    const VyqSim::Message reply = sent.at(sent.size() - since).message;
    printMessage("reply", reply);
    FunctionIdList functions;
    // QByteArray copies the payload, so the stream does not depend on the vector's memory.
    MostDataStream stream(QByteArray(reinterpret_cast<const char*>(reply.payload.data()), int(reply.payload.size())));
    stream >> functions;
    QStringList ids;
    for (const quint16 id : functions)
        ids.append(hexNumber(id, 3));
    out() << "     the block's functions: " << ids.join(QStringLiteral(", ")) << "\n";
    return 0;
}

} // namespace

int runMostShow()
{
    out() << "\nMOST function-block messaging over the simulated MOST service\n";
    out().flush();
    VyqSim::Simulator::instance().reset();
    VyqSim::Simulator::instance().setServiceAvailable(true);
    // Held back rather than returned at once, so that the teardown also runs after a failure.
    const int exitCode = show();
    // The facade stops its worker and takes its registered objects with it.
    SingletonTracker::erase("MostServiceManager");
    VyqSim::Simulator::instance().waitForAttachedClients(0);
    out().flush();
    return exitCode;
}

#include "mostshow.moc"
