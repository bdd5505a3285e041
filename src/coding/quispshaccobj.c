#define _GNU_SOURCE
#include "coding/quispshaccobj.h"

#include "coding/private/quisplog_p.h"
#include "coding/private/quispshaccobj_p.h"
#include "coding/quisppagename.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* The timed waits' deadlines are time(0) plus the time-out: with a 32-bit time_t they would wrap
 * in January 2038 and a wait would end at once or never. The build gives 32-bit targets 64-bit time. */
_Static_assert(sizeof(time_t) >= 8, "the coding access needs a 64-bit time_t");

#define SOURCE_NAME "quispshaccobj"
/* Every user's reader takes the lock inside the object, so every user needs write access. */
#define ACCESS_OBJECT_MODE 0666

/* ---- operating-system wrappers ---- */

static const char* nameOrNull(const char* name)
{
    return name ? name : "NULL";
}

static int openSharedMemory(const char* function, const char* name, int flags, mode_t mode, QuispLogLevel missingLevel)
{
    const int fd = shm_open(name ? name : "", flags, mode);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            quispLog(function, missingLevel,
                     "shm_open('%s'): failed as shared memory object does not exist, to be created",
                     nameOrNull(name));
        else
            quispLog(function, QUISP_LOG_ERROR, "shm_open('%s'): failed with <%d|%s>", nameOrNull(name), error,
                     strerror(error));
        errno = error;
    }
    return fd;
}

int QUISPPAGE_OPEN_SHARED_MEMORY_RONLY(const char* name)
{
    return openSharedMemory("QUISPPAGE_OPEN_SHARED_MEMORY_RONLY", name, O_RDONLY, 0444, QUISP_LOG_WARNING);
}

int QUISPPAGE_OPEN_SHARED_MEMORY_RWRITE(const char* name)
{
    return openSharedMemory("QUISPPAGE_OPEN_SHARED_MEMORY_RWRITE", name, O_RDWR, ACCESS_OBJECT_MODE,
                            QUISP_LOG_WARNING);
}

int QUISPPAGE_CREATE_SHARED_MEMORY(const char* name, uint32_t size)
{
    static const char* const function = "QUISPPAGE_CREATE_SHARED_MEMORY";
    int fd;
    (void)size;
    /* Exclusive: an object that exists (and may hold a live lock) is never taken over. */
    fd = shm_open(name ? name : "", O_RDWR | O_CREAT | O_EXCL, ACCESS_OBJECT_MODE);
    if (fd < 0) {
        const int error = errno;
        quispLog(function, QUISP_LOG_ERROR, "shm_open('%s'): failed with <%d|%s>", nameOrNull(name), error,
                 strerror(error));
        errno = error;
        return fd;
    }
    /* The process's umask must not take other users' access away. */
    fchmod(fd, ACCESS_OBJECT_MODE);
    return fd;
}

int QUISPPAGE_RESIZE_SHARED_MEMORY(int fd, uint32_t size)
{
    static const char* const function = "QUISPPAGE_RESIZE_SHARED_MEMORY";
    int warned = 0;
    for (;;) {
        if (ftruncate(fd, (off_t)size) == 0)
            return 1;
        if (errno != EINTR)
            break;
        if (!warned) {
            quispLog(function, QUISP_LOG_WARNING, "QUISPPAGE_EINTR_COND");
            warned = 1;
        }
    }
    quispLog(function, QUISP_LOG_ERROR, "ftruncate(): failed with <%d|%s>", errno, strerror(errno));
    return 0;
}

void* QUISPPAGE_MAP_SHARED_MEMORY_RONLY(int fd, uint32_t size)
{
    return mmap(0, size, PROT_READ, MAP_PRIVATE, fd, 0);
}

