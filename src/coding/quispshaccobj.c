/*
 * Attaches the process to a named access object in shared memory, creating and initialising it
 * when it is absent, and works the lock and change time inside it. The attach variants all lead to
 * one sequence: take the creation semaphore, open or create the object, map it, give the semaphore
 * back. An optional identity structure travels down that path with the caller's wishes and comes
 * back with the object's device, inode and, if asked for, its descriptor. The lock, unlock and
 * time functions work directly on the mapped object and need no semaphore.
 */
#define _GNU_SOURCE
#include "coding/quispshaccobj.h"

#include "coding/private/quisplog_p.h"
#include "coding/private/quispattachdebug_p.h"
#include "coding/private/quispcreatelock_p.h"
#include "coding/private/quispshaccobj_p.h"
#include "coding/private/quispshm_p.h"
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
    /* Without the shared attribute the lock would be defined only for threads of the process that
       initialised it, while here each attached process locks the same bytes. */
    pthread_rwlockattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    result = pthread_rwlock_init(&object->lock, &attributes);
    pthread_rwlockattr_destroy(&attributes);
    object->changeCounter = 0;
    object->changeTime = (uint32_t)time(0);
    return result;
}

/* Common body of both timed locks. The result is the pthread error number itself, not -1 with
   errno set, so callers compare it with 0; a time-out is logged as an error like other failures. */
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
        /* The deadline is an absolute wall-clock time in whole seconds: a wait of 5 begun at 100.7
           ends at 105.0, after 4.3 seconds. With 0 the deadline has already passed, so the call
           succeeds only if the lock is free at once. */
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
    /* The cast keeps the low 32 bits of the time, enough until the year 2106. Nothing is locked
       here; the write lock must already be held so that readers don't see the field change. */
    object->changeTime = (uint32_t)time(0);
    return object->changeTime;
}

/* Notes which object a mapping shows. */
static void noteIdentity(QuispShAccObjIdentity* identity, const struct stat* info)
{
    if (!identity)
        return;
    /* A null info clears the identity, so device and inode count only while known is set. */
    identity->known = info != 0;
    identity->device = info ? info->st_dev : 0;
    identity->inode = info ? info->st_ino : 0;
}

/* Hands the descriptor to the caller when asked to keep it, else closes it. */
static void keepOrClose(QuispShAccObjIdentity* identity, int fd)
{
    /* The mapping stays valid after its descriptor is closed, so the descriptor is kept only for a
       caller that needs it, such as one that holds marks on it. */
    if (identity && identity->keepDescriptor)
        identity->fd = fd;
    else
        QUISPPAGE_CLOSE_SHARED_MEMORY(fd);
}

/* Sizes, maps and initialises an object this process has just created. A failed creation
 * removes the object again, so that the next attach creates it afresh. */
static int initialiseCreated(const char* function, const char* name, int fd, QuispShAccObj** object,
                             QuispShAccObjIdentity* identity)
{
    void* address = MAP_FAILED;
    int result = -1;
    struct stat info;
    /* A failed fstat does not fail the creation; it only leaves the identity unknown. */
    const int identified = fstat(fd, &info) == 0;
    /* A new object has size 0, and touching a mapped page beyond the object's end raises SIGBUS,
       so the size is set before the mapping is written. */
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
    /* An object that was sized but whose lock failed to initialise would pass the size check in
       mapExisting() and be used as it is, so its name must go. This happens while the creation
       semaphore is still held. */
    QUISPPAGE_ERASE_SHARED_MEMORY(name);
    /* Either -1 from sizing or mapping, or the positive error number of the lock's initialisation;
       callers must test for 0, not for a negative value. */
    return result;
}

