/*
 * Keeps a bounded journal of incoming queries and passes a subclass's signals on at once, not at
 * all, or from a thread of its own. Subclasses feed it through record() and deliver(); the waiting
 * methods sleep on one shared condition that new journal entries and finished deliveries wake. One
 * mutex guards the journal, the settings and the pending count, another the subclass's data.
 * stopDeliveries() has to run before the subclass's members go, since a delivery may still use
 * them.
 */
#include "services/queryservice.h"

#include "services/servicefactory.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

class QueryServicePrivate
{
public:
    // Runs after the signal has been emitted, so a waiter that sees the count at zero knows that
    // directly connected slots have returned.
    void finishDelivery()
    {
        QMutexLocker locker(&journalMutex);
        --pendingDeliveries;
        // Waiters for calls, for deliveries and for the thread id share this condition, so all are
        // woken and each tests its own case again.
        changed.wakeAll();
    }

    mutable QMutex dataMutex;
    mutable QMutex journalMutex; // journal, delivery settings and the pending count
    mutable QWaitCondition changed;
    QList<QueryService::Call> journal;
    QueryService::Delivery delivery = QueryService::Synchronous;
    int delay = 0;
    int pendingDeliveries = 0;
    QThread thread;
    QObject* relay = nullptr; // lives in `thread`; posts and times the Later deliveries
    Qt::HANDLE threadId = nullptr;
    bool stopped = false;
};

QueryService::QueryService(QObject* parent)
    : QObject(parent)
    , d(new QueryServicePrivate)
{
    d->thread.setObjectName(QStringLiteral("QueryService.Delivery"));
    d->relay = new QObject;
    d->relay->moveToThread(&d->thread);
    d->thread.start();
    // Posted, so that the thread stores its own id once its event loop runs; until then
    // deliveryThread() waits.
    QMetaObject::invokeMethod(d->relay, [this] {
        QMutexLocker locker(&d->journalMutex);
        d->threadId = QThread::currentThreadId();
        d->changed.wakeAll();
    }, Qt::QueuedConnection);
}

QueryService::~QueryService()
{
    stopDeliveries();
}

void QueryService::stopDeliveries()
{
    {
        QMutexLocker locker(&d->journalMutex);
        // The base destructor calls this again after a subclass has done so; the second call ends
        // here.
        if (d->stopped)
            return;
        d->stopped = true;
    }
    // Deleted here once its thread has ended, with the deliveries still posted to it: a deferred
    // delete is not run in a thread whose events are no longer delivered (after the application
    // object has gone, as when a host keeps a service beyond main).
    d->thread.quit();
    // journalMutex must be free here: a delivery that is still running ends in finishDelivery(),
    // which takes it, and the thread could not end otherwise.
    d->thread.wait();
    delete d->relay;
    d->relay = nullptr;
}

bool QueryService::registerService()
{
    // The name comes from the virtual metaObject(), so call this on a fully constructed object;
    // within this base's constructor it would still be QueryService.
    return ServiceFactory::registerService(this);
}

QList<QueryService::Call> QueryService::calls() const
{
    QMutexLocker locker(&d->journalMutex);
    return d->journal;
}

QList<QueryService::Call> QueryService::calls(const QByteArray& name) const
{
    QMutexLocker locker(&d->journalMutex);
    QList<Call> result;
    for (const Call& call : qAsConst(d->journal)) {
        if (call.name == name)
            result.append(call);
    }
    return result;
}

int QueryService::callCount(const QByteArray& name) const
{
    return calls(name).size();
}

void QueryService::clearCalls()
{
    QMutexLocker locker(&d->journalMutex);
    d->journal.clear();
}

bool QueryService::waitForCall(const QByteArray& name, int count, int timeoutMs) const
{
    // One deadline covers the whole wait, so wake-ups caused by other calls do not extend it.
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&d->journalMutex);
    for (;;) {
        // Counted afresh after each wake-up, because clearCalls() or the journal limit may have
        // taken away entries seen before.
        int seen = 0;
        for (const Call& call : qAsConst(d->journal)) {
            if (call.name == name)
                ++seen;
        }
        if (seen >= count)
            return true;
        if (!d->changed.wait(&d->journalMutex, deadline))
            return false;
    }
}

void QueryService::setDelivery(Delivery delivery)
{
    QMutexLocker locker(&d->journalMutex);
    d->delivery = delivery;
}

QueryService::Delivery QueryService::delivery() const
{
    QMutexLocker locker(&d->journalMutex);
    return d->delivery;
}

void QueryService::setDeliveryDelay(int milliseconds)
{
    QMutexLocker locker(&d->journalMutex);
    d->delay = qMax(0, milliseconds);
}

int QueryService::deliveryDelay() const
{
    QMutexLocker locker(&d->journalMutex);
    return d->delay;
}

Qt::HANDLE QueryService::deliveryThread() const
{
    QMutexLocker locker(&d->journalMutex);
    while (!d->threadId && !d->stopped)
        d->changed.wait(&d->journalMutex);
    return d->threadId;
}

bool QueryService::waitForDeliveries(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&d->journalMutex);
    while (d->pendingDeliveries > 0 && !d->stopped) {
        if (!d->changed.wait(&d->journalMutex, deadline))
            return false;
    }
    // Deliveries dropped by a stop are never counted down, so the result is then false.
    return d->pendingDeliveries == 0;
}

void QueryService::record(const QByteArray& name, const QVariantList& arguments) const
{
    QMutexLocker locker(&d->journalMutex);
    // With 10000 entries the oldest goes before the new one is added, so the size stays at 10000.
    if (d->journal.size() >= JournalLimit)
        d->journal.removeFirst();
    d->journal.append(Call{name, arguments, QThread::currentThreadId()});
    d->changed.wakeAll();
}

void QueryService::deliver(std::function<void()> emitSignal)
{
    Delivery delivery;
    int delay;
    QObject* relay;
    {
        QMutexLocker locker(&d->journalMutex);
        if (d->stopped)
            return;
        delivery = d->delivery;
        delay = d->delay;
        relay = d->relay;
        // Counted before the post and under the same lock as the settings, so a
        // waitForDeliveries() that follows cannot miss it.
        if (delivery == Later)
            ++d->pendingDeliveries;
    }
    // The lock is released by now: a slot may call back into calls() or setDelivery(), which take
    // it.
    switch (delivery) {
    case Synchronous:
        emitSignal();
        break;
    case Never:
        break;
    case Later: {
        QueryServicePrivate* priv = d.get();
        auto run = [priv, emitSignal] {
            emitSignal();
            priv->finishDelivery();
        };
        QMetaObject::invokeMethod(relay, [relay, delay, run] {
            if (delay > 0)
                QTimer::singleShot(delay, relay, run);
            else
                run();
        }, Qt::QueuedConnection);
        break;
    }
    }
}

QMutex& QueryService::dataMutex() const
{
    return d->dataMutex;
}