void* QUISPPAGE_MAP_SHARED_MEMORY_RWRITE(int fd, uint32_t size)
{
    return mmap(0, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
}

int QUISPPAGE_UNMAP_SHARED_MEMORY(void* address, uint32_t size)
{
    return munmap(address, size) == 0;
}

int QUISPPAGE_CLOSE_SHARED_MEMORY(int fd)
{
    /* On Linux a close interrupted by a signal has closed the descriptor all the same; closing it
     * again could close a descriptor another thread has just opened. */
    if (close(fd) == 0 || errno == EINTR)
        return 1;
    quispLog("QUISPPAGE_CLOSE_SHARED_MEMORY", QUISP_LOG_ERROR, "close(): failed with <%d|%s>", errno,
             strerror(errno));
    return 0;
}

int QUISPPAGE_ERASE_SHARED_MEMORY(const char* name)
{
    if (shm_unlink(name ? name : "") == 0)
        return 1;
    quispLog("QUISPPAGE_ERASE_SHARED_MEMORY", QUISP_LOG_ERROR, "shm_unlink(): failed with <%d|%s>", errno,
             strerror(errno));
    return 0;
}

/* sem_open() applies the umask to a semaphore it creates, and gives no descriptor to fchmod().
 * The creator sets the mode through the semaphore's file, where the C library keeps it. */
static void setSemaphoreMode(const char* function, const char* name)
{
    char path[256];
    const int error = errno;
    const char* base = (name && name[0] == '/') ? name + 1 : (name ? name : "");
    if (snprintf(path, sizeof path, "/dev/shm/sem.%s", base) < (int)sizeof path
        && chmod(path, ACCESS_OBJECT_MODE) != 0)
        quispLog(function, QUISP_LOG_WARNING, "chmod('%s'): failed with <%d|%s>", path, errno, strerror(errno));
    errno = error;
}

/* Opens the semaphore, creating it when absent. Between another process's creation and its
 * chmod() the semaphore may still refuse this user, so that refusal is retried for a moment. */
static sem_t* openOrCreateSemaphore(const char* function, const char* name)
{
    const char* semName = name ? name : "";
    int attempts = 0;
    for (;;) {
        sem_t* sem = sem_open(semName, O_CREAT | O_EXCL, ACCESS_OBJECT_MODE, 1);
        if (sem != SEM_FAILED) {
            setSemaphoreMode(function, semName);
            return sem;
        }
        if (errno != EEXIST)
            return SEM_FAILED;
        sem = sem_open(semName, 0);
        if (sem != SEM_FAILED || (errno != EACCES && errno != ENOENT) || ++attempts > 100)
            return sem;
        if (errno == EACCES) {
            const struct timespec pause = {0, 1000000};
            nanosleep(&pause, NULL);
        }
    }
}

sem_t* QUISP_OPEN_SEMAPHORE(const char* name)
{
    static const char* const function = "QUISP_OPEN_SEMAPHORE";
    int warned = 0;
    for (;;) {
        // Every user that attaches must be able to open it, like the lock object itself.
        sem_t* sem = openOrCreateSemaphore(function, name);
        if (sem != SEM_FAILED)
            return sem;
        if (errno != EINTR)
            break;
        if (!warned) {
            quispLog(function, QUISP_LOG_WARNING, "QUISPPAGE_COND_EINTR");
            warned = 1;
        }
    }
    quispLog(function, QUISP_LOG_ERROR, "sem_open(): failed with <%d|%s>", errno, strerror(errno));
    return SEM_FAILED;
}

static int retrySemaphoreCall(const char* function, const char* call, int (*op)(sem_t*), sem_t* sem)
{
    int warned = 0;
    for (;;) {
        if (op(sem) == 0)
            return 1;
        if (errno != EINTR)
            break;
        if (!warned) {
            quispLog(function, QUISP_LOG_WARNING, "QUISPPAGE_COND_EINTR");
            warned = 1;
        }
    }
    quispLog(function, QUISP_LOG_ERROR, "%s(): failed with <%d|%s>", call, errno, strerror(errno));
    return 0;
}

int QUISP_WAIT_FOR_UNLOCK_SEMAPHORE(sem_t* sem)
{
    return retrySemaphoreCall("QUISP_WAIT_FOR_UNLOCK_SEMAPHORE", "sem_wait", sem_wait, sem);
}

int QUISP_UNLOCK_SEMAPHORE(sem_t* sem)
{
    return retrySemaphoreCall("QUISP_UNLOCK_SEMAPHORE", "sem_post", sem_post, sem);
}

int QUISP_CLOSE_SEMAPHORE(sem_t* sem)
{
    if (sem_close(sem) == 0)
        return 1;
    quispLog("QUISP_CLOSE_SEMAPHORE", QUISP_LOG_ERROR, "sem_close(): failed with <%d|%s>", errno, strerror(errno));
    return 0;
}

/* ---- the access object ---- */

int QuispShAccObj_init(QuispShAccObj* object, const char* name)
{
    pthread_rwlockattr_t attributes;
    int result;
    (void)name;
    if (!object) {
        quispFatal("QuispShAccObj_init", SOURCE_NAME, __LINE__, "Shared object pointer is NULL.");
        return EINVAL;
    }
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    result = pthread_rwlock_init(&object->lock, &attributes);
    pthread_rwlockattr_destroy(&attributes);
    object->changeCounter = 0;
    object->changeTime = (uint32_t)time(0);
    return result;
}

static int takeLock(const char* function, QuispShAccObj* object, int timeoutSeconds, int write)
{
    int result;
    const char* call;
    if (!object) {
        quispFatal(function, SOURCE_NAME, __LINE__, "Shared object pointer is NULL.");
        return EINVAL;
    }
    if (timeoutSeconds == -1) {
        result = write ? pthread_rwlock_wrlock(&object->lock) : pthread_rwlock_rdlock(&object->lock);
        call = write ? "pthread_rwlock_wrlock" : "pthread_rwlock_rdlock";
    } else {
        struct timespec deadline;
        deadline.tv_sec = time(0) + timeoutSeconds;
        deadline.tv_nsec = 0;
        result = write ? pthread_rwlock_timedwrlock(&object->lock, &deadline)
                       : pthread_rwlock_timedrdlock(&object->lock, &deadline);
        call = write ? "pthread_rwlock_timedwrlock" : "pthread_rwlock_timedrdlock";
    }
    if (result != 0)
        quispLog(function, QUISP_LOG_ERROR, "%s(): failed with <%d|%s>", call, result, strerror(result));
    return result;
}

int QuispShAccObj_timedLockWrite(QuispShAccObj* object, int timeoutSeconds)
{
    return takeLock("QuispShAccObj_timedLockWrite", object, timeoutSeconds, 1);
}

int QuispShAccObj_timedLockROnly(QuispShAccObj* object, int timeoutSeconds)
{
    return takeLock("QuispShAccObj_timedLockROnly", object, timeoutSeconds, 0);
}

int QuispShAccObj_unlock(QuispShAccObj* object)
{
    int result;
    if (!object) {
        quispFatal("QuispShAccObj_unlock", SOURCE_NAME, __LINE__, "Shared object pointer is NULL.");
        return EINVAL;
    }
    result = pthread_rwlock_unlock(&object->lock);
    if (result != 0)
        quispLog("QuispShAccObj_unlock", QUISP_LOG_ERROR, "pthread_rwlock_unlock(): failed with <%d|%s>", result,
                 strerror(result));
    return result;
}

uint32_t QuispShAccObj_setCurrentTime(QuispShAccObj* object)
{
    if (!object) {
        quispFatal("QuispShAccObj_setCurrentTime", SOURCE_NAME, __LINE__, "Shared object pointer is NULL.");
        return 0;
    }
    object->changeTime = (uint32_t)time(0);
    return object->changeTime;
}

/* ---- bounded lock waits with holder marks ----
 *
 * The lock inside the object cannot tell whether the process that holds it still lives: a process
 * that ends while it holds the lock (or while it waits for it, already counted by the lock) leaves
 * it taken for good. So every holder of ours also holds a mark that the kernel takes away when the
 * process ends: a shared record lock on a byte of the object's shared memory, tied to the
 * descriptor the holder keeps open. Two bytes beyond the object's end serve:
 *  - the holder byte: held shared from before the wait until after the release;
 *  - the gate byte: held shared for a moment while a holder takes its mark, exclusively by a
 *    process that checks whether the lock is stale (so that new holders cannot keep it out).
 * A waiter that may recover (the page writer), finding the lock taken after a slice of its wait,
 * closes the gate and tries to make its own holder mark exclusive: that succeeds only once no
 * other live process holds, or waits for, the lock, so whatever holds it has ended. The lock is
 * then initialised afresh, which no live process of ours can notice. */

#define MARK_GATE_BYTE (QUISP_SHACCOBJ_MARK_OFFSET)
#define MARK_HOLDER_BYTE (QUISP_SHACCOBJ_MARK_OFFSET + 1)
/* How long a recovering waiter waits for the lock before it looks for a stale one, in ms. */
#define RECOVERY_SLICE_MS 50

static int setMark(int fd, short type, off_t byte)
{
    struct flock mark;
    memset(&mark, 0, sizeof mark);
    mark.l_type = type;
    mark.l_whence = SEEK_SET;
    mark.l_start = byte;
    mark.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &mark) == 0 ? 0 : errno;
}

