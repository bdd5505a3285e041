// The MOST service end to end over the simulated service of the middleware stand-in: the facade
// with its Vyq back end, the client's registry and routing, the worker's conversion and channel
// choice, and the connection's life cycle up to a connection that never stops.
#include "ipc/most/abstractmostcontroller.h"
#include "ipc/most/abstractmostdevice.h"
#include "ipc/most/functionidlist.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/mostservicemanager.h"
#include "ipc/vyq/most/mostserviceworker.h"
#include "ipc/vyq/most/private/mosthighchannel_p.h"
#include "ipc/vyq/most/private/mostservicemanager_vyq_p.h"
#include "ipc/vyq/most/private/mostserviceworker_p.h"
#include "ipc/vyq/most/vyqmostclient.h"

#include "core/kovglobalinstance.h"

#include "childprocess.h"
#include "logcapture.h"

#include "vyq/vyq.h"
#include "vyq/vyqsimulator.h"

#include <QPointer>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>

using VyqSim::Simulator;

namespace {

// The address the client holds once the service has registered it. mostDeviceId() reads zero while
// there is no registration.
constexpr quint16 OwnAddress = 0x0100;
constexpr quint16 RemoteAddress = 0x0200;
// A key holds the function block in its high byte and the instance in its low byte: 0x31 and 0x02
// give 0x3102, the defaults of TestDevice. RemoteKey matches the defaults of TestController in the
// same way.
constexpr quint16 DeviceKey = 0x3102;
constexpr quint16 RemoteKey = 0x2201;

// Copies the data, so the result stays valid after the vector is gone, which matters for payloads
// read from temporary messages.
QByteArray bytes(const std::vector<uint8_t>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), int(data.size()));
}

QList<quint16> keys(const std::vector<uint16_t>& list)
{
    return QList<quint16>(list.begin(), list.end());
}

// Sets the addressing fields and the payload only; what else the message holds, such as its
// channel, keeps the simulator's default.
VyqSim::Message busMessage(quint16 source, quint16 target, quint8 fb, quint8 inst, quint16 function, quint8 op,
                           std::vector<uint8_t> payload = {})
{
    VyqSim::Message message;
    message.sourceDeviceId = source;
    message.targetDeviceId = target;
    message.functionBlockId = fb;
    message.instanceId = inst;
    message.functionId = function;
    message.operationType = op;
    message.payload = std::move(payload);
    return message;
}

// The facade's connection ignores every stop, with a short wait between the warnings.
KOV_CHILD_SCENARIO(stopThatNeverEnds, ChildExit::Immediately)
{
    // The parent test counts sixty waits, which at 5 ms each come to about 0.3 seconds.
    MostServiceWorkerPrivate::setStopWaitMs(5);
    // A negative number ignores stops without limit, a positive one ignores that many, and zero
    // honours them again.
    Simulator::instance().setStopsIgnored(-1);
    MostServiceManager::instance()->start();
    // The process is expected to abort inside this call, so the return below only satisfies the
    // compiler.
    MostServiceManager::instance()->stop();
    return 0; // not reached
}

} // namespace

// Keeps a copy of each message it is given, in order of arrival, and then lets the base class
// handle it. Tests can thus count deliveries while the built-in answers still go out.
class TestDevice : public AbstractMostDevice
{
    Q_OBJECT
public:
    TestDevice(quint8 fb = 0x31, quint8 inst = 0x02) : AbstractMostDevice(fb, inst) {}

    void processMessage(const MostMessage& message) override
    {
        received << message;
        // The base class answers the request for the function list; without this call the tests
        // that wait for that reply would fail.
        AbstractMostDevice::processMessage(message);
    }

    QList<MostMessage> received;
};

// The controller's counterpart to TestDevice: it records first and then passes the message on, so
// that supportedFunctionsChanged is still emitted for a received function list.
class TestController : public AbstractMostController
{
    Q_OBJECT
public:
    TestController(quint8 fb = 0x22, quint8 inst = 0x01) : AbstractMostController(fb, inst, false, 0x3000, 0xF000) {}

    void processMessage(const MostMessage& message) override
    {
        received << message;
        AbstractMostController::processMessage(message);
    }

    QList<MostMessage> received;
};

// Each test works on its own facade, created by its first manager() call and erased in cleanup().
// Objects that are added are allocated with new, because the client becomes their parent and
// deletes them; a test that gets one back through a completed removal deletes it or adds it again.
// The service works outside the test's thread, so effects on Qt objects are awaited with the QTRY
// macros, which run the event loop, and effects on the service with the simulator's wait
// functions.
class TestMostServiceManagerVyq : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theSystemBackendIsTheVyqOne();
    void registration();
    void deviceAnswersItsFunctionListOnTheControlChannel();
    void controllerOfALocalBlockIsServedLocally();
    void notifications_data();
    void notifications();
    void notificationsOfAnUnconnectedController();
    void highChannelTable();
    void channelChoice_data();
    void channelChoice();
    void disabledHighChannel();
    void broadcastSendsOneRequest();
    void payloadThatCannotBeAllocatedIsNotSent();
    void removalWhileRegistered();
    void refusedAddAndRemove();
    void serviceDisconnectAndReconnect();
    void stopAnnouncesTheDisconnectionAndRestarts();
    void stopRightAfterTheServiceCameBack_data();
    void stopRightAfterTheServiceCameBack();
    void requestsWithoutAConnection();
    void clientWithoutAService();
    void requestsRaceWithRestarts();
    void internalEventsAreIgnoredQuietly();
    void stopWithAConnectionThatIgnoresStops();
    void connectionThatNeverStopsEndsTheProcess();
    void destroyingARunningFacadeStopsItOnce();

private:
    // Adds the objects, starts and waits until the service has registered them.
    void startRegistered(const QList<TestDevice*>& devices, const QList<TestController*>& controllers);

    // Looks the facade up each time instead of keeping a pointer, because the facade is destroyed
    // between tests. Calling this after an erase creates a new one.
    MostServiceManager* manager() { return MostServiceManager::instance(); }
};

void TestMostServiceManagerVyq::init()
{
    // The simulator is shared by the whole process, so it is put back to a known state before the
    // test creates its facade.
    Simulator::instance().reset();
    Simulator::instance().setServiceAvailable(true);
    // The wait is a static setting that outlives a worker. Without this line, a test that shortens
    // it to 20 ms would change the tests that run after it.
    MostServiceWorkerPrivate::setStopWaitMs(500);
}

