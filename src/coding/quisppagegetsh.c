#define _GNU_SOURCE
#include "coding/quisppagegetsh.h"

#include "coding/private/quisplog_p.h"
#include "coding/quisppageget.h"
#include "coding/private/quisppagegetsh_p.h"
#include "coding/private/quispmarkedlock_p.h"
#include "coding/private/quispshaccobj_p.h"
#include "coding/quispshaccobj.h"

#include <errno.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>

#define SOURCE_NAME "quisppagegetsh"

static QuispShAccObj s_localLock = { PTHREAD_RWLOCK_INITIALIZER, 0, 0 };
static atomic_int s_attachStatus = QUISP_RESULT_BAD_ARGUMENT;
static const uint8_t* s_sharedPage = 0;
static QuispShAccObj* s_sharedAccessObject = 0;
static uint8_t s_snapshot[QUISP_PAGE_SIZE];
static struct {
    uint32_t counter;
    uint32_t time;
} s_lastChange = { 0, 0 };
static QuispShAccObjIdentity s_accessObjectIdentity = { 0, 0, 0, 0, -1, 0 };
/* The access object's descriptor, which holds this process's mark while it waits for or holds
 * the object's lock (QuispShAccObj_lockMarked); only used with the local lock held for writing,
 * so one thread at a time. */
static int s_accessObjectFd = -1;
/* The names of the last attach that mapped, for the warnings. */
static char s_pageName[128];
static char s_lockName[128];

/* The longest an attach, an update or a look at the change attributes takes, all its waits
 * together (this process's other threads, the creation semaphore, the access object's lock). A
 * writer holds the lock for the time of one copy of the page; a lock taken for longer belongs to
 * a writer that stopped while publishing, and the read says so instead of waiting for ever. A
 * writer that ended while publishing is found at once (quispmarkedlock.c). */
#define CALL_WAIT_MS 2000

/* What an attach needs to know, without the local lock, that it would change nothing: the page
 * generation of the snapshot and the change counter it was copied at ({generation, counter} in
 * one word, 0 when an attach has more to do than compare the counter), and the access object to
 * compare with. Written under the local write lock, read by any thread without it. */
static _Atomic uint64_t s_quickKey = 0;
static QuispShAccObj* _Atomic s_quickAccessObject; /* null */
/* A mapping handed out there may be in use by a thread that holds no local lock: it is never
 * unmapped (written under the local write lock). */
static int s_accessObjectShared = 0;

/* The deadline of a call that begins now. */
static int64_t callDeadline(void)
{
    return quispMarkedLock_nowMs() + CALL_WAIT_MS;
}

/* Takes the local lock for writing before the deadline; 0 or an error number. Other threads of
 * this process hold it for one bounded call at most. */
static int lockLocalUntil(int64_t deadlineMs)
{
    struct timespec deadline;
    deadline.tv_sec = (time_t)(deadlineMs / 1000);
    deadline.tv_nsec = (long)(deadlineMs % 1000) * 1000000L;
    return pthread_rwlock_clockwrlock(&s_localLock.lock, CLOCK_MONOTONIC, &deadline);
}

static void releaseLocalLock(const char* function)
{
    if (QuispShAccObj_unlock(&s_localLock) != 0)
        quispFatal(function, SOURCE_NAME, __LINE__, "");
}

static void sharedUnlockFailed(void)
{
    quispFatal("QuispPageGetSh_updateImpl", SOURCE_NAME, __LINE__,
               "RW lock counter is broken, each client is affected!");
}

/* Makes the current state available to quispPageGetSh_unchangedSince(); with the local lock
 * held for writing. */
static void publishQuickKey(void)
{
    uint64_t key = 0;
    if (atomic_load(&s_attachStatus) == QUISP_RESULT_OK && s_sharedPage && s_sharedAccessObject
        && (s_lastChange.counter != 0 || s_lastChange.time != 0)) {
        key = ((uint64_t)quispPageGet_generation() << 32) | s_lastChange.counter;
        if (atomic_load_explicit(&s_quickAccessObject, memory_order_relaxed) != s_sharedAccessObject)
            atomic_store_explicit(&s_quickAccessObject, s_sharedAccessObject, memory_order_release);
        s_accessObjectShared = 1;
    }
    atomic_store_explicit(&s_quickKey, key, memory_order_release);
}

