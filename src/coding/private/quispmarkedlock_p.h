#pragma once

/* Bounded waits with holder marks, for the access object's lock and the creation semaphore. Not
 * part of the interface. */

#include "coding/kovcoding_export.h"
#include "coding/quispshaccobj.h"

#include <stdint.h>

/* A lock that processes share, as the marked waits use it: never through a blocking call of its
 * own, whose state a process that ended may have left inconsistent. */
typedef struct QuispMarkedLock {
    int (*tryTake)(void* lock); /* 0, or an error number (EBUSY, EAGAIN: held by another) */
    int (*release)(void* lock); /* 0 or an error number */
    int (*takeOver)(void* lock); /* makes a lock whose holders have all ended the caller's */
    void* lock;
    int exclusive;    /* one holder at a time (the write lock, the semaphore) */
    int recoverStale; /* take over a lock whose holders have ended; else EOWNERDEAD */
    int announce;     /* with recoverStale: marks, while it waits and holds, that a page is coming */
} QuispMarkedLock;

/* Milliseconds on the monotonic clock. */
int64_t quispMarkedLock_nowMs(void);
/* Takes `lock` by the marked protocol of quispmarkedlock.c before `deadlineMs` (monotonic); 0,
 * ETIMEDOUT, EOWNERDEAD (its holder ended and it is not recovered here: at once when no recovering
 * writer is on its way, else when that writer has not let the lock go by the deadline) or another
 * error number.
 * Without a descriptor (fd < 0) it only tries until the deadline, without marks. */
int quispMarkedLock_take(int fd, const QuispMarkedLock* lock, int64_t deadlineMs);
/* Releases a lock taken with quispMarkedLock_take(), then the caller's mark. */
int quispMarkedLock_release(int fd, const QuispMarkedLock* lock);
/* QuispShAccObj_lockMarked() with a deadline (monotonic ms) instead of a time-out, for a caller
 * whose whole call is bounded. */
int quispShAccObj_lockMarkedUntil(QuispShAccObj* object, int fd, int write, int64_t deadlineMs, int recoverStale);

#ifdef __cplusplus
extern "C" {
#endif
/* Tests: `coming` is called when a recovering writer has marked that it is on its way, before its
 * first attempt; `await` when a reader that met a dead holder's lock begins to wait for such a
 * writer (once per take). Null removes them; process-wide, set while no lock is taken. */
KOVCODING_AUTOTEST_EXPORT void quispMarkedLock_setHooks(void (*coming)(void* context), void* comingContext,
                                                        void (*await)(void* context), void* awaitContext);
#ifdef __cplusplus
}
#endif
