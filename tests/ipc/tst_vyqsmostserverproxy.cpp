// The MOST service interface's proxy: stream forms of its records, corrupt and truncated input,
// deep copies, the dispatcher and its log lines, and requests end to end over the middleware.
#include "ipc/vyq/most/private/vyqsmostserverproxy_p.h"

#include "qnxslog/slog.h"
#include "vyq/vyq.h"
#include "vyq/vyqsimulator.h"

#include <QtTest>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace VyqSim;

namespace {

using Bytes = std::vector<uint8_t>;

// Lines of the system log while a test runs.
struct SlogLine {
    int code;
    int severity;
    std::string text;
};
// Guards g_slog. Tests with a running connection have a second thread that may log while the test
// thread reads or clears the list.
std::mutex g_slogMutex;
std::vector<SlogLine> g_slog;

// Installed by init() as the log hook. The text is copied into a std::string, so a stored line
// does not depend on the caller's buffer. The last parameter is the context pointer, registered as
// nullptr and not needed.
void slogHook(int code, int severity, const char* text, void*)
{
    std::lock_guard<std::mutex> lock(g_slogMutex);
    g_slog.push_back({code, severity, text});
}

// Returns a copy made under the lock, so callers can walk the lines without holding the mutex.
std::vector<SlogLine> slogLines()
{
    std::lock_guard<std::mutex> lock(g_slogMutex);
    return g_slog;
}

// Builds the start of an expected log line from this process's id, padded with zeros to six
// digits: pid 1234 gives "001234 1 ERR: ". The longest int still fits the 32 bytes.
std::string pidPrefix()
{
    char text[32];
    std::snprintf(text, sizeof text, "%06d 1 ERR: ", static_cast<int>(getpid()));
    return text;
}

// Writes with `write` into a fresh stream and returns the bytes.
template <typename Write>
Bytes written(Write write)
{
    VYQStream s;
    VYQOpen(&s);
    write(&s);
    // The bytes are copied out before VYQClose(), because s.data belongs to the stream and must
    // not be used once it is closed.
    Bytes bytes(s.data, s.data + s.size);
    VYQClose(&s);
    return bytes;
}

// Four bytes in the byte order of the host. Each call has a stream of its own, so the value starts
// at offset 0. The byte lists written out elsewhere in the tests put the low byte first, which
// matches this only on a little-endian machine.
Bytes u32(uint32_t v)
{
    return written([v](VYQStream* s) { VYQWrite(s, &v, 4, 4); });
}

// Joins the parts with nothing in between. Padding that a stream form needs has to be passed as a
// part of its own.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The caller owns the returned payload block and releases it with
// VYQSMOSTTypes_MessageType_Free(), or hands it to a vector whose Free does so. An empty `payload`
// gives a null block, not a block of length 0. The transmission value is set for every kind, also
// for those whose stream form leaves it out, so the tests can see that it is dropped.
VYQSMOSTTypes_MessageType makeMessage(uint32_t kind, const Bytes& payload)
{
    VYQSMOSTTypes_MessageType m;
    // Leaves m.payload null, which is what marks a message without payload when the block below is
    // skipped.
    std::memset(&m, 0, sizeof m);
    m.channel = 1;
    m.transmission.kind = kind;
    m.transmission.value = 0x11223344;
    m.header.targetDeviceId = 0x0102;
    m.header.sourceDeviceId = 0x0304;
    m.header.functionBlockId = 0x52;
    m.header.instanceId = 0x01;
    m.header.functionId = 0x0C74;
    m.header.operationType = 0x0C;
    m.header.reserved = 7;
    if (!payload.empty()) {
        m.payload = VYQAllocBuffer(static_cast<uint32_t>(payload.size()));
        std::memcpy(m.payload->data, payload.data(), payload.size());
    }
    return m;
}

// Converts to the simulator's own message type, the common form in which the tests compare records
// and feed encodeMessage(). The payload is copied, so the result outlives `m`. A null payload and
// one of length 0 both become an empty vector; tests that care about the difference look at the
// pointer itself.
Message simMessage(const VYQSMOSTTypes_MessageType& m)
{
    Message s;
    s.channel = m.channel;
    s.transmissionKind = m.transmission.kind;
    s.transmissionValue = m.transmission.value;
    s.targetDeviceId = m.header.targetDeviceId;
    s.sourceDeviceId = m.header.sourceDeviceId;
    s.functionBlockId = m.header.functionBlockId;
    s.instanceId = m.header.instanceId;
    s.functionId = m.header.functionId;
    s.operationType = m.header.operationType;
    s.headerWord = m.header.reserved;
    if (m.payload)
        s.payload.assign(m.payload->data, m.payload->data + m.payload->length);
    return s;
}

// What the proxy's callbacks saw.
struct Seen {
    // Every callback in the order it ran, as text such as "result:17:516". Entries are only
    // appended, so an old entry stays visible for the rest of the test.
    std::vector<std::string> calls;
    uint32_t clientId = 0;
    uint16_t deviceId = 0;
    Message message;
    std::vector<uint16_t> keys;
    std::vector<uint16_t> arrayKeys;
    std::vector<std::pair<uint16_t, uint16_t>> devices;
    std::vector<std::pair<uint16_t, uint16_t>> registry;
    uint32_t kind = 0;
    uint32_t id = 0;
    // Shared by several callbacks, each of which replaces the content. It has to be checked before
    // the next such message is dispatched.
    std::vector<uint32_t> values;
};

Seen* seenOf(VYQSMOSTServerProxy* proxy);

// `proxy` must stay the first member. The callbacks get only a pointer to it, and seenOf() and
// mutexOf() cast that pointer back to the TestProxy around it. For the same reason a proxy with
// these callbacks must never stand outside a TestProxy.
struct TestProxy {
    VYQSMOSTServerProxy proxy;
    Seen seen;
    std::mutex mutex;
};

Seen* seenOf(VYQSMOSTServerProxy* proxy) { return &reinterpret_cast<TestProxy*>(proxy)->seen; }
std::mutex& mutexOf(VYQSMOSTServerProxy* proxy) { return reinterpret_cast<TestProxy*>(proxy)->mutex; }

// The caller holds the proxy's mutex already. Locking here again would deadlock, as std::mutex is
// not recursive.
void record(VYQSMOSTServerProxy* p, const std::string& call)
{
    seenOf(p)->calls.push_back(call);
}

// Enters a recording callback into every slot.
void enterCallbacks(VYQSMOSTServerProxy* p)
{
    // The lambdas capture nothing, so they find their state through the proxy pointer alone. Each
    // takes the mutex first, because with a running connection they are called on the loop's
    // thread while the test thread reads the same record.
    p->responseMOSTClient = [](VYQSMOSTServerProxy* p, uint32_t clientId, uint16_t deviceId) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "response");
        seenOf(p)->clientId = clientId;
        seenOf(p)->deviceId = deviceId;
    };
    p->informationProcessMessage = [](VYQSMOSTServerProxy* p, const VYQSMOSTTypes_MessageType* m) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "message");
        // Copies the payload too, so the record can still be checked when the dispatcher's message
        // is gone.
        seenOf(p)->message = simMessage(*m);
    };
    p->information80000002 = [](VYQSMOSTServerProxy* p, uint16_t a, uint8_t b) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "info2");
        seenOf(p)->values = {a, b};
    };
    p->informationConnect = [](VYQSMOSTServerProxy* p, const VYQSMOSTServer_DeviceInfoVector* v) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "connect");
        // A null vector counts as empty. Devices are added to those of earlier calls, whereas the
        // key callbacks below clear their list first.
        for (uint32_t i = 0; v && i < v->count; ++i)
            seenOf(p)->devices.emplace_back(v->elements[i].deviceId, v->elements[i].functionBlockKey);
    };
    p->informationConnectArray = [](VYQSMOSTServerProxy* p, const VYQSMOSTServer_DeviceInfo* a, uint32_t count) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        // The count and a null array go into the call text, so the comparison of the call list
        // covers them without further fields.
        record(p, "connectArray:" + std::to_string(count) + (a ? "" : ":null"));
    };
    // Common body of the three key vector callbacks. The extra name parameter keeps it from
    // fitting a slot directly, hence the small wrappers below.
    auto keys = [](VYQSMOSTServerProxy* p, const VYQSMOSTTypes_FBlockKeyVector* v, const char* name) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, name);
        seenOf(p)->keys.clear();
        for (uint32_t i = 0; v && i < v->count; ++i)
            seenOf(p)->keys.push_back(v->elements[i]);
    };
    // A variable with static storage can be used in a lambda without being captured. That keeps
    // the three wrappers free of captures and lets them convert to plain function pointers.
    static decltype(keys) keysFn = keys;
    // Serves all three array slots and so cannot tell which one was called. The tests see that
    // from the vector callback recorded just before it. For an empty list the array is null and
    // the count 0, an empty range that assign() accepts; the entry then reads "array:0:null".
    auto array = [](VYQSMOSTServerProxy* p, const uint16_t* a, uint32_t count) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        seenOf(p)->arrayKeys.assign(a, a + count);
        record(p, std::string("array:") + std::to_string(count) + (a ? "" : ":null"));
    };
    p->informationDisconnect = [](VYQSMOSTServerProxy* p, const VYQSMOSTTypes_FBlockKeyVector* v) { keysFn(p, v, "disconnect"); };
    p->informationActivate = [](VYQSMOSTServerProxy* p, const VYQSMOSTTypes_FBlockKeyVector* v) { keysFn(p, v, "activate"); };
    p->informationDeactivate = [](VYQSMOSTServerProxy* p, const VYQSMOSTTypes_FBlockKeyVector* v) { keysFn(p, v, "deactivate"); };
    p->informationDisconnectArray = array;
    p->informationActivateArray = array;
    p->informationDeactivateArray = array;
    p->information80000007 = [](VYQSMOSTServerProxy* p, uint32_t a, uint16_t b, uint16_t c) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "info7");
        seenOf(p)->values = {a, b, c};
    };
    p->information80000008 = [](VYQSMOSTServerProxy* p, uint32_t a) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "info8");
        seenOf(p)->values = {a};
    };
    p->informationRegistry = [](VYQSMOSTServerProxy* p, const VYQSMOSTTypes_Registry* r) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "registry");
        for (uint32_t i = 0; r && i < r->count; ++i)
            seenOf(p)->registry.emplace_back(r->elements[i].first, r->elements[i].second);
    };
    p->informationRegistryArray = [](VYQSMOSTServerProxy* p, const VYQSMOSTTypes_RegistryEntry*, uint32_t count) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "registryArray:" + std::to_string(count));
    };
    // Every result slot gets the same function. It cannot know its own index, so the request id is
    // taken from the message header.
    for (auto& slot : p->requestResult) {
        slot = [](VYQSMOSTServerProxy* p, uint32_t kind, const VYQMessageHeader* header) {
            std::lock_guard<std::mutex> lock(mutexOf(p));
            record(p, "result:" + std::to_string(header->id) + ":" + std::to_string(kind));
            seenOf(p)->kind = kind;
        };
    }
    p->rejected = [](VYQSMOSTServerProxy* p, uint32_t id, const VYQMessageHeader*) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "rejected:" + std::to_string(id));
    };
    p->componentConnected = [](VYQSMOSTServerProxy* p, int32_t, void*) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "connected");
    };
    p->componentDisconnected = [](VYQSMOSTServerProxy* p, int32_t, void*) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "disconnected");
    };
    p->attributeUpdate = [](VYQSMOSTServerProxy* p, uint32_t id) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "attribute:" + std::to_string(id));
    };
    p->internalEvent = [](VYQSMOSTServerProxy* p, int32_t id, void* data) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        record(p, "event:" + std::to_string(id));
        seenOf(p)->values = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data))};
    };
    p->notification = [](VYQSMOSTServerProxy* p, int32_t id, void* set) {
        std::lock_guard<std::mutex> lock(mutexOf(p));
        // The id arrives signed. Without the cast 0xC0000003 would be recorded as -1073741821 and
        // not as 3221225475, the form the tests wait for.
        record(p, "notification:" + std::to_string(static_cast<uint32_t>(id)) + (set ? ":on" : ":off"));
    };
}