int quispPageGetSh_unchangedSince(uint32_t* generation)
{
    uint64_t key;
    QuispShAccObj* object;
    uint32_t counter;
    if (atomic_load_explicit(&s_attachStatus, memory_order_relaxed) != QUISP_RESULT_OK)
        return 0;
    key = atomic_load_explicit(&s_quickKey, memory_order_acquire);
    if (key == 0)
        return 0;
    object = atomic_load_explicit(&s_quickAccessObject, memory_order_acquire);
    /* The counter alone, without the object's lock: this look takes in nothing, and a lock left
     * taken by a writer that ended must not stop it. A writer counts a change before it lets
     * the lock go, so a count that has grown sends the caller to the full attach, which copies
     * under the lock once the writer is done. */
    counter = __atomic_load_n(&object->changeCounter, __ATOMIC_ACQUIRE);
    /* The refresh would copy (the counter grew), another thread has copied or attached again
     * meanwhile (the word changed, or the object was read through a newer word's mapping), or
     * the reader was handed another page: the full attach decides. */
    if (counter > (uint32_t)key || atomic_load_explicit(&s_quickKey, memory_order_relaxed) != key
        || quispPageGet_generation() != (uint32_t)(key >> 32))
        return 0;
    *generation = (uint32_t)(key >> 32);
    return 1;
}

/* Takes the access object's read lock for a copy or a look at the counter, waiting a bounded
 * time; a failure is said, naming the page, the step (the lock) and its error number. With the
 * local lock held for writing. */
static int lockShared(const char* function, int64_t deadlineMs)
{
    const int result = quispShAccObj_lockMarkedUntil(s_sharedAccessObject, s_accessObjectFd, 0, deadlineMs, 0);
    if (result == 0)
        return 0;
    if (result == ETIMEDOUT)
        quispLog(function, QUISP_LOG_WARNING,
                 "Settings page '%s' not read: its lock '%s' stayed taken for the call's %d ms (by a writer that "
                 "stopped while publishing); the last page read stays (read lock: <%d|%s>)",
                 s_pageName, s_lockName, CALL_WAIT_MS, result, strerror(result));
    else if (result == EOWNERDEAD)
        quispLog(function, QUISP_LOG_WARNING,
                 "Settings page '%s' not read: its writer ended while it held the lock '%s', so the page may be "
                 "half-written, and no writer taking the lock over published a whole page within this call; the "
                 "last page read stays until a writer publishes again (read lock: <%d|%s>)",
                 s_pageName, s_lockName, result, strerror(result));
    else
        quispLog(function, QUISP_LOG_WARNING, "Settings page '%s' not read: its lock '%s' failed (read lock: <%d|%s>)",
                 s_pageName, s_lockName, result, strerror(result));
    return result;
}

static void unlockShared(void)
{
    if (QuispShAccObj_unlockMarked(s_sharedAccessObject, s_accessObjectFd) != 0)
        sharedUnlockFailed();
}

/* The change counter at which the page was last found unreadable (and said so), so that a host
 * that attaches again does not wait for it again until the writer counts another change. */
static uint32_t s_unreadableCounter = 0;
static int s_unreadableSaid = 0;
static void (*s_unreadableCopyHook)(void*) = 0;
static void* s_unreadableCopyContext = 0;

void quispPageGetSh_setUnreadableCopyHook(void (*hook)(void* context), void* context)
{
    s_unreadableCopyHook = hook;
    s_unreadableCopyContext = context;
}

static int lastChangeKnown(void)
{
    return s_lastChange.counter != 0 || s_lastChange.time != 0;
}

/* One look under the shared read lock: copies the page into `copy` when the writer has counted a
 * change since the last page taken in (or none was taken in yet). 0 with nothing to take in, 1
 * with a copy (its counter and time in *change), or -1 when the lock failed (said). */
static int copyWhenChanged(uint8_t* copy, uint32_t change[2], int64_t deadlineMs)
{
    int copied = 0;
    if (lockShared("QuispPageGetSh_updateImpl", deadlineMs) != 0)
        return -1;
    if (s_lastChange.counter < s_sharedAccessObject->changeCounter || !lastChangeKnown()) {
        change[0] = s_sharedAccessObject->changeCounter;
        change[1] = s_sharedAccessObject->changeTime;
        memcpy(copy, s_sharedPage, QUISP_PAGE_SIZE);
        copied = 1;
    }
    unlockShared();
    return copied;
}