/* Maps an existing access object, which must be large enough for the structure. */
static int mapExisting(const char* function, const char* name, int fd, QuispShAccObj** object,
                       QuispShAccObjIdentity* identity)
{
    struct stat info;
    void* address;
    if (fstat(fd, &info) == 0 && info.st_size == 0) {
        /* Its creator ended before it sized it (the creation semaphore, held now, was taken over
         * from it): it is created here. */
        return initialiseCreated(function, name, fd, object, identity);
    }
    /* A larger object is accepted, a smaller one refused: where the structure takes 64 bytes, 60
       fails and 4096 passes. This call also fills the info that is noted below. */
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

/* Runs under the creation semaphore. The descriptor passes to mapExisting() or
   initialiseCreated(), which close it or hand it on. */
static int openOrCreate(const char* function, const char* name, QuispShAccObj** object,
                        QuispShAccObjIdentity* identity)
{
    int attempt;
    /* The second round serves one case: the open finds nothing, the create then meets EEXIST, and
       the next open finds the other process's object. If the object is gone again by then, the
       attach fails. */
    for (attempt = 0; attempt < 2; ++attempt) {
        /* A missing object is what the first attach of a system meets, and creates: no warning. */
        int fd = quispShm_open("QUISPPAGE_OPEN_SHARED_MEMORY_RWRITE", name, O_RDWR, QUISP_ACCESS_OBJECT_MODE,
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

/* Shared by the release and debug attach; a null debug skips the checkpoints. Once the semaphore
   is open, each path reaches the two closing calls at the end. */
static int attachSteps(const char* function, const char* name, QuispShAccObj** object, QuispDebugContext* debug,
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
    sem = quispCreateLock_open(semaphoreName);
    if (debug)
        quispAttachDebug_checkpoint(debug, "1:sem_open", sem, __LINE__);
    if (sem == SEM_FAILED)
        return -1;
    /* Bounded: a process that ended while it held the semaphore must not stop every attach. */
    marks = quispCreateLock_openMarks(semaphoreName);
    if (!quispCreateLock_wait(sem, marks, identity ? identity->deadlineMs : 0)) {
        if (debug)
            quispAttachDebug_checkpoint(debug, "2:sem_wait", sem, __LINE__);
        /* The semaphore was not obtained, so it must not be posted: an extra post would raise its
           count and let two processes create at once. */
        result = -1;
    } else {
        int posted;
        if (debug)
            quispAttachDebug_checkpoint(debug, "2:sem_wait", sem, __LINE__);
        result = openOrCreate(function, name, object, identity);
        if (debug) {
            quispAttachDebug_checkpoint(debug, "3:sem_post:todo", sem, __LINE__);
            posted = quispAttachDebug_post(debug, sem, __LINE__);
        } else {
            posted = QUISP_UNLOCK_SEMAPHORE(sem);
        }
        /* A failed post leaves the result as it is: an object already mapped is still handed to
           the caller. */
        if (!posted)
            quispFatal(function, SOURCE_NAME, __LINE__, "");
    }
    /* The marks are closed only after the post, since a semaphore that is taken but has no marked
       holder counts as left behind by an ended process. */
    quispCreateLock_closeMarks(marks);
    QUISP_CLOSE_SEMAPHORE(sem);
    return result;
}

static int attachDebug(const char* name, QuispShAccObj** object, QuispShAccObjIdentity* identity)
{
    QuispDebugGuard guard;
    QuispDebugContext context;
    quispAttachDebug_setUp(&guard, &context);
    return attachSteps("QuispShAccObj_attachImplDebug", name, object, &context, identity);
}

int QuispShAccObj_attachImplDebug(const char* name, QuispShAccObj** object)
{
    return attachDebug(name, object, 0);
}

int quispShAccObj_attachIdentified(const char* name, QuispShAccObj** object, QuispShAccObjIdentity* identity)
{
    if (identity) {
        /* Only the output fields are reset; keepDescriptor and deadlineMs are the caller's input
           and stay. After a failed attach the identity therefore reads unknown, with descriptor
           -1. */
        noteIdentity(identity, 0);
        identity->fd = -1;
    }
    /* The variable is looked up at each attach and only its presence counts, so an empty value
       also selects the debug path. */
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
    /* Zeroing leaves deadlineMs at 0, the same value attachSteps() passes when there is no
       identity. */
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
