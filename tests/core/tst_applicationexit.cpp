#include "core/applicationexit.h"

#include <QCoreApplication>
#include <QTest>

#include <QSemaphore>

#include <atomic>
#include <memory>
#include <thread>

// Handlers run when the application object is destroyed, newest first, once; a removed one
// never runs. Each case makes its own application object.
class TestApplicationExit : public QObject
{
    Q_OBJECT

private slots:
    void handlersRunAtTheApplicationsEnd_data();
    void handlersRunAtTheApplicationsEnd();
    void aLaterApplicationRunsItsOwn();
    void handlerWaitsForAThreadThatAddsAndRemoves();
    void removingARunningHandlerInterruptsIt_data();
    void removingARunningHandlerInterruptsIt();
};

void TestApplicationExit::handlersRunAtTheApplicationsEnd_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("newest first") << QString() << QStringList{"c", "b", "a"};
    QTest::newRow("removed before the end") << "remove b" << QStringList{"c", "a"};
    QTest::newRow("replaced") << "replace b" << QStringList{"c", "b2", "a"};
    QTest::newRow("a handler removes an older one") << "c removes a" << QStringList{"c", "b"};
}

void TestApplicationExit::handlersRunAtTheApplicationsEnd()
{
    QFETCH(QString, action);
    QFETCH(QStringList, expected);

    int argc = 1;
    char name[] = "tst_applicationexit";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    int owners[3] = {};
    QStringList ran;
    ApplicationExit::add(&owners[0], [&] { ran << "a"; });
    ApplicationExit::add(&owners[1], [&] { ran << "b"; });
    ApplicationExit::add(&owners[2], [&] {
        ran << "c";
        if (action == QLatin1String("c removes a"))
            ApplicationExit::remove(&owners[0]);
    });
    if (action == QLatin1String("remove b"))
        ApplicationExit::remove(&owners[1]);
    if (action == QLatin1String("replace b"))
        ApplicationExit::add(&owners[1], [&] { ran << "b2"; });

    QVERIFY(ran.isEmpty());
    app.reset();
    QCOMPARE(ran, expected);
    // Once run, they are gone.
    for (int& owner : owners)
        ApplicationExit::remove(&owner);
}

void TestApplicationExit::aLaterApplicationRunsItsOwn()
{
    int argc = 1;
    char name[] = "tst_applicationexit";
    char* argv[] = {name, nullptr};
    int owner = 0;
    int runs = 0;
    for (int round = 0; round < 2; ++round) {
        auto app = std::make_unique<QCoreApplication>(argc, argv);
        ApplicationExit::add(&owner, [&] { ++runs; });
        app.reset();
        QCOMPARE(runs, round + 1);
    }
}

// A handler may wait for another thread that meanwhile adds and removes handlers of its own (a
// database's close waiting for a batch whose thread makes and deletes another database), so the
// handlers run outside the list's lock. Removing the owner of the running handler still returns
// only once that handler has returned.
void TestApplicationExit::handlerWaitsForAThreadThatAddsAndRemoves()
{
    int argc = 1;
    char name[] = "tst_applicationexit";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    int waiting = 0;
    int other = 0;
    QSemaphore handlerRuns;
    QSemaphore threadDone;
    bool threadWaitedFor = false;
    std::atomic<bool> handlerEnded{false};
    bool endedBeforeRemoved = false;
    ApplicationExit::add(&waiting, [&] {
        handlerRuns.release();
        threadWaitedFor = threadDone.tryAcquire(1, 30000);
        handlerEnded = true;
    });
    std::thread thread([&] {
        handlerRuns.acquire();
        ApplicationExit::add(&other, [] {});
        ApplicationExit::remove(&other);
        threadDone.release();
        ApplicationExit::remove(&waiting);
        endedBeforeRemoved = handlerEnded.load();
    });
    app.reset();
    thread.join();
    QVERIFY(threadWaitedFor);
    QVERIFY(endedBeforeRemoved);
}

// A thread removes an owner while the exit runs the handlers: a handler that runs and waits for
// that thread is interrupted, on the removing thread, and removal returns once it has returned; a
// handler that has not run yet, or has already returned, is not interrupted.
void TestApplicationExit::removingARunningHandlerInterruptsIt_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("interrupts");
    QTest::addColumn<QStringList>("ran");
    QTest::newRow("while it waits for the remover") << "running" << 1 << QStringList{"removed", "blocker"};
    QTest::newRow("before it has run") << "not yet run" << 0 << QStringList{"blocker"};
    QTest::newRow("after it has returned") << "returned" << 0 << QStringList{"removed", "blocker"};
}

void TestApplicationExit::removingARunningHandlerInterruptsIt()
{
    QFETCH(QString, when);
    QFETCH(int, interrupts);
    QFETCH(QStringList, ran);
    int argc = 1;
    char name[] = "tst_applicationexit";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    int removed = 0;
    int blocker = 0;
    QSemaphore remove;        // the thread may remove `removed` now
    QSemaphore removerDone;   // it has
    QSemaphore interruptedWait;
    QStringList handlersRan;
    std::atomic<int> interruptCount{0};
    std::atomic<bool> interruptOnRemover{false};
    bool waitEnded = false;
    std::atomic<bool> handlerReturned{false};
    bool returnedBeforeRemoval = false;
    std::thread::id remover;
    auto addRemoved = [&] {
        ApplicationExit::add(
            &removed,
            [&] {
                handlersRan << "removed";
                if (when == QLatin1String("running")) {
                    remove.release();
                    // Only the interrupt ends this wait (the remover waits for it to end).
                    waitEnded = interruptedWait.tryAcquire(1, 60000);
                }
                handlerReturned = true;
            },
            [&] {
                ++interruptCount;
                interruptOnRemover = std::this_thread::get_id() == remover;
                interruptedWait.release();
            });
    };
    auto addBlocker = [&] {
        ApplicationExit::add(&blocker, [&] {
            handlersRan << "blocker";
            remove.release();
            removerDone.tryAcquire(1, 60000);
        });
    };
    // Newest first: `removed` runs before the blocker only when added after it.
    if (when == QLatin1String("not yet run")) {
        addRemoved();
        addBlocker();
    } else {
        addBlocker();
        addRemoved();
    }
    std::thread thread([&] {
        remover = std::this_thread::get_id();
        remove.acquire();
        ApplicationExit::remove(&removed);
        returnedBeforeRemoval = !handlerReturned.load() && when == QLatin1String("running");
        removerDone.release();
    });
    app.reset();
    thread.join();
    ApplicationExit::remove(&blocker);
    QCOMPARE(handlersRan, ran);
    QCOMPARE(interruptCount.load(), interrupts);
    QVERIFY(!returnedBeforeRemoval);
    if (interrupts) {
        QVERIFY(waitEnded);
        QVERIFY(interruptOnRemover.load());
    }
}

QTEST_APPLESS_MAIN(TestApplicationExit)
#include "tst_applicationexit.moc"
