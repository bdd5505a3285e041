/*
 * Checks that the facade passes its calls on to its back end and reports the back end's state and
 * signals, using a back end that records what it is asked. The recorder is installed once, before
 * the first test asks for the facade, and its list of calls is emptied before each test. The same
 * facade and recorder then serve the whole run, which is why each test that starts the facade also
 * stops it.
 */
#include "ipc/most/abstractmostcontroller.h"
#include "ipc/most/abstractmostdevice.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/mostservicemanager.h"
#include "recordingmostbackend.h"

#include "core/kovglobalinstance.h"
#include "core/private/qtcompat_p.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

class TestMostServiceManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void singleton();
    void forwarding();
    void emptyBroadcastDoesNotReachTheBackend();
    void signalsOfTheBackend();

private:
    RecordingMostBackend* m_backend = nullptr;
};

void TestMostServiceManager::initTestCase()
{
    // Has to come before the first instance() call, so that the facade picks up the recorder when
    // it is created. The singleton test checks that link through q.
    m_backend = RecordingMostBackend::install();
}

void TestMostServiceManager::init()
{
    m_backend->clear();
}

void TestMostServiceManager::singleton()
{
    MostServiceManager* first = MostServiceManager::instance();
    // Asks from a pool thread; result() blocks until that call has returned.
    const QFuture<MostServiceManager*> other = QtConcurrent::run(&MostServiceManager::instance);
    QCOMPARE(other.result(), first);
    QCOMPARE(MostServiceManager::instance(), first);
    QVERIFY(SingletonTracker::at("MostServiceManager") != nullptr);
    QCOMPARE(m_backend->q, first);
    // Three instance() calls on two threads still initialise the back end once.
    QCOMPARE(m_backend->initializeCount, 1);
    // The facade makes the classified stream streamable when it is created.
    QVERIFY(Kov::QtCompat::metaTypeId("MostClassifiedStream") != QMetaType::UnknownType);
}

void TestMostServiceManager::forwarding()
{
    MostServiceManager* manager = MostServiceManager::instance();
    AbstractMostController controller(0x22, 1, false, 0, 0);
    AbstractMostDevice device(0x31, 2);
    MostMessage message;
    message.data = "payload";

    manager->start();
    QVERIFY(manager->isRunning());
    manager->add(&controller);
    manager->remove(&controller);
    manager->add(&device);
    manager->remove(&device);
    QCOMPARE(manager->mostDeviceId(), RecordingMostBackend::OwnDeviceId);
    manager->setDisableMostHighChannel(true);
    manager->setNotificationEnabled(&controller, 0x200, true);
    manager->send(&controller, message);
    manager->send(quint16(0x0155), message);
    manager->broadcast(QSet<quint16>{3, 1}, message);
    manager->stop();
    QVERIFY(!manager->isRunning());

    const QList<RecordingMostBackend::Call> calls = m_backend->takeCalls();
    QStringList operations;
    for (const auto& call : calls)
        operations << call.operation;
    // The isRunning() and mostDeviceId() queries leave no entry. The checks below use positions in
    // this list, such as 6 for setNotificationEnabled, so a call inserted above shifts them.
    QCOMPARE(operations, (QStringList{"start", "add(controller)", "remove(controller)", "add(device)",
                                      "remove(device)", "setDisableMostHighChannel",
                                      "setNotificationEnabled", "send(controller)", "send(address)",
                                      "broadcast", "stop"}));
    QCOMPARE(calls.at(1).object, static_cast<void*>(&controller));
    QCOMPARE(calls.at(3).object, static_cast<void*>(&device));
    QCOMPARE(calls.at(5).flag, true);
    QCOMPARE(calls.at(6).address, quint16(0x200));
    QCOMPARE(calls.at(6).flag, true);
    QCOMPARE(calls.at(7).message, message);
    QCOMPARE(calls.at(8).address, quint16(0x0155));
    // The set {3, 1} arrives as an ascending list, so the result doesn't depend on hash order.
    QCOMPARE(calls.at(9).targets, (QList<quint16>{1, 3}));

    const MostMessage request = manager->createMessage(&controller, 0x123, 0x8);
    QCOMPARE(request.header.functionBlockId, quint8(0x22));
    QCOMPARE(request.header.instanceId, quint8(1));
    QCOMPARE(request.header.functionId, quint16(0x123));
    QCOMPARE(request.header.operationType, quint8(0x8));
    // The overload for a device takes the target address as an extra argument ahead of the
    // function id.
    const MostMessage reply = manager->createMessage(&device, 0x0177, 0x124, 0xC);
    QCOMPARE(reply.header.functionBlockId, quint8(0x31));
    QCOMPARE(reply.header.targetDeviceId, quint16(0x0177));
    QCOMPARE(reply.header.operationType, quint8(0xC));
}

void TestMostServiceManager::emptyBroadcastDoesNotReachTheBackend()
{
    MostServiceManager::instance()->broadcast(QSet<quint16>(), MostMessage());
    // The list is empty only because init() cleared it and the facade dropped the call itself.
    QVERIFY(m_backend->calls().isEmpty());
}

void TestMostServiceManager::signalsOfTheBackend()
{
    MostServiceManager* manager = MostServiceManager::instance();
    // Both spies exist before start(). Their counts are read without running an event loop, so the
    // signals have to be emitted during the calls.
    QSignalSpy connected(manager, &MostServiceManager::connected);
    QSignalSpy added(manager, &MostServiceManager::deviceAdded);
    AbstractMostDevice device(0x31, 2);
    manager->start();
    manager->add(&device);
    QCOMPARE(connected.count(), 1);
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).value<AbstractMostDevice*>(), &device);
    manager->stop();
}

QTEST_GUILESS_MAIN(TestMostServiceManager)
#include "tst_mostservicemanager.moc"
