// The Vyq middleware stand-in: stream layout, stops, routing between servers and clients on
// their loops' threads, removal while a hook runs, misuse, and the simulated MOST service.
#include "vyq/cvyqclient.h"
#include "vyq/cvyqconnection.h"
#include "vyq/cvyqserver.h"
#include "vyq/vyq.h"
#include "vyq/vyqsimulator.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VyqSim;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the stream's whole content from its start, whatever has been read from it so far.
Bytes bytesOf(const VYQStream& s) { return Bytes(s.data, s.data + s.size); }

// A connection whose loop runs on a thread of its own while the object lives.
class Loop {
public:
    // The thread starts in the constructor's body, when both members already exist; the connection
    // is declared first, so it also outlives the thread object.
    Loop() { thread = std::thread([this] { connection.start(); }); }
    ~Loop() { stop(); }
    // Can be called again, as the destructor does after an explicit stop: once joined, the thread
    // is no longer joinable. The stop has to come before the join, which waits for start() to
    // return. A stop the simulator ignores would leave the join waiting, so ignoredStops() uses
    // those up on the connection first.
    void stop()
    {
        if (!thread.joinable())
            return;
        connection.stop();
        thread.join();
    }
    CVyqConnection connection;
    std::thread thread;
};

// Records what its hooks saw, with the thread they ran on.
class Recorder {
public:
    // Event and thread id are pushed under one lock, so the same index in both vectors belongs to
    // the same call.
    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }
    // Counts over the whole history, so an event recorded before the call satisfies it at once. To
    // wait for a repeat, ask for the total: a second "connected" needs occurrence 2. Returns false
    // when the timeout passes first.
    bool waitFor(const std::string& event, int occurrence = 1)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, DefaultWaitTimeout, [&] {
            return std::count(events.begin(), events.end(), event) >= occurrence;
        });
    }
    // Returns a copy, which the caller can inspect while hooks go on recording.
    std::vector<std::string> list()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Gives the thread of the first matching event. An event that was not recorded gives a default
    // id, which equals that of no running thread.
    std::thread::id threadOf(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] == event)
                return threads[i];
        }
        return {};
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
};

// Answers each request with twice the number it carries, under the same code and request id, so
// that the client can match the answer. The names and the 2 match those of DemoClient, which is
// the peer it connects to in these tests.
class EchoServer : public CVyqServer {
public:
    EchoServer() : CVyqServer("Demo", "One", 2, 0) {}
    Recorder recorder;
    // Written on the server's loop thread and read by the test's thread, hence atomic.
    std::atomic<uint32_t> lastClient{0};

protected:
    void onClientConnected(uint32_t client) override
    {
        // Stored before the event is recorded, so a test that has waited for "client connected"
        // reads this client's id.
        lastClient = client;
        recorder.add("client connected");
    }
    void onClientDisconnected(uint32_t) override { recorder.add("client disconnected"); }
    void onRequest(uint32_t client, uint32_t code, int32_t requestId, VYQStream& stream) override
    {
        // A request with too short a body reads as 0, since a failed read zero-fills its target.
        uint32_t value = 0;
        VYQRead(&stream, &value, 4, 4);
        recorder.add("request " + std::to_string(code) + " " + std::to_string(value));
        VYQStream answer;
        VYQOpen(&answer);
        const uint32_t doubled = value * 2;
        VYQWrite(&answer, &doubled, 4, 4);
        send(client, VYQ_KIND_RESULT_OK, code, requestId, &answer);
        VYQClose(&answer);
    }
};

