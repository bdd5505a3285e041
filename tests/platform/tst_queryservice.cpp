/*
 * Exercises the QueryService base class through a small service with one value. A query records
 * itself in a journal and reads the value under the data mutex; a setter changes the value under
 * the same mutex and hands its signal to deliver(). The tests check the journal with its size
 * limit and waiting, then the delivery modes, their order and thread, and what happens to a
 * pending delivery on destruction. The last one checks registration with ServiceFactory.
 */
#include "services/queryservice.h"
#include "services/servicefactory.h"

#include <QMutex>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

namespace {

// The smallest service in the shape every query service of the stand-in has.
class CounterService : public QueryService
{
    Q_OBJECT

public:
    // The deliveries capture this and emit a signal of this class, so they have to stop while the
    // derived object is still whole. By the time the base destructor runs, this part is already
    // gone.
    ~CounterService() override { stopDeliveries(); }

    int value(int offset) const
    {
        // The call is recorded before the value is read, so waitForCall() can return in another
        // thread while this query is still running.
        record("value", {offset});
        QMutexLocker locker(&dataMutex());
        return m_value + offset;
    }

    void setValue(int value)
    {
        {
            // The inner block releases the mutex before deliver(). A synchronous delivery runs its
            // receivers inside that call, and queries from other threads would have to wait for
            // them if the mutex were still held.
            QMutexLocker locker(&dataMutex());
            m_value = value;
        }
        // The value is captured by copy, so a late delivery reports what was set by its own call,
        // even when m_value has changed since.
        deliver([this, value] { emit valueChanged(value); });
    }

Q_SIGNALS:
    void valueChanged(int value);

private:
    int m_value = 0;
};

} // namespace

class TestQueryService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { ServiceFactory::reset(); }

    void journalRecordsCallsAndThreads();
    void journalKeepsTheLatestCalls();
    void waitForCallWaitsForAQueryFromAnotherThread();
    void deliveryModes_data();
    void deliveryModes();
    void laterDeliveriesKeepTheirOrder();
    void destroyedWithDeliveriesPending();
    void registersUnderItsClassName();
};

void TestQueryService::journalRecordsCallsAndThreads()
{
    CounterService service;
    service.setValue(40);
    QCOMPARE(service.value(2), 42);
    Qt::HANDLE worker = nullptr;
    // The thread id is written by the pool thread and read here after result(), which waits for
    // the lambda to end.
    QCOMPARE(QtConcurrent::run([&] {
                 worker = QThread::currentThreadId();
                 return service.value(1);
             }).result(),
             41);
    const auto calls = service.calls();
    // Two entries, although the service was called three times: setValue() does not record itself,
    // the two queries do.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0).name, QByteArray("value"));
    QCOMPARE(calls.at(0).arguments, QVariantList{2});
    QCOMPARE(calls.at(0).thread, QThread::currentThreadId());
    QCOMPARE(calls.at(1).thread, worker);
    QCOMPARE(service.callCount("value"), 2);
    QCOMPARE(service.callCount("other"), 0);
    service.clearCalls();
    QVERIFY(service.calls().isEmpty());
}

// A service asked for every call of a long list (or through a whole demo run) keeps only the
// latest calls, oldest dropped first.
void TestQueryService::journalKeepsTheLatestCalls()
{
    CounterService service;
    // The first 100 calls, with arguments 0 to 99, have to fall out of the journal. The oldest one
    // left then has the argument 100 and the newest made - 1. callCount() counts what is left in
    // the journal, not all the calls made.
    const int made = QueryService::JournalLimit + 100;
    for (int i = 0; i < made; ++i)
        service.value(i);
    const auto calls = service.calls();
    QCOMPARE(calls.size(), int(QueryService::JournalLimit));
    QCOMPARE(calls.first().arguments, QVariantList{100});
    QCOMPARE(calls.last().arguments, QVariantList{made - 1});
    QCOMPARE(service.callCount("value"), int(QueryService::JournalLimit));
    QVERIFY(service.waitForCall("value", QueryService::JournalLimit, 0));
}