// Calls the dispatcher with a message of the given kind, id and bytes.
void dispatch(VYQSMOSTServerProxy* proxy, uint32_t kind, uint32_t id, const Bytes& bytes)
{
    // Runs the dispatcher directly on the test's thread, with no connection involved. The
    // callbacks are finished when this returns, so the caller can check the record at once. With
    // no bytes the stream is opened with length 0, as for results and rejections.
    VYQStream s;
    VYQOpenRead(&s, bytes.data(), static_cast<uint32_t>(bytes.size()));
    VYQMessageHeader header{static_cast<uint32_t>(bytes.size()), kind, id, 0};
    VYQSMOSTServerProxy_Dispatch(&proxy->client, &s, &header);
    VYQClose(&s);
}

// Stream form of a key list, built by hand so that the dispatcher tests do not lean on the proxy's
// own writer: the count in four bytes, then two bytes for each key. {0x5200, 0x5201} becomes 02 00
// 00 00 00 52 01 52 on a little-endian machine, and an empty list is just four zero bytes.
Bytes keyBytes(const std::vector<uint16_t>& keys)
{
    return written([&](VYQStream* s) {
        uint32_t count = static_cast<uint32_t>(keys.size());
        VYQWrite(s, &count, 4, 4);
        for (uint16_t key : keys)
            VYQWrite(s, &key, 2, 2);
    });
}

} // namespace

// Qt Test runs the private slots in the order declared here, with init() and cleanup() around each
// test and each data row. The first two groups call the record functions and the dispatcher mostly
// directly; the last group goes through a connection loop on a second thread and the simulated
// service.
class TestVyqSMOSTServerProxy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyVectorsWriteOneZero_data();
    void emptyVectorsWriteOneZero();
    void messageRecordStreamForm_data();
    void messageRecordStreamForm();
    void vectorsRoundTrip();
    void corruptCountsAreRefused_data();
    void corruptCountsAreRefused();
    void truncatedStreamsFailCleanly();
    void copiesAreDeep();
    void exFormsWriteTheSameBytes();

    void dispatchesInformations();
    void unknownIdsAreLogged_data();
    void unknownIdsAreLogged();
    void attributes();
    void malformedValuesReachNoCallback_data();
    void malformedValuesReachNoCallback();
    void emptySlotsDropMessages();
    void nullArgumentsAreNoOps();

    void endToEnd();
    void unwritableRequestIsNotSent();
    void requestResultsOfEachKind_data();
    void requestResultsOfEachKind();
    void notificationsAndInternalEvents();
    void serviceDisconnects();
};

// The hook goes in last, so a test starts with an empty log and sees nothing that the simulator's
// reset may have written.
void TestVyqSMOSTServerProxy::init()
{
    Simulator::instance().reset();
    {
        std::lock_guard<std::mutex> lock(g_slogMutex);
        g_slog.clear();
    }
    kovSlogSetHook(slogHook, nullptr);
}

void TestVyqSMOSTServerProxy::cleanup()
{
    kovSlogSetHook(nullptr, nullptr);
    // Waits until the simulator has nothing left to do, so work started by one test does not run
    // into the reset at the start of the next.
    QVERIFY(Simulator::instance().waitForIdle());
}

void TestVyqSMOSTServerProxy::emptyVectorsWriteOneZero_data()
{
    // The number picks the writer in the switch of the test, so rows and cases have to be changed
    // together.
    QTest::addColumn<int>("which");
    QTest::newRow("key vector, null") << 0;
    QTest::newRow("key vector, count 0") << 1;
    QTest::newRow("message vector, null") << 2;
    QTest::newRow("device infos, null") << 3;
    QTest::newRow("registry, null") << 4;
    QTest::newRow("key texts, null") << 5;
}

