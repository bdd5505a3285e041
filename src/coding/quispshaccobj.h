#pragma once

#include "coding/kovcoding_export.h"

#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The shared access object: a small named shared-memory object that the page writer and every
 * reader map. Its size is the platform's size of this structure; the writer uses the same. */
typedef struct QuispShAccObj {
    pthread_rwlock_t lock;  /* process-shared in the named object */
    uint32_t changeCounter; /* incremented by the page writer on every change */
    uint32_t changeTime;    /* seconds since the epoch of the last change */
} QuispShAccObj;

#define QUISP_CREATE_LOCK_SEMAPHORE "/quisppage-create-lock"

/* Operating-system wrappers. Every failure is logged; EINTR is retried (logged once). Any thread. */
/* Opens an existing named object read-only / read-write. The descriptor, or -1. */
KOVCODING_EXPORT int QUISPPAGE_OPEN_SHARED_MEMORY_RONLY(const char* name);
KOVCODING_EXPORT int QUISPPAGE_OPEN_SHARED_MEMORY_RWRITE(const char* name);
/* Creates the object only when it does not exist yet (readable and writable for every user);
 * `size` is not applied here (see RESIZE). The descriptor, or -1 (errno kept, EEXIST when it
 * exists). */
KOVCODING_EXPORT int QUISPPAGE_CREATE_SHARED_MEMORY(const char* name, uint32_t size);
/* Sets the object's size. 1, or 0 on failure. */
KOVCODING_EXPORT int QUISPPAGE_RESIZE_SHARED_MEMORY(int fd, uint32_t size);
/* Maps `size` bytes: read-only as a private mapping / read-write shared. The address, or
 * MAP_FAILED. */
KOVCODING_EXPORT void* QUISPPAGE_MAP_SHARED_MEMORY_RONLY(int fd, uint32_t size);
KOVCODING_EXPORT void* QUISPPAGE_MAP_SHARED_MEMORY_RWRITE(int fd, uint32_t size);
/* 1, or 0 on failure. */
KOVCODING_EXPORT int QUISPPAGE_UNMAP_SHARED_MEMORY(void* address, uint32_t size);
/* 1, or 0 on failure. */
KOVCODING_EXPORT int QUISPPAGE_CLOSE_SHARED_MEMORY(int fd);
/* Removes the name. 1, or 0 on failure. */
KOVCODING_EXPORT int QUISPPAGE_ERASE_SHARED_MEMORY(const char* name);

/* Opens the named semaphore, creating it with the value 1 (usable by every user). The
 * semaphore, or SEM_FAILED. */
KOVCODING_EXPORT sem_t* QUISP_OPEN_SEMAPHORE(const char* name);
/* Takes / gives back / closes the semaphore. 1, or 0 on failure. */
KOVCODING_EXPORT int QUISP_WAIT_FOR_UNLOCK_SEMAPHORE(sem_t* sem);
KOVCODING_EXPORT int QUISP_UNLOCK_SEMAPHORE(sem_t* sem);
KOVCODING_EXPORT int QUISP_CLOSE_SEMAPHORE(sem_t* sem);

/* Output: *object, the named access object mapped read-write, created and initialised when it
 * does not exist yet; creation is serialised between processes by the semaphore
 * QUISP_CREATE_LOCK_SEMAPHORE. With QUISPPAGE_DEBUG_WUZ set, runs the instrumented attach.
 * 0; -1 (empty name, semaphore or mapping failed); or the lock initialisation's error number.
 * A null `object` calls the fatal-error hook. */
KOVCODING_EXPORT int QuispShAccObj_attach(const char* name, QuispShAccObj** object);
/* QuispShAccObj_attach with every step checked and logged (the QUISPPAGE_DEBUG_... variables
 * simulate faults). Same results and output. */
KOVCODING_EXPORT int QuispShAccObj_attachImplDebug(const char* name, QuispShAccObj** object);
/* Initialises the process-shared lock, counter 0 and the current time. 0 or the error number of
 * pthread_rwlock_init; EINVAL (and the fatal-error hook) for a null object. */
KOVCODING_EXPORT int QuispShAccObj_init(QuispShAccObj* object, const char* name);
/* Takes the lock for writing / reading; timeoutSeconds -1 waits without limit. 0 or the lock
 * call's error number (ETIMEDOUT when the time ran out); EINVAL (and the fatal-error hook) for a
 * null object. */
KOVCODING_EXPORT int QuispShAccObj_timedLockWrite(QuispShAccObj* object, int timeoutSeconds);
KOVCODING_EXPORT int QuispShAccObj_timedLockROnly(QuispShAccObj* object, int timeoutSeconds);
/* 0 or the unlock call's error number; EINVAL (and the fatal-error hook) for a null object. */
KOVCODING_EXPORT int QuispShAccObj_unlock(QuispShAccObj* object);
/* Stores the current time as the change time and returns it; 0 (and the fatal-error hook) for a
 * null object. The caller holds the write lock. */
KOVCODING_EXPORT uint32_t QuispShAccObj_setCurrentTime(QuispShAccObj* object);
/* Frees a creation semaphore left taken by a process that died while attaching. No result. */
KOVCODING_EXPORT void QuispShAccObj_unlockAccessToShObj(void);

#ifdef __cplusplus
}
#endif
