// Incoming MOST messages dispatched to a controller and a device with many member signatures.
// The first bytes pick the receiver, function, operation type and sender; the rest is the
// payload. Every message the device sends carries its own block and the address it goes to,
// errors go back to the asking address, and a controller never answers.
#include "fuzzsupport.h"

#include "ipc/most/abstractmostcontroller.h"
#include "ipc/most/abstractmostdevice.h"
#include "ipc/most/mostclassifiedstream.h"
#include "ipc/most/mostbytestream.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/mostservicemanager.h"
#include "ipc/most/private/mostservicemanager_p.h"

#include <QJsonObject>
#include <QList>

namespace {

// A message as CaptureBackend caught it. The target passed to send is kept beside the message so
// that LLVMFuzzerTestOneInput can compare it with the address in the message's own header.
struct Sent
{
    quint16 target;
    MostMessage message;
    bool broadcast;
};

// Filled by CaptureBackend while processMessage runs and emptied before each input, so the checks
// see the messages of one input.
QList<Sent> g_sent;

// Takes the place of the service manager's platform part, so nothing leaves the process: start,
// stop, add and remove do nothing, both send overloads and broadcast append to g_sent, and
// createMessage fills the header from the block that asks.
class CaptureBackend : public MostServiceManagerPrivate
{
public:
    void start() override {}
    void stop() override {}
    bool isRunning() const override { return true; }
    void add(AbstractMostController*) override {}
    void remove(AbstractMostController*) override {}
    void add(AbstractMostDevice*) override {}
    void remove(AbstractMostDevice*) override {}
    quint16 mostDeviceId() const override { return 0x0100; }
    void setNotificationEnabled(AbstractMostController*, quint16, bool) override {}
    void send(AbstractMostController*, const MostMessage& message) override
    {
        // This overload is given no target, so 0xFFFF fills the field. The controller branch only
        // tests that the list is empty and never compares it.
        g_sent.append({0xFFFF, message, false});
    }
    void send(quint16 target, const MostMessage& message) override
    {
        g_sent.append({target, message, false});
    }
    void broadcast(const QSet<quint16>&, const MostMessage& message) override
    {
        // The set of receivers is dropped. The flag makes the entry point skip the address checks,
        // which make sense for a single target only.
        g_sent.append({0, message, true});
    }
    MostMessage createMessage(AbstractMostController* controller, quint16 functionId,
                              quint8 operationType) override
    {
        MostMessage message;
        message.header.functionBlockId = controller->functionBlockId();
        message.header.instanceId = controller->instanceId();
        message.header.functionId = functionId;
        message.header.operationType = operationType;
        return message;
    }
    MostMessage createMessage(AbstractMostDevice* device, quint16 client, quint16 functionId,
                              quint8 operationType) override
    {
        MostMessage message;
        message.header.functionBlockId = device->functionBlockId();
        message.header.instanceId = device->instanceId();
        message.header.functionId = functionId;
        message.header.operationType = operationType;
        // The client goes into the header here and reaches send as a separate argument; the entry
        // point requires the two to agree.
        message.header.targetDeviceId = client;
        return message;
    }
    void setDisableMostHighChannel(bool) override {}
};

MostServiceManagerPrivate* createCaptureBackend()
{
    return new CaptureBackend;
}

// Holds the ids both classes below register, with 0x000 to 0x002 and 0xFFF, which neither
// registers here. The index is taken modulo the table's size, so entries can be added without
// other changes.
const quint16 g_functions[] = {0x000, 0x001, 0x002, 0x200, 0x201, 0x202, 0x203,
                               0x204, 0x300, 0x301, 0x302, 0x303, 0xFFF};

} // namespace

// The receiver for answers. Each registered name is the stem of its signals, such as "play" for
// playSucceeded, playAccepted and playFailed, or "volume" for volumeChanged, so a name and its
// signals have to be renamed together.
class FuzzController : public AbstractMostController
{
    Q_OBJECT

public:
    FuzzController() : AbstractMostController(0x40, 0x01, false, 0x3000, 0xF000)
    {
        addMostMethod(0x200, "play");
        // The signals of functions registered with addMostAckMethod take a SenderHandle first;
        // those of addMostMethod do not.
        addMostAckMethod(0x201, "seek");
        addMostMethod(0x202, "info");
        addMostAckMethod(0x203, "list");
        addMostMethod(0x204, "blob");
        addMostNotifiableProperty(0x300, "volume");
        addMostProperty(0x301, "title");
        addMostProperty(0x302, "cover");
        addMostProperty(0x303, "data");
    }

Q_SIGNALS:
    void playSucceeded(quint16 value, bool flag, qint64 position);
    void playAccepted();
    void playFailed(quint8 code, QByteArray information);
    void seekSucceeded(SenderHandle handle, quint32 position, QString text);
    void seekAccepted(SenderHandle handle);
    void seekFailed(SenderHandle handle, quint8 code, QByteArray information);
    void infoSucceeded(QJsonObject object);
    void listSucceeded(SenderHandle handle, QList<quint16> values);
    void blobSucceeded(MostShortByteStream head, MostClassifiedStream body, QByteArray tail);
    void volumeChanged(quint8 volume);
    void titleChanged(QString title, QString subtitle);
    void coverChanged(MostClassifiedStream cover);
    // Spelt short, signed char, uint and qulonglong instead of the sized quint names, so that
    // these spellings pass through the dispatch as well.
    void dataChanged(short a, signed char b, int c, uint d, qulonglong e);
};

