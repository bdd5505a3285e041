#include "core/kovglobalinstance.h"
#include "childprocess.h"
#include "logcapture.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <thread>
#include <unordered_map>

namespace {

QStringList g_deleted;
QMutex g_deletedMutex;

class Recorder : public AbstractSingleton
{
public:
    explicit Recorder(const QString& name) : m_name(name) {}
    ~Recorder() override
    {
        QMutexLocker locker(&g_deletedMutex);
        g_deleted << m_name;
    }

private:
    QString m_name;
};

class Service
{
public:
    static Service* instance() { return Singleton<Service>::instance("Service"); }
    static QAtomicInt constructed;
    static QAtomicInt destroyed;
    Service()
    {
        constructed.ref();
        QThread::msleep(5); // widen the window in which other threads race the creation
    }
    virtual ~Service() { destroyed.ref(); }
};
QAtomicInt Service::constructed;
QAtomicInt Service::destroyed;

// A singleton whose destructor calls back into the registry.
class Reentrant : public AbstractSingleton
{
public:
    ~Reentrant() override { SingletonTracker::at("other"); }
};

// A singleton whose creation the test can hold inside the creation lock.
std::atomic<bool> g_holdCreation{false};
QSemaphore g_creationEntered;
QSemaphore g_creationReleased;

class Slow
{
public:
    static Slow* instance() { return Singleton<Slow>::instance("Slow"); }
    Slow()
    {
        if (g_holdCreation.load()) {
            g_creationEntered.release();
            g_creationReleased.acquire();
        }
    }
};

KOV_CHILD_SCENARIO(createSlow, ChildExit::Immediately)
{
    return Slow::instance() ? 0 : 1;
}

// Two singletons left for the registry's teardown at exit.
KOV_CHILD_SCENARIO(teardownAtExit, ChildExit::RunExitHandlers)
{
    struct Printer : AbstractSingleton {
        explicit Printer(const char* n) : name(n) {}
        ~Printer() override { fprintf(stdout, "%s;", name); }
        const char* name;
    };
    SingletonTracker::insert("first", new Printer("first"));
    SingletonTracker::insert("second", new Printer("second"));
    return 0;
}

// Threads that keep asking the registry while the process exits and tears it down.
KOV_CHILD_SCENARIO(askedWhileExiting, ChildExit::RunExitHandlers)
{
    struct Quiet : AbstractSingleton {
    };
    SingletonTracker::insert("kept", new Quiet);
    constexpr int Askers = 4;
    static std::atomic<int> asking{0};
    for (int i = 0; i < Askers; ++i) {
        std::thread([] {
            SingletonTracker::at("kept");
            ++asking;
            for (;;)
                SingletonTracker::at("kept");
        }).detach();
    }
    while (asking < Askers)
        std::this_thread::yield();
    return 0;
}

// Makes another thread wait for the registry's lock: the main thread holds it (inside an erase,
// whose holder's destructor runs under the lock) until the waiter has come.
void contendRegistry()
{
    static std::atomic<bool> holding{false};
    struct Holding : AbstractSingleton {
        ~Holding() override
        {
            holding = true;
            // The waiter asks as soon as it sees `holding`; this only gives it time to block.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    holding = false;
    SingletonTracker::insert("holding", new Holding);
    std::thread waiter([] {
        while (!holding)
            std::this_thread::yield();
        SingletonTracker::at("holding");
    });
    SingletonTracker::erase("holding");
    waiter.join();
}

// The registry's lock is waited for once while the process runs and once more by an exit handler
// that runs after the globals made meanwhile (the pools of a library's locks among them) are gone.
KOV_CHILD_SCENARIO(contendedAfterGlobalsEnd, ChildExit::RunExitHandlers)
{
    SingletonTracker::isEmpty(); // the registry's own teardown comes last
    std::atexit(contendRegistry);
    contendRegistry();
    return 0;
}

KOV_CHILD_SCENARIO(reentrantTeardown, ChildExit::Immediately)
{
    SingletonTracker::insert("reentrant", new Reentrant);
    SingletonTracker::erase("reentrant");
    return 0;
}

} // namespace

class TestSingleton : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        SingletonTracker::clear();
        g_deleted.clear();
    }

    void emptyRegistry()
    {
        QVERIFY(SingletonTracker::isEmpty());
        QCOMPARE(SingletonTracker::at("missing"), static_cast<AbstractSingleton*>(nullptr));
        SingletonTracker::erase("missing"); // nothing happens
        QVERIFY(g_deleted.isEmpty());
    }

    void clearDeletesLastRegisteredFirst()
    {
        auto* a = new Recorder("A");
        SingletonTracker::insert("A", a);
        SingletonTracker::insert("B", new Recorder("B"));
        SingletonTracker::insert("C", new Recorder("C"));
        QCOMPARE(SingletonTracker::at("A"), static_cast<AbstractSingleton*>(a));
        QVERIFY(!SingletonTracker::isEmpty());
        SingletonTracker::clear();
        QCOMPARE(g_deleted, QStringList({"C", "B", "A"}));
        QVERIFY(SingletonTracker::isEmpty());
    }

