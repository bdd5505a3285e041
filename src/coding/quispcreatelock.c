#define _GNU_SOURCE
/* The semaphore that serialises the creation of access objects between processes. */
#include "coding/quispshaccobj.h"

#include "coding/private/quispcreatelock_p.h"
#include "coding/private/quisplog_p.h"
#include "coding/private/quispmarkedlock_p.h"
#include "coding/quisppagename.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define SOURCE_NAME "quispshaccobj"

sem_t* quispCreateLock_open(char* name)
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
    return quispCreateLock_open(name);
}

/* ---- the creation semaphore's bounded wait ----
 * An attach holds the semaphore only while it opens or creates the object. A process that ends in
 * that moment leaves it taken; it is tried and marked as the lock is (on the semaphore's file,
 * see quispmarkedlock.c), so that a waiter that finds no live holder takes its turn over. */

/* The longest wait for the creation semaphore when the caller sets no deadline. */
#define CREATE_LOCK_WAIT_MS 5000

static int semaphoreTryTake(void* lock)
{
    return sem_trywait((sem_t*)lock) == 0 ? 0 : errno;
}

static int semaphoreRelease(void* lock)
{
    return sem_post((sem_t*)lock) == 0 ? 0 : errno;
}

/* Its holder has ended: its turn passes to the caller, who posts it when done. */
static int semaphoreTakeOver(void* lock)
{
    (void)lock;
    quispLog("QUISP_WAIT_FOR_UNLOCK_SEMAPHORE", QUISP_LOG_WARNING,
             "the creation semaphore was left taken by a process that ended; its turn is taken over");
    return 0;
}

int quispCreateLock_openMarks(const char* name)
{
    char path[256];
    const int error = errno;
    int fd = -1;
    if (snprintf(path, sizeof path, "/dev/shm/sem.%s", name[0] == '/' ? name + 1 : name) < (int)sizeof path)
        fd = open(path, O_RDWR | O_CLOEXEC);
    errno = error;
    return fd;
}

int quispCreateLock_wait(sem_t* sem, int marks, int64_t deadlineMs)
{
    QuispMarkedLock lock;
    int result;
    lock.tryTake = semaphoreTryTake;
    lock.release = semaphoreRelease;
    lock.takeOver = semaphoreTakeOver;
    lock.lock = sem;
    lock.exclusive = 1;
    lock.recoverStale = 1;
    lock.announce = 0;
    result = quispMarkedLock_take(marks, &lock, deadlineMs ? deadlineMs : quispMarkedLock_nowMs() + CREATE_LOCK_WAIT_MS);
    if (result == 0)
        return 1;
    quispLog("QUISP_WAIT_FOR_UNLOCK_SEMAPHORE", QUISP_LOG_ERROR, "sem_wait(): failed with <%d|%s>", result,
             strerror(result));
    errno = result;
    return 0;
}

void quispCreateLock_closeMarks(int marks)
{
    if (marks < 0)
        return;
    /* Called after the post; closing the only descriptor of its file description drops its marks. */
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