void TestVyqSMOSTServerProxy::emptyVectorsWriteOneZero()
{
    QFETCH(int, which);
    // Lives on the stack and was not made by the Alloc function, so it must not be passed to Free.
    VYQSMOSTTypes_FBlockKeyVector empty{0, 0, {0}};
    // QCOMPARE returns from the function it stands in, here the lambda. A mismatch marks the test
    // as failed, yet the code after the lambda still runs. It also means the lambda has to return
    // void.
    const Bytes bytes = written([&](VYQStream* s) {
        switch (which) {
        case 0: QCOMPARE(VYQWriteVYQSMOSTTypes_FBlockKeyVector(s, nullptr), VYQ_OK); break;
        case 1: QCOMPARE(VYQWriteVYQSMOSTTypes_FBlockKeyVector(s, &empty), VYQ_OK); break;
        case 2: QCOMPARE(VYQWriteVYQSMOSTTypes_MessageVector(s, nullptr), VYQ_OK); break;
        case 3: QCOMPARE(VYQWriteVYQSMOSTServer_DeviceInfoVector(s, nullptr), VYQ_OK); break;
        case 4: QCOMPARE(VYQWriteVYQSMOSTTypes_Registry(s, nullptr), VYQ_OK); break;
        case 5: QCOMPARE(VYQWriteVYQSMOSTTypes_FBlockKeyStringVector(s, nullptr), VYQ_OK); break;
        }
    });
    // Round brackets matter: Bytes(4, 0) is four zero bytes, while Bytes{4, 0} would be the two
    // bytes 4 and 0.
    QCOMPARE(bytes, Bytes(4, 0));
}

void TestVyqSMOSTServerProxy::messageRecordStreamForm_data()
{
    QTest::addColumn<uint>("kind");
    QTest::addColumn<bool>("hasValue");
    QTest::newRow("kind 0: no value") << 0u << false;
    QTest::newRow("kind 1: value") << 1u << true;
    QTest::newRow("kind 2: value") << 2u << true;
    QTest::newRow("kind 3: no value") << 3u << false;
}

// The record's bytes are what the service reads (its own decoder), field by field with padding.
void TestVyqSMOSTServerProxy::messageRecordStreamForm()
{
    QFETCH(uint, kind);
    QFETCH(bool, hasValue);
    // Three payload bytes, so the record does not end on a multiple of four and trailing padding
    // would show up in the size.
    VYQSMOSTTypes_MessageType m = makeMessage(kind, {0xAA, 0xBB, 0xCC});
    const Bytes bytes = written([&](VYQStream* s) { QCOMPARE(VYQWriteVYQSMOSTTypes_MessageType(s, &m), VYQ_OK); });
    QCOMPARE(bytes, encodeMessage(simMessage(m)));
    // channel, kind, [value], target, source, fblock, instance, function, optype, pad 3, word, length, bytes
    const std::size_t expected = 4 + 4 + (hasValue ? 4 : 0) + 2 + 2 + 1 + 1 + 2 + 1 + 3 + 4 + 4 + 3;
    // 31 bytes without a value and 35 with one. Without it the function id ends at offset 16, the
    // operation type takes one byte, three bytes of padding follow, the header word starts at 20,
    // the length at 24 and the payload at 28.
    QCOMPARE(bytes.size(), expected);

    VYQStream s;
    VYQOpenRead(&s, bytes.data(), static_cast<uint32_t>(bytes.size()));
    VYQSMOSTTypes_MessageType read;
    // Filled with ones so that a field the reader forgets stands out. For kinds 0 and 3 the value
    // is not in the stream, and the reader has to set it to 0 itself.
    std::memset(&read, 0xFF, sizeof read);
    // The fill would leave a garbage pointer here, which neither the reader nor the Free below may
    // meet.
    read.payload = nullptr;
    QCOMPARE(VYQReadVYQSMOSTTypes_MessageType(&s, &read), VYQ_OK);
    // Nothing may be left over: the reader takes exactly as many bytes as the writer produced.
    QCOMPARE(VYQStreamRemaining(&s), 0u);
    QCOMPARE(read.transmission.kind, kind);
    QCOMPARE(read.transmission.value, hasValue ? 0x11223344u : 0u);
    // For kinds 0 and 3 the two sides differ in the transmission value, 0 against 0x11223344. The
    // check therefore relies on the simulator's comparison leaving the value out for kinds that do
    // not carry it.
    QVERIFY(simMessage(read) == simMessage(m));
    VYQSMOSTTypes_MessageType_Free(&read);
    VYQSMOSTTypes_MessageType_Free(&m);
    QCOMPARE(m.payload, nullptr);
}

void TestVyqSMOSTServerProxy::vectorsRoundTrip()
{
    VYQSMOSTTypes_FBlockKeyStringVector* texts = VYQSMOSTTypes_FBlockKeyStringVector_Alloc(2);
    texts->elements[0].functionBlockKey = 0x5201;
    // Has to come from malloc, as strdup() does, because the vector owns its texts and releases
    // them in its Free. A literal could not be put here.
    texts->elements[0].text = strdup("navigation");
    texts->elements[1].functionBlockKey = 0x4001;
    texts->elements[1].text = nullptr;
    VYQSMOSTTypes_MessageVector* messages = VYQSMOSTTypes_MessageVector_Alloc(2);
    // Plain assignment hands the payload block over to the vector. The temporary has no destructor
    // that would free it, so the block still has one owner.
    messages->elements[0] = makeMessage(1, {1, 2, 3, 4, 5});
    messages->elements[1] = makeMessage(0, {});
    VYQSMOSTTypes_Registry* registry = VYQSMOSTTypes_Registry_Alloc(1);
    registry->elements[0] = {7, 9};

    // All three values go into one stream, one after the other. Reading them back works only if
    // each reader stops exactly where its writer did, also after a text and after a payload of
    // five bytes.
    const Bytes bytes = written([&](VYQStream* s) {
        QCOMPARE(VYQWriteVYQSMOSTTypes_FBlockKeyStringVector(s, texts), VYQ_OK);
        QCOMPARE(VYQWriteVYQSMOSTTypes_MessageVector(s, messages), VYQ_OK);
        QCOMPARE(VYQWriteVYQSMOSTTypes_Registry(s, registry), VYQ_OK);
    });

    VYQStream s;
    VYQOpenRead(&s, bytes.data(), static_cast<uint32_t>(bytes.size()));
    VYQSMOSTTypes_FBlockKeyStringVector* textsRead = nullptr;
    VYQSMOSTTypes_MessageVector* messagesRead = nullptr;
    VYQSMOSTTypes_Registry* registryRead = VYQSMOSTTypes_Registry_Alloc(3); // released by the read
    QCOMPARE(VYQReadVYQSMOSTTypes_FBlockKeyStringVector(&s, &textsRead), VYQ_OK);
    QCOMPARE(VYQReadVYQSMOSTTypes_MessageVector(&s, &messagesRead), VYQ_OK);
    QCOMPARE(VYQReadVYQSMOSTTypes_Registry(&s, &registryRead), VYQ_OK);
    QCOMPARE(VYQStreamRemaining(&s), 0u);

    QCOMPARE(textsRead->count, 2u);
    QCOMPARE(textsRead->elements[0].functionBlockKey, uint16_t(0x5201));
    QCOMPARE(std::string(textsRead->elements[0].text), std::string("navigation"));
    // A null text comes back as null and not as an empty string; the same holds for the missing
    // payload checked below.
    QCOMPARE(textsRead->elements[1].text, nullptr);
    QCOMPARE(messagesRead->count, 2u);
    QVERIFY(simMessage(messagesRead->elements[0]) == simMessage(messages->elements[0]));
    QCOMPARE(messagesRead->elements[1].payload, nullptr);
    QCOMPARE(registryRead->count, 1u);
    QCOMPARE(registryRead->elements[0].second, uint16_t(9));

    // Free takes the address of the pointer and sets it to null. The two checks at the end look at
    // one pointer that was allocated here and one that a reader filled.
    for (auto* v : {&texts, &textsRead})
        VYQSMOSTTypes_FBlockKeyStringVector_Free(v);
    for (auto* v : {&messages, &messagesRead})
        VYQSMOSTTypes_MessageVector_Free(v);
    VYQSMOSTTypes_Registry_Free(&registry);
    VYQSMOSTTypes_Registry_Free(&registryRead);
    QCOMPARE(texts, nullptr);
    QCOMPARE(messagesRead, nullptr);
}