/* Until the writer counts a change past `counter` or the deadline passes; 1 when it did. */
static int waitForChangePast(uint32_t counter, int64_t deadlineMs)
{
    int64_t pause = 50;
    while (__atomic_load_n(&s_sharedAccessObject->changeCounter, __ATOMIC_ACQUIRE) == counter) {
        const int64_t left = (deadlineMs - quispMarkedLock_nowMs()) * 1000;
        struct timespec wait;
        if (left <= 0)
            return 0;
        if (pause > left)
            pause = left;
        wait.tv_sec = (time_t)(pause / 1000000);
        wait.tv_nsec = (long)(pause % 1000000) * 1000L;
        nanosleep(&wait, 0);
        if (pause < 5000)
            pause *= 2;
    }
    return 1;
}

/* Called with the local lock held for writing. A copy that is not a readable page is not taken in
 * at once: a writer that ended halfway through publishing leaves such a page behind, and the writer
 * that takes its lock over publishes a whole one moments later. So the refresh waits for that
 * (within the call's bound) and copies again; only a page that stays unreadable is taken in, said
 * once, and not waited for again until the writer counts another change. A refresh after a
 * re-attach (nothing taken in yet) copies whatever the counter, since a writer may have
 * published a whole page without counting it; it only skips the wait already spent at that count. */
static int updateImpl(int64_t deadlineMs)
{
    uint8_t copy[QUISP_PAGE_SIZE];
    uint32_t change[2] = { 0, 0 };
    int copied;
    if (!s_sharedPage || !s_sharedAccessObject)
        return QUISP_RESULT_NOT_ATTACHED;
    for (;;) {
        /* Nothing to take in: no need to wait for the lock. */
        if (lastChangeKnown()
            && __atomic_load_n(&s_sharedAccessObject->changeCounter, __ATOMIC_ACQUIRE) <= s_lastChange.counter)
            return QUISP_RESULT_OK;
        copied = copyWhenChanged(copy, change, deadlineMs);
        if (copied < 0)
            return QUISP_RESULT_READ_LOCK_FAILED;
        if (!copied)
            return QUISP_RESULT_OK;
        if (quispPageGet_isReadable(copy)) {
            s_unreadableSaid = 0;
            s_lastChange.counter = change[0];
            s_lastChange.time = change[1];
            memcpy(s_snapshot, copy, sizeof s_snapshot);
            return QuispPageGet_init(s_snapshot) == QUISP_RESULT_OK ? QUISP_RESULT_OK : QUISP_RESULT_INVALID_PAGE;
        }
        /* Already waited for and said at this count: taken in again as it is, without a word. */
        if (s_unreadableSaid && change[0] == s_unreadableCounter) {
            s_lastChange.counter = change[0];
            s_lastChange.time = change[1];
            memcpy(s_snapshot, copy, sizeof s_snapshot);
            QuispPageGet_init(s_snapshot);
            return QUISP_RESULT_INVALID_PAGE;
        }
        if (s_unreadableCopyHook)
            s_unreadableCopyHook(s_unreadableCopyContext);
        if (!waitForChangePast(change[0], deadlineMs))
            break;
    }
    /* The page is what the writers left: taken in as it is (its reads answer that it has no
     * readable format), said once, and not copied again until the writer counts another change. */
    s_lastChange.counter = change[0];
    s_lastChange.time = change[1];
    s_unreadableCounter = change[0];
    s_unreadableSaid = 1;
    memcpy(s_snapshot, copy, sizeof s_snapshot);
    QuispPageGet_init(s_snapshot);
    quispLog("QuispPageGetSh_updateImpl", QUISP_LOG_WARNING,
             "Settings page '%s' is not a readable page (format byte %u), and no writer published a whole one "
             "within the call's %d ms (a writer may have ended while publishing): its values are not answered "
             "until a writer publishes again",
             s_pageName, (unsigned)copy[0], CALL_WAIT_MS);
    return QUISP_RESULT_INVALID_PAGE;
}