void TestQueryService::waitForCallWaitsForAQueryFromAnotherThread()
{
    CounterService service;
    QFuture<int> query = QtConcurrent::run([&] { return service.value(0); });
    QVERIFY(service.waitForCall("value"));
    // The lambda uses the service by reference, so the query has to end before the service goes
    // out of scope. The check below asks for a second call with no waiting time and has to fail at
    // once, since one was made.
    query.waitForFinished();
    QVERIFY(!service.waitForCall("value", 2, 0));
}

void TestQueryService::deliveryModes_data()
{
    QTest::addColumn<int>("delivery");
    QTest::addColumn<int>("delay");
    QTest::newRow("synchronously") << int(QueryService::Synchronous) << 0;
    QTest::newRow("later") << int(QueryService::Later) << 0;
    QTest::newRow("later, delayed") << int(QueryService::Later) << 20;
    QTest::newRow("never") << int(QueryService::Never) << 0;
}

void TestQueryService::deliveryModes()
{
    QFETCH(int, delivery);
    QFETCH(int, delay);
    CounterService service;
    service.setDelivery(QueryService::Delivery(delivery));
    service.setDeliveryDelay(delay);
    QList<Qt::HANDLE> emitters;
    QMutex mutex;
    // A direct connection runs the lambda in the thread that emits, which is what the test wants
    // to know. A queued one would run in the test's thread and hide it. As the emitter may be the
    // delivery thread, the list is guarded by a mutex.
    connect(&service, &CounterService::valueChanged, &service, [&] {
        QMutexLocker locker(&mutex);
        emitters.append(QThread::currentThreadId());
    }, Qt::DirectConnection);

    service.setValue(7);
    // This has to succeed in each mode, also with Never, where nothing is emitted and there is
    // nothing to wait for.
    QVERIFY(service.waitForDeliveries());
    QMutexLocker locker(&mutex);
    switch (delivery) {
    case QueryService::Synchronous:
        QCOMPARE(emitters, QList<Qt::HANDLE>{QThread::currentThreadId()});
        break;
    case QueryService::Later:
        QCOMPARE(emitters, QList<Qt::HANDLE>{service.deliveryThread()});
        QVERIFY(service.deliveryThread() != QThread::currentThreadId());
        break;
    case QueryService::Never:
        QVERIFY(emitters.isEmpty());
        break;
    }
}

void TestQueryService::laterDeliveriesKeepTheirOrder()
{
    CounterService service;
    service.setDelivery(QueryService::Later);
    QSignalSpy spy(&service, &CounterService::valueChanged);
    for (int i = 1; i <= 5; ++i)
        service.setValue(i);
    QVERIFY(service.waitForDeliveries());
    // waitForDeliveries() covers the emissions, but the signals may still have to reach the spy
    // through the event loop of this thread. qWaitFor() keeps processing events until all five are
    // there.
    QVERIFY(QTest::qWaitFor([&] { return spy.count() == 5; }, 30000));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(spy.at(i).at(0).toInt(), i + 1);
}

void TestQueryService::destroyedWithDeliveriesPending()
{
    auto* service = new CounterService;
    service->setDelivery(QueryService::Later);
    // With a delay of a minute the delivery is sure to be pending when the service is deleted
    // below.
    service->setDeliveryDelay(60000);
    int received = 0;
    connect(service, &CounterService::valueChanged, this, [&] { ++received; });
    service->setValue(1);
    delete service; // the pending delivery is dropped, not emitted by a half-destroyed object
    QCoreApplication::processEvents();
    QCOMPARE(received, 0);
}

void TestQueryService::registersUnderItsClassName()
{
    auto* service = new CounterService;
    QVERIFY(service->registerService());
    QCOMPARE(ServiceFactory::instanceOf("CounterService"), service);
    delete service;
    QCOMPARE(ServiceFactory::instanceOf("CounterService"), nullptr);
}

QTEST_GUILESS_MAIN(TestQueryService)
#include "tst_queryservice.moc"