void TestVyqSMOSTServerProxy::corruptCountsAreRefused_data()
{
    QTest::addColumn<uint>("count");
    QTest::addColumn<int>("reader");
    // The large counts are chosen for their products in 32 bits. 0x40000001 elements of four bytes
    // wrap around to 4, and 0x80000000 elements of two bytes to 0, both of which would seem to fit
    // the five bytes that follow. A count of 3 does not wrap: three keys need six bytes, one more
    // than there are.
    const uint counts[] = {0xFFFFFFFFu, 0x80000000u, 0x40000001u, 3u};
    // The position of each name is the `reader` number, so the order has to match the cases in the
    // test. Four counts with five readers give 20 rows.
    const char* names[] = {"keys", "device infos", "registry", "key texts", "messages"};
    for (uint count : counts) {
        for (int reader = 0; reader < 5; ++reader)
            QTest::addRow("%s, count %u", names[reader], count) << count << reader;
    }
}

// A count on the wire larger than the bytes that follow can hold: an error, nothing allocated,
// the destination null (also when it held a vector before).
void TestVyqSMOSTServerProxy::corruptCountsAreRefused()
{
    QFETCH(uint, count);
    QFETCH(int, reader);
    const Bytes bytes = concat({u32(count), Bytes(5, 0x01)});
    VYQStream s;
    VYQOpenRead(&s, bytes.data(), static_cast<uint32_t>(bytes.size()));
    int result = VYQ_OK;
    bool null = false;
    switch (reader) {
    case 0: {
        // The one case that starts with a vector in the destination. The reader has to release it
        // and set the pointer to null even though the read fails.
        VYQSMOSTTypes_FBlockKeyVector* v = VYQSMOSTTypes_FBlockKeyVector_Alloc(2);
        result = VYQReadVYQSMOSTTypes_FBlockKeyVector(&s, &v);
        // Noted before Free is called. Free sets the pointer to null itself, so a check after it
        // would pass whatever the reader had done.
        null = !v;
        VYQSMOSTTypes_FBlockKeyVector_Free(&v);
        break;
    }
    case 1: {
        VYQSMOSTServer_DeviceInfoVector* v = nullptr;
        result = VYQReadVYQSMOSTServer_DeviceInfoVector(&s, &v);
        null = !v;
        VYQSMOSTServer_DeviceInfoVector_Free(&v);
        break;
    }
    case 2: {
        VYQSMOSTTypes_Registry* v = nullptr;
        result = VYQReadVYQSMOSTTypes_Registry(&s, &v);
        null = !v;
        VYQSMOSTTypes_Registry_Free(&v);
        break;
    }
    case 3: {
        VYQSMOSTTypes_FBlockKeyStringVector* v = nullptr;
        result = VYQReadVYQSMOSTTypes_FBlockKeyStringVector(&s, &v);
        null = !v;
        VYQSMOSTTypes_FBlockKeyStringVector_Free(&v);
        break;
    }
    case 4: {
        VYQSMOSTTypes_MessageVector* v = nullptr;
        result = VYQReadVYQSMOSTTypes_MessageVector(&s, &v);
        null = !v;
        VYQSMOSTTypes_MessageVector_Free(&v);
        break;
    }
    }
    // Checked after the switch, so each case has released its vector before a failed check can
    // leave the test.
    QCOMPARE(result, VYQ_ERROR);
    QVERIFY(null);
    QCOMPARE(VYQStreamRemaining(&s), 0u); // the stream is marked failed
}

// Every cut of a valid stream fails without leaking (AddressSanitizer checks the leaks).
void TestVyqSMOSTServerProxy::truncatedStreamsFailCleanly()
{
    VYQSMOSTTypes_MessageVector* messages = VYQSMOSTTypes_MessageVector_Alloc(2);
    messages->elements[0] = makeMessage(2, {1, 2, 3});
    messages->elements[1] = makeMessage(1, {4});
    VYQSMOSTTypes_FBlockKeyStringVector* texts = VYQSMOSTTypes_FBlockKeyStringVector_Alloc(2);
    texts->elements[0].text = strdup("a");
    texts->elements[1].text = strdup("bcd");
    const Bytes full = written([&](VYQStream* s) {
        VYQWriteVYQSMOSTTypes_MessageVector(s, messages);
        VYQWriteVYQSMOSTTypes_FBlockKeyStringVector(s, texts);
    });
    // The originals are released before the loop, which needs only the bytes.
    VYQSMOSTTypes_MessageVector_Free(&messages);
    VYQSMOSTTypes_FBlockKeyStringVector_Free(&texts);

    // Runs from an empty stream to one that lacks only the last byte. The full length is left out,
    // because reading that succeeds.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        VYQStream s;
        VYQOpenRead(&s, full.data(), static_cast<uint32_t>(cut));
        VYQSMOSTTypes_MessageVector* m = nullptr;
        VYQSMOSTTypes_FBlockKeyStringVector* t = nullptr;
        // The second reader runs only if the first succeeded. For a cut inside the texts, `m`
        // holds a complete vector while `t` failed, so both must be freed afterwards; for an
        // earlier cut `t` is still null and its Free does nothing.
        const bool both = VYQReadVYQSMOSTTypes_MessageVector(&s, &m) == VYQ_OK
            && VYQReadVYQSMOSTTypes_FBlockKeyStringVector(&s, &t) == VYQ_OK;
        QVERIFY2(!both, qPrintable(QString("cut at %1").arg(cut)));
        VYQSMOSTTypes_MessageVector_Free(&m);
        VYQSMOSTTypes_FBlockKeyStringVector_Free(&t);
    }
}

// A copy owns its payload and texts: freeing source and copy frees each block once.
void TestVyqSMOSTServerProxy::copiesAreDeep()
{
    VYQSMOSTTypes_MessageType source = makeMessage(1, {9, 8, 7});
    // Left uninitialised on purpose: Copy has to treat the destination as raw memory and may not
    // release anything it finds there.
    VYQSMOSTTypes_MessageType copy;
    QCOMPARE(VYQSMOSTTypes_MessageType_Copy(&copy, &source), VYQ_OK);
    QVERIFY(copy.payload != source.payload);
    QVERIFY(simMessage(copy) == simMessage(source));
    // The source goes first. If the copy shared its payload, the next check would read freed
    // memory, which AddressSanitizer reports.
    VYQSMOSTTypes_MessageType_Free(&source);
    QCOMPARE(copy.payload->data[2], uint8_t(7));
    VYQSMOSTTypes_MessageType_Free(&copy);

    VYQSMOSTTypes_MessageVector* messages = VYQSMOSTTypes_MessageVector_Alloc(1);
    messages->elements[0] = makeMessage(0, {1});
    VYQSMOSTTypes_MessageVector* messagesCopy = nullptr;
    QCOMPARE(VYQSMOSTTypes_MessageVector_Copy(&messagesCopy, messages), VYQ_OK);
    VYQSMOSTTypes_MessageVector_Free(&messages);
    QCOMPARE(messagesCopy->elements[0].payload->data[0], uint8_t(1));
    VYQSMOSTTypes_MessageVector_Free(&messagesCopy);

    VYQSMOSTTypes_FBlockKeyStringVector* texts = VYQSMOSTTypes_FBlockKeyStringVector_Alloc(1);
    texts->elements[0].text = strdup("x");
    VYQSMOSTTypes_FBlockKeyStringVector* textsCopy = nullptr;
    QCOMPARE(VYQSMOSTTypes_FBlockKeyStringVector_Copy(&textsCopy, texts), VYQ_OK);
    QVERIFY(textsCopy->elements[0].text != texts->elements[0].text);
    VYQSMOSTTypes_FBlockKeyStringVector_Free(&texts);
    VYQSMOSTTypes_FBlockKeyStringVector_Free(&textsCopy);

    VYQSMOSTTypes_FBlockKeyVector empty{0, 0, {0}};
    VYQSMOSTTypes_FBlockKeyVector* emptyCopy = VYQSMOSTTypes_FBlockKeyVector_Alloc(1);
    // Keeps hold of the allocated vector. Copying an empty source sets the destination to null
    // without releasing what it pointed to, unlike the stream readers, which do release it.
    // Without this second pointer the block would leak; if Copy began to release it, the Free
    // below would free it twice.
    VYQSMOSTTypes_FBlockKeyVector* keep = emptyCopy;
    QCOMPARE(VYQSMOSTTypes_FBlockKeyVector_Copy(&emptyCopy, &empty), VYQ_OK);
    QCOMPARE(emptyCopy, nullptr);
    VYQSMOSTTypes_FBlockKeyVector_Free(&keep);
}