static int64_t monotonicMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void pauseMs(int ms)
{
    struct timespec pause = { 0, (long)ms * 1000000L };
    nanosleep(&pause, 0);
}

static int markBusy(int error)
{
    return error == EAGAIN || error == EACCES || error == EINTR;
}

/* Takes the holder mark, shared, passing the gate; waits for a closed gate until the deadline. */
static int enterMarked(int fd, int64_t deadline)
{
    for (;;) {
        int error = setMark(fd, F_RDLCK, MARK_GATE_BYTE);
        if (error == 0) {
            error = setMark(fd, F_RDLCK, MARK_HOLDER_BYTE);
            setMark(fd, F_UNLCK, MARK_GATE_BYTE);
            if (error == 0)
                return 0;
        }
        if (!markBusy(error))
            return error;
        if (monotonicMs() >= deadline)
            return ETIMEDOUT;
        pauseMs(1);
    }
}

/* A lock that marked waits serve: how to wait for it until a deadline, take it without waiting,
 * and take it over from a holder that has ended. Each answers 0 or an error number. */
typedef struct MarkedLock {
    int (*waitUntil)(void* lock, int64_t deadlineMs);
    int (*tryTake)(void* lock);
    int (*takeOver)(void* lock);
    void* lock;
} MarkedLock;

