#pragma once

#include "contextdatabase/private/callfailure_p.h"

#include <QString>
#include <QtGlobal>

// What the library keeps for each thread, released as the thread ends. A thread's id (and the
// address of its QThread) is given to a new thread once the old one has ended, so nothing is
// kept by it: a thread is told apart by its serial number, which no other thread of the process
// ever gets, and what belongs to a thread alone lives in that thread's own storage. Any thread.
class ThreadState
{
public:
    // The calling thread's number, never given to another thread of the process (never 0).
    static quint64 serial();
    // A number for a new owner of per-thread state (a database object), never given again.
    static quint64 newOwner();

    // The calling thread's last error for `owner`; NoError when its last call succeeded, or it
    // made none.
    static CallError lastError(quint64 owner);
    // Keeps `error` (NoError: forgets it) as the calling thread's last error for `owner`.
    static void setLastError(quint64 owner, const CallError& error);
};
