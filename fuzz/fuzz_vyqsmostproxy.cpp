// Every stream reader of the MOST service proxy, and its dispatcher, on any bytes. The first two
// bytes pick the dispatcher's message kind and id; the rest is the stream. A record that reads
// must write back to bytes that read again into the same bytes.
#include "fuzzsupport.h"

#include "ipc/vyq/most/private/vyqsmostserverproxy_p.h"
#include "qnxslog/slog.h"

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Installed as the log hook so that log lines are discarded instead of slowing each run.
void dropLine(int, int, const char*, void*) {}

// Volatile, so the compiler has to keep the reads in touch and the callbacks, although their sum
// is never used.
volatile uint32_t g_sink;

// Reads every byte of count elements, so that a count larger than its buffer shows up under a
// memory checker. Three uint16_t elements mean six reads. With count 0 the pointer is not followed
// and may be null.
template <typename E>
void touch(const E* elements, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&elements[i]);
        for (std::size_t j = 0; j < sizeof(E); ++j)
            g_sink = g_sink + bytes[j];
    }
}

// Reads one record with `read`, writes it with `write`, and checks that the written bytes read
// and write again to themselves. `release` frees what a read produced.
template <typename T, typename Read, typename Write, typename Release>
void roundTrip(const uint8_t* data, uint32_t size, Read read, Write write, Release release)
{
    T value;
    // Release runs even when the read fails, so the pointers in the record must start as null.
    // This needs a T that is a plain struct or a pointer.
    std::memset(&value, 0, sizeof value);
    VYQStream in;
    VYQOpenRead(&in, data, size);
    const bool ok = read(&in, &value) == VYQ_OK;
    if (!ok) {
        // A read can fail after part of the record was filled, so that part is released here too.
        release(&value);
        return;
    }
    VYQStream out;
    VYQOpen(&out);
    KOV_FUZZ_CHECK(write(&out, value) == VYQ_OK);
    // Copied before VYQClose, because the bytes belong to the stream. The record itself can be
    // released once it has been written.
    const Bytes first(out.data, out.data + out.size);
    VYQClose(&out);
    release(&value);

    T again;
    std::memset(&again, 0, sizeof again);
    // The stream now reads from first, which therefore has to live until the second read is done.
    VYQOpenRead(&in, first.data(), uint32_t(first.size()));
    KOV_FUZZ_CHECK(read(&in, &again) == VYQ_OK);
    // Checked for written bytes only: they must be used up completely, while the fuzz input may go
    // on after the record.
    KOV_FUZZ_CHECK(VYQStreamRemaining(&in) == 0);
    VYQOpen(&out);
    KOV_FUZZ_CHECK(write(&out, again) == VYQ_OK);
    const Bytes second(out.data, out.data + out.size);
    VYQClose(&out);
    release(&again);
    // The two written forms are compared with each other, not with the input, which may carry
    // trailing bytes the record does not contain.
    KOV_FUZZ_CHECK(first == second);
}

// The entry point uses the sizes of this table and the next, 7 and 15, as plain numbers, so an
// added entry needs the matching change there.
const uint32_t kinds[] = {VYQ_KIND_RESULT_OK, VYQ_KIND_INFORMATION, VYQ_KIND_REJECTED, VYQ_KIND_ATTRIBUTE_VALUE,
                          VYQ_KIND_ATTRIBUTE_INVALID, VYQ_KIND_RESULT_FAILED, VYQ_KIND_RESULT_TIMEOUT};
const uint32_t ids[] = {0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u, 0x80000005u,
                        0x80000006u, 0x80000007u, 0x80000008u, 0x80000009u, 0xC0000000u, 0xC0000001u,
                        0xC0000002u, 0xC0000003u, 0xC0000004u};

