/*
 * Tests ServiceFactory, the registry that finds services by name and tells watchers when one
 * arrives, along with the settable SystemSettings and the phonetizer held by SpeechManager. A
 * service is registered under its class name or a given name and leaves when unregistered or
 * destroyed. A watch belongs to a receiver or context object: its call is queued to that object's
 * thread for each registration and ends with the object. The registry is shared by the whole
 * process, so it is reset around each test.
 */
#include "services/servicefactory.h"
#include "services/speechmanager.h"
#include "services/systemsettings.h"

#include "speech/phonetizer.h"

#include "logcapture.h"

#include <QThread>
#include <QtConcurrent>
#include <QtTest>

namespace {

// Needs no members: the class name in its meta object is what it is registered under.
class FakeService : public QObject
{
    Q_OBJECT
};

// Counts the announcements and keeps the thread of the latest one. The members have no lock,
// because the calls are expected in the thread that also reads them.
class Watcher : public QObject
{
    Q_OBJECT

public:
    int calls = 0;
    QThread* thread = nullptr;

public Q_SLOTS:
    void subscribeToService()
    {
        ++calls;
        thread = QThread::currentThread();
    }
    // Exists to be refused: a watch calls its slot without arguments, so one that takes an int
    // cannot be named.
    void withArgument(int) {}
};

const QByteArray Name("FakeService");

} // namespace

class TestServiceFactory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Resetting before as well as after means a test starts with an empty registry whatever ran
    // earlier in the process.
    void init() { ServiceFactory::reset(); }
    void cleanup() { ServiceFactory::reset(); }

    void registersUnderTheClassName();
    void serviceLeavesWhenDestroyed();
    void watchWhenTheServiceExists_data();
    void watchWhenTheServiceExists();
    void watchBeforeTheServiceArrives();
    void watcherDeletedFirstIsNeverCalled();
    void typedWatchRunsItsCallInTheContextsThread();
    void typedWatchEndsWithItsContext();
    void watchFromAnotherThreadRunsInTheReceiversThread();
    void instanceOfFromAnotherThread();
    void misuseIsRefused();
    void systemSettingsAreSettable();
    void speechManagerHandsOutThePhonetizer();
};

void TestServiceFactory::registersUnderTheClassName()
{
    FakeService service;
    QVERIFY(ServiceFactory::registerService(&service));
    QCOMPARE(ServiceFactory::instanceOf(Name), &service);
    QCOMPARE(ServiceFactory::instanceOf("Other"), nullptr);
    QCOMPARE(ServiceFactory::registeredNames(), QList<QByteArray>{Name});
    QVERIFY(ServiceFactory::unregisterService(&service));
    QCOMPARE(ServiceFactory::instanceOf(Name), nullptr);
    // A service that is no longer registered cannot be unregistered again; the call reports that
    // with false.
    QVERIFY(!ServiceFactory::unregisterService(&service));
}

void TestServiceFactory::serviceLeavesWhenDestroyed()
{
    auto* service = new FakeService;
    QVERIFY(ServiceFactory::registerService(service));
    delete service;
    QCOMPARE(ServiceFactory::instanceOf(Name), nullptr);
    // The name is free again.
    FakeService next;
    QVERIFY(ServiceFactory::registerService(&next));
    QCOMPARE(ServiceFactory::instanceOf(Name), &next);
}

// The deprecated form that names the slot in a string, as hosts written for it still use it.
void TestServiceFactory::watchWhenTheServiceExists_data()
{
    QTest::addColumn<QByteArray>("slot");
    // SLOT() puts the digit 1 in front of the signature. The slot has to be found with that
    // prefix, without it, and with a stray blank between the brackets.
    QTest::newRow("as SLOT() writes it") << QByteArray(SLOT(subscribeToService()));
    QTest::newRow("bare signature") << QByteArray("subscribeToService()");
    QTest::newRow("unnormalised") << QByteArray("1subscribeToService( )");
}

void TestServiceFactory::watchWhenTheServiceExists()
{
    QFETCH(QByteArray, slot);
    FakeService service;
    ServiceFactory::registerService(&service);
    Watcher watcher;
    QVERIFY(ServiceFactory::watchForService(Name, &watcher, slot.constData()));
    // Always queued, also when the service is already there.
    QCOMPARE(watcher.calls, 0);
    QVERIFY(QTest::qWaitFor([&] { return watcher.calls > 0; }, 30000));
    // One more round of events after the first call would bring out a second, duplicate one.
    QCoreApplication::processEvents();
    QCOMPARE(watcher.calls, 1);
}

