#include "core/kovglobalinstance.h"
#include "core/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"

#include <QAtomicPointer>
#include <QByteArray>
#include <QHash>
#include <QReadWriteLock>
#include <QStack>
#include <QThread>

#include <cstdlib>

AbstractSingleton::~AbstractSingleton() = default;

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
    QReadWriteLock lock;
    // The thread holding the write lock, so that re-entrance from a singleton's destructor is
    // reported instead of hanging for ever.
    QAtomicPointer<QThread> writer;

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
    if (writer.loadAcquire() == QThread::currentThread())
        reportDeadlock(signature, name);
    lock.lockForWrite();
    writer.storeRelease(QThread::currentThread());
}

void SingletonTrackerPrivate::unlockWrite()
{
    writer.storeRelease(nullptr);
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
    if (writer.loadAcquire() == QThread::currentThread())
        reportDeadlock("AbstractSingleton* SingletonTrackerPrivate::at(const char*)", name ? name : "");
    QReadLocker locker(&lock);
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