// Sets callbacks that read all they are handed, so a wrong pointer or count from the dispatcher is
// noticed. The lambdas capture nothing, which lets them convert to plain function pointers.
void fillCallbacks(VYQSMOSTServerProxy* p)
{
    p->responseMOSTClient = [](VYQSMOSTServerProxy*, uint32_t a, uint16_t b) { g_sink = a + b; };
    p->informationProcessMessage = [](VYQSMOSTServerProxy*, const VYQSMOSTTypes_MessageType* m) {
        // A message may come without a payload.
        if (m->payload)
            touch(m->payload->data, m->payload->length);
    };
    p->informationConnect = [](VYQSMOSTServerProxy*, const VYQSMOSTServer_DeviceInfoVector* v) {
        if (v)
            touch(v->elements, v->count);
    };
    p->informationConnectArray = [](VYQSMOSTServerProxy*, const VYQSMOSTServer_DeviceInfo* a, uint32_t n) { touch(a, n); };
    // Disconnect, activate and deactivate take the same arguments, so one lambda serves all three;
    // keyArray does the same for their array forms.
    auto keys = [](VYQSMOSTServerProxy*, const VYQSMOSTTypes_FBlockKeyVector* v) {
        if (v)
            touch(v->elements, v->count);
    };
    // No null test is needed as long as a null array comes with count 0, for which touch reads
    // nothing.
    auto keyArray = [](VYQSMOSTServerProxy*, const uint16_t* a, uint32_t n) { touch(a, n); };
    p->informationDisconnect = p->informationActivate = p->informationDeactivate = keys;
    p->informationDisconnectArray = p->informationActivateArray = p->informationDeactivateArray = keyArray;
    p->informationRegistry = [](VYQSMOSTServerProxy*, const VYQSMOSTTypes_Registry* r) {
        if (r)
            touch(r->elements, r->count);
    };
    p->informationRegistryArray = [](VYQSMOSTServerProxy*, const VYQSMOSTTypes_RegistryEntry* a, uint32_t n) { touch(a, n); };
    p->information80000002 = [](VYQSMOSTServerProxy*, uint16_t a, uint8_t b) { g_sink = a + b; };
    p->information80000007 = [](VYQSMOSTServerProxy*, uint32_t a, uint16_t b, uint16_t c) { g_sink = a + b + c; };
    p->information80000008 = [](VYQSMOSTServerProxy*, uint32_t a) { g_sink = a; };
    for (auto& slot : p->requestResult)
        slot = [](VYQSMOSTServerProxy*, uint32_t kind, const VYQMessageHeader* h) { g_sink = kind + h->id; };
    p->rejected = [](VYQSMOSTServerProxy*, uint32_t id, const VYQMessageHeader*) { g_sink = id; };
    p->attributeUpdate = [](VYQSMOSTServerProxy* proxy, uint32_t) {
        // Reads the registry the proxy has cached, not an argument, so in the second round it
        // touches the one that replaced the first.
        if (proxy->attributeC0000001)
            touch(proxy->attributeC0000001->elements, proxy->attributeC0000001->count);
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The initialiser of a static runs once per process, so the set-up is done on the first input
    // and skipped afterwards.
    static bool ready = [] {
        KovFuzz::quietQt();
        kovSlogSetHook(dropLine, nullptr);
        return true;
    }();
    (void)ready;
    // Two bytes are needed for the picks. The upper limit of 1 MiB bounds the work of an input and
    // keeps the length well inside uint32_t.
    if (size < 2 || size > 0x100000)
        return 0;
    const uint8_t kindPick = data[0];
    const uint8_t idPick = data[1];
    data += 2;
    const uint32_t length = uint32_t(size - 2);

    // Each round trip starts again at the same first byte, so one input is tried as every record
    // type. Structs held by value need the small lambda because their writer takes an address.
    roundTrip<VYQSMOSTTypes_MessageType>(data, length, VYQReadVYQSMOSTTypes_MessageType,
        [](VYQStream* s, const VYQSMOSTTypes_MessageType& v) { return VYQWriteVYQSMOSTTypes_MessageType(s, &v); },
        VYQSMOSTTypes_MessageType_Free);
    // Here T is itself a pointer: the reader receives its address and roundTrip has set it to null
    // beforehand.
    roundTrip<VYQSMOSTTypes_MessageVector*>(data, length, VYQReadVYQSMOSTTypes_MessageVector,
        [](VYQStream* s, VYQSMOSTTypes_MessageVector* v) { return VYQWriteVYQSMOSTTypes_MessageVector(s, v); },
        VYQSMOSTTypes_MessageVector_Free);
    roundTrip<VYQSMOSTTypes_FBlockKeyVector*>(data, length, VYQReadVYQSMOSTTypes_FBlockKeyVector,
        [](VYQStream* s, VYQSMOSTTypes_FBlockKeyVector* v) { return VYQWriteVYQSMOSTTypes_FBlockKeyVector(s, v); },
        VYQSMOSTTypes_FBlockKeyVector_Free);
    roundTrip<VYQSMOSTServer_DeviceInfoVector*>(data, length, VYQReadVYQSMOSTServer_DeviceInfoVector,
        [](VYQStream* s, VYQSMOSTServer_DeviceInfoVector* v) { return VYQWriteVYQSMOSTServer_DeviceInfoVector(s, v); },
        VYQSMOSTServer_DeviceInfoVector_Free);
    roundTrip<VYQSMOSTTypes_Registry*>(data, length, VYQReadVYQSMOSTTypes_Registry,
        [](VYQStream* s, VYQSMOSTTypes_Registry* v) { return VYQWriteVYQSMOSTTypes_Registry(s, v); },
        VYQSMOSTTypes_Registry_Free);
    roundTrip<VYQSMOSTTypes_FBlockKeyStringVector*>(data, length, VYQReadVYQSMOSTTypes_FBlockKeyStringVector,
        [](VYQStream* s, VYQSMOSTTypes_FBlockKeyStringVector* v) { return VYQWriteVYQSMOSTTypes_FBlockKeyStringVector(s, v); },
        VYQSMOSTTypes_FBlockKeyStringVector_Free);
    roundTrip<VYQSMOSTTypes_FBlockKeyStringType>(data, length, VYQReadVYQSMOSTTypes_FBlockKeyStringType,
        [](VYQStream* s, const VYQSMOSTTypes_FBlockKeyStringType& v) { return VYQWriteVYQSMOSTTypes_FBlockKeyStringType(s, &v); },
        VYQSMOSTTypes_FBlockKeyStringType_Free);
    // This record has nothing to free, so its release is empty.
    roundTrip<VYQSMOSTTypes_MessageHeaderType>(data, length, VYQReadVYQSMOSTTypes_MessageHeaderType,
        [](VYQStream* s, const VYQSMOSTTypes_MessageHeaderType& v) { return VYQWriteVYQSMOSTTypes_MessageHeaderType(s, &v); },
        [](VYQSMOSTTypes_MessageHeaderType*) {});
    roundTrip<VYQSMOSTTypes_tTransmissionVariant>(data, length, VYQReadVYQSMOSTTypes_tTransmissionVariant,
        [](VYQStream* s, const VYQSMOSTTypes_tTransmissionVariant& v) { return VYQWriteVYQSMOSTTypes_tTransmissionVariant(s, &v); },
        VYQSMOSTTypes_tTransmissionVariant_Free);
    roundTrip<VYQSMOSTServer_DeviceInfo>(data, length, VYQReadVYQSMOSTServer_DeviceInfo,
        [](VYQStream* s, const VYQSMOSTServer_DeviceInfo& v) { return VYQWriteVYQSMOSTServer_DeviceInfo(s, &v); },
        [](VYQSMOSTServer_DeviceInfo*) {});
    roundTrip<VYQSMOSTTypes_RegistryEntry>(data, length, VYQReadVYQSMOSTTypes_RegistryEntry,
        [](VYQStream* s, const VYQSMOSTTypes_RegistryEntry& v) { return VYQWriteVYQSMOSTTypes_RegistryEntry(s, &v); },
        [](VYQSMOSTTypes_RegistryEntry*) {});

    // The dispatcher, twice on one proxy so that a cached registry is replaced, then freed.
    VYQSMOSTServerProxy proxy;
    // All callbacks and the cached registry start as null.
    std::memset(&proxy, 0, sizeof proxy);
    // Without the top bit the callbacks stay null, so the dispatcher is also run with nobody
    // listening.
    if (idPick & 0x80)
        fillCallbacks(&proxy);
    // Values 0 to 223 spread evenly over the seven kinds: 9 gives 9 % 7 = 2, VYQ_KIND_REJECTED.
    // The rest, 224 to 255, become 0x1E0 to 0x1FF.
    const uint32_t kind = kindPick < 7 * 32 ? kinds[kindPick % 7] : 0x100u + kindPick;
    // The low seven bits pick the id. Values 0 to 119 use the table, so 16 gives 16 % 15 = 1,
    // 0x80000001; 120 to 127 become the small ids 20 to 27, which the table does not hold.
    const uint32_t id = (idPick & 0x7F) < 15 * 8 ? ids[(idPick & 0x7F) % 15] : uint32_t(idPick & 0x7F) - 100;
    for (int round = 0; round < 2; ++round) {
        VYQStream s;
        // Opened anew each round, since the first dispatch moves the read position.
        VYQOpenRead(&s, data, length);
        VYQMessageHeader header{length, kind, id, 0};
        VYQSMOSTServerProxy_Dispatch(&proxy.client, &s, &header);
    }
    // The proxy lives on the stack and has no clean-up of its own here, so the registry cached by
    // the last round is freed by hand.
    VYQSMOSTTypes_Registry_Free(&proxy.attributeC0000001);
    return 0;
}