// Records each hook as text. A message becomes "message kind id value", with the numbers in
// decimal and a value of 0 when the body is empty. With blockMessages set, a test can also hold
// the message hook open.
class DemoClient : public CVyqClient {
public:
    DemoClient() : CVyqClient("Demo", "One", 2, 1) {}
    Recorder recorder;
    std::mutex gate;
    std::atomic<bool> blockMessages{false};

protected:
    void onConnected() override { recorder.add("connected"); }
    void onDisconnected() override { recorder.add("disconnected"); }
    void onMessage(VYQStream& stream, const VYQMessageHeader& header) override
    {
        uint32_t value = 0;
        VYQRead(&stream, &value, 4, 4);
        // Recorded before the gate is tried, so a test that sees this event knows the hook has
        // begun and has not yet passed the gate.
        recorder.add("message " + std::to_string(header.kind) + " " + std::to_string(header.id) + " "
                     + std::to_string(value));
        if (blockMessages) {
            std::lock_guard<std::mutex> lock(gate); // held by the test until it lets go
            recorder.add("message hook ends");
        }
    }
    void onInternalEvent(int32_t eventId, void*) override { recorder.add("event " + std::to_string(eventId)); }
};

} // namespace

class TestVyqSimulator : public QObject
{
    Q_OBJECT

private slots:
    // The simulator is a single instance shared by the tests, and several of them compare exact
    // counts of violations or journal entries, so each test and data row starts from a reset one.
    void init() { Simulator::instance().reset(); }

    void integersAreAlignedToTheirWidth();
    void failedReadsAreStickyAndZeroFill_data();
    void failedReadsAreStickyAndZeroFill();
    void textsAndBuffers();
    void stopsBeforeAndDuringTheLoop();
    void ignoredStops();
    void serverAndClientOnTheirOwnThreads();
    void removeWaitsForARunningHook();
    void misuseIsRefusedAndListed();
    void mostServiceScripts();
    void mostJournalsKeepTheLatestEntries();
    void reactionsFollowWhatTheyAnswer();
};

// The offsets are 0 for the byte, 4 for the u32 after three bytes of padding, 8 for the u16, 10
// for the next byte, and 12 for the last u16 after one more: 14 bytes in all. Integers lie low
// byte first. A reader has to ask for the same widths in the same order, as nothing in the data
// marks the padding.
void TestVyqSimulator::integersAreAlignedToTheirWidth()
{
    VYQStream s;
    VYQOpen(&s);
    const uint8_t a = 0xA1;
    const uint32_t b = 0x04030201;
    const uint16_t c = 0x0605;
    const uint8_t d = 0x07;
    const uint16_t e = 0x0908;
    VYQWrite(&s, &a, 1, 1);
    VYQWrite(&s, &b, 4, 4);
    VYQWrite(&s, &c, 2, 2);
    VYQWrite(&s, &d, 1, 1);
    VYQWrite(&s, &e, 2, 2);
    QCOMPARE(bytesOf(s), (Bytes{0xA1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 0, 8, 9}));

    VYQStream r;
    VYQOpenRead(&r, s.data, s.size);
    uint8_t ra = 0, rd = 0;
    uint32_t rb = 0;
    uint16_t rc = 0, re = 0;
    QCOMPARE(VYQRead(&r, &ra, 1, 1), VYQ_OK);
    QCOMPARE(VYQRead(&r, &rb, 4, 4), VYQ_OK);
    QCOMPARE(VYQRead(&r, &rc, 2, 2), VYQ_OK);
    QCOMPARE(VYQRead(&r, &rd, 1, 1), VYQ_OK);
    QCOMPARE(VYQRead(&r, &re, 2, 2), VYQ_OK);
    QCOMPARE(rb, b);
    QCOMPARE(re, e);
    QCOMPARE(VYQStreamRemaining(&r), 0u);
    VYQClose(&r);
    VYQClose(&s);
}

void TestVyqSimulator::failedReadsAreStickyAndZeroFill_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("three bytes") << QByteArray("\x01\x02\x03", 3);
    QTest::newRow("padding only") << QByteArray("\x01\x00\x00\x00\x05", 5); // the u32 after a u8 is cut
}

