/*
 * A shared-memory object is handled here as a plain file descriptor: opening or creating yields
 * it, resizing sets the object's length, and mapping turns it into memory. Unmapping, closing and
 * erasing each undo one of these steps and do not imply one another. A new object has length zero,
 * so it must be resized before its mapped memory is touched. No state is kept between calls.
 */
#define _GNU_SOURCE
/* The upper-case wrappers of the shared-memory calls: one system call each, failures logged. */
#include "coding/quispshaccobj.h"

#include "coding/private/quisplog_p.h"
#include "coding/private/quispshm_p.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* nameOrNull(const char* name)
{
    return name ? name : "NULL";
}

/* A missing object is logged at missingLevel because the caller may go on to create it; other
   failures are logged as errors. */
int quispShm_open(const char* function, const char* name, int flags, mode_t mode, QuispLogLevel missingLevel)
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
        /* Logging may change errno, so the saved value is put back for callers that must tell
           ENOENT from other failures. */
        errno = error;
    }
    return fd;
}

int QUISPPAGE_OPEN_SHARED_MEMORY_RONLY(const char* name)
{
    /* Without O_CREAT the mode has no effect: a missing object is not created. */
    return quispShm_open("QUISPPAGE_OPEN_SHARED_MEMORY_RONLY", name, O_RDONLY, 0444, QUISP_LOG_WARNING);
}

int QUISPPAGE_OPEN_SHARED_MEMORY_RWRITE(const char* name)
{
    return quispShm_open("QUISPPAGE_OPEN_SHARED_MEMORY_RWRITE", name, O_RDWR, QUISP_ACCESS_OBJECT_MODE,
                            QUISP_LOG_WARNING);
}

/* The size is ignored: the object stays empty until QUISPPAGE_RESIZE_SHARED_MEMORY. An existing
   name fails with EEXIST. */
int QUISPPAGE_CREATE_SHARED_MEMORY(const char* name, uint32_t size)
{
    static const char* const function = "QUISPPAGE_CREATE_SHARED_MEMORY";
    int fd;
    (void)size;
    /* Exclusive: an object that exists (and may hold a live lock) is never taken over. */
    fd = shm_open(name ? name : "", O_RDWR | O_CREAT | O_EXCL, QUISP_ACCESS_OBJECT_MODE);
    if (fd < 0) {
        const int error = errno;
        quispLog(function, QUISP_LOG_ERROR, "shm_open('%s'): failed with <%d|%s>", nameOrNull(name), error,
                 strerror(error));
        errno = error;
        return fd;
    }
    /* The process's umask must not take other users' access away. */
    fchmod(fd, QUISP_ACCESS_OBJECT_MODE);
    return fd;
}

int QUISPPAGE_RESIZE_SHARED_MEMORY(int fd, uint32_t size)
{
    static const char* const function = "QUISPPAGE_RESIZE_SHARED_MEMORY";
    int warned = 0;
    /* A signal may interrupt ftruncate, so EINTR repeats the call, with one warning however often
       it happens. */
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

/* Failure gives MAP_FAILED, not null; a size of zero fails too. */
void* QUISPPAGE_MAP_SHARED_MEMORY_RONLY(int fd, uint32_t size)
{
    return mmap(0, size, PROT_READ, MAP_PRIVATE, fd, 0);
}

/* MAP_SHARED makes writes reach the other processes; the descriptor must be open for reading and
   writing. */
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

/* Only the name goes: existing mappings and descriptors keep working until released. */
int QUISPPAGE_ERASE_SHARED_MEMORY(const char* name)
{
    if (shm_unlink(name ? name : "") == 0)
        return 1;
    quispLog("QUISPPAGE_ERASE_SHARED_MEMORY", QUISP_LOG_ERROR, "shm_unlink(): failed with <%d|%s>", errno,
             strerror(errno));
    return 0;
}