// The Ex requests write the bytes of their vector forms; the service journals both alike.
void TestVyqSMOSTServerProxy::exFormsWriteTheSameBytes()
{
    const uint16_t keys[] = {0x5200, 0x4001, 0x0201};
    VYQSMOSTTypes_FBlockKeyVector* vector = VYQSMOSTTypes_FBlockKeyVector_Alloc(3);
    std::memcpy(vector->elements, keys, sizeof keys);
    // The request body as the service should receive it: the client id, then the key vector.
    const Bytes fromVector = written([&](VYQStream* s) {
        uint32_t id = 5;
        VYQWrite(s, &id, 4, 4);
        VYQWriteVYQSMOSTTypes_FBlockKeyVector(s, vector);
    });
    VYQSMOSTTypes_FBlockKeyVector_Free(&vector);
    // Spelled out as bytes so that writer and expectation cannot be wrong in the same way. 0x5200
    // appears as 00 52, low byte first.
    QCOMPARE(fromVector, concat({u32(5), u32(3), Bytes{0x00, 0x52, 0x01, 0x40, 0x01, 0x02}}));

    // A null array with a count writes an empty list, not a count without elements.
    TestProxy t;
    VYQSMOSTServerProxy_Init(&t.proxy, MostInstanceName);
    VYQConnection connection;
    std::memset(&connection, 0, sizeof connection);
    VYQConnection_Init(&connection);
    VYQConnection_AddClient(&connection, &t.proxy.client);
    // VYQConnection_Start() stays in the loop until the connection is stopped, so it needs a
    // thread of its own. The client was added before, and the wait below makes sure it is attached
    // before anything is sent.
    std::thread loop([&] { VYQConnection_Start(&connection); });
    QVERIFY(Simulator::instance().waitForAttachedClients(1));
    QVERIFY(VYQSMOSTServer_RequestRegisterDevicesEx(&t.proxy, 5, keys, 3) > 0);
    QVERIFY(VYQSMOSTServer_RequestSetRegistryFilterEx(&t.proxy, 5, nullptr, 4) > 0);
    auto first = Simulator::instance().waitForRequest(RequestRegisterDevices);
    auto second = Simulator::instance().waitForRequest(RequestSetRegistryFilter);
    // The order matters: stop the loop, join its thread, and only then detach the client and
    // release connection and proxy. Before the join the loop may still be using them.
    VYQConnection_Stop(&connection, 0);
    loop.join();
    VYQConnection_RemoveClient(&connection, &t.proxy.client);
    VYQConnection_DeInit(&connection);
    VYQSMOSTServerProxy_Free(&t.proxy);
    QVERIFY(first && second);
    QCOMPARE(first->bytes, fromVector);
    QVERIFY(second->decoded);
    // Client id 5 and a count of 0. The 4 passed with the null array must not reach the stream, as
    // the service would then look for four elements that are not there.
    QCOMPARE(second->bytes, concat({u32(5), u32(0)}));
}

void TestVyqSMOSTServerProxy::dispatchesInformations()
{
    TestProxy t;
    // Zeroing is enough for the dispatcher, which is called without a connection here: all slots
    // are null, no registry is cached and all attribute states are 0. It has to come before
    // enterCallbacks(), which it would otherwise undo.
    std::memset(&t.proxy, 0, sizeof t.proxy);
    enterCallbacks(&t.proxy);
    VYQSMOSTServerProxy* p = &t.proxy;

    dispatch(p, VYQ_KIND_INFORMATION, 0x80000000u, written([](VYQStream* s) {
                 uint32_t id = 77;
                 uint16_t address = 0x0110;
                 VYQWrite(s, &id, 4, 4);
                 VYQWrite(s, &address, 2, 2);
             }));
    QCOMPARE(t.seen.clientId, 77u);
    QCOMPARE(t.seen.deviceId, uint16_t(0x0110));

    VYQSMOSTTypes_MessageType m = makeMessage(1, {0x10, 0x20});
    dispatch(p, VYQ_KIND_INFORMATION, 0x80000001u, written([&](VYQStream* s) { VYQWriteVYQSMOSTTypes_MessageType(s, &m); }));
    QVERIFY(t.seen.message == simMessage(m));
    VYQSMOSTTypes_MessageType_Free(&m);

    dispatch(p, VYQ_KIND_INFORMATION, 0x80000003u, written([](VYQStream* s) {
                 VYQSMOSTServer_DeviceInfoVector* v = VYQSMOSTServer_DeviceInfoVector_Alloc(2);
                 v->elements[0] = {0x0200, 0x5200};
                 v->elements[1] = {0x0300, 0x4001};
                 VYQWriteVYQSMOSTServer_DeviceInfoVector(s, v);
                 VYQSMOSTServer_DeviceInfoVector_Free(&v);
             }));
    // The device list is delivered twice, first as a vector and then as array and count. Here the
    // vector form is checked; the array form shows up as "connectArray:2" in the call list.
    QCOMPARE(t.seen.devices.size(), std::size_t(2));
    QCOMPARE(t.seen.devices[1], std::make_pair(uint16_t(0x0300), uint16_t(0x4001)));

    dispatch(p, VYQ_KIND_INFORMATION, 0x80000005u, keyBytes({0x5200, 0x5201}));
    QCOMPARE(t.seen.keys, (std::vector<uint16_t>{0x5200, 0x5201}));
    QCOMPARE(t.seen.arrayKeys, (std::vector<uint16_t>{0x5200, 0x5201}));
    // An empty list still reaches both callbacks, the array one with a null pointer and a count of
    // 0.
    dispatch(p, VYQ_KIND_INFORMATION, 0x80000006u, keyBytes({}));
    dispatch(p, VYQ_KIND_INFORMATION, 0x80000004u, keyBytes({0x0101}));

    dispatch(p, VYQ_KIND_INFORMATION, 0x80000002u, written([](VYQStream* s) {
                 uint16_t a = 3;
                 uint8_t b = 4;
                 VYQWrite(s, &a, 2, 2);
                 VYQWrite(s, &b, 1, 1);
             }));
    QCOMPARE(t.seen.values, (std::vector<uint32_t>{3, 4}));
    dispatch(p, VYQ_KIND_INFORMATION, 0x80000007u, written([](VYQStream* s) {
                 uint32_t a = 1;
                 uint16_t b = 2, c = 3;
                 VYQWrite(s, &a, 4, 4);
                 VYQWrite(s, &b, 2, 2);
                 VYQWrite(s, &c, 2, 2);
             }));
    QCOMPARE(t.seen.values, (std::vector<uint32_t>{1, 2, 3}));
    dispatch(p, VYQ_KIND_INFORMATION, 0x80000008u, u32(99));
    QCOMPARE(t.seen.values, (std::vector<uint32_t>{99}));
    // One entry: the count 1, then the pair 5 and 6 with two bytes each.
    dispatch(p, VYQ_KIND_INFORMATION, 0x80000009u, concat({u32(1), Bytes{5, 0, 6, 0}}));
    QCOMPARE(t.seen.registry.size(), std::size_t(1));

    // 17 is the highest request id with a result slot; unknownIdsAreLogged() uses 18 as one beyond
    // it. The three kinds share the slot, which gets the kind as an argument.
    for (uint32_t kind : {uint32_t(VYQ_KIND_RESULT_OK), uint32_t(VYQ_KIND_RESULT_FAILED), uint32_t(VYQ_KIND_RESULT_TIMEOUT)})
        dispatch(p, kind, 17, {});
    dispatch(p, VYQ_KIND_REJECTED, 42, {});

    // Fixes the order in which the slots are called, the vector form always just before its array
    // form, and the numeric values of the result kinds: 0, 516 and 517.
    const std::vector<std::string> expected = {
        "response", "message", "connect", "connectArray:2", "activate", "array:2", "deactivate", "array:0:null",
        "disconnect", "array:1", "info2", "info7", "info8", "registry", "registryArray:1",
        "result:17:0", "result:17:516", "result:17:517", "rejected:42"};
    QCOMPARE(t.seen.calls, expected);
    QVERIFY(slogLines().empty());
}