/* A page object found smaller than a page until the call's deadline: which one and how small, so
 * that the same object is neither waited for nor said again while it stays so. */
static struct {
    dev_t device;
    ino_t inode;
    off_t size;
    int said;
} s_smallPage;
static void (*s_smallPageHook)(void*) = 0;
static void* s_smallPageContext = 0;

void quispPageGetSh_setSmallPageHook(void (*hook)(void* context), void* context)
{
    s_smallPageHook = hook;
    s_smallPageContext = context;
}

static int sameSmallPage(const struct stat* info)
{
    return s_smallPage.said && s_smallPage.device == info->st_dev && s_smallPage.inode == info->st_ino
        && s_smallPage.size == info->st_size;
}

/* 1 once the page object holds a whole page. A writer creates the object empty and then sizes
 * it: a page met in between is waited for (its size is all that can tell) until the deadline;
 * one that stays smaller is said once and refused. Mapped short, it would fault on the copy. */
static int waitForPageSize(int fd, const char* pageName, int64_t deadlineMs)
{
    struct stat info;
    int64_t pause = 50;
    int waited = 0;
    for (;;) {
        if (fstat(fd, &info) != 0) {
            const int error = errno;
            quispLog("QuispPageGetSh_attachShMemImternal", QUISP_LOG_WARNING,
                     "Settings page '%s' not attached: fstat() failed with <%d|%s>", pageName, error, strerror(error));
            return 0;
        }
        if ((uint64_t)info.st_size >= QUISP_PAGE_SIZE) {
            s_smallPage.said = 0;
            return 1;
        }
        if (sameSmallPage(&info) || quispMarkedLock_nowMs() >= deadlineMs)
            break;
        if (!waited && s_smallPageHook)
            s_smallPageHook(s_smallPageContext);
        waited = 1;
        {
            const int64_t left = (deadlineMs - quispMarkedLock_nowMs()) * 1000;
            struct timespec wait;
            if (pause > left)
                pause = left > 0 ? left : 0;
            wait.tv_sec = (time_t)(pause / 1000000);
            wait.tv_nsec = (long)(pause % 1000000) * 1000L;
            nanosleep(&wait, 0);
            if (pause < 5000)
                pause *= 2;
        }
    }
    if (!sameSmallPage(&info)) {
        s_smallPage.device = info.st_dev;
        s_smallPage.inode = info.st_ino;
        s_smallPage.size = info.st_size;
        s_smallPage.said = 1;
        quispLog("QuispPageGetSh_attachShMemImternal", QUISP_LOG_WARNING,
                 "Settings page '%s' not attached: it stayed smaller than a page for the call's %d ms (size check: "
                 "%lld of %u bytes; a writer may have ended while creating it); not waited for again while it "
                 "stays so",
                 pageName, CALL_WAIT_MS, (long long)info.st_size, QUISP_PAGE_SIZE);
    }
    return 0;
}

/* Maps the page read-only into s_sharedPage; 0 or 5. */
static int attachShMemInternal(const char* pageName, int64_t deadlineMs)
{
    void* address = MAP_FAILED;
    const int fd = QUISPPAGE_OPEN_SHARED_MEMORY_RONLY(pageName);
    if (fd < 0)
        return QUISP_RESULT_NOT_ATTACHED;
    if (waitForPageSize(fd, pageName, deadlineMs)) {
        address = QUISPPAGE_MAP_SHARED_MEMORY_RONLY(fd, QUISP_PAGE_SIZE);
        if (address == MAP_FAILED || !address) {
            const int error = errno;
            quispLog("QuispPageGetSh_attachShMemImternal", QUISP_LOG_WARNING,
                     "Settings page '%s' not attached: mmap() failed with <%d|%s>", pageName, error, strerror(error));
        }
    }
    if (!QUISPPAGE_CLOSE_SHARED_MEMORY(fd))
        quispLog("QuispPageGetSh_attachShMemImternal", QUISP_LOG_WARNING, "Error while try close shared memory.");
    if (address == MAP_FAILED || !address)
        return QUISP_RESULT_NOT_ATTACHED;
    s_sharedPage = (const uint8_t*)address;
    return QUISP_RESULT_OK;
}

