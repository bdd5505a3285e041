// The exit guard: what a call holds, and the close when the application object goes.
#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"

#include <vector>

ContextDatabasePrivate::Call::Call(ContextDatabasePrivate* d, Kind kind)
    : m_d(d)
    , m_kind(kind)
    , m_turnRefused(!d->takeTurn(kind, turn))
{
    if (!m_exit)
        return;
    if (kind == Exclusive)
        d->lifecycleLock.lockForWrite();
    else
        d->lifecycleLock.lockForRead();
    m_locked = true;
}

ContextDatabasePrivate::Call::~Call()
{
    if (!m_locked)
        return;
    m_d->lifecycleLock.unlock();
    ThreadEndWatch::exitBeforeWhatExists(ExitAfterCall + m_kind);
}

void ContextDatabasePrivate::close()
{
    const Call call(this, Call::Exclusive);
    if (call.admitted() && !call.turnRefused())
        closeAll();
}

void ContextDatabasePrivate::interruptClose()
{
    closeInterrupted.store(true);
    writers->wakeWaiters();
}

void ContextDatabasePrivate::leaveConnections()
{
    // Kept so that the connections stay reachable to the process's end.
    static Kov::NeverDestroyed<QMutex> mutex;
    static Kov::NeverDestroyed<std::vector<ConnectionPtr>> left;
    QMutexLocker locker(&connectionsMutex);
    QMutexLocker leftLocker(&*mutex);
    for (const ConnectionPtr& connection : qAsConst(connections))
        left->push_back(connection);
    connections.clear();
}
