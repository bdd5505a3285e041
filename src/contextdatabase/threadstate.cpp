// Per-thread state that goes with its thread.
#include "contextdatabase/private/threadstate_p.h"

#include <QHash>

#include <atomic>

namespace {

std::atomic<quint64> g_threads{0};
std::atomic<quint64> g_owners{0};

// Trivially destructible, so still readable while the thread's other objects are destroyed.
thread_local quint64 t_serial = 0;
thread_local bool t_errorsGone = false;

// Only the errors of owners whose last call on this thread failed.
struct ThreadErrors
{
    QHash<quint64, CallError> byOwner;
    ~ThreadErrors() { t_errorsGone = true; }
};
thread_local ThreadErrors t_errors;

} // namespace

quint64 ThreadState::serial()
{
    if (t_serial == 0)
        t_serial = g_threads.fetch_add(1) + 1;
    return t_serial;
}

quint64 ThreadState::newOwner()
{
    return g_owners.fetch_add(1) + 1;
}

CallError ThreadState::lastError(quint64 owner)
{
    // A call made while the thread's storage is being destroyed has nothing kept.
    if (t_errorsGone)
        return CallError();
    return t_errors.byOwner.value(owner);
}

void ThreadState::setLastError(quint64 owner, const CallError& error)
{
    if (t_errorsGone)
        return;
    if (error.kind == ContextDatabase::NoError)
        t_errors.byOwner.remove(owner);
    else
        t_errors.byOwner.insert(owner, error);
}