void TestMostServiceManagerVyq::cleanup()
{
    // A fresh facade (and worker, and client) for every test; registered objects go with it.
    SingletonTracker::erase("MostServiceManager");
    // Erasing the facade has to end its connection; a client still attached here means that the
    // shutdown left something running.
    QVERIFY(Simulator::instance().waitForAttachedClients(0));
    Simulator::instance().setStopsIgnored(0);
    // Read last, so that violations during the shutdown count as well.
    QVERIFY(Simulator::instance().violations().empty());
}

// Brings the facade to a settled state with the given objects. They are added before the start, so
// the service receives them in one request per kind, and the call returns only after the devices
// are active and pending events are handled. It doesn't wait for controllers, since a controller
// may have no function block to connect to; tests that need the connection wait for it themselves.
void TestMostServiceManagerVyq::startRegistered(const QList<TestDevice*>& devices,
                                                const QList<TestController*>& controllers)
{
    QList<QSignalSpy*> spies;
    for (TestDevice* device : devices) {
        manager()->add(device);
        // Attached before start(), so that no activation can be missed.
        spies << new QSignalSpy(device, &AbstractMostDevice::activated);
    }
    for (TestController* controller : controllers)
        manager()->add(controller);
    manager()->start();
    // The address arrives with the service's answer, which this thread handles in its event loop,
    // so a plain comparison straight after start() would be too early.
    QTRY_COMPARE(manager()->mostDeviceId(), OwnAddress);
    for (QSignalSpy* spy : spies)
        QTRY_COMPARE(spy->count(), 1);
    qDeleteAll(spies);
    // First the service finishes its work, then this thread handles what was queued to it. In the
    // opposite order an event could still arrive in the middle of the test.
    QVERIFY(Simulator::instance().waitForIdle());
    QCoreApplication::processEvents();
}

void TestMostServiceManagerVyq::theSystemBackendIsTheVyqOne()
{
    // The cast gives null for any other back end, so this checks the real type of the object.
    QVERIFY(dynamic_cast<MostServiceManagerVyqPrivate*>(MostServiceManagerPrivate::get(manager())));
    // Creating the facade doesn't start a connection; that takes an explicit start().
    QVERIFY(!manager()->isRunning());
}

// Follows a first start with one object of each kind, then a device added while running, and last
// a second start(), which must change nothing.
void TestMostServiceManagerVyq::registration()
{
    // Made known before the start, so the service has a block at RemoteAddress to connect the
    // controller to.
    Simulator::instance().addRemoteFunctionBlock(RemoteKey, RemoteAddress);
    auto* device = new TestDevice;
    auto* controller = new TestController;
    QSignalSpy connectedSpy(manager(), &MostServiceManager::connected);
    QSignalSpy deviceAdded(manager(), &MostServiceManager::deviceAdded);
    QSignalSpy controllerConnected(controller, &AbstractMostController::connected);
    startRegistered({device}, {controller});
    QCOMPARE(connectedSpy.count(), 1);
    QCOMPARE(deviceAdded.count(), 1);
    QTRY_COMPARE(controllerConnected.count(), 1);
    QCOMPARE(controllerConnected.at(0).at(0).value<quint16>(), RemoteAddress);
    QVERIFY(controller->isConnected());
    QVERIFY(device->isActive());

    const auto registerClient = Simulator::instance().requests(VyqSim::RegisterMOSTClient);
    QCOMPARE(registerClient.size(), size_t(1));
    // Compared as a whole and in order, so a subscription that is added, dropped or moved fails
    // here. Note the gap: 0x80000008 is not in the list.
    QCOMPARE(registerClient[0].subscribed,
             (std::vector<uint32_t>{0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u, 0x80000005u, 0x80000006u,
                                    0x80000007u, 0x80000009u}));
    // Everything known before the registration goes in one request per kind, with the client id.
    const auto devices = Simulator::instance().requests(VyqSim::RequestRegisterDevices);
    QCOMPARE(devices.size(), size_t(1));
    QCOMPARE(devices[0].values.at(0), 1u);
    QCOMPARE(keys(devices[0].keys), QList<quint16>{DeviceKey});
    const auto controllers = Simulator::instance().requests(VyqSim::RequestRegisterDevCtrls);
    QCOMPARE(controllers.size(), size_t(1));
    QCOMPARE(keys(controllers[0].keys), QList<quint16>{RemoteKey});
    // Objects join the client; the facade's owner no longer deletes them.
    QVERIFY(qobject_cast<VyqMostClient*>(device->parent()));

    // Added later: registered on its own at once.
    auto* later = new TestDevice(0x40, 0x01);
    manager()->add(later);
    // The last argument asks for the second request of this kind, as the first was the batch sent
    // at the start. The new list holds 0x4001 alone, so the device registered earlier isn't sent
    // again.
    const auto second = Simulator::instance().waitForRequest(VyqSim::RequestRegisterDevices, VyqSim::DefaultWaitTimeout, 2);
    QVERIFY(second);
    QCOMPARE(keys(second->keys), QList<quint16>{0x4001});

    // Starting a running facade gives neither a second signal nor a second registration.
    manager()->start();
    QCOMPARE(connectedSpy.count(), 1);
    QCOMPARE(Simulator::instance().requests(VyqSim::RegisterMOSTClient).size(), size_t(1));
}