static int sameObject(const QuispShAccObjIdentity* a, const QuispShAccObjIdentity* b)
{
    return a->known && b->known && a->device == b->device && a->inode == b->inode;
}

/* Takes in a fresh mapping of the access object and its descriptor. */
static void replaceAccessObject(QuispShAccObj* accessObject, const QuispShAccObjIdentity* identity)
{
    if (s_accessObjectFd >= 0)
        QUISPPAGE_CLOSE_SHARED_MEMORY(s_accessObjectFd);
    s_accessObjectFd = identity->fd;
    if (!s_sharedAccessObject || s_sharedAccessObject == accessObject) {
        s_sharedAccessObject = accessObject;
        s_accessObjectIdentity = *identity;
        return;
    }
    if (s_accessObjectShared && sameObject(&s_accessObjectIdentity, identity)) {
        /* The same object again: the mapping in use stays, the new one is given back. */
        QUISPPAGE_UNMAP_SHARED_MEMORY(accessObject, sizeof(QuispShAccObj));
        return;
    }
    /* The old mapping is given back, unless a thread may still be reading through it. */
    if (!s_accessObjectShared)
        QUISPPAGE_UNMAP_SHARED_MEMORY(s_sharedAccessObject, sizeof(QuispShAccObj));
    s_sharedAccessObject = accessObject;
    s_accessObjectIdentity = *identity;
    s_accessObjectShared = 0;
}

/* Attach steps 2 and 3, with the local lock held for writing. */
static int attachLocked(const char* pageName, const char* lockName, int64_t deadlineMs)
{
    int result;
    if (atomic_load(&s_attachStatus) == QUISP_RESULT_OK) {
        updateImpl(deadlineMs);
        publishQuickKey();
        return QUISP_RESULT_OK;
    }
    /* Nothing is answered from the old state while it is replaced. */
    atomic_store_explicit(&s_quickKey, 0, memory_order_relaxed);
    if (s_sharedPage) {
        QUISPPAGE_UNMAP_SHARED_MEMORY((void*)s_sharedPage, QUISP_PAGE_SIZE);
        s_sharedPage = 0;
    }
    if (!pageName || !*pageName) {
        result = QUISP_RESULT_BAD_ARGUMENT;
    } else {
        result = attachShMemInternal(pageName, deadlineMs);
        if (result == QUISP_RESULT_OK) {
            QuispShAccObj* accessObject = 0;
            QuispShAccObjIdentity identity;
            memset(&identity, 0, sizeof identity);
            identity.keepDescriptor = 1;
            identity.deadlineMs = deadlineMs;
            snprintf(s_pageName, sizeof s_pageName, "%s", pageName);
            snprintf(s_lockName, sizeof s_lockName, "%s", lockName ? lockName : "NULL");
            if (quispShAccObj_attachIdentified(lockName, &accessObject, &identity) != 0) {
                result = QUISP_RESULT_NO_ACCESS_OBJECT;
            } else {
                /* A re-attach maps the object anew. */
                replaceAccessObject(accessObject, &identity);
                s_lastChange.counter = 0;
                s_lastChange.time = 0;
                result = updateImpl(deadlineMs);
            }
        }
    }
    atomic_store(&s_attachStatus, result);
    publishQuickKey();
    return result;
}

int QuispPageGetSh_attach(const char* pageName, const char* lockName)
{
    int result;
    const int64_t deadline = callDeadline();
    if (lockLocalUntil(deadline) != 0)
        return QUISP_RESULT_BAD_ARGUMENT;
    result = attachLocked(pageName, lockName, deadline);
    releaseLocalLock("QuispPageGetSh_attach");
    return result;
}

int quispPageGetSh_attachHoldingLock(const char* pageName, const char* lockName, int* held)
{
    int result;
    const int64_t deadline = callDeadline();
    *held = 0;
    if (lockLocalUntil(deadline) != 0)
        return QUISP_RESULT_BAD_ARGUMENT;
    *held = 1;
    result = attachLocked(pageName, lockName, deadline);
    if (result != QUISP_RESULT_OK) {
        releaseLocalLock("QuispPageGetSh_attach");
        *held = 0;
    }
    return result;
}

void quispPageGetSh_unlock(const char* function)
{
    releaseLocalLock(function);
}