// The targets start out non-zero, so the checks for 0 and null prove that a failed read writes its
// target and does not just leave it alone.
void TestVyqSimulator::failedReadsAreStickyAndZeroFill()
{
    QFETCH(QByteArray, bytes);
    VYQStream r;
    VYQOpenRead(&r, bytes.constData(), uint32_t(bytes.size()));
    uint8_t first = 0;
    // Only the five-byte row has a good read first. The u32 would then start at offset 4, where a
    // single byte is left.
    if (bytes.size() == 5)
        QCOMPARE(VYQRead(&r, &first, 1, 1), VYQ_OK);
    uint32_t value = 0xFFFFFFFF;
    QCOMPARE(VYQRead(&r, &value, 4, 4), VYQ_ERROR);
    QCOMPARE(value, 0u);
    uint8_t small = 0xFF;
    QCOMPARE(VYQRead(&r, &small, 1, 1), VYQ_ERROR); // sticky, even where a byte is left
    QCOMPARE(small, uint8_t(0));
    char* text = reinterpret_cast<char*>(1);
    QCOMPARE(VYQReadString(&r, &text), VYQ_ERROR);
    QCOMPARE(text, nullptr);
    // After a failure nothing counts as remaining, even in the rows that still had unread bytes.
    QCOMPARE(VYQStreamRemaining(&r), 0u);
}

// Texts and buffers are a u32 length aligned to 4, then the bytes. A text's length includes its
// NUL, so "abc" has length 4. A null pointer is written as length 0 and reads back as null.
void TestVyqSimulator::textsAndBuffers()
{
    VYQStream s;
    VYQOpen(&s);
    const char* text = "abc";
    const char* none = nullptr;
    VYQBuffer* buffer = VYQAllocBuffer(2);
    buffer->data[0] = 0xEE;
    buffer->data[1] = 0xFF;
    VYQBuffer* empty = nullptr;
    const uint8_t lead = 1;
    VYQWrite(&s, &lead, 1, 1);
    QCOMPARE(VYQWriteString2(&s, &text), VYQ_OK);
    QCOMPARE(VYQWriteString2(&s, &none), VYQ_OK);
    QCOMPARE(VYQWriteBuffer(&s, &buffer), VYQ_OK);
    QCOMPARE(VYQWriteBuffer(&s, &empty), VYQ_OK);
    // The text's length is at 4 and its bytes at 8, the null text at 12, the buffer's length at 16
    // and its two bytes at 20. Two bytes of padding then bring the null buffer to 24, for 28 bytes
    // in all.
    QCOMPARE(bytesOf(s), (Bytes{1, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xEE, 0xFF, 0, 0, 0, 0, 0, 0}));
    // The stream keeps its own copy of the bytes: the read below still finds 0xFF after this free.
    VYQFree(buffer);

    VYQStream r;
    VYQOpenRead(&r, s.data, s.size);
    uint8_t l = 0;
    char* t1 = nullptr;
    char* t2 = reinterpret_cast<char*>(1);
    VYQBuffer* b1 = nullptr;
    VYQBuffer* b2 = nullptr;
    VYQRead(&r, &l, 1, 1);
    QCOMPARE(VYQReadString(&r, &t1), VYQ_OK);
    QCOMPARE(VYQReadString(&r, &t2), VYQ_OK);
    QCOMPARE(VYQReadBuffer(&r, &b1), VYQ_OK);
    QCOMPARE(VYQReadBuffer(&r, &b2), VYQ_OK);
    QCOMPARE(std::string(t1), std::string("abc"));
    QCOMPARE(t2, nullptr);
    QCOMPARE(b1->length, 2u);
    QCOMPARE(b1->data[1], uint8_t(0xFF));
    QCOMPARE(b2, nullptr);
    // What the reads return belongs to the caller and is released with VYQFree. The null results
    // need no release.
    VYQFree(t1);
    VYQFree(b1);
    VYQClose(&s);

    // A text without its terminating NUL, and a length beyond the end.
    const Bytes unterminated{3, 0, 0, 0, 'a', 'b', 'c'};
    VYQOpenRead(&r, unterminated.data(), 7);
    // t1 still holds the freed address here, so the null check shows that the failed read
    // overwrote it.
    QCOMPARE(VYQReadString(&r, &t1), VYQ_ERROR);
    QCOMPARE(t1, nullptr);
    // Announces 65535 bytes where one follows.
    const Bytes tooLong{0xFF, 0xFF, 0, 0, 1};
    VYQOpenRead(&r, tooLong.data(), 5);
    QCOMPARE(VYQReadBuffer(&r, &b1), VYQ_ERROR);
    QCOMPARE(b1, nullptr);
}

