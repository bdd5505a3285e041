#define _GNU_SOURCE
/* Bounded waits for a lock that processes share, with marks that tell a holder that has ended
 * from a live one: the access object's lock (QuispShAccObj_lockMarked) and the creation
 * semaphore.
 *
 * A process may be killed at any instant, also while it holds the lock or is inside one of the
 * lock's own calls. The lock's state then keeps what that process left: a reader count that
 * never goes down, a writer that never leaves, or waiter bits that make the C library's blocking
 * calls spin past their time-out. So the lock is only ever tried, never waited for inside the
 * library: each attempt either takes it at once or leaves its state as it was, and the wait is
 * ours, bounded by the clock with a growing pause between attempts.
 *
 * Every holder of ours also holds a mark that the kernel takes away when its process ends: a
 * shared record lock (on its own open file description) on a byte beyond the object's end, one
 * byte for readers and one for writers. Two rules make the marks tell the truth:
 *  - an attempt is made only while the attempting process holds the gate byte shared, and a
 *    successful attempt sets its holder mark before it lets the gate go;
 *  - a holder releases the lock before it drops its mark.
 * So a process that holds the gate exclusively sees, in the holder bytes, every live holder; when
 * there is none and the lock cannot be taken, whatever holds it has ended. A writer then
 * initialises the lock afresh and takes it, at once; a reader says so at once: a writer that ended
 * while it held the lock may have left the page half-written, and the next writer's page is
 * waited for rather than this one served. A holder that does not mark itself (a blocking call of
 * QuispShAccObj_timedLockWrite() or of another program) cannot be told from one that has ended;
 * it is given a moment (STALE_GRACE_MS) of the state staying so before it is counted as ended.
 *
 * A writer that recovers also marks, from its first attempt until it lets the lock go, that it is
 * on its way (a fourth byte). A reader that meets a dead writer's lock while such a writer lives
 * waits (within its bound) for that writer's whole page instead of failing at once: the state
 * says a page is coming, so the wait is not a guess. */
#include "coding/quispshaccobj.h"

#include "coding/private/quisplog_p.h"
#include "coding/private/quispmarkedlock_p.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define MARK_GATE_BYTE (QUISP_SHACCOBJ_MARK_OFFSET)
#define MARK_READER_BYTE (QUISP_SHACCOBJ_MARK_OFFSET + 1)
#define MARK_WRITER_BYTE (QUISP_SHACCOBJ_MARK_OFFSET + 2)
#define MARK_COMING_BYTE (QUISP_SHACCOBJ_MARK_OFFSET + 3)
/* How long a lock must stay taken with no live marked holder before its holder counts as ended. */
#define STALE_GRACE_MS 5
/* The pause between attempts grows from the first to the last, in microseconds: short for a copy
 * of the page, which is what a holder usually does, and small beside every bound. */
#define PAUSE_FIRST_US 20
#define PAUSE_LAST_US 2000
/* How long a writer keeps new holders out at a time while the holders it found leave. */
#define GATE_HOLD_MS 20

static void (*s_comingHook)(void*) = 0;
static void* s_comingContext = 0;
static void (*s_awaitHook)(void*) = 0;
static void* s_awaitContext = 0;

void quispMarkedLock_setHooks(void (*coming)(void* context), void* comingContext, void (*await)(void* context),
                              void* awaitContext)
{
    s_comingHook = coming;
    s_comingContext = comingContext;
    s_awaitHook = await;
    s_awaitContext = awaitContext;
}

static int setMarks(int fd, short type, off_t byte, off_t length)
{
    struct flock mark;
    memset(&mark, 0, sizeof mark);
    mark.l_type = type;
    mark.l_whence = SEEK_SET;
    mark.l_start = byte;
    mark.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &mark) == 0 ? 0 : errno;
}

static int setMark(int fd, short type, off_t byte)
{
    return setMarks(fd, type, byte, 1);
}

/* 1 when another open file description holds a mark on `byte` (or the look failed). */
static int markedByOthers(int fd, off_t byte)
{
    struct flock probe;
    memset(&probe, 0, sizeof probe);
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = byte;
    probe.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return 1;
    return probe.l_type != F_UNLCK;
}

static int busy(int error)
{
    return error == EBUSY || error == EAGAIN || error == EACCES || error == EINTR;
}

