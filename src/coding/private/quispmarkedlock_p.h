#pragma once

/* Bounded waits with holder marks, for the access object's lock and the creation semaphore. Not
 * part of the interface. */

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
} QuispMarkedLock;

/* Milliseconds on the monotonic clock. */
int64_t quispMarkedLock_nowMs(void);
/* Takes `lock` by the marked protocol of quispmarkedlock.c before `deadlineMs` (monotonic); 0,
 * ETIMEDOUT, EOWNERDEAD (its holder ended and it is not recovered here) or another error number.
 * Without a descriptor (fd < 0) it only tries until the deadline, without marks. */
int quispMarkedLock_take(int fd, const QuispMarkedLock* lock, int64_t deadlineMs);
/* Releases a lock taken with quispMarkedLock_take(), then the caller's mark. */
int quispMarkedLock_release(int fd, const QuispMarkedLock* lock);
/* QuispShAccObj_lockMarked() with a deadline (monotonic ms) instead of a time-out, for a caller
 * whose whole call is bounded. */
int quispShAccObj_lockMarkedUntil(QuispShAccObj* object, int fd, int write, int64_t deadlineMs, int recoverStale);