void TestServiceFactory::watchBeforeTheServiceArrives()
{
    Watcher watcher;
    QVERIFY(ServiceFactory::watch<FakeService>(&watcher, [&watcher] { watcher.subscribeToService(); }));
    QCOMPARE(ServiceFactory::watcherCount(Name), 1);
    QCoreApplication::processEvents();
    QCOMPARE(watcher.calls, 0);
    {
        FakeService service;
        ServiceFactory::registerService(&service);
        // Registering does not call the watcher from within: the count is still 0 here and goes up
        // when the events are processed. The service stays in scope until that has happened.
        QCOMPARE(watcher.calls, 0);
        QVERIFY(QTest::qWaitFor([&] { return watcher.calls == 1; }, 30000));
    }
    // A service that comes back is announced again.
    FakeService again;
    // The first service unregistered itself when its scope ended, while the watch stayed. This
    // registration therefore needs no new watch() to raise the count from 1 to 2.
    ServiceFactory::registerService(&again);
    QVERIFY(QTest::qWaitFor([&] { return watcher.calls == 2; }, 30000));
}

void TestServiceFactory::watcherDeletedFirstIsNeverCalled()
{
    FakeService service;
    ServiceFactory::registerService(&service);
    auto* watcher = new Watcher;
    // The lambda holds a plain pointer, so it is the context argument that protects it: the queued
    // call has to be dropped with the context, or it would use a deleted object.
    QVERIFY(ServiceFactory::watch<FakeService>(watcher, [watcher] { watcher->subscribeToService(); }));
    delete watcher; // its queued call is still pending
    QCOMPARE(ServiceFactory::watcherCount(Name), 0);
    QCoreApplication::processEvents();

    // The other order: this watcher is deleted before its service arrives, so there is no queued
    // call to drop but a waiting watch to forget. The service is registered under the given name
    // "Later" instead of its class name.
    auto* late = new Watcher;
    ServiceFactory::watchService("Later", late, [late] { late->subscribeToService(); });
    delete late;
    FakeService laterService;
    QVERIFY(ServiceFactory::registerService("Later", &laterService));
    QCoreApplication::processEvents();
    // Nothing to see but the absence of a crash under the address sanitizer.
}

void TestServiceFactory::typedWatchRunsItsCallInTheContextsThread()
{
    FakeService service;
    ServiceFactory::registerService(&service);
    Watcher context;
    QVERIFY(ServiceFactory::watch<FakeService>(&context, [&context] { context.subscribeToService(); }));
    QCOMPARE(ServiceFactory::watcherCount(Name), 1);
    // Queued, also when the service is already there; once per registration.
    QCOMPARE(context.calls, 0);
    QVERIFY(QTest::qWaitFor([&] { return context.calls == 1; }, 30000));
    FakeService later;
    // The change of service is made in a pool thread to show that the call still runs in the
    // thread of its context. The old service has to leave first, because a name that is taken
    // refuses a second service.
    QtConcurrent::run([&] {
        ServiceFactory::unregisterService(&service);
        ServiceFactory::registerService(&later);
    }).waitForFinished();
    QVERIFY(QTest::qWaitFor([&] { return context.calls == 2; }, 30000));
    QCOMPARE(context.thread, QThread::currentThread());
}

void TestServiceFactory::typedWatchEndsWithItsContext()
{
    FakeService service;
    ServiceFactory::registerService(&service);
    // The counter lives outside the context, so a call that came after the context's deletion
    // could still be counted.
    int calls = 0;
    auto* context = new QObject;
    QVERIFY(ServiceFactory::watch<FakeService>(context, [&calls] { ++calls; }));
    delete context; // its queued call is still pending
    QCOMPARE(ServiceFactory::watcherCount(Name), 0);
    // Registering the service anew would announce it again to a watch that had survived its
    // context.
    ServiceFactory::unregisterService(&service);
    ServiceFactory::registerService(&service);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);

    LogCapture log;
    // Three refusals with one warning each: no context, an empty function and an empty name. None
    // of them may leave a watch behind.
    QVERIFY(!ServiceFactory::watch<FakeService>(nullptr, [&calls] { ++calls; }));
    QVERIFY(!ServiceFactory::watchService(Name, &service, std::function<void()>()));
    QVERIFY(!ServiceFactory::watchService(QByteArray(), &service, [&calls] { ++calls; }));
    QCOMPARE(log.count(QtWarningMsg), 3);
    QCOMPARE(ServiceFactory::watcherCount(Name), 0);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
}