int64_t quispMarkedLock_nowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static off_t holderByte(const QuispMarkedLock* lock)
{
    return lock->exclusive ? MARK_WRITER_BYTE : MARK_READER_BYTE;
}

/* Marks the caller as the holder of the lock it has just taken; a mark that cannot be set gives
 * the lock back. With the gate held. */
static int markTaken(int fd, const QuispMarkedLock* lock)
{
    const int error = setMark(fd, F_RDLCK, holderByte(lock));
    if (error != 0)
        lock->release(lock->lock);
    return error;
}

/* One attempt, through the gate: 0 (taken and marked), EBUSY or an error number. */
static int tryMarked(int fd, const QuispMarkedLock* lock)
{
    int error = setMark(fd, F_RDLCK, MARK_GATE_BYTE);
    if (error == 0) {
        error = lock->tryTake(lock->lock);
        if (error == 0)
            error = markTaken(fd, lock);
        setMark(fd, F_UNLCK, MARK_GATE_BYTE);
    }
    return busy(error) ? EBUSY : error;
}

static void pauseUs(int64_t us)
{
    struct timespec pause;
    pause.tv_sec = (time_t)(us / 1000000);
    pause.tv_nsec = (long)(us % 1000000) * 1000L;
    nanosleep(&pause, 0);
}

/* With the gate closed: 0 (taken and marked), EBUSY, or another answer of the lock. *stale
 * becomes 1 when no live process holds the lock and it cannot be taken; then, when `act`, the
 * lock is taken over (recoverStale) or EOWNERDEAD answered. */
static int tryBehindGate(int fd, const QuispMarkedLock* lock, int act, int* stale)
{
    int result = lock->tryTake(lock->lock);
    *stale = 0;
    if (result == 0)
        return markTaken(fd, lock);
    if (!busy(result))
        return result;
    if (markedByOthers(fd, MARK_READER_BYTE) || markedByOthers(fd, MARK_WRITER_BYTE))
        return EBUSY;
    if (act && !lock->recoverStale && markedByOthers(fd, MARK_COMING_BYTE))
        return EAGAIN; /* a live writer is taking it over: its page is waited for */
    *stale = 1;
    if (act && lock->recoverStale) {
        result = lock->takeOver(lock->lock);
        return result == 0 ? markTaken(fd, lock) : result;
    }
    return act ? EOWNERDEAD : EBUSY;
}

/* Closes the gate and looks whether a live process holds the lock; *stale as tryBehindGate().
 * An exclusive taker keeps the gate closed for a moment (GATE_HOLD_MS) while the holders it
 * found leave, so that new readers cannot keep a writer out for ever; only for a moment, so that
 * a holder that stopped keeps new readers out no longer than that. Answers 0 (taken and marked),
 * EBUSY (go on waiting) or another error number. */
static int lookBehindGate(int fd, const QuispMarkedLock* lock, int act, int* stale)
{
    int result;
    int64_t pause = PAUSE_FIRST_US;
    const int64_t reopen = quispMarkedLock_nowMs() + (lock->exclusive ? GATE_HOLD_MS : 0);
    *stale = 0;
    if (setMark(fd, F_WRLCK, MARK_GATE_BYTE) != 0)
        return EBUSY; /* another process is taking the lock or looking */
    for (;;) {
        result = tryBehindGate(fd, lock, act, stale);
        if (result != EBUSY || *stale || quispMarkedLock_nowMs() >= reopen)
            break;
        pauseUs(pause);
        if (pause < PAUSE_LAST_US)
            pause *= 2;
    }
    setMark(fd, F_UNLCK, MARK_GATE_BYTE);
    return result;
}

