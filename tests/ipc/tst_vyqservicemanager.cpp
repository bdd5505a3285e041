// The shared Vyq connection thread: start handshake, restarts, add and remove while running,
// and the stop countdown up to the end of the process.
#include "ipc/vyq/core/private/vyqservicemanager_p.h"
#include "ipc/vyq/core/vyqservicemanager.h"

#include "childprocess.h"
#include "logcapture.h"

#include "vyq/cvyqclient.h"
#include "vyq/vyqsimulator.h"

#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A client of the simulated MOST service that records the threads its hooks ran on.
class RecordingClient : public CVyqClient
{
public:
    RecordingClient()
        : CVyqClient(VyqSim::MostInterfaceName, VyqSim::MostInstanceName, 4, 5)
    {
    }

    std::vector<QThread*> connectedIn() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }
    std::atomic<int> disconnects{0};

protected:
    void onConnected() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(QThread::currentThread());
    }
    void onDisconnected() override { ++disconnects; }

private:
    mutable std::mutex mutex;
    std::vector<QThread*> threads;
};

const char* const lateWarning = "Thread could not be terminated. Waiting for";

// A connection that ignores every stop, with a short countdown.
KOV_CHILD_SCENARIO(stopThatNeverEnds, ChildExit::Immediately)
{
    VyqServiceManagerPrivate::setStopLimit(3, 20);
    VyqSim::Simulator::instance().setStopsIgnored(-1);
    auto* manager = new VyqServiceManager;
    manager->start();
    manager->stop();
    return 0; // not reached
}

} // namespace

class TestVyqServiceManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void instanceIsOneNamedThread();
    void startHandshakeAndServing();
    void restartWithTheSameConnection();
    void stopWhenStoppedTouchesNothing();
    void stopWithALateConnection();
    void connectionThatNeverStopsEndsTheProcess();
    void destroyingARunningManagerStopsIt();
};

void TestVyqServiceManager::init()
{
    VyqSim::Simulator::instance().reset();
    VyqServiceManagerPrivate::setStopLimit(60, 500);
}

void TestVyqServiceManager::cleanup()
{
    VyqSim::Simulator::instance().setStopsIgnored(0);
    VyqServiceManagerPrivate::setStopLimit(60, 500);
}

void TestVyqServiceManager::instanceIsOneNamedThread()
{
    VyqServiceManager* manager = VyqServiceManager::instance();
    QVERIFY(manager);
    QCOMPARE(VyqServiceManager::instance(), manager);
    QCOMPARE(manager->objectName(), QStringLiteral("VyqService.Thread"));
    QCOMPARE(manager->parent(), nullptr);
    QVERIFY(!manager->isRunning());
}

void TestVyqServiceManager::startHandshakeAndServing()
{
    VyqServiceManager manager;
    RecordingClient before;
    manager.add(before);

    manager.start();
    QVERIFY(manager.isRunning()); // start() returns once run() has begun
    manager.start();              // a second start changes nothing
    QVERIFY(VyqSim::Simulator::instance().waitForAttachedClients(1));

    RecordingClient during; // added while the loop runs
    manager.add(during);
    QVERIFY(VyqSim::Simulator::instance().waitForAttachedClients(2));
    QTRY_COMPARE(during.connectedIn().size(), std::size_t(1));
    QCOMPARE(before.connectedIn(), std::vector<QThread*>{&manager});
    QCOMPARE(during.connectedIn(), std::vector<QThread*>{&manager});

    manager.remove(during);
    QVERIFY(VyqSim::Simulator::instance().waitForAttachedClients(1));

    LogCapture log;
    manager.stop();
    QVERIFY(manager.isFinished());
    QCOMPARE(log.count(QtWarningMsg), 0);
    QVERIFY(VyqSim::Simulator::instance().waitForAttachedClients(0));
    manager.remove(before);
    QVERIFY(VyqSim::Simulator::instance().violations().empty());
}

void TestVyqServiceManager::restartWithTheSameConnection()
{
    VyqServiceManager manager;
    RecordingClient client;
    manager.add(client);
    manager.start();
    QTRY_COMPARE(client.connectedIn().size(), std::size_t(1));
    manager.stop();
    manager.start();
    QTRY_COMPARE(client.connectedIn().size(), std::size_t(2));
    manager.stop();
    manager.remove(client);
    QCOMPARE(client.disconnects.load(), 0); // a stopped loop detaches without calling hooks
}

void TestVyqServiceManager::stopWhenStoppedTouchesNothing()
{
    VyqServiceManager manager;
    manager.stop();
    QCOMPARE(VyqSim::Simulator::instance().ignoredStops(), 0);
    VyqSim::Simulator::instance().setStopsIgnored(1);
    manager.stop(); // would be counted as ignored if it reached the connection
    QCOMPARE(VyqSim::Simulator::instance().ignoredStops(), 0);
}

// The connection ignores its first three stops: warnings counting down, then it stops.
void TestVyqServiceManager::stopWithALateConnection()
{
    VyqServiceManagerPrivate::setStopLimit(60, 50);
    VyqServiceManager manager;
    manager.start();
    VyqSim::Simulator::instance().setStopsIgnored(3);
    LogCapture log;
    manager.stop();
    QVERIFY(manager.isFinished());
    QCOMPARE(VyqSim::Simulator::instance().ignoredStops(), 3);
    // A loaded machine may add a warning for each round the honoured stop takes to end the thread.
    const QStringList warnings = log.messages(QtWarningMsg);
    QVERIFY2(warnings.size() >= 2, qPrintable(warnings.join(QLatin1Char('\n'))));
    for (int i = 0; i < warnings.size(); ++i) {
        const QString expected =
            QStringLiteral("Thread could not be terminated. Waiting for %1 seconds before termination.").arg(60 - i);
        QVERIFY2(warnings[i].endsWith(expected), qPrintable(warnings[i]));
    }
    QCOMPARE(log.texts(QtWarningMsg).constFirst(),
             QStringLiteral("Thread could not be terminated. Waiting for 60 seconds before termination."));
}

void TestVyqServiceManager::connectionThatNeverStopsEndsTheProcess()
{
    const ChildResult result = runInChildProcess(stopThatNeverEnds, {}, 60000);
    // Whichever stream the logger chose.
    const QByteArray output = result.stdOut + result.stdErr;
    QVERIFY2(result.signaled, output.constData());
    QCOMPARE(result.signal, SIGABRT);
    QVERIFY2(output.contains("Thread could not be terminated after 60 seconds! Aborting..."),
             output.constData());
    QCOMPARE(output.count(lateWarning), 3);
    QVERIFY(output.contains("Waiting for 1 seconds before termination."));
}

void TestVyqServiceManager::destroyingARunningManagerStopsIt()
{
    auto manager = std::make_unique<VyqServiceManager>();
    RecordingClient client;
    manager->add(client);
    manager->start();
    QVERIFY(VyqSim::Simulator::instance().waitForAttachedClients(1));
    LogCapture log;
    manager.reset();
    QVERIFY(VyqSim::Simulator::instance().waitForAttachedClients(0));
    QCOMPARE(log.count(QtWarningMsg), 0);
}

KOV_TEST_MAIN(TestVyqServiceManager)
#include "tst_vyqservicemanager.moc"
