#include "context/contextmanager.h"
#include "context/strategies/abstractstrategy.h"

#include "services/systemsettings.h"

#include "tempplatformroot.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Runs until aborted; says whether its wait ended by the abort or by its time-out.
class BlockingStrategy : public AbstractStrategy
{
public:
    BlockingStrategy()
        : AbstractStrategy(nullptr, false)
    {
    }
    bool run(RecognizerResult&, RecognizerResult::ResultType) override
    {
        running.release();
        if (!m_aborted.tryAcquire(1, 30000))
            timedOut = true;
        return false;
    }
    ContextManager::StrategyType id() const override { return ContextManager::StrategyContactDetails; }
    void abort() override { m_aborted.release(); }

    QSemaphore running;
    std::atomic<bool> timedOut{false};

private:
    QSemaphore m_aborted;
};

} // namespace

// The manager's end of its run when the application object goes in another thread than the
// manager's. Each case makes its own application object.
class TestContextManagerExit : public QObject
{
    Q_OBJECT

private slots:
    void exitEndsTheRunOfAManagerInAnotherThread();
};

// The application object goes in the main thread while the manager, living in another thread,
// runs a strategy that waits: the exit aborts the strategy and ends the run, and nothing is left
// running once the application object is gone.
void TestContextManagerExit::exitEndsTheRunOfAManagerInAnotherThread()
{
    TempPlatformRoot root;
    QVERIFY(root.isValid());
    SystemSettings::reset();
    int argc = 1;
    char name[] = "tst_contextmanagerexit";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QSemaphore ready;
    QSemaphore appGone;
    bool runLeft = true;
    bool strategyTimedOut = true;
    std::thread managerThread([&] {
        auto manager = std::make_unique<ContextManager>();
        if (AbstractStrategy* own = manager->strategy(ContextManager::StrategyContactDetails)) {
            manager->remove(own);
            delete own;
        }
        auto* strategy = new BlockingStrategy;
        manager->add(strategy);
        manager->analyze(RecognizerResult::Recognized, RecognizerResult());
        strategy->running.acquire();
        ready.release();
        appGone.acquire();
        runLeft = manager->isProcessing();
        strategyTimedOut = strategy->timedOut.load();
        manager.reset();
    });
    ready.acquire();
    app.reset();
    appGone.release();
    managerThread.join();
    SystemSettings::reset();
    QVERIFY(!runLeft);
    QVERIFY(!strategyTimedOut);
}

QTEST_APPLESS_MAIN(TestContextManagerExit)
#include "tst_contextmanagerexit.moc"