static struct timespec monotonicDeadline(int64_t deadlineMs)
{
    struct timespec deadline;
    deadline.tv_sec = (time_t)(deadlineMs / 1000);
    deadline.tv_nsec = (long)(deadlineMs % 1000) * 1000000L;
    return deadline;
}

static int readLockUntil(void* lock, int64_t deadlineMs)
{
    const struct timespec deadline = monotonicDeadline(deadlineMs);
    return pthread_rwlock_clockrdlock(&((QuispShAccObj*)lock)->lock, CLOCK_MONOTONIC, &deadline);
}

static int writeLockUntil(void* lock, int64_t deadlineMs)
{
    const struct timespec deadline = monotonicDeadline(deadlineMs);
    return pthread_rwlock_clockwrlock(&((QuispShAccObj*)lock)->lock, CLOCK_MONOTONIC, &deadline);
}

static int tryReadLock(void* lock)
{
    return pthread_rwlock_tryrdlock(&((QuispShAccObj*)lock)->lock);
}

static int tryWriteLock(void* lock)
{
    return pthread_rwlock_trywrlock(&((QuispShAccObj*)lock)->lock);
}

/* Initialises the lock afresh, unlocked, and takes it. */
static int takeOverLock(void* lock, int (*take)(void*))
{
    pthread_rwlockattr_t attributes;
    int result;
    quispLog("QuispShAccObj_lockMarked", QUISP_LOG_WARNING,
             "the lock was left taken by a process that ended; it is initialised afresh");
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    result = pthread_rwlock_init(&((QuispShAccObj*)lock)->lock, &attributes);
    pthread_rwlockattr_destroy(&attributes);
    return result == 0 ? take(lock) : result;
}

static int takeOverReadLock(void* lock)
{
    return takeOverLock(lock, tryReadLock);
}

static int takeOverWriteLock(void* lock)
{
    return takeOverLock(lock, tryWriteLock);
}

/* With the holder mark held and the lock found taken: 0 when the lock is now the caller's (it
 * was free after all, or its holder has ended and it was taken over), EBUSY when a live process
 * may hold it. */
static int recoverIfStale(int fd, const MarkedLock* lock, int64_t deadline)
{
    int result = EBUSY;
    int alone = 0;
    if (setMark(fd, F_WRLCK, MARK_GATE_BYTE) != 0)
        return EBUSY; /* another process is looking, or one is taking its mark */
    /* Those who hold or wait for the lock now leave within their own bounds. */
    while (!(alone = setMark(fd, F_WRLCK, MARK_HOLDER_BYTE) == 0) && monotonicMs() < deadline)
        pauseMs(1);
    if (alone) {
        result = lock->tryTake(lock->lock);
        if (result != 0)
            result = lock->takeOver(lock->lock);
        setMark(fd, F_RDLCK, MARK_HOLDER_BYTE); /* back to shared: others may wait again */
    }
    setMark(fd, F_UNLCK, MARK_GATE_BYTE);
    return result;
}

/* The marked, bounded wait for `lock`; without a descriptor (fd < 0) a plain bounded wait. */
static int markedWait(int fd, const MarkedLock* lock, int timeoutMs, int recoverStale)
{
    const int64_t deadline = monotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    int result;
    if (fd < 0) {
        while ((result = lock->waitUntil(lock->lock, deadline)) == EINTR) {
        }
        return result;
    }
    result = enterMarked(fd, deadline);
    if (result != 0)
        return result;
    for (;;) {
        const int64_t now = monotonicMs();
        const int64_t sliceEnd = recoverStale && now + RECOVERY_SLICE_MS < deadline ? now + RECOVERY_SLICE_MS
                                                                                    : deadline;
        result = lock->waitUntil(lock->lock, sliceEnd);
        if (result == 0)
            return 0;
        if (result != ETIMEDOUT && result != EINTR)
            break;
        if (recoverStale && recoverIfStale(fd, lock, deadline) == 0)
            return 0;
        if (monotonicMs() >= deadline) {
            result = ETIMEDOUT;
            break;
        }
    }
    setMark(fd, F_UNLCK, MARK_HOLDER_BYTE);
    return result;
}

int QuispShAccObj_lockMarked(QuispShAccObj* object, int fd, int write, int timeoutMs, int recoverStale)
{
    MarkedLock lock;
    if (!object || fd < 0)
        return EINVAL;
    lock.waitUntil = write ? writeLockUntil : readLockUntil;
    lock.tryTake = write ? tryWriteLock : tryReadLock;
    lock.takeOver = write ? takeOverWriteLock : takeOverReadLock;
    lock.lock = object;
    return markedWait(fd, &lock, timeoutMs, recoverStale);
}