int QuispPageGetSh_update(void)
{
    int result;
    const int64_t deadline = callDeadline();
    if (lockLocalUntil(deadline) != 0)
        return QUISP_RESULT_NOT_ATTACHED;
    result = updateImpl(deadline);
    publishQuickKey();
    releaseLocalLock("QuispPageGetSh_update");
    return result;
}

#define QUISP_LOCKED_READ(function, call)                           \
    do {                                                            \
        int result;                                                 \
        if (QuispShAccObj_timedLockROnly(&s_localLock, -1) != 0)    \
            return QUISP_RESULT_BAD_ARGUMENT;                       \
        result = (call);                                            \
        releaseLocalLock(function);                                 \
        return result;                                              \
    } while (0)

int QuispPageGetSh_getLookupTable(uint16_t* length, const void** table)
{
    QUISP_LOCKED_READ("QuispPageGetSh_getLookupTable", QuispPageGet_getLookupTable(length, table));
}

int QuispPageGetSh_getDataVersion(uint32_t id, uint16_t* version)
{
    QUISP_LOCKED_READ("QuispPageGetSh_getDataVersion", QuispPageGet_getDataVersion(id, version));
}

int QuispPageGetSh_getValue(uint32_t id, uint32_t expectedVersion, uint32_t* value)
{
    QUISP_LOCKED_READ("QuispPageGetSh_getValue", QuispPageGet_getValue(id, expectedVersion, value));
}

int QuispPageGetSh_getBuffer(uint32_t id, uint32_t expectedVersion, void* dst, uint32_t dstSize, uint32_t* length)
{
    QUISP_LOCKED_READ("QuispPageGetSh_getBuffer", QuispPageGet_getBuffer(id, expectedVersion, dst, dstSize, length));
}

int QuispPageGetSh_getMappedCbValue(uint32_t id, uint32_t callerVersion, uint32_t* value)
{
    QUISP_LOCKED_READ("QuispPageGetSh_getMappedCbValue", QuispPageGet_getMappedCbValue(id, callerVersion, value));
}

int QuispPageGetSh_getMappedCbBuffer(uint32_t id, uint32_t callerVersion, void* dst, uint32_t dstSize,
                                     uint32_t* length)
{
    QUISP_LOCKED_READ("QuispPageGetSh_getMappedCbBuffer",
                      QuispPageGet_getMappedCbBuffer(id, callerVersion, dst, dstSize, length));
}

int QuispPageGetSh_getChangeAttr(uint32_t change[2])
{
    int result;
    const int64_t deadline = callDeadline();
    if (!change)
        return QUISP_RESULT_BAD_ARGUMENT;
    /* For writing: the process's one mark on the access object serves one holder at a time. */
    if (lockLocalUntil(deadline) != 0)
        return QUISP_RESULT_BAD_ARGUMENT;
    if (!s_sharedPage || !s_sharedAccessObject) {
        /* Nothing to read them from: said, so that the code is not taken for a reason of its own. */
        quispLog("QuispPageGetSh_getChangeAttr", QUISP_LOG_WARNING,
                 "Change attributes of the settings page not read: the client is not attached (no attach has "
                 "mapped the page and its access object%s%s%s)",
                 s_pageName[0] ? ", the last one of '" : "", s_pageName, s_pageName[0] ? "' failed as said" : "");
        result = QUISP_RESULT_NO_ACCESS_OBJECT;
    } else if (lockShared("QuispPageGetSh_getChangeAttr", deadline) != 0) {
        result = QUISP_RESULT_READ_LOCK_FAILED;
    } else {
        change[0] = s_sharedAccessObject->changeCounter;
        change[1] = s_sharedAccessObject->changeTime;
        QuispShAccObj_unlockMarked(s_sharedAccessObject, s_accessObjectFd);
        result = QUISP_RESULT_OK;
    }
    releaseLocalLock("QuispPageGetSh_getChangeAttr");
    return result;
}

void QuispShAcc_resetAttachStatus(void)
{
    const int previous = atomic_exchange(&s_attachStatus, QUISP_RESULT_BAD_ARGUMENT);
    quispLog("QuispShAcc_resetAttachStatus", QUISP_LOG_DEBUG, "Reset attach status from '%i' to unknown ('%i')",
             previous, QUISP_RESULT_BAD_ARGUMENT);
}