// A stop that comes before the loop is remembered and ends the next start, which is why Start can
// be called on the test's own thread without hanging.
void TestVyqSimulator::stopsBeforeAndDuringTheLoop()
{
    VYQConnection connection;
    std::memset(&connection, 0, sizeof connection);
    QCOMPARE(VYQConnection_Init(&connection), VYQ_OK);
    QCOMPARE(VYQConnection_Stop(&connection, 0), VYQ_OK);
    QCOMPARE(VYQConnection_Start(&connection), VYQ_OK); // the earlier stop ends it at once

    std::thread loop([&] { VYQConnection_Start(&connection); });
    // These stops may arrive before the new thread has entered Start, or after the loop has ended;
    // neither case may hang the join or count as a violation.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(VYQConnection_Stop(&connection, 0), VYQ_OK);
    loop.join();
    VYQConnection_DeInit(&connection);
    QCOMPARE(connection.impl, nullptr);
    QVERIFY(Simulator::instance().violations().empty());
}

void TestVyqSimulator::ignoredStops()
{
    Simulator::instance().setStopsIgnored(2);
    Loop loop;
    DemoClient client; // gives the loop something to prove it still runs
    loop.connection.add(client);
    // The loop's thread may not have reached start() yet, so this polls until it has.
    QTRY_VERIFY(loop.connection.isRunning());
    loop.connection.stop();
    loop.connection.stop();
    QCOMPARE(Simulator::instance().ignoredStops(), 2);
    // Posted after both ignored stops, so its arrival shows that the loop is still dispatching.
    QCOMPARE(client.postInternalEvent(5, nullptr), VYQ_OK);
    QVERIFY(client.recorder.waitFor("event 5"));
    loop.stop(); // the third stop is honoured
    loop.connection.remove(client);
}

void TestVyqSimulator::serverAndClientOnTheirOwnThreads()
{
    // Server and client are declared before the loops and so are destroyed after them: when a
    // check fails and returns early, the loop threads end while the objects their hooks use still
    // exist.
    EchoServer server;
    DemoClient client;
    Loop serverLoop;
    Loop clientLoop;
    // The client is added before any service exists, so "connected" can only come from the
    // server's arrival on the other loop.
    clientLoop.connection.add(client);
    serverLoop.connection.add(server); // added while running: the service appears
    QVERIFY(client.recorder.waitFor("connected"));
    QVERIFY(server.recorder.waitFor("client connected"));
    QCOMPARE(client.recorder.threadOf("connected"), clientLoop.thread.get_id());
    QCOMPARE(server.recorder.threadOf("client connected"), serverLoop.thread.get_id());

    VYQStream request;
    VYQOpen(&request);
    const uint32_t value = 21;
    VYQWrite(&request, &value, 4, 4);
    const int32_t id = client.createId();
    QCOMPARE(client.sendRequest(7, id, request), VYQ_OK);
    VYQClose(&request);
    QVERIFY(server.recorder.waitFor("request 7 21"));
    // Kind 0 is the OK result, 7 the request's code, and 42 is twice the 21 that was sent.
    QVERIFY(client.recorder.waitFor("message 0 7 42"));
    QCOMPARE(client.recorder.threadOf("message 0 7 42"), clientLoop.thread.get_id());

    // The return value counts the clients reached: 0 before the subscription and 1 right after it.
    QCOMPARE(server.broadcast(0x80000001u, nullptr), 0); // not subscribed
    QCOMPARE(client.subscribe({0x80000001u}, client.createId()), VYQ_OK);
    QCOMPARE(server.broadcast(0x80000001u, nullptr), 1);
    // 512 is the information kind and 2147483649 is 0x80000001 in decimal. The broadcast had no
    // body, so the value reads as 0.
    QVERIFY(client.recorder.waitFor("message 512 2147483649 0"));

    serverLoop.connection.remove(server); // the service goes away
    QVERIFY(client.recorder.waitFor("disconnected"));
    QVERIFY(!client.isConnected());
    QCOMPARE(client.sendRequest(7, 1, request), VYQ_NOT_CONNECTED);
    serverLoop.connection.add(server);
    // The first "connected" is still in the history, so only a count of 2 proves the reconnect.
    QVERIFY(client.recorder.waitFor("connected", 2));
    serverLoop.stop();
    clientLoop.stop();
    clientLoop.connection.remove(client);
    serverLoop.connection.remove(server);
    QVERIFY(Simulator::instance().violations().empty());
}