// The receiver for requests. Its block, 0x41, is the one the entry point expects in every captured
// message. Some slots echo their arguments, one always reports an error and the others only take
// their arguments, so results, errors and silence all occur.
class FuzzDevice : public AbstractMostDevice
{
    Q_OBJECT

public:
    FuzzDevice() : AbstractMostDevice(0x41, 0x01)
    {
        // The same ids as in FuzzController, so that one g_functions table serves both receivers.
        addMostMethod(0x200, "play");
        addMostAckMethod(0x201, "seek");
        addMostMethod(0x202, "info");
        addMostAckMethod(0x203, "list");
        addMostMethod(0x204, "blob");
        addMostNotifiableProperty(0x300, "volume");
        addMostProperty(0x301, "title");
        addMostNotifiableProperty(0x302, "cover");
        addMostProperty(0x303, "data");
    }

    void notifyPropertyChanged(quint16 functionId, quint16 clientId, const QByteArray&) override
    {
        if (functionId == 0x300) {
            // A quint8 variable, because a bare 3 would be passed on as an int.
            const quint8 volume = 3;
            notifyMostProperty(clientId, functionId, volume);
        }
    }

public Q_SLOTS:
    void startPlay(quint16 clientId, quint8 track, bool shuffle) { Q_UNUSED(clientId) Q_UNUSED(track) Q_UNUSED(shuffle) }
    void abortPlay(quint16 clientId) { Q_UNUSED(clientId) }
    void startResultPlay(quint8 track) { Q_UNUSED(track) }
    void startSeek(quint16 clientId, SenderHandle handle, quint32 position)
    {
        // Returns the handle it was given with the position, so the answer belongs to the request
        // that asked.
        methodResultAck(clientId, 0x201, handle, position);
    }
    void abortSeek(quint16 clientId, SenderHandle handle) { Q_UNUSED(clientId) Q_UNUSED(handle) }
    void startInfo(quint16 clientId, QJsonObject object, QString text)
    {
        methodResult(clientId, 0x202, object, text);
    }
    void startList(quint16 clientId, SenderHandle handle, QList<quint16> values)
    {
        // Ends in an error whatever the list holds, which gives the error checks in the entry
        // point a path that carries a handle.
        Q_UNUSED(values)
        methodErrorAck(clientId, 0x203, handle);
    }
    void startBlob(quint16 clientId, MostShortByteStream head, MostClassifiedStream body, QByteArray tail)
    {
        // Sends the three decoded values straight back, so what was unpacked from the input is
        // also packed again.
        methodResult(clientId, 0x204, head, body, tail);
    }
    void setVolume(quint16 clientId, quint8 volume) { Q_UNUSED(clientId) Q_UNUSED(volume) }
    void incrementVolume(quint16 clientId, quint8 steps) { Q_UNUSED(clientId) Q_UNUSED(steps) }
    void setTitle(quint16 clientId, QString title) { Q_UNUSED(clientId) Q_UNUSED(title) }
    void setData(quint16 clientId, short a, signed char b, int c, uint d, qulonglong e)
    {
        Q_UNUSED(clientId) Q_UNUSED(a) Q_UNUSED(b) Q_UNUSED(c) Q_UNUSED(d) Q_UNUSED(e)
    }
    void getInterfaceData(quint16 clientId) { Q_UNUSED(clientId) }
};

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    // Set before the first call of instance(), so that the manager can be given CaptureBackend.
    // The controller and device are created later, on the first input that is long enough.
    MostServiceManagerPrivate::setFactory(&createCaptureBackend);
    MostServiceManager::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Four bytes are the fixed part: one for receiver and function, one for the operation type,
    // two for the sender. An input of exactly four gives an empty payload.
    if (size < 4)
        return 0;
    // Created once and kept for the whole process, so state that one input leaves in them, such as
    // a subscription, is still there for the next.
    static FuzzController* const controller = new FuzzController;
    static FuzzDevice* const device = new FuzzDevice;

    const bool toDevice = data[0] & 0x80;
    MostMessage message;
    // For example 0x84 has the top bit set and goes to the device; the remaining 4 % 13 picks
    // entry 4, function 0x201.
    message.header.functionId = g_functions[(data[0] & 0x7F) % (sizeof(g_functions) / sizeof(g_functions[0]))];
    // Five bits are kept, so operation types above 0xF are tried too.
    message.header.operationType = data[1] & 0x1F;
    // High byte first: 0x01 and 0x02 give address 0x0102.
    message.header.sourceDeviceId = quint16((data[2] << 8) | data[3]);
    message.data = QByteArray(reinterpret_cast<const char*>(data + 4), int(size - 4));

    g_sent.clear();
    if (toDevice) {
        device->processMessage(message);
        for (const Sent& sent : g_sent) {
            KOV_FUZZ_CHECK(sent.message.header.functionBlockId == 0x41);
            const quint8 op = sent.message.header.operationType;
            if (!sent.broadcast) {
                KOV_FUZZ_CHECK(sent.message.header.targetDeviceId == sent.target);
                // Errors go back to the asking address (statuses may go to a new subscriber).
                if (op == 0x9 || op == 0xF)
                    KOV_FUZZ_CHECK(sent.target == message.header.sourceDeviceId);
            }
            // An error that answers a request of type 0x6 to 0x8 must begin with the request's
            // first two bytes: payload 12 34 05 requires an error starting 12 34. Shorter requests
            // are left out, as they have no two bytes to repeat.
            if (op == 0x9 && message.header.operationType >= 0x6 && message.header.operationType <= 0x8
                && sent.message.header.functionId == message.header.functionId
                && message.data.size() >= 2)
                KOV_FUZZ_CHECK(sent.message.data.startsWith(message.data.left(2)));
        }
    } else {
        controller->processMessage(message);
        // Not even an error may come from the controller, so one captured message of any kind
        // fails.
        KOV_FUZZ_CHECK(g_sent.isEmpty());
    }
    return 0;
}

#include "fuzz_mostdispatch.moc"