int QuispShAccObj_unlockMarked(QuispShAccObj* object, int fd)
{
    int result;
    if (!object || fd < 0)
        return EINVAL;
    result = pthread_rwlock_unlock(&object->lock);
    setMark(fd, F_UNLCK, MARK_HOLDER_BYTE);
    return result;
}

/* The creation semaphore of the current platform root (see QuispPageName_resolve). */
/* Opens the creation semaphore; its name goes to `name` (QUISP_PAGE_NAME_MAX bytes). */
static sem_t* openCreateLockNamed(char* name)
{
    if (QuispPageName_resolve(QUISP_CREATE_LOCK_SEMAPHORE, name, QUISP_PAGE_NAME_MAX) != QUISP_RESULT_OK) {
        quispLog("QUISP_OPEN_SEMAPHORE", QUISP_LOG_ERROR, "the platform root of '%s' cannot be resolved",
                 QUISP_CREATE_LOCK_SEMAPHORE);
        errno = ENAMETOOLONG;
        return SEM_FAILED;
    }
    return QUISP_OPEN_SEMAPHORE(name);
}

static sem_t* openCreateLock(void)
{
    char name[QUISP_PAGE_NAME_MAX];
    return openCreateLockNamed(name);
}

/* ---- the creation semaphore's bounded wait ----
 * An attach holds the semaphore only while it opens or creates the object. A process that ends in
 * that moment leaves it taken; the waits are marked as the lock's are (on the semaphore's file), so
 * that a waiter that finds no live holder takes the semaphore over. */

/* The longest wait for the creation semaphore. */
#define CREATE_LOCK_WAIT_MS 5000

static int semaphoreWaitUntil(void* lock, int64_t deadlineMs)
{
    const struct timespec deadline = monotonicDeadline(deadlineMs);
    return sem_clockwait((sem_t*)lock, CLOCK_MONOTONIC, &deadline) == 0 ? 0 : errno;
}

static int semaphoreTryTake(void* lock)
{
    return sem_trywait((sem_t*)lock) == 0 ? 0 : errno;
}

/* Its holder has ended: its turn passes to the caller, who posts it when done. */
static int semaphoreTakeOver(void* lock)
{
    (void)lock;
    quispLog("QUISP_WAIT_FOR_UNLOCK_SEMAPHORE", QUISP_LOG_WARNING,
             "the creation semaphore was left taken by a process that ended; its turn is taken over");
    return 0;
}

/* The descriptor that holds the marks of the semaphore `name`; -1 when its file cannot be opened
 * (the wait is then bounded without recovery). */
static int openSemaphoreMarks(const char* name)
{
    char path[256];
    const int error = errno;
    int fd = -1;
    if (snprintf(path, sizeof path, "/dev/shm/sem.%s", name[0] == '/' ? name + 1 : name) < (int)sizeof path)
        fd = open(path, O_RDWR | O_CLOEXEC);
    errno = error;
    return fd;
}

/* Takes the creation semaphore, waiting a bounded time; 1 when taken, 0 (logged) when not. */
static int waitForCreateLock(sem_t* sem, int marks)
{
    MarkedLock lock;
    int result;
    lock.waitUntil = semaphoreWaitUntil;
    lock.tryTake = semaphoreTryTake;
    lock.takeOver = semaphoreTakeOver;
    lock.lock = sem;
    result = markedWait(marks, &lock, CREATE_LOCK_WAIT_MS, 1);
    if (result == 0)
        return 1;
    quispLog("QUISP_WAIT_FOR_UNLOCK_SEMAPHORE", QUISP_LOG_ERROR, "sem_wait(): failed with <%d|%s>", result,
             strerror(result));
    errno = result;
    return 0;
}

static void closeSemaphoreMarks(int marks)
{
    if (marks < 0)
        return;
    setMark(marks, F_UNLCK, MARK_HOLDER_BYTE);
    close(marks);
}

void QuispShAccObj_unlockAccessToShObj(void)
{
    static const char* const function = "QuispShAccObj_unlockAccessToShObj";
    int value = -1;
    sem_t* sem = openCreateLock();
    if (sem == SEM_FAILED) {
        quispFatal(function, SOURCE_NAME, __LINE__, "Error while trying to acquire shared object access lock.");
        return;
    }
    if (sem_getvalue(sem, &value) == 0 && value == 0)
        QUISP_UNLOCK_SEMAPHORE(sem);
    if (!QUISP_CLOSE_SEMAPHORE(sem))
        quispFatal(function, SOURCE_NAME, __LINE__, "Error while trying to release shared object access lock.");
}