void TestMostServiceManagerVyq::deviceAnswersItsFunctionListOnTheControlChannel()
{
    auto* device = new TestDevice;
    startRegistered({device}, {});

    // A request for another address is not the device's, although the service passes it on.
    Simulator::instance().injectMessage(busMessage(0x0300, 0x0101, 0x31, 0x02, 0x000, 0x1));
    Simulator::instance().injectMessage(busMessage(0x0300, OwnAddress, 0x31, 0x02, 0x000, 0x1));
    QTRY_COMPARE(device->received.size(), 1);
    // One delivery doesn't yet prove that the other request was dropped, since it could still be
    // on its way. The count is therefore read again once the service is idle and the queued events
    // are handled.
    QVERIFY(Simulator::instance().waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(device->received.size(), 1);
    // Shows that the delivered request is the one to 0x0100 and not the one to 0x0101.
    QCOMPARE(device->received[0].header.targetDeviceId, OwnAddress);
    QCOMPARE(device->received[0].header.sourceDeviceId, quint16(0x0300));

    const auto sent = Simulator::instance().messages();
    QCOMPARE(sent.size(), size_t(1));
    const VyqSim::Message& reply = sent[0].message;
    QCOMPARE(sent[0].clientId, 1u);
    QCOMPARE(reply.channel, 0u);
    QCOMPARE(reply.transmissionKind, 1u);
    QCOMPARE(reply.transmissionValue, 0u);
    QCOMPARE(reply.headerWord, 0u);
    // The reply swaps the addresses: the requester's 0x0300 becomes the target and our own address
    // the source.
    QCOMPARE(reply.targetDeviceId, quint16(0x0300));
    QCOMPARE(reply.sourceDeviceId, OwnAddress);
    QCOMPARE(reply.key(), DeviceKey);
    QCOMPARE(reply.functionId, quint16(0x000));
    QCOMPARE(reply.operationType, quint8(0xC));
    FunctionIdList functions;
    MostDataStream stream(bytes(reply.payload));
    stream >> functions;
    // These three functions come from the base class, as TestDevice adds none of its own.
    QCOMPARE(functions, (FunctionIdList{0x000, 0x001, 0x002}));
}

void TestMostServiceManagerVyq::controllerOfALocalBlockIsServedLocally()
{
    // The service connects a controller to the registered device of the same key, at our own
    // address: requests go straight to the device, its replies travel over the service.
    auto* device = new TestDevice;
    // Block 0x31 and instance 0x02 give the controller the same key as the device, 0x3102. The two
    // kinds are registered separately, so this is no clash.
    auto* controller = new TestController(0x31, 0x02);
    QSignalSpy controllerConnected(controller, &AbstractMostController::connected);
    startRegistered({device}, {controller});
    QTRY_COMPARE(controllerConnected.count(), 1);
    QCOMPARE(controllerConnected.at(0).at(0).value<quint16>(), OwnAddress);

    QSignalSpy functionsSpy(controller, &AbstractMostController::supportedFunctionsChanged);
    controller->updateSupportedFunctions();
    QCOMPARE(device->received.size(), 1); // synchronously
    QCOMPARE(device->received[0].header.functionId, quint16(0x000));
    // Unlike the request, the reply goes through the service and comes back as an event, so it has
    // to be awaited.
    QTRY_COMPARE(functionsSpy.count(), 1);
    QCOMPARE(functionsSpy.at(0).at(0).value<FunctionIdList>(), (FunctionIdList{0x000, 0x001, 0x002}));

    const auto sent = Simulator::instance().messages();
    QCOMPARE(sent.size(), size_t(1)); // the reply only
    QCOMPARE(sent[0].message.operationType, quint8(0xC));
    QVERIFY(sent[0].loopedBack);
    // The controller takes precedence over the device for the looped-back reply.
    QCOMPARE(controller->received.size(), 1);
    QCOMPARE(device->received.size(), 1);
}

// The payload starts with a control byte: 00 sets all, 01 sets one, 02 clears all and 03 clears
// one. The subscriber's own address 0x0100 follows, then the function id, high byte first, when
// one is named. Function id 0 stands for all and adds no bytes. So clearing 0xC27 gives 03, 01 00,
// 0c 27.
void TestMostServiceManagerVyq::notifications_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<quint16>("functionId");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("set all") << true << quint16(0) << QByteArray::fromHex("000100");
    QTest::newRow("set one") << true << quint16(0x300) << QByteArray::fromHex("0101000300");
    QTest::newRow("clear all") << false << quint16(0) << QByteArray::fromHex("020100");
    QTest::newRow("clear one") << false << quint16(0xC27) << QByteArray::fromHex("0301000c27");
}

void TestMostServiceManagerVyq::notifications()
{
    QFETCH(bool, enabled);
    QFETCH(quint16, functionId);
    QFETCH(QByteArray, payload);
    Simulator::instance().addRemoteFunctionBlock(RemoteKey, RemoteAddress);
    auto* controller = new TestController;
    startRegistered({}, {controller});
    // The target address is known only once the controller is connected. Without this wait the
    // request could be dropped, as the next test shows.
    QTRY_VERIFY(controller->isConnected());

    controller->setNotificationEnabled(functionId, enabled);
    QVERIFY(Simulator::instance().waitForMessages(1));
    const VyqSim::Message sent = Simulator::instance().messages().at(0).message;
    QCOMPARE(sent.targetDeviceId, RemoteAddress);
    QCOMPARE(sent.sourceDeviceId, OwnAddress);
    QCOMPARE(sent.key(), RemoteKey);
    // The message is addressed to function 0x001 in each case; the function whose notifications
    // change is named only in the payload.
    QCOMPARE(sent.functionId, quint16(0x001));
    QCOMPARE(sent.operationType, quint8(0));
    QCOMPARE(sent.channel, 0u);
    QCOMPARE(bytes(sent.payload), payload);
}

void TestMostServiceManagerVyq::notificationsOfAnUnconnectedController()
{
    auto* controller = new TestController; // no function block serves it
    startRegistered({}, {controller});
    controller->setNotificationEnabled(0, true);
    // Waiting for the service to go idle gives a wrongly sent message time to show up before the
    // list is checked.
    QVERIFY(Simulator::instance().waitForIdle());
    QVERIFY(Simulator::instance().messages().empty());
}

// The table maps a 32-bit key to the operation types that use the high channel. The key holds the
// block in its top byte, then the instance, then the function id in sixteen bits: block 0x52,
// instance 0x00 and function 0xC74 give 0x52000C74.
void TestMostServiceManagerVyq::highChannelTable()
{
    const QHash<quint32, QList<quint8>>& table = MostHighChannel::operationTypes();
    QCOMPARE(table.size(), 418);
    QMap<int, int> bySize;
    for (const QList<quint8>& types : table)
        ++bySize[types.size()];
    // The groups add up to the size checked above: 370 + 47 + 1 = 418. Adding or removing an entry
    // means updating both numbers.
    QCOMPARE(bySize, (QMap<int, int>{{1, 370}, {2, 47}, {3, 1}}));
    QList<quint8> three = table.value(0x52000C74u);
    // Sorted on a copy, so the test doesn't depend on the order in which the table lists the
    // types.
    std::sort(three.begin(), three.end());
    QCOMPARE(three, (QList<quint8>{0x0, 0x1, 0xC}));
    QCOMPARE(table.value(0xD1200445u).size(), 2);
    // A key that isn't in the table gives an empty list, so no operation type of that block
    // matches and its messages stay on the control channel.
    QVERIFY(table.value(0x31020C01u).isEmpty());
}