void TestVyqSMOSTServerProxy::unknownIdsAreLogged_data()
{
    QTest::addColumn<uint>("kind");
    QTest::addColumn<uint>("id");
    QTest::addColumn<QString>("line");
    // Ids are logged as signed decimals, so 0x8000000A, which is 2147483658, appears as 2147483658
    // - 4294967296 = -2147483638. Lines about results also name the kind.
    QTest::newRow("information") << uint(VYQ_KIND_INFORMATION) << 0x8000000Au << QString("-2147483638");
    QTest::newRow("attribute") << uint(VYQ_KIND_ATTRIBUTE_VALUE) << 0xC0000005u << QString("-1073741819");
    QTest::newRow("result 18") << uint(VYQ_KIND_RESULT_OK) << 18u << QString("18 for 0");
    QTest::newRow("failed result 99") << uint(VYQ_KIND_RESULT_FAILED) << 99u << QString("99 for 516");
    QTest::newRow("timed-out result") << uint(VYQ_KIND_RESULT_TIMEOUT) << 1000u << QString("1000 for 517");
}

void TestVyqSMOSTServerProxy::unknownIdsAreLogged()
{
    QFETCH(uint, kind);
    QFETCH(uint, id);
    QFETCH(QString, line);
    TestProxy t;
    std::memset(&t.proxy, 0, sizeof t.proxy);
    // With every slot filled, an empty call list shows that the id was not recognised, and not
    // merely that nobody was listening.
    enterCallbacks(&t.proxy);
    dispatch(&t.proxy, kind, id, u32(1));
    QVERIFY(t.seen.calls.empty());
    const auto lines = slogLines();
    QCOMPARE(lines.size(), std::size_t(1));
    QCOMPARE(lines[0].code, 10000);
    QCOMPARE(lines[0].severity, 2);
    QCOMPARE(QString::fromStdString(lines[0].text),
             QString::fromStdString(pidPrefix()) + "VYQSMOSTServer: receive unknown id:  " + line);
}

void TestVyqSMOSTServerProxy::attributes()
{
    TestProxy t;
    std::memset(&t.proxy, 0, sizeof t.proxy);
    enterCallbacks(&t.proxy);
    VYQSMOSTServerProxy* p = &t.proxy;

    dispatch(p, VYQ_KIND_ATTRIBUTE_VALUE, 0xC0000000u, u32(1234));
    QCOMPARE(p->attributeC0000000, 1234u);
    // The states as the checks here show them: 0 while nothing was received, 2 after a value, 1
    // after the attribute became invalid.
    QCOMPARE(p->attributeC0000000State, 2);
    // The message carries a 5, which must not be stored: an invalid attribute keeps its last
    // value, and only the state changes.
    dispatch(p, VYQ_KIND_ATTRIBUTE_INVALID, 0xC0000000u, u32(5));
    QCOMPARE(p->attributeC0000000, 1234u); // kept
    QCOMPARE(p->attributeC0000000State, 1);

    dispatch(p, VYQ_KIND_ATTRIBUTE_VALUE, 0xC0000002u, Bytes{0x34, 0x12});
    QCOMPARE(p->attributeC0000002, uint16_t(0x1234));
    // An attribute that got no message keeps state 0, so the update above did not touch a
    // neighbouring field.
    QCOMPARE(p->attributeC0000004State, 0);

    dispatch(p, VYQ_KIND_ATTRIBUTE_VALUE, 0xC0000001u, concat({u32(2), Bytes{1, 0, 2, 0, 3, 0, 4, 0}}));
    QCOMPARE(p->attributeC0000001->count, 2u);
    dispatch(p, VYQ_KIND_ATTRIBUTE_VALUE, 0xC0000001u, concat({u32(1), Bytes{9, 0, 9, 0}})); // old one freed
    QCOMPARE(p->attributeC0000001->elements[0].first, uint16_t(9));
    // This message drops the cached registry altogether, whereas the number above kept its old
    // value when it became invalid.
    dispatch(p, 0x210, 0xC0000001u, {});
    QCOMPARE(p->attributeC0000001, nullptr);
    QCOMPARE(p->attributeC0000001State, 1);

    // One update for each message, also for those that made an attribute invalid. 3221225472 is
    // 0xC0000000 in decimal.
    QCOMPARE(t.seen.calls, (std::vector<std::string>{"attribute:3221225472", "attribute:3221225472",
                                                     "attribute:3221225474", "attribute:3221225473",
                                                     "attribute:3221225473", "attribute:3221225473"}));
    // Fills the cache once more, so that the Free below has a registry to release. This comes
    // after the call list was compared, as it adds another entry.
    dispatch(p, VYQ_KIND_ATTRIBUTE_VALUE, 0xC0000001u, concat({u32(1), Bytes{9, 0, 9, 0}}));
    VYQSMOSTServerProxy_Free(p); // frees the cached registry
    QCOMPARE(p->attributeC0000001, nullptr);
}

void TestVyqSMOSTServerProxy::malformedValuesReachNoCallback_data()
{
    QTest::addColumn<uint>("kind");
    QTest::addColumn<uint>("id");
    QTest::addColumn<QByteArray>("bytes");
    // The table holds the bytes as QByteArray, a type that QFETCH handles without further
    // registration; the test turns them back into Bytes.
    auto b = [](const Bytes& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size())); };
    // Holds the four bytes of the client id but not the two of the device id.
    QTest::newRow("response, short") << uint(VYQ_KIND_INFORMATION) << 0x80000000u << b(u32(1));
    // Twenty zero bytes mean kind 0, so no value is expected. They end after the padding behind
    // the operation type; the header word and the payload length are both missing.
    QTest::newRow("message, no buffer length") << uint(VYQ_KIND_INFORMATION) << 0x80000001u << b(Bytes(20, 0));
    QTest::newRow("keys, count too large") << uint(VYQ_KIND_INFORMATION) << 0x80000005u << b(concat({u32(1000), Bytes{1, 2}}));
    QTest::newRow("connect, huge count") << uint(VYQ_KIND_INFORMATION) << 0x80000003u << b(u32(0xFFFFFFFFu));
    // Two entries need eight bytes, and only four follow the count.
    QTest::newRow("registry attribute, cut") << uint(VYQ_KIND_ATTRIBUTE_VALUE) << 0xC0000001u << b(concat({u32(2), Bytes{1, 0, 2, 0}}));
    QTest::newRow("attribute, empty") << uint(VYQ_KIND_ATTRIBUTE_VALUE) << 0xC0000003u << QByteArray();
}