// The test holds the gate, so the client's message hook stops halfway while another thread removes
// the client. Once the gate opens, the hook's end has to be recorded before remove() returns.
void TestVyqSimulator::removeWaitsForARunningHook()
{
    EchoServer server;
    DemoClient client;
    Loop loop;
    loop.connection.add(server);
    loop.connection.add(client);
    // Waits on the server's side because lastClient, needed for the send below, is set there.
    QVERIFY(server.recorder.waitFor("client connected"));

    // The gate has to be taken before the flag is set and the message is sent, or the hook could
    // run to its end unhindered.
    std::unique_lock<std::mutex> gate(client.gate);
    client.blockMessages = true;
    QCOMPARE(server.send(server.lastClient, VYQ_KIND_INFORMATION, 1, 0, nullptr), VYQ_OK);
    QVERIFY(client.recorder.waitFor("message 512 1 0"));
    std::thread remover([&] {
        client.recorder.add("removing");
        loop.connection.remove(client);
        client.recorder.add("removed");
    });
    QVERIFY(client.recorder.waitFor("removing"));
    gate.unlock();
    remover.join();
    // The remover has been joined, so its entries are in the list. Checking the exact last two
    // also shows that no other hook was recorded between the end of the message hook and the
    // removal.
    const auto events = client.recorder.list();
    QCOMPARE(events.back(), std::string("removed"));
    QCOMPARE(events[events.size() - 2], std::string("message hook ends"));
    // Once remove() has returned, the server can no longer reach this client under its old id.
    QCOMPARE(server.send(server.lastClient, VYQ_KIND_INFORMATION, 1, 0, nullptr), VYQ_NOT_CONNECTED);
    loop.stop();
    loop.connection.remove(server);
}

// Each call here that returns VYQ_ERROR adds one violation, seven in total. VYQ_NOT_CONNECTED adds
// none: registering without a service is a normal state, not misuse.
void TestVyqSimulator::misuseIsRefusedAndListed()
{
    VYQClient client;
    std::memset(&client, 0, sizeof client);
    VYQConnection connection;
    std::memset(&connection, 0, sizeof connection);
    QCOMPARE(VYQConnection_AddClient(&connection, &client), VYQ_ERROR); // neither initialised
    QCOMPARE(VYQConnection_Start(nullptr), VYQ_ERROR);
    QCOMPARE(VYQClientSendRequest(&client, 1, 1, nullptr), VYQ_ERROR);
    QCOMPARE(VYQPostInternalEvent(123456, 0, 0, 1, nullptr), VYQ_ERROR);
    VYQConnection_Init(&connection);
    VYQInit();
    // From here on both objects are initialised, so the same AddClient call that failed above
    // succeeds.
    VYQClientInit(&client, "X", "Y", 1, 0);
    QCOMPARE(VYQConnection_AddClient(&connection, &client), VYQ_OK);
    QCOMPARE(VYQConnection_AddClient(&connection, &client), VYQ_ERROR); // twice
    const uint32_t ids[] = {1};
    QCOMPARE(VYQClientSendRegister(&client, nullptr, 1, 1), VYQ_ERROR);
    QCOMPARE(VYQClientSendRegister(&client, ids, 1, 1), VYQ_NOT_CONNECTED);
    VYQClientFree(&client); // detaches it from the connection first
    QCOMPARE(VYQConnection_RemoveClient(&connection, &client), VYQ_ERROR);
    VYQConnection_DeInit(&connection);
    QCOMPARE(Simulator::instance().violations().size(), std::size_t(7));
}