/* ---- attach, plain and instrumented ---- */

#define DEBUG_GUARD_SIZE 64
#define DEBUG_SNAPSHOTS 8
#define DEBUG_LABEL_SIZE 24
#define DEBUG_POST_ATTEMPTS 5

typedef struct DebugGuard {
    uint32_t simulateCorruption;
    uint8_t guard[DEBUG_GUARD_SIZE];
} DebugGuard;

typedef struct DebugSnapshot {
    char label[DEBUG_LABEL_SIZE + 1];
    int32_t semDesc[6];
    sem_t* semaphore;
    int errorNumber;
} DebugSnapshot;

typedef struct DebugContext {
    uint32_t count;
    DebugSnapshot snapshots[DEBUG_SNAPSHOTS];
    uint32_t simulatedPostErrors;
    int32_t descCounter;
    int32_t semPostErrCnt;
    uint32_t simuSemDesc;
    uint32_t verbose;
    DebugGuard* guard;
} DebugContext;

static void debugSleep50ms(void)
{
    struct timespec pause = { 0, 50 * 1000 * 1000 };
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

static void debugTakeSnapshot(DebugContext* context, const char* label, sem_t* sem)
{
    DebugSnapshot* s;
    if (!context || !label || !sem || context->count >= DEBUG_SNAPSHOTS)
        return;
    s = &context->snapshots[context->count];
    memset(s, 0, sizeof *s);
    s->errorNumber = errno;
    s->semaphore = sem;
    if (sem != SEM_FAILED)
        memcpy(s->semDesc, sem, sizeof s->semDesc < sizeof(sem_t) ? sizeof s->semDesc : sizeof(sem_t));
    strncpy(s->label, label, DEBUG_LABEL_SIZE);
    if (context->simuSemDesc) {
        --context->descCounter;
        s->semDesc[0] = context->descCounter;
    }
    ++context->count;
}

static void debugCheckpoint(DebugContext* context, const char* label, sem_t* sem, int line)
{
    const int savedErrno = errno;
    DebugGuard* g = context->guard;
    int i;
    if (g->simulateCorruption) {
        quispLog("QuispPageDebug_guardSimuCB", QUISP_LOG_ERROR, "Simulate guard buffer corruption..");
        g->guard[0] = 0xAA;
        g->simulateCorruption = 0; /* once; later checkpoints find it still broken */
    }
    for (i = 0; i < DEBUG_GUARD_SIZE; ++i) {
        if (g->guard[i] != 0xFE)
            break;
    }
    if (i < DEBUG_GUARD_SIZE) {
        quispLog("QuispPageDebug_guardVerify", QUISP_LOG_ERROR, "Guard buffer corrupted! [F=%s,Line=%i]:",
                 "QuispShAccObj_attachImplDebug", line);
        for (i = 0; i < DEBUG_GUARD_SIZE; i += 8) {
            const uint8_t* b = &g->guard[i];
            quispLog("QuispPageDebug_guardDump", QUISP_LOG_INFO, "  %x %x %x %x %x %x %x %x", b[0], b[1], b[2], b[3],
                     b[4], b[5], b[6], b[7]);
        }
    }
    errno = savedErrno;
    debugTakeSnapshot(context, label, sem);
    errno = savedErrno;
}

static void debugDump(const DebugContext* context, int ok)
{
    uint32_t i;
    quispLog("QuispShAccObj_attachImplDebug", QUISP_LOG_INFO, "Final sem_post() result: '%s'", ok ? "OK" : "ERROR");
    quispLog("QuispPageDebug_contextDump", QUISP_LOG_INFO,
             "Debug context: snapshots_cnt=%u config [simu_sem_post=%i,simu_sem_desc=%i,is_verbose=%i]:",
             context->count, context->semPostErrCnt, (int)context->simuSemDesc, (int)context->verbose);
    for (i = 0; i < context->count; ++i) {
        const DebugSnapshot* s = &context->snapshots[i];
        int changed = 0;
        if (i > 0) {
            const DebugSnapshot* p = &context->snapshots[i - 1];
            changed = s->errorNumber != p->errorNumber || s->semaphore != p->semaphore ||
                      memcmp(s->semDesc, p->semDesc, sizeof s->semDesc) != 0;
        }
        quispLog("QuispPageDebug_contextDump", QUISP_LOG_INFO, "  snapshot entry '%s', is_changed=%i", s->label,
                 changed);
        quispLog("QuispPageDebug_contextDump", QUISP_LOG_INFO, "    errno <%i|%s>", s->errorNumber,
                 strerror(s->errorNumber));
        quispLog("QuispPageDebug_contextDump", QUISP_LOG_INFO, "    semDescPtr=%p", (void*)s->semaphore);
        quispLog("QuispPageDebug_contextDump", QUISP_LOG_INFO,
                 "    semDescFull [o.count=%i, o.owner=%u, refcnt=%i, dev=%i, ino=%i, link=%p]", s->semDesc[0],
                 (unsigned)s->semDesc[1], s->semDesc[2], s->semDesc[3], s->semDesc[4],
                 (void*)(uintptr_t)(uint32_t)s->semDesc[5]);
    }
}

/* Posts the creation semaphore, up to 5 attempts, failures simulated when asked. */
static int debugPost(DebugContext* context, sem_t* sem, int line)
{
    int ok = 0;
    int failedBefore = 0;
    int attempt;
    for (attempt = 0; attempt < DEBUG_POST_ATTEMPTS; ++attempt) {
        if ((int32_t)context->simulatedPostErrors < context->semPostErrCnt) {
            ++context->simulatedPostErrors;
            quispLog("QuispPageDebug_UnlockSemaphore", QUISP_LOG_ERROR, "Simulate EBADF sem_post error (%i/%i)...",
                     (int)context->simulatedPostErrors, context->semPostErrCnt);
            errno = EBADF;
            debugSleep50ms();
            ok = 0;
        } else {
            ok = QUISP_UNLOCK_SEMAPHORE(sem);
            if (!ok)
                debugSleep50ms();
        }
        debugCheckpoint(context, "4+:sem_post", sem, line);
        if (ok)
            break;
        failedBefore = 1;
    }
    if (!ok || failedBefore || context->verbose)
        debugDump(context, ok);
    return ok;
}

/* Maps an existing access object, which must be large enough for the structure. */
static void noteIdentity(QuispShAccObjIdentity* identity, const struct stat* info)
{
    if (!identity)
        return;
    identity->known = info != 0;
    identity->device = info ? info->st_dev : 0;
    identity->inode = info ? info->st_ino : 0;
}

/* Hands the descriptor to the caller when asked to keep it, else closes it. */
static void keepOrClose(QuispShAccObjIdentity* identity, int fd)
{
    if (identity && identity->keepDescriptor)
        identity->fd = fd;
    else
        QUISPPAGE_CLOSE_SHARED_MEMORY(fd);
}

static int mapExisting(const char* function, const char* name, int fd, QuispShAccObj** object,
                       QuispShAccObjIdentity* identity)
{
    struct stat info;
    void* address;
    if (fstat(fd, &info) != 0 || (uint64_t)info.st_size < sizeof(QuispShAccObj)) {
        quispLog(function, QUISP_LOG_ERROR, "shared access object '%s' is smaller than %u bytes", name,
                 (unsigned)sizeof(QuispShAccObj));
        QUISPPAGE_CLOSE_SHARED_MEMORY(fd);
        return -1;
    }
    address = QUISPPAGE_MAP_SHARED_MEMORY_RWRITE(fd, sizeof(QuispShAccObj));
    if (address == MAP_FAILED || !address) {
        QUISPPAGE_CLOSE_SHARED_MEMORY(fd);
        return -1;
    }
    keepOrClose(identity, fd);
    *object = (QuispShAccObj*)address;
    noteIdentity(identity, &info);
    return 0;
}

/* Sizes, maps and initialises an object this process has just created. A failed creation
 * removes the object again, so that the next attach creates it afresh. */
static int initialiseCreated(const char* function, const char* name, int fd, QuispShAccObj** object,
                             QuispShAccObjIdentity* identity)
{
    void* address = MAP_FAILED;
    int result = -1;
    struct stat info;
    const int identified = fstat(fd, &info) == 0;
    if (QUISPPAGE_RESIZE_SHARED_MEMORY(fd, sizeof(QuispShAccObj))) {
        address = QUISPPAGE_MAP_SHARED_MEMORY_RWRITE(fd, sizeof(QuispShAccObj));
        if (address != MAP_FAILED && address)
            result = QuispShAccObj_init((QuispShAccObj*)address, name);
    }
    if (result == 0) {
        keepOrClose(identity, fd);
        *object = (QuispShAccObj*)address;
        noteIdentity(identity, identified ? &info : 0);
        return 0;
    }
    QUISPPAGE_CLOSE_SHARED_MEMORY(fd);
    quispFatal(function, SOURCE_NAME, __LINE__, "Failed to initialize shared access object!");
    if (address != MAP_FAILED && address)
        QUISPPAGE_UNMAP_SHARED_MEMORY(address, sizeof(QuispShAccObj));
    QUISPPAGE_ERASE_SHARED_MEMORY(name);
    return result;
}

static int openOrCreate(const char* function, const char* name, QuispShAccObj** object,
                        QuispShAccObjIdentity* identity)
{
    int attempt;
    for (attempt = 0; attempt < 2; ++attempt) {
        /* A missing object is what the first attach of a system meets, and creates: no warning. */
        int fd = openSharedMemory("QUISPPAGE_OPEN_SHARED_MEMORY_RWRITE", name, O_RDWR, ACCESS_OBJECT_MODE,
                                  QUISP_LOG_DEBUG);
        if (fd >= 0)
            return mapExisting(function, name, fd, object, identity);
        if (errno != ENOENT)
            return -1;
        fd = QUISPPAGE_CREATE_SHARED_MEMORY(name, sizeof(QuispShAccObj));
        if (fd >= 0)
            return initialiseCreated(function, name, fd, object, identity);
        /* Created meanwhile by a process outside the semaphore (the page writer): open that. */
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

static int attachSteps(const char* function, const char* name, QuispShAccObj** object, DebugContext* debug,
                       QuispShAccObjIdentity* identity)
{
    char semaphoreName[QUISP_PAGE_NAME_MAX];
    sem_t* sem;
    int marks;
    int result;
    if (!object) {
        quispFatal(function, SOURCE_NAME, __LINE__, "Pointer to shared object pointer is NULL");
        return -1;
    }
    if (!name || !*name)
        return -1;
    sem = openCreateLockNamed(semaphoreName);
    if (debug)
        debugCheckpoint(debug, "1:sem_open", sem, __LINE__);
    if (sem == SEM_FAILED)
        return -1;
    /* Bounded: a process that ended while it held the semaphore must not stop every attach. */
    marks = openSemaphoreMarks(semaphoreName);
    if (!waitForCreateLock(sem, marks)) {
        if (debug)
            debugCheckpoint(debug, "2:sem_wait", sem, __LINE__);
        result = -1;
    } else {
        int posted;
        if (debug)
            debugCheckpoint(debug, "2:sem_wait", sem, __LINE__);
        result = openOrCreate(function, name, object, identity);
        if (debug) {
            debugCheckpoint(debug, "3:sem_post:todo", sem, __LINE__);
            posted = debugPost(debug, sem, __LINE__);
        } else {
            posted = QUISP_UNLOCK_SEMAPHORE(sem);
        }
        if (!posted)
            quispFatal(function, SOURCE_NAME, __LINE__, "");
    }
    closeSemaphoreMarks(marks);
    QUISP_CLOSE_SEMAPHORE(sem);
    return result;
}

static int attachDebug(const char* name, QuispShAccObj** object, QuispShAccObjIdentity* identity)
{
    DebugGuard guard;
    DebugContext context;
    const char* value;
    memset(&guard, 0, sizeof guard);
    memset(guard.guard, 0xFE, sizeof guard.guard);
    memset(&context, 0, sizeof context);
    context.guard = &guard;
    if (getenv("QUISPPAGE_DEBUG_WUZ_SIMU_GCORRUPT"))
        guard.simulateCorruption = 1;
    if (getenv("QUISPPAGE_DEBUG_VERBOSE"))
        context.verbose = 1;
    if (getenv("QUISPPAGE_DEBUG_WUZ_SIMU_SEMDESCCORRUPT"))
        context.simuSemDesc = 1;
    value = getenv("QUISPPAGE_DEBUG_WUZ_SIMU_SEMPOSTERRCNT");
    if (value)
        context.semPostErrCnt = (int32_t)strtol(value, 0, 10);
    return attachSteps("QuispShAccObj_attachImplDebug", name, object, &context, identity);
}

int QuispShAccObj_attachImplDebug(const char* name, QuispShAccObj** object)
{
    return attachDebug(name, object, 0);
}

int quispShAccObj_attachIdentified(const char* name, QuispShAccObj** object, QuispShAccObjIdentity* identity)
{
    if (identity) {
        noteIdentity(identity, 0);
        identity->fd = -1;
    }
    if (getenv("QUISPPAGE_DEBUG_WUZ")) {
        quispLog("QuispShAccObj_attach", QUISP_LOG_INFO, "Debug mode enabled, use instrumented attach ...");
        return attachDebug(name, object, identity);
    }
    return attachSteps("QuispShAccObj_attachImplRelease", name, object, 0, identity);
}

int QuispShAccObj_attach(const char* name, QuispShAccObj** object)
{
    return quispShAccObj_attachIdentified(name, object, 0);
}

int QuispShAccObj_attachMarked(const char* name, QuispShAccObj** object, int* fd)
{
    QuispShAccObjIdentity identity;
    int result;
    memset(&identity, 0, sizeof identity);
    identity.keepDescriptor = 1;
    if (fd)
        *fd = -1;
    if (!fd)
        return quispShAccObj_attachIdentified(name, object, 0);
    result = quispShAccObj_attachIdentified(name, object, &identity);
    if (result == 0)
        *fd = identity.fd;
    return result;
}