void TestVyqSMOSTServerProxy::malformedValuesReachNoCallback()
{
    QFETCH(uint, kind);
    QFETCH(uint, id);
    QFETCH(QByteArray, bytes);
    TestProxy t;
    std::memset(&t.proxy, 0, sizeof t.proxy);
    enterCallbacks(&t.proxy);
    dispatch(&t.proxy, kind, id, Bytes(bytes.begin(), bytes.end()));
    QVERIFY(t.seen.calls.empty());
    // A value that could not be read must leave the state at 0, so an attribute does not look as
    // if it had been received.
    QCOMPARE(t.proxy.attributeC0000001State + t.proxy.attributeC0000003State, 0);
    const auto lines = slogLines();
    QCOMPARE(lines.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(lines[0].text),
             QString::fromStdString(pidPrefix()) + "VYQSMOSTServer: receive malformed values for id:  "
                 + QString::number(int(id)));
}

// Messages for slots nobody filled are read and dropped; what was allocated is freed.
void TestVyqSMOSTServerProxy::emptySlotsDropMessages()
{
    TestProxy t;
    // enterCallbacks() is left out on purpose: every slot stays null, and the dispatcher and the
    // hooks must check a slot before calling it.
    std::memset(&t.proxy, 0, sizeof t.proxy);
    VYQSMOSTTypes_MessageType m = makeMessage(1, {1, 2, 3});
    dispatch(&t.proxy, VYQ_KIND_INFORMATION, 0x80000001u, written([&](VYQStream* s) { VYQWriteVYQSMOSTTypes_MessageType(s, &m); }));
    VYQSMOSTTypes_MessageType_Free(&m);
    dispatch(&t.proxy, VYQ_KIND_INFORMATION, 0x80000003u, concat({u32(1), Bytes{1, 0, 2, 0}}));
    dispatch(&t.proxy, VYQ_KIND_INFORMATION, 0x80000009u, concat({u32(1), Bytes{1, 0, 2, 0}}));
    dispatch(&t.proxy, VYQ_KIND_RESULT_OK, 3, {});
    dispatch(&t.proxy, VYQ_KIND_REJECTED, 3, {});
    VYQSMOSTServerProxy_OnConnected(&t.proxy.client, 1, nullptr);
    VYQSMOSTServerProxy_OnInternalEvent(&t.proxy.client, 1, nullptr);
    // A known id without a receiver is not an error, so nothing is logged, unlike an unknown id.
    QVERIFY(slogLines().empty());
}

void TestVyqSMOSTServerProxy::nullArgumentsAreNoOps()
{
    VYQMessageHeader header{0, VYQ_KIND_INFORMATION, 0x80000000u, 0};
    VYQSMOSTServerProxy_Dispatch(nullptr, nullptr, &header);
    TestProxy t;
    std::memset(&t.proxy, 0, sizeof t.proxy);
    enterCallbacks(&t.proxy);
    // Without a header there is neither kind nor id, so nothing can be dispatched.
    VYQSMOSTServerProxy_Dispatch(&t.proxy.client, nullptr, nullptr);
    VYQSMOSTServerProxy_Dispatch(&t.proxy.client, nullptr, &header); // no values: malformed
    QVERIFY(t.seen.calls.empty());
    VYQSMOSTServerProxy_OnConnected(nullptr, 0, nullptr);
    VYQSMOSTServerProxy_Free(nullptr);
    // Functions that return a status report VYQ_ERROR for a null object; those without a result
    // simply return.
    QCOMPARE(VYQSMOSTServerProxy_PostInternalEvent(nullptr, 1, nullptr), VYQ_ERROR);
    VYQSMOSTTypes_MessageType_Free(nullptr);
    VYQSMOSTTypes_MessageVector_Free(nullptr);
    QCOMPARE(VYQSMOSTTypes_MessageType_Copy(nullptr, nullptr), VYQ_ERROR);
    QCOMPARE(VYQWriteVYQSMOSTTypes_MessageType(nullptr, nullptr), VYQ_ERROR);
    VYQSMOSTTypes_tTransmissionVariant_Init(nullptr);
}

namespace {

// A proxy attached to a running connection, as the service worker runs it.
class Running {
public:
    // The callbacks are entered and the client is added before the thread starts, so the loop
    // never meets a slot that is still being written. The thread keeps `this`, so the object must
    // stay where it is until stop() has joined it.
    Running()
    {
        VYQSMOSTServerProxy_Init(&t.proxy, MostInstanceName);
        enterCallbacks(&t.proxy);
        std::memset(&connection, 0, sizeof connection);
        VYQConnection_Init(&connection);
        VYQConnection_AddClient(&connection, &t.proxy.client);
        loop = std::thread([this] { VYQConnection_Start(&connection); });
    }
    ~Running() { stop(); }

    // Can be called more than once: after the first join the thread is no longer joinable and the
    // call returns early. A test may thus stop the loop itself to check the state after teardown,
    // and the destructor then does nothing more.
    void stop()
    {
        if (!loop.joinable())
            return;
        // The loop has to end before anything it uses is released, hence stop and join first, and
        // the proxy last.
        VYQConnection_Stop(&connection, 0);
        loop.join();
        VYQConnection_RemoveClient(&connection, &t.proxy.client);
        VYQConnection_DeInit(&connection);
        VYQSMOSTServerProxy_Free(&t.proxy);
    }

    std::vector<std::string> calls()
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        return t.seen.calls;
    }
    // Polls a copy of the call list until the text appears or the default timeout runs out.
    // Earlier entries count too, so this cannot wait for the second occurrence of the same call:
    // it would return at once. Such tests count entries or wait for the simulator to be idle.
    bool waitForCall(const std::string& call)
    {
        return QTest::qWaitFor([&] {
            const auto list = calls();
            return std::find(list.begin(), list.end(), call) != list.end();
        }, int(DefaultWaitTimeout.count()));
    }

    // Changed by callbacks on the loop's thread. Tests that read t.seen directly lock t.mutex
    // first; calls() does so itself.
    TestProxy t;
    VYQConnection connection;
    std::thread loop;
};

// The ids to subscribe to, eight in all; the count passed with this array in endToEnd() has to
// match. 0x80000000 and 0x80000008 are not among them.
const uint32_t informations[] = {0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u,
                                 0x80000005u, 0x80000006u, 0x80000007u, 0x80000009u};

} // namespace

void TestVyqSMOSTServerProxy::endToEnd()
{
    Simulator& sim = Simulator::instance();
    // The client id and device id the simulated service will answer with. They have to be set
    // before the client registers.
    sim.setRegistration(0x2A, 0x0123);
    Running r;
    QVERIFY(r.waitForCall("connected"));

    const int32_t registration = VYQSMOSTServer_RegisterMOSTClient(&r.t.proxy, informations, 8);
    QVERIFY(registration > 0);
    // Only the result is awaited, yet the response's values are checked next. That relies on the
    // service delivering the response before the result of the same request.
    QVERIFY(r.waitForCall("result:3:0"));
    {
        std::lock_guard<std::mutex> lock(r.t.mutex);
        QCOMPARE(r.t.seen.clientId, 0x2Au);
        QCOMPARE(r.t.seen.deviceId, uint16_t(0x0123));
    }
    auto request = sim.waitForRequest(RegisterMOSTClient);
    QVERIFY(request);
    // The value returned by a request call is the id under which the service receives that
    // request.
    QCOMPARE(request->requestId, registration);
    QCOMPARE(request->subscribed, std::vector<uint32_t>(std::begin(informations), std::end(informations)));
    // The registration has no body. The wanted ids travel as its subscription list, checked just
    // above.
    QVERIFY(request->bytes.empty());

    const uint16_t keys[] = {0x5200};
    VYQSMOSTServer_RequestRegisterDevicesEx(&r.t.proxy, 0x2A, keys, 1);
    QVERIFY(r.waitForCall("activate"));

    // A message to our own address comes back as a message from the bus.
    VYQSMOSTTypes_MessageType m = makeMessage(1, {1, 2, 3});
    // Replaces the default target 0x0102 with the device id assigned at registration. This is what
    // makes the service loop the message back.
    m.header.targetDeviceId = 0x0123;
    VYQSMOSTServer_RequestProcessMessage(&r.t.proxy, 0x2A, &m);
    QVERIFY(r.waitForCall("message"));
    QVERIFY(sim.waitForMessages(1));
    const auto journaled = sim.messages();
    QCOMPARE(journaled[0].clientId, 0x2Au);
    QVERIFY(journaled[0].loopedBack);
    QVERIFY(journaled[0].message == simMessage(m));
    {
        std::lock_guard<std::mutex> lock(r.t.mutex);
        QVERIFY(r.t.seen.message == simMessage(m));
    }

    // A vector of messages elsewhere: journaled in order, nothing comes back.
    VYQSMOSTTypes_MessageVector* messages = VYQSMOSTTypes_MessageVector_Alloc(2);
    messages->elements[0] = makeMessage(0, {4});
    // A deep copy, because the vector and `m` are both freed below. Plain assignment would let
    // them share a payload block, which would then be freed twice.
    VYQSMOSTTypes_MessageType_Copy(&messages->elements[1], &m);
    // The copy still carried our own address and would have been looped back.
    messages->elements[1].header.targetDeviceId = 0x0400;
    VYQSMOSTServer_RequestProcessMessageVector(&r.t.proxy, 0x2A, messages);
    // The journal counts from the start of the test: the first message and the two of this vector
    // make three.
    QVERIFY(sim.waitForMessages(3));
    QVERIFY(sim.messages()[1].message == simMessage(messages->elements[0]));
    QVERIFY(!sim.messages()[2].loopedBack);
    VYQSMOSTTypes_MessageVector_Free(&messages);
    VYQSMOSTTypes_MessageType_Free(&m);

    // Lets the service finish before the loop is stopped. Stopping explicitly, and not in the
    // destructor, lets the check for violations cover the teardown too.
    QVERIFY(sim.waitForIdle());
    r.stop();
    QVERIFY(sim.violations().empty());
}