// Channel 1 is the high channel and 0 the control channel. The rows come in pairs that differ in
// one part of the lookup: the operation type (0x1 and 0x2), the function id at the end of a range
// (0xD28 and 0xD29) or the instance (0x00 and 0x01). Block, instance, function and type all have
// to match for channel 1.
void TestMostServiceManagerVyq::channelChoice_data()
{
    QTest::addColumn<quint8>("fb");
    QTest::addColumn<quint8>("inst");
    QTest::addColumn<quint16>("function");
    QTest::addColumn<quint8>("op");
    QTest::addColumn<uint>("channel");
    QTest::newRow("listed type of a three-type key") << quint8(0x52) << quint8(0x00) << quint16(0xC74) << quint8(0x1) << 1u;
    QTest::newRow("unlisted type of that key") << quint8(0x52) << quint8(0x00) << quint16(0xC74) << quint8(0x2) << 0u;
    QTest::newRow("end of a range") << quint8(0xED) << quint8(0x01) << quint16(0xD28) << quint8(0xC) << 1u;
    QTest::newRow("past a range") << quint8(0xED) << quint8(0x01) << quint16(0xD29) << quint8(0xC) << 0u;
    QTest::newRow("one-key block") << quint8(0x02) << quint8(0x00) << quint16(0xC01) << quint8(0xC) << 1u;
    QTest::newRow("other instance") << quint8(0x02) << quint8(0x01) << quint16(0xC01) << quint8(0xC) << 0u;
    QTest::newRow("two-type key, second type") << quint8(0xD1) << quint8(0x20) << quint16(0x445) << quint8(0xD) << 1u;
    QTest::newRow("unknown block") << quint8(0x31) << quint8(0x02) << quint16(0xC01) << quint8(0xC) << 0u;
}

void TestMostServiceManagerVyq::channelChoice()
{
    QFETCH(quint8, fb);
    QFETCH(quint8, inst);
    QFETCH(quint16, function);
    QFETCH(quint8, op);
    QFETCH(uint, channel);
    // Sending to an address needs a registered client but no device or controller, so none is
    // added.
    startRegistered({}, {});
    MostMessage message;
    message.header.functionBlockId = fb;
    message.header.instanceId = inst;
    message.header.functionId = function;
    message.header.operationType = op;
    message.data = QByteArray::fromHex("0a0b0c");
    LogCapture log;
    manager()->send(RemoteAddress, message);
    QVERIFY(Simulator::instance().waitForMessages(1));
    const VyqSim::Message sent = Simulator::instance().messages().at(0).message;
    QCOMPARE(sent.channel, channel);
    QCOMPARE(sent.functionId, function);
    QCOMPARE(sent.operationType, op);
    // The same packing as in the constants above: 0x52 * 256 + 0x00 gives 0x5200.
    QCOMPARE(sent.key(), quint16(fb * 256 + inst));
    QCOMPARE(sent.targetDeviceId, RemoteAddress);
    QCOMPARE(sent.sourceDeviceId, OwnAddress);
    QCOMPARE(bytes(sent.payload), QByteArray::fromHex("0a0b0c"));
    // Staying on the control channel because the table says so is normal and isn't logged. Only a
    // message that the debug option diverts is, as the next test checks.
    QCOMPARE(log.count(QtCriticalMsg), 0);
}

void TestMostServiceManagerVyq::disabledHighChannel()
{
    startRegistered({}, {});
    MostMessage message;
    // With the default instance 0 this makes a key whose listed types include 0x0, so only the
    // option can keep the message off the high channel.
    message.header.functionBlockId = 0x52;
    message.header.functionId = 0xC74;
    message.header.operationType = 0x0;
    LogCapture log;
    manager()->setDisableMostHighChannel(true);
    manager()->send(RemoteAddress, message);
    manager()->send(RemoteAddress, message);
    // Switched back before the test waits for the messages, so the channel has to be chosen during
    // send() and not when the message leaves.
    manager()->setDisableMostHighChannel(false);
    manager()->send(RemoteAddress, message);
    QVERIFY(Simulator::instance().waitForMessages(3));
    const auto sent = Simulator::instance().messages();
    QCOMPARE(sent[0].message.channel, 0u);
    QCOMPARE(sent[1].message.channel, 0u);
    QCOMPARE(sent[2].message.channel, 1u);
    const QStringList critical = log.messages(QtCriticalMsg);
    // One entry for each diverted message, not one for the option; the third message adds none.
    QCOMPARE(critical.size(), 2);
    for (const QString& text : critical) {
        QVERIFY2(text.contains(QLatin1String("createVyqMostMessage")), qPrintable(text));
        QVERIFY2(text.endsWith(QLatin1String("MOST High channel disabled by debug option - sending message over "
                                             "control channel! This might lead to unexpected MOST problems!")),
                 qPrintable(text));
    }
}

void TestMostServiceManagerVyq::broadcastSendsOneRequest()
{
    auto* device = new TestDevice;
    startRegistered({device}, {});
    // The target 0 is only a filler here: broadcast() gives each copy its own target.
    MostMessage message = manager()->createMessage(device, 0, 0x300, 0xC);
    message.data = QByteArray::fromHex("07");
    manager()->broadcast({0x0203, 0x0110, 0x0202, 0x0201, 0x0101}, message);
    QVERIFY(Simulator::instance().waitForMessages(5));
    const auto requests = Simulator::instance().requests(VyqSim::RequestProcessMessageVector);
    // Five targets still make a single request that carries five messages.
    QCOMPARE(requests.size(), size_t(1));
    QVERIFY(requests[0].decoded);
    QList<quint16> targets;
    for (const VyqSim::Message& sent : requests[0].messages) {
        targets << sent.targetDeviceId;
        QCOMPARE(sent.sourceDeviceId, OwnAddress);
        QCOMPARE(sent.key(), DeviceKey);
        QCOMPARE(bytes(sent.payload), QByteArray::fromHex("07"));
    }
    // In ascending order, whatever the set's.
    QCOMPARE(targets, (QList<quint16>{0x0101, 0x0110, 0x0201, 0x0202, 0x0203}));
    // None of the copies went out as a single message besides.
    QVERIFY(Simulator::instance().requests(VyqSim::RequestProcessMessage).empty());
}