namespace {

// A C client of the MOST service on a connection loop of its own, that keeps every message it
// gets, as bytes.
struct MostPeer {
    VYQClient client; // first: the hooks find the peer through it
    Recorder recorder;
    // Guards messages only; the recorder has a lock of its own.
    std::mutex mutex;
    std::vector<std::pair<uint32_t, Bytes>> messages;
    // Runs in the client's hook, on its loop's thread, after the message was kept.
    std::function<void(const VYQMessageHeader&)> onMessage;
    VYQConnection connection;
    std::thread loop;

    // The client is the peer's first member, so its address is the peer's, aligned as a peer is:
    // through void*, as a cast from the client's type would claim less alignment than that.
    static MostPeer* of(VYQClient* c) { return static_cast<MostPeer*>(static_cast<void*>(c)); }

    // Attaches the client to the service; true once it is connected.
    bool start()
    {
        // The hooks are set after the init and before the client is added and the loop runs, so no
        // event can arrive without them. Assign onMessage before calling start() too, as the
        // loop's thread reads it without a lock.
        std::memset(&client, 0, sizeof client);
        VYQInit();
        VYQClientInit(&client, MostInterfaceName, MostInstanceName, 4, 5);
        client.onConnected = [](VYQClient* c, int32_t, void*) { MostPeer::of(c)->recorder.add("connected"); };
        // Keeps the bytes first, then records "kind:id", then runs onMessage. A test that has
        // waited for the event therefore finds the message kept, though onMessage may still be
        // running.
        client.dispatch = [](VYQClient* c, VYQStream* stream, const VYQMessageHeader* header) {
            MostPeer* p = MostPeer::of(c);
            {
                // The lock ends with this block, so onMessage runs without it and may take its
                // time or send requests.
                std::lock_guard<std::mutex> lock(p->mutex);
                p->messages.emplace_back(header->id, Bytes(stream->data, stream->data + stream->size));
            }
            p->recorder.add(std::to_string(header->kind) + ":" + std::to_string(header->id));
            if (p->onMessage)
                p->onMessage(*header);
        };
        std::memset(&connection, 0, sizeof connection);
        VYQConnection_Init(&connection);
        VYQConnection_AddClient(&connection, &client);
        loop = std::thread([this] { VYQConnection_Start(&connection); });
        return recorder.waitFor("connected");
    }

    // The callback fills the body, and each request gets a fresh id. The result of sending is not
    // reported here, so a refused request shows only as an event that does not come. It may also
    // be called from a hook, on the loop's thread.
    void send(uint32_t number, const std::function<void(VYQStream*)>& write)
    {
        VYQStream s;
        VYQOpen(&s);
        write(&s);
        VYQClientSendRequest(&client, number, VYQCreateId(&client), &s);
        VYQClose(&s);
    }

    // A process-message request of one message from client `clientId`.
    void sendMessage(uint32_t clientId, const Message& message)
    {
        // The client id takes bytes 0 to 3, so the record starts at offset 4. Writing it byte by
        // byte with alignment 1 adds no padding inside it.
        send(RequestProcessMessage, [&](VYQStream* s) {
            VYQWrite(s, &clientId, 4, 4);
            for (uint8_t byte : encodeMessage(message)) // appended as it is: the record starts aligned
                VYQWrite(s, &byte, 1, 1);
        });
    }

    // Call it before the peer is destroyed, since destroying a std::thread that is still joinable
    // terminates the program, and not from a hook, where the loop's thread would join itself. The
    // client is detached and the connection torn down only after the loop has ended.
    void stop()
    {
        VYQConnection_Stop(&connection, 0);
        loop.join();
        VYQConnection_RemoveClient(&connection, &client);
        VYQConnection_DeInit(&connection);
        VYQClientFree(&client);
    }
};

} // namespace

