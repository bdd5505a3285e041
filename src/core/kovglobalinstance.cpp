#include "core/kovglobalinstance.h"
#include "core/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"

#include <QByteArray>
#include <QHash>
#include <QStack>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <thread>

AbstractSingleton::~AbstractSingleton() = default;

void AbstractSingleton::virtual_hook(int id, void* data)
{
    Q_UNUSED(id)
    Q_UNUSED(data)
}

class SingletonTrackerPrivate
{
public:
    virtual ~SingletonTrackerPrivate()
    {
        clear();
    }

    void insert(const char* name, AbstractSingleton* singleton);
    AbstractSingleton* at(const char* name);
    void erase(const char* name);
    void clear();
    bool isEmpty() const { return hash.isEmpty(); }

    QHash<QByteArray, AbstractSingleton*> hash;
    QStack<QByteArray> stack;
    // Threads may still call the registry while the process exits, after Qt has freed its own
    // globals: a Qt lock keeps the state of a contended wait in such a global pool. The standard
    // lock keeps all of its state in itself, and the registry is never destroyed.
    std::shared_mutex lock;
    // The thread holding the write lock, so that re-entrance from a singleton's destructor is
    // reported instead of hanging for ever; a plain id, since Qt's thread objects end at exit too.
    std::atomic<std::thread::id> writer{};

private:
    void lockForWrite(const char* signature, const char* name);
    void unlockWrite();
};

namespace {

void reportDeadlock(const char* signature, const char* name)
{
    if (name)
        QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcKovCore().categoryName())
            .fatal("Deadlock: in %s with %s", signature, name);
    else
        QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcKovCore().categoryName())
            .fatal("Deadlock: in %s", signature);
}

} // namespace

void SingletonTrackerPrivate::lockForWrite(const char* signature, const char* name)
{
    if (writer.load(std::memory_order_acquire) == std::this_thread::get_id())
        reportDeadlock(signature, name);
    lock.lock();
    writer.store(std::this_thread::get_id(), std::memory_order_release);
}

void SingletonTrackerPrivate::unlockWrite()
{
    writer.store(std::thread::id(), std::memory_order_release);
    lock.unlock();
}

void SingletonTrackerPrivate::insert(const char* name, AbstractSingleton* singleton)
{
    lockForWrite("void SingletonTrackerPrivate::insert(const char*, AbstractSingleton*)", name ? name : "");
    const QByteArray key(name);
    hash.insert(key, singleton);
    stack.push(key);
    unlockWrite();
}

AbstractSingleton* SingletonTrackerPrivate::at(const char* name)
{
    if (writer.load(std::memory_order_acquire) == std::this_thread::get_id())
        reportDeadlock("AbstractSingleton* SingletonTrackerPrivate::at(const char*)", name ? name : "");
    std::shared_lock<std::shared_mutex> locker(lock);
    return hash.value(QByteArray(name), nullptr);
}

void SingletonTrackerPrivate::erase(const char* name)
{
    lockForWrite("void SingletonTrackerPrivate::erase(const char*)", name ? name : "");
    const QByteArray key(name);
    AbstractSingleton* holder = hash.value(key, nullptr);
    if (holder) {
        delete holder;
        hash.remove(key);
        const int oldest = stack.indexOf(key);
        if (oldest >= 0)
            stack.remove(oldest);
    }
    unlockWrite();
}

void SingletonTrackerPrivate::clear()
{
    lockForWrite("void SingletonTrackerPrivate::clear()", nullptr);
    while (!hash.isEmpty() && !stack.isEmpty()) {
        const QByteArray key = stack.top();
        AbstractSingleton* holder = hash.value(key, nullptr);
        if (holder)
            delete holder;
        stack.pop();
        // A name registered again later still sits lower on the stack; its entry goes now.
        hash.remove(key);
    }
    hash.clear();
    stack.clear();
    unlockWrite();
}

namespace {

// Set once the registry's holders were torn down at exit: from then on the registry reports
// itself gone, as a destroyed global would.
QAtomicInt registryTornDown;

void tearDownRegistry();

// The registry follows the lifetime rule (it is never destroyed, so a thread that still calls it
// while the process exits finds its lock and tables intact); what it holds is torn down by an exit
// handler registered on first use, so that the singletons end in order, the last registered first.
SingletonTracker* globalTracker()
{
    static Kov::NeverDestroyed<SingletonTracker> tracker;
    static const bool teardownRegistered = std::atexit(tearDownRegistry) == 0;
    Q_UNUSED(teardownRegistered)
    return registryTornDown.loadAcquire() ? nullptr : &tracker.get();
}

void tearDownRegistry()
{
    SingletonTracker::clear();
    registryTornDown.storeRelease(1);
}

} // namespace

SingletonTracker::SingletonTracker()
    : d(new SingletonTrackerPrivate)
{
}

SingletonTracker::~SingletonTracker() = default;

void SingletonTracker::insert(const char* name, AbstractSingleton* singleton)
{
    if (SingletonTracker* tracker = globalTracker())
        tracker->d->insert(name, singleton);
}

AbstractSingleton* SingletonTracker::at(const char* name)
{
    SingletonTracker* tracker = globalTracker();
    return tracker ? tracker->d->at(name) : nullptr;
}

void SingletonTracker::erase(const char* name)
{
    if (SingletonTracker* tracker = globalTracker())
        tracker->d->erase(name);
}

void SingletonTracker::clear()
{
    if (SingletonTracker* tracker = globalTracker())
        tracker->d->clear();
}

bool SingletonTracker::isEmpty()
{
    SingletonTracker* tracker = globalTracker();
    return tracker ? tracker->d->isEmpty() : true;
}