void TestMostServiceManagerVyq::payloadThatCannotBeAllocatedIsNotSent()
{
    startRegistered({}, {});
    MostMessage message;
    message.header.functionBlockId = 0x31;
    message.data = QByteArray::fromHex("0102");
    // The test above checks that the back end has this type. The worker is called directly,
    // because its return value tells whether a message was handed over.
    MostServiceWorker* worker = static_cast<MostServiceManagerVyqPrivate*>(MostServiceManagerPrivate::get(manager()))->worker;
    LogCapture log;
    Simulator::instance().setBufferAllocationsFailing(1);
    // A result of -1 means that nothing was sent, while a message that goes out gives a positive
    // number.
    QCOMPARE(worker->sendMessage(1, message), -1);
    // One failing payload of three: none of them goes out.
    Simulator::instance().setBufferAllocationsFailing(0);
    Simulator::instance().setBufferAllocationsFailing(1);
    QCOMPARE(worker->sendMessages(1, {message, message, message}), -1);
    // One warning for each failed call, not for each message: the call with three messages adds
    // one.
    QCOMPARE(log.count(QtWarningMsg), 2);
    QVERIFY(Simulator::instance().waitForIdle());
    QVERIFY(Simulator::instance().requests(VyqSim::RequestProcessMessage).empty());
    QVERIFY(Simulator::instance().requests(VyqSim::RequestProcessMessageVector).empty());

    // The failing allocation used up the count, so this send works without a reset and shows that
    // the worker recovers from earlier failures.
    QVERIFY(worker->sendMessage(1, message) > 0);
    QVERIFY(Simulator::instance().waitForMessages(1));
    QCOMPARE(bytes(Simulator::instance().messages().at(0).message.payload), QByteArray::fromHex("0102"));
}

