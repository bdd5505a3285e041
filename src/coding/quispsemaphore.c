#define _GNU_SOURCE
/* The upper-case wrappers of the named-semaphore calls, EINTR retried, failures logged. */
#include "coding/quispshaccobj.h"

#include "coding/private/quisplog_p.h"
#include "coding/private/quispshm_p.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

/* sem_open() applies the umask to a semaphore it creates, and gives no descriptor to fchmod().
 * The creator sets the mode through the semaphore's file, where the C library keeps it. */
static void setSemaphoreMode(const char* function, const char* name)
{
    char path[256];
    const int error = errno;
    const char* base = (name && name[0] == '/') ? name + 1 : (name ? name : "");
    if (snprintf(path, sizeof path, "/dev/shm/sem.%s", base) < (int)sizeof path
        && chmod(path, QUISP_ACCESS_OBJECT_MODE) != 0)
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
        sem_t* sem = sem_open(semName, O_CREAT | O_EXCL, QUISP_ACCESS_OBJECT_MODE, 1);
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