    void eraseDeletesOnlyThatHolder()
    {
        SingletonTracker::insert("A", new Recorder("A"));
        SingletonTracker::insert("B", new Recorder("B"));
        SingletonTracker::insert("C", new Recorder("C"));
        SingletonTracker::erase("B");
        QCOMPARE(g_deleted, QStringList({"B"}));
        QCOMPARE(SingletonTracker::at("B"), static_cast<AbstractSingleton*>(nullptr));
        SingletonTracker::clear();
        QCOMPARE(g_deleted, QStringList({"B", "C", "A"}));
    }

    void recreatedAfterErase()
    {
        Service* first = Service::instance();
        QVERIFY(first);
        QCOMPARE(Service::instance(), first);
        QVERIFY(SingletonTracker::at("Service"));
        const int destroyedBefore = Service::destroyed.loadAcquire();
        SingletonTracker::erase("Service");
        QCOMPARE(Service::destroyed.loadAcquire(), destroyedBefore + 1);
        QCOMPARE(Singleton<Service>::peek(), static_cast<Service*>(nullptr));
        Service* second = Service::instance();
        QVERIFY(second);
        QVERIFY(SingletonTracker::at("Service"));
        SingletonTracker::clear();
        QCOMPARE(Singleton<Service>::peek(), static_cast<Service*>(nullptr));
    }

    void manyThreadsCreateOneObject()
    {
        const int constructedBefore = Service::constructed.loadAcquire();
        QThreadPool pool;
        pool.setMaxThreadCount(16);
        QList<QFuture<Service*>> futures;
        for (int i = 0; i < 32; ++i)
            futures << QtConcurrent::run(&pool, [] { return Service::instance(); });
        QSet<Service*> seen;
        for (auto& f : futures)
            seen.insert(f.result());
        QCOMPARE(seen.size(), 1);
        QCOMPARE(Service::constructed.loadAcquire(), constructedBefore + 1);
        // One registration: erasing it once leaves nothing behind.
        SingletonTracker::erase("Service");
        QVERIFY(SingletonTracker::isEmpty());
    }

    void teardownAtExitDeletesInReverseOrder()
    {
        const ChildResult r = runInChildProcess(teardownAtExit);
        QVERIFY2(r.exited && r.exitCode == 0, r.stdErr.constData());
        QCOMPARE(r.stdOut, QByteArray("second;first;"));
    }

    // The registry's lock and tables outlive the exit: a late caller finds them, or finds the
    // registry gone, never freed memory.
    void registryAskedWhileExiting()
    {
        // The exit races the askers: a few runs, so that a registry freed under them shows.
        for (int run = 0; run < 3; ++run) {
            const ChildResult r = runInChildProcess(askedWhileExiting);
            QVERIFY2(r.exited && r.exitCode == 0, r.stdErr.constData());
        }
    }

    // The lock keeps all it needs in itself: a wait for it still works at exit, after the
    // process's other globals have ended.
    void lockWaitedForAtExit()
    {
        const ChildResult r = runInChildProcess(contendedAfterGlobalsEnd);
        QVERIFY2(r.exited && r.exitCode == 0, r.stdErr.constData());
    }

    void reentranceIsFatal()
    {
        const ChildResult r = runInChildProcess(reentrantTeardown);
        QVERIFY(r.signaled || (r.exited && r.exitCode != 0));
        const QByteArray output = r.stdOut + r.stdErr; // whichever stream the logger chose
        QVERIFY2(LogCapture::normalised(QString::fromUtf8(output))
                     .contains(QRegularExpression(QStringLiteral("Deadlock: in [^\n]* with other"))),
                 output.constData());
    }

    // Another thread is inside a creation, holding its lock, when the child starts: the child
    // does not inherit that lock (a fork would, held for good).
    void childStartsWithoutTheTestsLocks()
    {
        g_holdCreation = true;
        std::thread creator([] { Slow::instance(); });
        g_creationEntered.acquire();
        const ChildResult r = runInChildProcess(createSlow);
        g_creationReleased.release();
        creator.join();
        g_holdCreation = false;
        QVERIFY2(r.exited && r.exitCode == 0, r.stdErr.constData());
    }

    void stdHashUsesQtHashWithSeedZero()
    {
        const QString key = QStringLiteral("RECOG_SLOT_Contact");
        QCOMPARE(std::hash<QString>()(key), size_t(qHash(key, 0)));
        std::unordered_map<QString, int> map{{key, 1}};
        QCOMPARE(map.at(key), 1);
    }
};

KOV_TEST_MAIN(TestSingleton)
#include "tst_singleton.moc"