void TestServiceFactory::watchFromAnotherThreadRunsInTheReceiversThread()
{
    FakeService service;
    Watcher watcher;
    // Both the watch and the registration come from a pool thread. The watcher was made in the
    // test's thread, so the call has to arrive there, once qWaitFor() processes its events.
    QtConcurrent::run([&] {
        ServiceFactory::watch<FakeService>(&watcher, [&watcher] { watcher.subscribeToService(); });
        ServiceFactory::registerService(&service);
    }).waitForFinished();
    QVERIFY(QTest::qWaitFor([&] { return watcher.calls >= 1; }, 30000));
    QCOMPARE(watcher.thread, QThread::currentThread());
}

void TestServiceFactory::instanceOfFromAnotherThread()
{
    FakeService service;
    ServiceFactory::registerService(&service);
    QObject* seen = QtConcurrent::run([] { return ServiceFactory::instanceOf(Name); }).result();
    QCOMPARE(seen, &service);
}

void TestServiceFactory::misuseIsRefused()
{
    LogCapture log;
    FakeService service;
    FakeService second;
    Watcher watcher;
    QVERIFY(!ServiceFactory::registerService(nullptr));
    QVERIFY(ServiceFactory::registerService(&service));
    QVERIFY(!ServiceFactory::registerService(&second));
    QCOMPARE(ServiceFactory::instanceOf(Name), &service);
    QVERIFY(!ServiceFactory::watchForService(Name, nullptr, SLOT(subscribeToService())));
    // SLOT() yields just a string, so a slot that does not exist still compiles and has to be
    // refused at run time.
    QVERIFY(!ServiceFactory::watchForService(Name, &watcher, SLOT(noSuchSlot())));
    QVERIFY(!ServiceFactory::watchForService(Name, &watcher, SLOT(withArgument(int))));
    QCOMPARE(ServiceFactory::watcherCount(Name), 0);
    // One warning for each refusal: the null service, the second service under a taken name, the
    // null receiver, the unknown slot and the slot with an argument. The one valid registration in
    // between adds none.
    QCOMPARE(log.count(QtWarningMsg), 5);
    QCoreApplication::processEvents();
    QCOMPARE(watcher.calls, 0);
}

void TestServiceFactory::systemSettingsAreSettable()
{
    // The settings are static and the cleanup of the test resets ServiceFactory alone, so this
    // test resets them itself, before and after.
    SystemSettings::reset();
    QCOMPARE(SystemSettings::navigationVariant(), 1);
    QVERIFY(!SystemSettings::isChineseNavigation());
    QVERIFY(!SystemSettings::isJapanKoreaNavigation());
    QVERIFY(!SystemSettings::isKoreaNavigation());
    SystemSettings::setNavigationVariant(4);
    SystemSettings::setChineseNavigation(true);
    SystemSettings::setKoreaNavigation(true);
    QCOMPARE(SystemSettings::navigationVariant(), 4);
    // The variant was read twice since the reset, once before and once after it was set.
    QCOMPARE(SystemSettings::navigationVariantReads(), 2);
    QVERIFY(SystemSettings::isChineseNavigation());
    QVERIFY(SystemSettings::isKoreaNavigation());
    // The flags are independent: setting Korea does not set the one for Japan and Korea.
    QVERIFY(!SystemSettings::isJapanKoreaNavigation());
    SystemSettings::reset();
    QCOMPARE(SystemSettings::navigationVariant(), 1);
    QVERIFY(!SystemSettings::isKoreaNavigation());
}

void TestServiceFactory::speechManagerHandsOutThePhonetizer()
{
    SpeechManager manager;
    QCOMPARE(manager.phonetizer(), nullptr);
    auto* phonetizer = new Phonetizer;
    manager.setPhonetizer(phonetizer);
    QCOMPARE(QtConcurrent::run([&] { return manager.phonetizer(); }).result(), phonetizer);
    QVERIFY(!manager.phonetizer()->isMediaPhonetizationQueued());
    // Not owned, and not left dangling.
    delete phonetizer;
    QCOMPARE(manager.phonetizer(), nullptr);
    // Counts each call of phonetizer() above, four in all: the first that gives null, the one from
    // the pool thread, the one used to ask about the queue and the one after the deletion.
    QCOMPARE(manager.phonetizerReads(), 4);
}

QTEST_GUILESS_MAIN(TestServiceFactory)
#include "tst_servicefactory.moc"