// A payload larger than a stream may hold cannot be written: the request reports -1 and the
// service never sees it (the header's length is all that is read of the block).
void TestVyqSMOSTServerProxy::unwritableRequestIsNotSent()
{
    Running r;
    QVERIFY(r.waitForCall("connected"));
    VYQBuffer oversized{0x7FFFFFFFu, 0, {0}};
    // No payload is allocated here, as the pointer is set to the block on the stack next. For that
    // reason `m` must not be passed to Free.
    VYQSMOSTTypes_MessageType m = makeMessage(1, {});
    m.payload = &oversized;
    QCOMPARE(VYQSMOSTServer_RequestProcessMessage(&r.t.proxy, 1, &m), -1);
    // An ordinary request sent afterwards. Once its result is back, a wrongly sent earlier request
    // would have reached the service's journal as well, so the empty list checked below means
    // something.
    QVERIFY(VYQSMOSTServer_RequestCleanUp(&r.t.proxy, 1) > 0);
    QVERIFY(r.waitForCall("result:7:0"));
    QVERIFY(Simulator::instance().requests(RequestProcessMessage).empty());
}

void TestVyqSMOSTServerProxy::requestResultsOfEachKind_data()
{
    QTest::addColumn<uint>("kind");
    QTest::newRow("ok") << uint(VYQ_KIND_RESULT_OK);
    QTest::newRow("failed") << uint(VYQ_KIND_RESULT_FAILED);
    QTest::newRow("timeout") << uint(VYQ_KIND_RESULT_TIMEOUT);
    QTest::newRow("rejected") << uint(VYQ_KIND_REJECTED);
}

void TestVyqSMOSTServerProxy::requestResultsOfEachKind()
{
    QFETCH(uint, kind);
    // Set before the request is sent, since the service answers it as soon as it arrives.
    Simulator::instance().setRequestResult(RequestCleanUp, kind);
    Running r;
    QVERIFY(r.waitForCall("connected"));
    VYQSMOSTServer_RequestCleanUp(&r.t.proxy, 3);
    // A rejection comes through a callback of its own that gets no kind; the other three go to the
    // result slot of request 7, for example as "result:7:516".
    const std::string expected = kind == VYQ_KIND_REJECTED ? "rejected:7" : "result:7:" + std::to_string(kind);
    QVERIFY(r.waitForCall(expected));
    auto request = Simulator::instance().waitForRequest(RequestCleanUp);
    QVERIFY(request && request->decoded);
    QCOMPARE(request->values, std::vector<uint32_t>{3});
}

void TestVyqSMOSTServerProxy::notificationsAndInternalEvents()
{
    Simulator& sim = Simulator::instance();
    // The value exists before the client asks for notifications, so the subscription itself has to
    // deliver it, without a later change.
    sim.setAttribute(Attribute3, u32(0xBEEF));
    Running r;
    QVERIFY(r.waitForCall("connected"));
    QCOMPARE(VYQSMOSTServerProxy_SetNotification(&r.t.proxy, Attribute3), VYQ_OK);
    QVERIFY(r.waitForCall("attribute:3221225475"));
    // Can be read once the update is recorded: the wait takes the same mutex as the callback, so a
    // value stored before the callback ran is visible to this thread.
    QCOMPARE(r.t.proxy.attributeC0000003, 0xBEEFu);
    QCOMPARE(r.t.proxy.attributeC0000003State, 2);
    QVERIFY(r.waitForCall("notification:3221225475:on"));
    sim.setAttribute(Attribute3, std::nullopt);
    // The update text is already in the call list from the first value, so waitForCall() would
    // return immediately. Waiting for the simulator to be idle covers the second update.
    QVERIFY(sim.waitForIdle());
    QCOMPARE(r.t.proxy.attributeC0000003State, 1);
    QCOMPARE(VYQSMOSTServerProxy_ClearAllNotifications(&r.t.proxy), VYQ_OK);
    QVERIFY(r.waitForCall("notification:3221225475:off"));

    int data = 0;
    QCOMPARE(VYQSMOSTServerProxy_SendInternalEvent(&r.t.proxy, 12, &data), VYQ_OK);
    QVERIFY(r.calls().back() == "event:12"); // Send returns after the hook ran
    QCOMPARE(VYQSMOSTServerProxy_PostInternalEvent(&r.t.proxy, 13, nullptr), VYQ_OK);
    // A posted event is only queued, so its callback has to be waited for, unlike the sent event
    // above.
    QVERIFY(r.waitForCall("event:13"));
    r.stop();
    // Initialised but never added to a connection, which gives VYQ_NOT_CONNECTED; a null proxy
    // gives VYQ_ERROR instead.
    TestProxy idle;
    VYQSMOSTServerProxy_Init(&idle.proxy, MostInstanceName);
    QCOMPARE(VYQSMOSTServerProxy_PostInternalEvent(&idle.proxy, 1, nullptr), VYQ_NOT_CONNECTED);
    VYQSMOSTServerProxy_Free(&idle.proxy);
}

void TestVyqSMOSTServerProxy::serviceDisconnects()
{
    Simulator& sim = Simulator::instance();
    Running r;
    QVERIFY(r.waitForCall("connected"));
    sim.setServiceAvailable(false);
    QVERIFY(r.waitForCall("disconnected"));
    QVERIFY(VYQSMOSTServer_RequestCleanUp(&r.t.proxy, 1) > 0); // not connected: nothing arrives
    sim.setServiceAvailable(true);
    // Counts the entries, because "connected" is in the list from the first connection and
    // waitForCall() could not tell the second one apart.
    auto connects = [&] {
        const auto list = r.calls();
        return int(std::count(list.begin(), list.end(), std::string("connected")));
    };
    QTRY_COMPARE_WITH_TIMEOUT(connects(), 2, 30000);
    // Checked only after the service is back: the request made in between must have been dropped
    // and not kept for sending on reconnection.
    QVERIFY(sim.requests(RequestCleanUp).empty());
}

// Creates a QCoreApplication, so the waits can process events and no display is needed.
QTEST_GUILESS_MAIN(TestVyqSMOSTServerProxy)
#include "tst_vyqsmostserverproxy.moc"