void TestVyqSimulator::mostServiceScripts()
{
    Simulator& sim = Simulator::instance();
    // The 9 is the client id that the requests below carry, and 0x0200 is the source device of the
    // message sent later.
    sim.setRegistration(9, 0x0200);
    sim.addRemoteFunctionBlock(0x4001, 0x0300);
    // Plays the remote device: the answer is a copy of the sent message, addressed back to its
    // sender and coming from 0x0300.
    sim.setResponder([](const Message& sent) {
        Message answer = sent;
        answer.targetDeviceId = sent.sourceDeviceId;
        answer.sourceDeviceId = 0x0300;
        answer.operationType = 0xC;
        return std::vector<Message>{answer};
    });

    MostPeer peer;
    QVERIFY(peer.start());

    const uint32_t informations[] = {0x80000001u, 0x80000003u, 0x80000005u};
    const int32_t id = VYQCreateId(&peer.client);
    VYQClientSendRegister(&peer.client, informations, 3, id);
    VYQStream none;
    VYQOpen(&none);
    VYQClientSendRequest(&peer.client, RegisterMOSTClient, id, &none);
    VYQClose(&none);
    // 2147483648 is 0x80000000, which is not among the registered ids, so this response arrives
    // without a subscription. The two waits show that both messages came, but not in which order,
    // as waitFor() searches the whole history.
    QVERIFY(peer.recorder.waitFor("512:2147483648")); // the response
    QVERIFY(peer.recorder.waitFor("0:3"));           // then the result

    // Builds the writer of a request body with a single key: client id at 0, count at 4, key at 8.
    // Both values are captured by copy because the returned lambda runs after this call has ended.
    auto keys = [](uint32_t clientId, uint16_t key) {
        return [clientId, key](VYQStream* s) {
            const uint32_t count = 1;
            VYQWrite(s, &clientId, 4, 4);
            VYQWrite(s, &count, 4, 4);
            VYQWrite(s, &key, 2, 2);
        };
    };
    peer.send(RequestRegisterDevCtrls, keys(9, 0x4001));
    QVERIFY(peer.recorder.waitFor("512:2147483651")); // connect: the remote block at 0x0300
    Message m;
    m.functionBlockId = 0x40;
    m.instanceId = 0x01;
    m.functionId = 0x0C02;
    m.targetDeviceId = 0x0300;
    m.sourceDeviceId = 0x0200;
    m.payload = {1, 2};
    peer.sendMessage(9, m);
    QVERIFY(peer.recorder.waitFor("512:2147483649")); // the responder's answer from the bus
    QVERIFY(sim.waitForMessages(1));
    // The journal's first message is the one the peer sent, not the responder's answer to it.
    QVERIFY(sim.messages()[0].message == m);
    QVERIFY(!sim.messages()[0].loopedBack);

    peer.send(99, [](VYQStream*) {});
    QVERIFY(peer.recorder.waitFor("513:99")); // unknown request: rejected
    peer.send(RequestCleanUp, [](VYQStream*) {});   // too short: failed, listed
    QVERIFY(peer.recorder.waitFor("516:7"));
    // A request that cannot be decoded is still journalled, marked as such. It accounts for the
    // single violation below; the unknown request 99 adds none.
    QVERIFY(sim.requests(RequestCleanUp).at(0).decoded == false);
    QCOMPARE(sim.violations().size(), std::size_t(1));

    // The expected event is the same two numbers in decimal: 0x300 is 768 and 0x12345 is 74565.
    QCOMPARE(sim.sendRaw(0x300, 0x12345, 0, {1, 2, 3}), 1);
    QVERIFY(peer.recorder.waitFor("768:74565"));

    peer.stop();
    QVERIFY(sim.waitForIdle());
}

