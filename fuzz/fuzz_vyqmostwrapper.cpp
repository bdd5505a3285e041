// The MOST service's incoming messages on any bytes, from the proxy's dispatcher through the
// callback adapter to the client's routing: a response, a bus message, connect, disconnect,
// activate and deactivate. The first byte picks the message; the rest is the stream. A message
// record that reads must convert into a message with the same header and payload.
#include "fuzzsupport.h"

#include "ipc/most/abstractmostcontroller.h"
#include "ipc/most/abstractmostdevice.h"
#include "ipc/vyq/most/private/mostservicerequests_p.h"
#include "ipc/vyq/most/private/vyqmostwrapper_p.h"
#include "ipc/vyq/most/private/vyqsmostserverproxy_p.h"
#include "ipc/vyq/most/vyqmostclient.h"
#include "qnxslog/slog.h"

#include <QCoreApplication>

#include <cstring>

namespace {

void dropLine(int, int, const char*, void*) {}

class FuzzDevice : public AbstractMostDevice
{
public:
    FuzzDevice(quint8 fb, quint8 inst) : AbstractMostDevice(fb, inst) {}
};

class FuzzController : public AbstractMostController
{
public:
    FuzzController(quint8 fb, quint8 inst) : AbstractMostController(fb, inst, false, 0x3000, 0xF000) {}
};

const uint32_t ids[] = {0x80000000u, 0x80000001u, 0x80000003u, 0x80000004u, 0x80000005u, 0x80000006u};

struct Setup
{
    Setup()
    {
        KovFuzz::quietQt();
        kovSlogSetHook(dropLine, nullptr);
        static int argc = 1;
        static char name[] = "fuzz_vyqmostwrapper";
        static char* argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
        client = new VyqMostClient;
        // No worker: what the client would send is dropped.
        client->add(new FuzzDevice(0x31, 0x02));
        client->add(new FuzzDevice(0x22, 0x01));
        client->add(new FuzzController(0x22, 0x01));
        client->add(new FuzzController(0x40, 0x01));
        client->responseMOSTClient(1, 0x0100);
        std::memset(&proxy, 0, sizeof proxy);
        VyqMostWrapper::install(&proxy);
        VyqMostWrapper::registerWrapper(&proxy, client);
    }

    QCoreApplication* application;
    VyqMostClient* client;
    VYQSMOSTServerProxy proxy;
};

void checkConversion(const uint8_t* data, uint32_t length)
{
    VYQSMOSTTypes_MessageType record;
    std::memset(&record, 0, sizeof record);
    VYQStream in;
    VYQOpenRead(&in, data, length);
    if (VYQReadVYQSMOSTTypes_MessageType(&in, &record) == VYQ_OK) {
        const MostMessage message = VyqMostWrapper::fromVyqMostMessage(record);
        KOV_FUZZ_CHECK(message.header.functionBlockId == record.header.functionBlockId);
        KOV_FUZZ_CHECK(message.header.instanceId == record.header.instanceId);
        KOV_FUZZ_CHECK(message.header.functionId == record.header.functionId);
        KOV_FUZZ_CHECK(message.header.operationType == record.header.operationType);
        KOV_FUZZ_CHECK(message.header.sourceDeviceId == record.header.sourceDeviceId);
        KOV_FUZZ_CHECK(message.header.targetDeviceId == record.header.targetDeviceId);
        const uint32_t payloadLength = record.payload ? record.payload->length : 0;
        KOV_FUZZ_CHECK(uint32_t(message.data.size()) == payloadLength);
        KOV_FUZZ_CHECK(payloadLength == 0 || std::memcmp(message.data.constData(), record.payload->data, payloadLength) == 0);

        // And back: the same header and payload, whatever the channel.
        VYQSMOSTTypes_MessageType back;
        KOV_FUZZ_CHECK(MostServiceRequests::createVyqMostMessage(message, &back));
        KOV_FUZZ_CHECK(back.header.targetDeviceId == record.header.targetDeviceId);
        KOV_FUZZ_CHECK(back.header.sourceDeviceId == record.header.sourceDeviceId);
        KOV_FUZZ_CHECK(back.header.functionBlockId == record.header.functionBlockId);
        KOV_FUZZ_CHECK(back.header.instanceId == record.header.instanceId);
        KOV_FUZZ_CHECK(back.header.functionId == record.header.functionId);
        KOV_FUZZ_CHECK(back.header.operationType == record.header.operationType);
        KOV_FUZZ_CHECK(back.transmission.kind == 1);
        KOV_FUZZ_CHECK(back.payload && back.payload->length == payloadLength);
        VYQSMOSTTypes_MessageType_Free(&back);
    }
    VYQSMOSTTypes_MessageType_Free(&record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static Setup setup;
    if (size < 1 || size > 0x100000)
        return 0;
    const uint32_t id = ids[data[0] % (sizeof ids / sizeof ids[0])];
    ++data;
    const uint32_t length = uint32_t(size - 1);

    checkConversion(data, length);

    VYQStream stream;
    VYQOpenRead(&stream, data, length);
    VYQMessageHeader header{length, VYQ_KIND_INFORMATION, id, 0};
    VYQSMOSTServerProxy_Dispatch(&setup.proxy.client, &stream, &header);
    QCoreApplication::sendPostedEvents();
    // Keep the registry as it was: whatever the input registered at another address is undone.
    if (id == 0x80000000u)
        setup.client->responseMOSTClient(1, 0x0100);
    return 0;
}