/* quispMarkedLock_take() without the mark that says a recovering writer is on its way. */
static int takeMarked(int fd, const QuispMarkedLock* lock, int64_t deadlineMs)
{
    int64_t pause = PAUSE_FIRST_US;
    int64_t staleSince = -1;
    int awaited = 0;
    for (;;) {
        int64_t now;
        int result = fd >= 0 ? tryMarked(fd, lock) : lock->tryTake(lock->lock);
        if (result == 0 || !busy(result))
            return result;
        now = quispMarkedLock_nowMs();
        if (fd >= 0) {
            int stale = 0;
            const int act = staleSince >= 0 && (now - staleSince >= STALE_GRACE_MS || now >= deadlineMs);
            result = lookBehindGate(fd, lock, act, &stale);
            if (result == EAGAIN) {
                /* Its holder ended and a writer is taking it over: wait for that writer. */
                if (!awaited && s_awaitHook)
                    s_awaitHook(s_awaitContext);
                awaited = 1;
                result = EBUSY;
                staleSince = -1;
                if (now >= deadlineMs)
                    return EOWNERDEAD;
            }
            if (result != EBUSY)
                return result;
            if (!stale)
                staleSince = -1;
            else if (staleSince < 0)
                staleSince = now;
            if (stale && now >= deadlineMs)
                continue; /* act on it once before the time runs out */
        }
        if (now >= deadlineMs)
            return ETIMEDOUT;
        pauseUs(pause < (deadlineMs - now) * 1000 ? pause : (deadlineMs - now) * 1000);
        if (pause < PAUSE_LAST_US)
            pause *= 2;
    }
}

int quispMarkedLock_take(int fd, const QuispMarkedLock* lock, int64_t deadlineMs)
{
    int result;
    const int coming = fd >= 0 && lock->exclusive && lock->recoverStale && lock->announce;
    if (coming && setMark(fd, F_RDLCK, MARK_COMING_BYTE) == 0 && s_comingHook)
        s_comingHook(s_comingContext);
    result = takeMarked(fd, lock, deadlineMs);
    if (coming && result != 0)
        setMark(fd, F_UNLCK, MARK_COMING_BYTE);
    return result;
}

int quispMarkedLock_release(int fd, const QuispMarkedLock* lock)
{
    const int result = lock->release(lock->lock);
    if (fd >= 0)
        setMarks(fd, F_UNLCK, MARK_READER_BYTE, 3);
    return result;
}

/* ---- the access object's lock ---- */

static int tryReadLock(void* lock)
{
    return pthread_rwlock_tryrdlock(&((QuispShAccObj*)lock)->lock);
}

static int tryWriteLock(void* lock)
{
    return pthread_rwlock_trywrlock(&((QuispShAccObj*)lock)->lock);
}

static int releaseLock(void* lock)
{
    return pthread_rwlock_unlock(&((QuispShAccObj*)lock)->lock);
}

/* Initialises the lock afresh, unlocked, and takes it for writing: a writer recovers a lock only
 * when it wants it alone. */
static int takeOverLock(void* lock)
{
    pthread_rwlockattr_t attributes;
    int result;
    quispLog("QuispShAccObj_lockMarked", QUISP_LOG_WARNING,
             "the lock was left taken by a process that ended; it is initialised afresh");
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    result = pthread_rwlock_init(&((QuispShAccObj*)lock)->lock, &attributes);
    pthread_rwlockattr_destroy(&attributes);
    return result == 0 ? tryWriteLock(lock) : result;
}

static QuispMarkedLock markedLockOf(QuispShAccObj* object, int write, int recoverStale)
{
    QuispMarkedLock lock;
    lock.tryTake = write ? tryWriteLock : tryReadLock;
    lock.release = releaseLock;
    lock.takeOver = takeOverLock;
    lock.lock = object;
    lock.exclusive = write != 0;
    /* Only a writer recovers: a reader that took over a dead writer's lock would serve the page
     * it left half-written. */
    lock.recoverStale = write && recoverStale;
    lock.announce = lock.recoverStale;
    return lock;
}

int quispShAccObj_lockMarkedUntil(QuispShAccObj* object, int fd, int write, int64_t deadlineMs, int recoverStale)
{
    QuispMarkedLock lock;
    if (!object || fd < 0)
        return EINVAL;
    lock = markedLockOf(object, write, recoverStale);
    return quispMarkedLock_take(fd, &lock, deadlineMs);
}

int QuispShAccObj_lockMarked(QuispShAccObj* object, int fd, int write, int timeoutMs, int recoverStale)
{
    return quispShAccObj_lockMarkedUntil(object, fd, write, quispMarkedLock_nowMs() + (timeoutMs > 0 ? timeoutMs : 0),
                                         recoverStale);
}

int QuispShAccObj_unlockMarked(QuispShAccObj* object, int fd)
{
    QuispMarkedLock lock;
    if (!object || fd < 0)
        return EINVAL;
    lock = markedLockOf(object, 0, 0);
    return quispMarkedLock_release(fd, &lock);
}