// A long run keeps the latest requests, messages and deliveries only, the oldest dropped first,
// so that a demo or soak run stays flat; messageCount() goes on counting.
void TestVyqSimulator::mostJournalsKeepTheLatestEntries()
{
    Simulator& sim = Simulator::instance();
    MostPeer peer;
    QVERIFY(peer.start());
    const std::size_t limit = Simulator::JournalLimit;
    // 100 more than the journals hold, so exactly the entries numbered 0 to 99 have to be dropped.
    const std::size_t made = limit + 100;
    Message m;
    m.functionBlockId = 0x40;
    m.targetDeviceId = 0x0300;
    for (std::size_t i = 0; i < made; ++i) {
        // The function id serves as a serial number. It wraps at 65536, and the expected values
        // below are cast the same way, so they agree for any limit.
        m.functionId = uint16_t(i);
        peer.sendMessage(9, m);
    }
    QVERIFY(sim.waitForMessages(made));
    // The journals are read only once the service is idle, so that late results cannot shift the
    // entries between the calls below.
    QVERIFY(sim.waitForIdle());
    QCOMPARE(sim.messageCount(), uint64_t(made));

    const std::vector<MessageRecord> messages = sim.messages();
    QCOMPARE(messages.size(), limit);
    QCOMPARE(messages.front().message.functionId, uint16_t(made - limit));
    QCOMPARE(messages.back().message.functionId, uint16_t(made - 1));
    const std::vector<RequestRecord> requests = sim.requests();
    QCOMPARE(requests.size(), limit);
    QCOMPARE(requests.front().messages.at(0).functionId, uint16_t(made - limit));
    QCOMPARE(requests.back().messages.at(0).functionId, uint16_t(made - 1));
    QCOMPARE(sim.requests(RequestProcessMessage).size(), limit);
    // Every request got its result; the journal holds the latest ones.
    QVERIFY(peer.recorder.waitFor("0:2", int(made)));
    const std::vector<DeliveryRecord> deliveries = sim.deliveries();
    QCOMPARE(deliveries.size(), limit);
    // The newest delivery is the result of the newest request, so the deliveries were trimmed from
    // the old end as well.
    QCOMPARE(deliveries.back().requestId, requests.back().requestId);
    QVERIFY(deliveries.front().sequence < deliveries.back().sequence);

    peer.stop();
    QVERIFY(sim.waitForIdle());
}

// A request a client makes from its hook, before the hook has returned, is journalled after the
// delivery it answers.
void TestVyqSimulator::reactionsFollowWhatTheyAnswer()
{
    Simulator& sim = Simulator::instance();
    MostPeer peer;
    Message first;
    first.functionBlockId = 0x40;
    first.targetDeviceId = 0x0300;
    first.functionId = 1;
    // The second request's own result also matches the hook's condition. The exchange lets only
    // the first result through; without it each result would trigger another request.
    std::atomic<bool> answered{false};
    // Set before start(), while no loop thread exists yet. It captures locals by reference, which
    // holds because peer.stop() joins the loop before they go away.
    peer.onMessage = [&](const VYQMessageHeader& header) {
        if (header.kind == 0 && header.id == RequestProcessMessage && !answered.exchange(true)) {
            Message second = first;
            second.functionId = 2;
            peer.sendMessage(9, second);
            // The hook returns only once the service has the request.
            Simulator::instance().waitForMessages(2);
        }
    };
    QVERIFY(peer.start());
    peer.sendMessage(9, first);
    QVERIFY(sim.waitForMessages(2));
    QVERIFY(sim.waitForIdle());

    const std::vector<RequestRecord> requests = sim.requests(RequestProcessMessage);
    QCOMPARE(requests.size(), std::size_t(2));
    QCOMPARE(requests[1].messages.at(0).functionId, uint16_t(2));
    const std::vector<DeliveryRecord> deliveries = sim.deliveries();
    // Finds the OK result of the first request by its request id, as the deliveries may hold other
    // messages too.
    const auto result = std::find_if(deliveries.begin(), deliveries.end(), [&](const DeliveryRecord& d) {
        return d.kind == 0 && d.requestId == requests[0].requestId;
    });
    QVERIFY(result != deliveries.end());
    // Requests and deliveries share one sequence numbering, so entries of the two journals can be
    // compared directly.
    QVERIFY(result->sequence < requests[1].sequence);

    peer.stop();
    QVERIFY(sim.waitForIdle());
}

// Creates a QCoreApplication and no GUI one, so the tests need no display. The .moc include
// follows because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestVyqSimulator)
#include "tst_vyqsimulator.moc"
