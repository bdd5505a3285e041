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

/* Operating-system wrappers: descriptors (-1 on failure), addresses (MAP_FAILED on failure) and
 * 1 for success / 0 for failure. Failures are logged. */
KOVCODING_EXPORT int QUISPPAGE_OPEN_SHARED_MEMORY_RONLY(const char* name);
KOVCODING_EXPORT int QUISPPAGE_OPEN_SHARED_MEMORY_RWRITE(const char* name);
/* Creates the object only when it does not exist yet (readable and writable for every user). */
KOVCODING_EXPORT int QUISPPAGE_CREATE_SHARED_MEMORY(const char* name, uint32_t size);
KOVCODING_EXPORT int QUISPPAGE_RESIZE_SHARED_MEMORY(int fd, uint32_t size);
KOVCODING_EXPORT void* QUISPPAGE_MAP_SHARED_MEMORY_RONLY(int fd, uint32_t size);
KOVCODING_EXPORT void* QUISPPAGE_MAP_SHARED_MEMORY_RWRITE(int fd, uint32_t size);
KOVCODING_EXPORT int QUISPPAGE_UNMAP_SHARED_MEMORY(void* address, uint32_t size);
KOVCODING_EXPORT int QUISPPAGE_CLOSE_SHARED_MEMORY(int fd);
KOVCODING_EXPORT int QUISPPAGE_ERASE_SHARED_MEMORY(const char* name);

KOVCODING_EXPORT sem_t* QUISP_OPEN_SEMAPHORE(const char* name);
KOVCODING_EXPORT int QUISP_WAIT_FOR_UNLOCK_SEMAPHORE(sem_t* sem);
KOVCODING_EXPORT int QUISP_UNLOCK_SEMAPHORE(sem_t* sem);
KOVCODING_EXPORT int QUISP_CLOSE_SEMAPHORE(sem_t* sem);

/* Maps the named access object into *object, creating and initialising it when it does not
 * exist. 0, -1, or the lock initialisation's error number. */
KOVCODING_EXPORT int QuispShAccObj_attach(const char* name, QuispShAccObj** object);
KOVCODING_EXPORT int QuispShAccObj_attachImplDebug(const char* name, QuispShAccObj** object);
KOVCODING_EXPORT int QuispShAccObj_init(QuispShAccObj* object, const char* name);
/* timeoutSeconds -1 waits without limit. 0 or the lock call's error number. */
KOVCODING_EXPORT int QuispShAccObj_timedLockWrite(QuispShAccObj* object, int timeoutSeconds);
KOVCODING_EXPORT int QuispShAccObj_timedLockROnly(QuispShAccObj* object, int timeoutSeconds);
KOVCODING_EXPORT int QuispShAccObj_unlock(QuispShAccObj* object);
KOVCODING_EXPORT uint32_t QuispShAccObj_setCurrentTime(QuispShAccObj* object);
/* Frees a creation semaphore left taken by a process that died while attaching. */
KOVCODING_EXPORT void QuispShAccObj_unlockAccessToShObj(void);

#ifdef __cplusplus
}
#endif