// The test plays the service's part in a removal. It switches automatic confirmation off and sends
// each confirmation itself, so it can look at the objects between the request and the answer.
void TestMostServiceManagerVyq::removalWhileRegistered()
{
    Simulator::instance().addRemoteFunctionBlock(RemoteKey, RemoteAddress);
    auto* device = new TestDevice;
    // Becomes null when the controller is deleted further down, which the last check relies on.
    QPointer<TestController> controller = new TestController;
    QSignalSpy controllerConnected(controller.data(), &AbstractMostController::connected);
    startRegistered({device}, {controller.data()});
    QTRY_COMPARE(controllerConnected.count(), 1);
    // Only after both objects are registered, because the registration itself depends on the
    // service's confirmation.
    Simulator::instance().setConfirmRegistrations(false);

    QSignalSpy removed(manager(), &MostServiceManager::deviceRemoved);
    QSignalSpy aboutToDeactivate(device, &AbstractMostDevice::aboutToDeactivate);
    QSignalSpy deactivated(device, &AbstractMostDevice::deactivated);
    manager()->remove(device);
    // The facade reports the removal at once, but the device still has its parent and its
    // registration. It hears deactivated, and is handed back, only after the confirmation.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(aboutToDeactivate.count(), 1);
    const auto unregister = Simulator::instance().waitForRequest(VyqSim::RequestUnregisterDevices);
    QVERIFY(unregister);
    QCOMPARE(keys(unregister->keys), QList<quint16>{DeviceKey});

    // Still reachable until the service confirms.
    Simulator::instance().injectMessage(busMessage(0x0300, OwnAddress, 0x31, 0x02, 0x000, 0x1));
    QTRY_COMPARE(device->received.size(), 1);
    QVERIFY(device->parent());
    Simulator::instance().sendDeactivate({DeviceKey});
    QTRY_COMPARE(deactivated.count(), 1);
    QVERIFY(!device->parent());
    Simulator::instance().injectMessage(busMessage(0x0300, OwnAddress, 0x31, 0x02, 0x000, 0x1));
    // The same message as before, now with no device to take it. Waiting for idle and handling
    // events makes the unchanged count below meaningful.
    QVERIFY(Simulator::instance().waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(device->received.size(), 1);
    // The key is free again.
    manager()->add(device);
    // The client owns the device again and will delete it, so the test doesn't.
    QVERIFY(device->parent());

    // A controller destroyed while its removal is pending is left alone by the confirmation.
    QSignalSpy aboutToDisconnect(controller.data(), &AbstractMostController::aboutToDisconnect);
    manager()->remove(controller.data());
    QCOMPARE(aboutToDisconnect.count(), 1);
    delete controller.data();
    Simulator::instance().sendDisconnect({RemoteKey});
    // Addressed to the deleted controller's key, so a pointer left in the registry would be used
    // here.
    Simulator::instance().injectMessage(busMessage(RemoteAddress, OwnAddress, 0x22, 0x01, 0x300, 0xC, {1}));
    QVERIFY(Simulator::instance().waitForIdle());
    QCoreApplication::processEvents();
    QVERIFY(controller.isNull());
}

void TestMostServiceManagerVyq::refusedAddAndRemove()
{
    auto* device = new TestDevice;
    // A local object, as is the controller below it. Neither may end up with a parent, because the
    // client would then delete an object on the stack.
    TestDevice twin; // same function block and instance
    TestController stranger;
    QSignalSpy added(manager(), &MostServiceManager::deviceAdded);
    QSignalSpy removed(manager(), &MostServiceManager::controllerRemoved);
    // Of the four additions that follow only this one counts. The others repeat the object, repeat
    // its key and pass null.
    manager()->add(device);
    manager()->add(device);
    manager()->add(&twin);
    // The cast picks the overload, as a bare nullptr would fit both devices and controllers.
    manager()->add(static_cast<AbstractMostDevice*>(nullptr));
    manager()->remove(&stranger);
    QCOMPARE(added.count(), 1);
    QCOMPARE(removed.count(), 0);
    QVERIFY(!twin.parent());
    // Not registered yet: removal gives the object back at once.
    QSignalSpy deviceRemoved(manager(), &MostServiceManager::deviceRemoved);
    manager()->remove(device);
    QCOMPARE(deviceRemoved.count(), 1);
    QVERIFY(!device->parent());
    // The completed removal left the device without a parent, so deleting it is up to the test.
    delete device;
}

// The service goes away and comes back while the facade keeps running. One controller has a
// removal under way at that moment, and the disconnection has to complete it, so that only the
// remaining objects are registered the second time.
void TestMostServiceManagerVyq::serviceDisconnectAndReconnect()
{
    Simulator::instance().addRemoteFunctionBlock(RemoteKey, RemoteAddress);
    Simulator::instance().addRemoteFunctionBlock(0x2301, RemoteAddress);
    auto* device = new TestDevice;
    auto* controller = new TestController;
    auto* leaving = new TestController(0x23, 0x01);
    QSignalSpy connected(controller, &AbstractMostController::connected);
    QSignalSpy leavingConnected(leaving, &AbstractMostController::connected);
    startRegistered({device}, {controller, leaving});
    QTRY_COMPARE(connected.count(), 1);
    QTRY_COMPARE(leavingConnected.count(), 1);
    // A removal the service never confirms before it goes away.
    Simulator::instance().setConfirmRegistrations(false);
    // Waiting for the request below makes sure that the service has seen the removal before it
    // goes away.
    manager()->remove(leaving);
    QVERIFY(Simulator::instance().waitForRequest(VyqSim::RequestUnregisterDevCtrls));
    // Switched on again in time for the second registration, which needs its confirmations.
    Simulator::instance().setConfirmRegistrations(true);

    QSignalSpy disconnected(controller, &AbstractMostController::disconnected);
    QSignalSpy deactivated(device, &AbstractMostDevice::deactivated);
    QSignalSpy activated(device, &AbstractMostDevice::activated);
    Simulator::instance().setServiceAvailable(false);
    QTRY_COMPARE(disconnected.count(), 1);
    QCOMPARE(deactivated.count(), 1);
    QCOMPARE(manager()->mostDeviceId(), quint16(0));
    QVERIFY(!controller->isConnected());
    QVERIFY(!leaving->parent()); // its removal is complete
    // Running describes what the caller asked for, not whether the service is there: the address
    // is zero by now, yet no stop() took place.
    QVERIFY(manager()->isRunning());
    // Messages for the controller now have no address: they stay here.
    controller->setNotificationEnabled(0, true);

    Simulator::instance().setServiceAvailable(true);
    QTRY_COMPARE(manager()->mostDeviceId(), OwnAddress);
    QTRY_COMPARE(activated.count(), 1);
    QTRY_COMPARE(connected.count(), 2);
    // One registration for each time the service became available.
    QCOMPARE(Simulator::instance().requests(VyqSim::RegisterMOSTClient).size(), size_t(2));
    const auto controllers = Simulator::instance().requests(VyqSim::RequestRegisterDevCtrls);
    QCOMPARE(controllers.size(), size_t(2));
    // The key 0x2301 is absent, because the disconnection ended that controller's registration for
    // good.
    QCOMPARE(keys(controllers.back().keys), QList<quint16>{RemoteKey});
    QCOMPARE(keys(Simulator::instance().requests(VyqSim::RequestRegisterDevices).back().keys),
             QList<quint16>{DeviceKey});
    // Also shows that the request made while disconnected wasn't kept and sent after the
    // reconnection.
    QVERIFY(Simulator::instance().messages().empty());
    delete leaving;
}

void TestMostServiceManagerVyq::stopAnnouncesTheDisconnectionAndRestarts()
{
    Simulator::instance().addRemoteFunctionBlock(RemoteKey, RemoteAddress);
    auto* device = new TestDevice;
    auto* controller = new TestController;
    QSignalSpy connected(controller, &AbstractMostController::connected);
    startRegistered({device}, {controller});
    QTRY_COMPARE(connected.count(), 1);

    QSignalSpy managerDisconnected(manager(), &MostServiceManager::disconnected);
    QSignalSpy managerConnected(manager(), &MostServiceManager::connected);
    QSignalSpy aboutToDisconnect(controller, &AbstractMostController::aboutToDisconnect);
    QSignalSpy disconnected(controller, &AbstractMostController::disconnected);
    QSignalSpy deactivated(device, &AbstractMostDevice::deactivated);
    // The checks below read the counters without an event loop in between, so stop() has to
    // announce the end to the facade, the controller and the device before it returns.
    manager()->stop();
    QCOMPARE(managerDisconnected.count(), 1);
    QVERIFY(!manager()->isRunning());
    QCOMPARE(aboutToDisconnect.count(), 1);
    QCOMPARE(disconnected.count(), 1);
    QCOMPARE(deactivated.count(), 1);
    QCOMPARE(manager()->mostDeviceId(), quint16(0));
    QVERIFY(Simulator::instance().waitForAttachedClients(0));
    // Handles events that the ended connection may have queued; none of them may announce the
    // disconnection a second time.
    QCoreApplication::processEvents();
    QCOMPARE(disconnected.count(), 1); // nothing stale arrives afterwards
    // A stop without a start before it is silent.
    manager()->stop();
    QCOMPARE(managerDisconnected.count(), 1);

    QSignalSpy activated(device, &AbstractMostDevice::activated);
    manager()->start();
    // The facade reports connected during start(), before the service has answered. The address
    // and the activations come later and need the event loop.
    QCOMPARE(managerConnected.count(), 1);
    QTRY_COMPARE(manager()->mostDeviceId(), OwnAddress);
    QTRY_COMPARE(activated.count(), 1);
    // The spy dates from before the stop and counts both connections. The controller wasn't added
    // again, as the client kept it across the stop.
    QTRY_COMPARE(connected.count(), 2);
}

void TestMostServiceManagerVyq::stopRightAfterTheServiceCameBack_data()
{
    QTest::addColumn<bool>("answered");
    // The service's answer to the new registration is queued to the client, not yet handled.
    QTest::newRow("registration answered") << true;
    // The service has not answered the registration yet.
    QTest::newRow("registration outstanding") << false;
}

// The service registered the client again, but the client has not heard of it yet: the stop still
// withdraws what the service holds.
void TestMostServiceManagerVyq::stopRightAfterTheServiceCameBack()
{
    QFETCH(bool, answered);
    Simulator::instance().addRemoteFunctionBlock(RemoteKey, RemoteAddress);
    auto* device = new TestDevice;
    auto* controller = new TestController;
    startRegistered({device}, {controller});
    Simulator::instance().setServiceAvailable(false);
    QTRY_COMPARE(manager()->mostDeviceId(), quint16(0));

    // Set before the service returns, so that it holds the new registration back instead of
    // answering it at once.
    Simulator::instance().setRequestsHeld(VyqSim::RegisterMOSTClient, true);
    Simulator::instance().setServiceAvailable(true);
    // The first registration came from startRegistered(), so the second is the one being held.
    QTRY_COMPARE(Simulator::instance().requests(VyqSim::RegisterMOSTClient).size(), size_t(2));
    if (answered) {
        Simulator::instance().setRequestsHeld(VyqSim::RegisterMOSTClient, false);
        // Handed to the connection, which queued it to the client; this thread handles nothing here.
        QVERIFY(Simulator::instance().waitForDelivery(VYQ_KIND_INFORMATION, VyqSim::ResponseMOSTClient,
                                                      VyqSim::DefaultWaitTimeout, 2));
    }
    QSignalSpy disconnected(manager(), &MostServiceManager::disconnected);
    // No events are handled between the wait above and this call, so in the answered case the
    // answer is still queued when the stop begins.
    manager()->stop();
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(Simulator::instance().waitForAttachedClients(0));
    QVERIFY(Simulator::instance().waitForIdle());

    // Gives the position of the nth request of a kind in the order of all requests, counting from
    // 1, or 0 if there are fewer. With one request in the list, occurrence 2 gives 0. That is why
    // the existence checks with > 0 come before the comparisons: any real position would be
    // greater than 0.
    const auto sequence = [](uint32_t number, int occurrence) -> uint64_t {
        const auto list = Simulator::instance().requests(number);
        return list.size() >= size_t(occurrence) ? list[size_t(occurrence) - 1].sequence : 0;
    };
    if (answered) {
        // Registered again as the answer said, then unregistered by the stop.
        QVERIFY(sequence(VyqSim::RequestRegisterDevices, 2) > 0);
        QVERIFY(sequence(VyqSim::RequestRegisterDevCtrls, 2) > 0);
        QVERIFY(sequence(VyqSim::RequestUnregisterDevices, 1) > sequence(VyqSim::RequestRegisterDevices, 2));
        QVERIFY(sequence(VyqSim::RequestUnregisterDevCtrls, 1) > sequence(VyqSim::RequestRegisterDevCtrls, 2));
        QCOMPARE(keys(Simulator::instance().requests(VyqSim::RequestUnregisterDevices).at(0).keys),
                 QList<quint16>{DeviceKey});
        QCOMPARE(keys(Simulator::instance().requests(VyqSim::RequestUnregisterDevCtrls).at(0).keys),
                 QList<quint16>{RemoteKey});
    } else {
        // Nothing but the client itself was registered: its registration is withdrawn.
        QCOMPARE(Simulator::instance().requests(VyqSim::RequestRegisterDevices).size(), size_t(1));
        QVERIFY(sequence(VyqSim::UnRegisterMOSTClient, 1) > sequence(VyqSim::RegisterMOSTClient, 2));
    }
    QCOMPARE(manager()->mostDeviceId(), quint16(0));
}

void TestMostServiceManagerVyq::requestsWithoutAConnection()
{
    // Built without a facade and not started, so it has no connection and its requests have to
    // fail with -1 instead of waiting.
    MostServiceWorker worker;
    QCOMPARE(worker.registerClient(), -1);
    QCOMPARE(worker.registerDevices(1, ushort(DeviceKey)), -1);
    QCOMPARE(worker.sendMessage(1, MostMessage()), -1);
    // An empty list is no failure: nothing needs sending, so the result is 0 even without a
    // connection.
    QCOMPARE(worker.sendMessages(1, {}), 0);
    QCOMPARE(worker.sendMessages(1, {MostMessage()}), -1);
    worker.terminate(); // not running: returns at once
    QVERIFY(!worker.isRunning());

    // Stopped before the connection thread got going: it still ends.
    worker.start();
    // Called straight after start(), when the connection thread may not have got far. The limit of
    // 1000 replaces the default wait for this call.
    worker.terminate(1000);
    QVERIFY(!worker.isRunning());
    QVERIFY(Simulator::instance().waitForAttachedClients(0));
}

// The client needs no worker: told the service's answers directly, it keeps its registry and
// tells its blocks; what it would send goes nowhere.
void TestMostServiceManagerVyq::clientWithoutAService()
{
    VyqMostClient client;
    auto* device = new TestDevice;
    auto* controller = new TestController;
    QVERIFY(client.add(device));
    QVERIFY(client.add(controller));
    QSignalSpy activated(device, &AbstractMostDevice::activated);
    QSignalSpy deactivated(device, &AbstractMostDevice::deactivated);
    QSignalSpy connected(controller, &AbstractMostController::connected);
    QSignalSpy disconnected(controller, &AbstractMostController::disconnected);

    // The calls come in the order the service would use: first the connection, then the client id
    // and address, then activations and connections, which rely on both.
    client.componentConnected();
    client.responseMOSTClient(7, OwnAddress);
    QCOMPARE(client.mostDeviceId(), OwnAddress);
    client.informationActivate({device->functionBlockKey()});
    MostDeviceInfo remote;
    remote.deviceId = 0x0200;
    remote.functionBlockKey = controller->functionBlockKey();
    client.informationConnect({remote});
    QCOMPARE(activated.count(), 1);
    QCOMPARE(connected.count(), 1);
    QCOMPARE(connected.at(0).at(0).value<quint16>(), quint16(0x0200));

    // The client fills in both addresses: its own from the registration answer and the target from
    // the controller's connection just announced.
    const MostMessage request = client.createMessage(controller, 0x0C01, 0x1);
    QCOMPARE(request.header.sourceDeviceId, OwnAddress);
    QCOMPARE(request.header.targetDeviceId, quint16(0x0200));
    // Without a worker these three calls have no visible effect; they only have to return.
    client.sendMessage(controller, request);
    client.broadcastMessage({0x0200, 0x0300}, request);
    client.setNotificationEnabled(controller, 0, true);

    // Built by the client for convenience. It is addressed to the client itself and carries the
    // device's key, which is what routes it to the device.
    MostMessage incoming = client.createMessage(device, OwnAddress, 0x0C01, 0xC);
    client.informationProcessMessage(incoming);
    QCOMPARE(device->received.size(), 1);

    // Registered: the removal waits for the service's word.
    QVERIFY(client.remove(device));
    QCOMPARE(device->parent(), &client);
    // Stands for the service's confirmation. The client then drops its parentage, which makes the
    // test the owner.
    client.informationDeactivate({device->functionBlockKey()});
    QCOMPARE(deactivated.count(), 1);
    QCOMPARE(device->parent(), nullptr);
    delete device;

    client.componentDisconnected();
    QCOMPARE(client.mostDeviceId(), quint16(0));
    // Only the controller was still connected. It stays with the client, which deletes it at the
    // end of the test.
    QCOMPARE(disconnected.count(), 1);
}

// Requests from another thread while the connection comes and goes: each sees either no
// connection or a usable one (the sanitizers watch the proxy's memory).
void TestMostServiceManagerVyq::requestsRaceWithRestarts()
{
    MostServiceWorker worker;
    worker.client();
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    std::thread requester([&] {
        MostMessage message;
        message.data = QByteArray(16, 'x');
        while (!done) {
            // Failures are expected between rounds and aren't counted, so the counter grows only
            // while a connection exists.
            if (worker.sendMessage(1, message) > 0)
                ++sent;
            worker.registerDevices(1, QList<quint16>{DeviceKey, 0x4001});
        }
    });
    for (int round = 0; round < 5; ++round) {
        worker.start();
        QVERIFY(Simulator::instance().waitForAttachedClients(1));
        const int before = sent;
        // Waits for a message sent over this round's connection, so that terminate() meets a
        // thread that is really using it.
        QTRY_VERIFY(sent > before);
        worker.terminate(1000);
        QVERIFY(!worker.isRunning());
    }
    done = true;
    // The thread works on the worker and the two atomics by reference, so it has to end before
    // they go out of scope.
    requester.join();
    QVERIFY(Simulator::instance().waitForIdle());
}

void TestMostServiceManagerVyq::internalEventsAreIgnoredQuietly()
{
    startRegistered({}, {});
    MostServiceWorker* worker = static_cast<MostServiceManagerVyqPrivate*>(MostServiceManagerPrivate::get(manager()))->worker;
    LogCapture log;
    {
        MostServiceWorkerPrivate* d = MostServiceWorkerPrivate::get(worker);
        // The lock guards the proxy pointer, and holding it keeps the proxy in place during the
        // call. The enclosing block releases it before events are handled.
        QMutexLocker locker(&d->lock);
        QVERIFY(d->proxy);
        // Returns once the connection thread has run the hook.
        QCOMPARE(VYQSMOSTServerProxy_SendInternalEvent(d->proxy, 42, nullptr), int(VYQ_OK));
    }
    QCoreApplication::processEvents();
    QCOMPARE(log.count(QtWarningMsg), 0);
    QCOMPARE(log.count(QtCriticalMsg), 0);
}

void TestMostServiceManagerVyq::stopWithAConnectionThatIgnoresStops()
{
    // Shortens the wait that follows each stop request, so three ignored stops cost about 60 ms
    // and not the 1.5 seconds that init()'s 500 ms would give.
    MostServiceWorkerPrivate::setStopWaitMs(20);
    startRegistered({}, {});
    // Three stops are ignored and the fourth is honoured, so terminate() has to keep asking
    // instead of giving up after one try.
    Simulator::instance().setStopsIgnored(3);
    QSignalSpy disconnected(manager(), &MostServiceManager::disconnected);
    LogCapture log;
    manager()->stop();
    QCOMPARE(disconnected.count(), 1);
    QCOMPARE(Simulator::instance().ignoredStops(), 3);
    // Two warnings for the three ignored stops; a loaded machine may add one for each round the
    // honoured stop takes to end the connection's thread.
    const QStringList warnings = log.messages(QtWarningMsg);
    QVERIFY2(warnings.size() >= 2, qPrintable(warnings.join(QLatin1Char('\n'))));
    for (int i = 0; i < warnings.size(); ++i) {
        // The number in the text counts rounds: the first warning says 1 and the second 2,
        // although a round lasts only 20 ms here.
        const QString expected = QStringLiteral("VYQ connection has not terminated after %1 seconds.").arg(i + 1);
        QVERIFY2(warnings[i].endsWith(expected), qPrintable(warnings[i]));
    }
    QVERIFY(warnings[0].contains(QLatin1String("MostServiceWorker::terminate")));
}

void TestMostServiceManagerVyq::connectionThatNeverStopsEndsTheProcess()
{
    QVERIFY(Simulator::instance().waitForIdle());
    // Runs in a child process, because the expected abort would otherwise end this test program as
    // well.
    const ChildResult result = runInChildProcess(stopThatNeverEnds);
    // Both streams are joined, so the test doesn't depend on which of them carries the log.
    const QByteArray output = result.stdOut + result.stdErr;
    QVERIFY2(result.signaled, output.constData());
    QCOMPARE(result.signal, SIGABRT);
    QVERIFY2(output.contains("VYQ connection still did not terminate. Aborting..."), output.constData());
    // The count and the last text together fix the limit: sixty warnings, the last of them naming
    // 60, and then the abort.
    QCOMPARE(output.count("VYQ connection has not terminated after"), 60);
    QVERIFY(output.contains("VYQ connection has not terminated after 60 seconds."));
}

void TestMostServiceManagerVyq::destroyingARunningFacadeStopsItOnce()
{
    auto* device = new TestDevice;
    QPointer<TestDevice> watch(device);
    startRegistered({device}, {});
    QSignalSpy disconnected(manager(), &MostServiceManager::disconnected);
    // No stop() comes first, so destroying the facade has to do it. The spy keeps what it
    // recorded, but manager() mustn't be called after this line, as that would create a new
    // facade.
    SingletonTracker::erase("MostServiceManager");
    // Exactly one: the teardown must announce the end, and must not do so twice on its way through
    // facade, client and worker.
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(watch.isNull()); // still registered: destroyed with the client
    QVERIFY(Simulator::instance().waitForAttachedClients(0));
}

KOV_TEST_MAIN(TestMostServiceManagerVyq)
#include "tst_mostservicemanagervyq.moc"
