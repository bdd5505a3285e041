#pragma once

#include "coding/kovcoding_export.h"

#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** \file
 * \brief The shared access object and the operating-system wrappers around it.
 * \ingroup kov_coding
 *
 * The operating-system wrappers log every failure to the system logger; EINTR is retried (logged
 * once). Any thread may call them; they keep nothing between calls. The descriptors, mappings and
 * semaphores they return belong to the caller, who closes, unmaps or closes them with the
 * matching wrapper.
 */

/** The shared access object: a small named shared-memory object that the page writer and every
 * reader map.
 *
 * Its size is the platform's size of this structure; the writer uses the same. It lives in shared
 * memory, owned by no process; a process reaches it through QuispShAccObj_attach().
 */
typedef struct QuispShAccObj {
    pthread_rwlock_t lock;  ///< Process-shared in the named object.
    uint32_t changeCounter; ///< Incremented by the page writer on every change.
    uint32_t changeTime;    ///< Seconds since the epoch of the last change.
} QuispShAccObj;

/// Name of the semaphore that serialises the creation of access objects between processes; below
/// a platform root the name QuispPageName_resolve() gives for it.
#define QUISP_CREATE_LOCK_SEMAPHORE "/quisppage-create-lock"

/** Opens an existing named shared-memory object read-only.
 * \return the descriptor, or -1.
 */
KOVCODING_EXPORT int QUISPPAGE_OPEN_SHARED_MEMORY_RONLY(const char* name);
/** Opens an existing named shared-memory object read-write.
 * \return the descriptor, or -1.
 */
KOVCODING_EXPORT int QUISPPAGE_OPEN_SHARED_MEMORY_RWRITE(const char* name);
/** Creates a named shared-memory object only when it does not exist yet.
 *
 * The object is readable and writable for every user; `size` is not applied here (see
 * QUISPPAGE_RESIZE_SHARED_MEMORY()).
 * \return the descriptor, or -1 (errno kept, EEXIST when it exists).
 */
KOVCODING_EXPORT int QUISPPAGE_CREATE_SHARED_MEMORY(const char* name, uint32_t size);
/** Sets the object's size in bytes.
 * \return 1, or 0 on failure.
 */
KOVCODING_EXPORT int QUISPPAGE_RESIZE_SHARED_MEMORY(int fd, uint32_t size);
/** Maps `size` bytes read-only as a private mapping.
 * \return the address, or MAP_FAILED.
 */
KOVCODING_EXPORT void* QUISPPAGE_MAP_SHARED_MEMORY_RONLY(int fd, uint32_t size);
/** Maps `size` bytes read-write, shared.
 * \return the address, or MAP_FAILED.
 */
KOVCODING_EXPORT void* QUISPPAGE_MAP_SHARED_MEMORY_RWRITE(int fd, uint32_t size);
/** Unmaps a mapping.
 * \return 1, or 0 on failure.
 */
KOVCODING_EXPORT int QUISPPAGE_UNMAP_SHARED_MEMORY(void* address, uint32_t size);
/** Closes a descriptor.
 * \return 1, or 0 on failure.
 */
KOVCODING_EXPORT int QUISPPAGE_CLOSE_SHARED_MEMORY(int fd);
/** Removes the name of a shared-memory object.
 * \return 1, or 0 on failure.
 */
KOVCODING_EXPORT int QUISPPAGE_ERASE_SHARED_MEMORY(const char* name);

/** Opens the named semaphore, creating it with the value 1 (usable by every user).
 * \return the semaphore, or SEM_FAILED.
 */
KOVCODING_EXPORT sem_t* QUISP_OPEN_SEMAPHORE(const char* name);
/** Takes the semaphore, waiting as long as it takes.
 * \return 1, or 0 on failure.
 */
KOVCODING_EXPORT int QUISP_WAIT_FOR_UNLOCK_SEMAPHORE(sem_t* sem);
/** Gives the semaphore back.
 * \return 1, or 0 on failure.
 */
KOVCODING_EXPORT int QUISP_UNLOCK_SEMAPHORE(sem_t* sem);
/** Closes the semaphore.
 * \return 1, or 0 on failure.
 */
KOVCODING_EXPORT int QUISP_CLOSE_SEMAPHORE(sem_t* sem);

/** Attaches the named access object.
 *
 * Creation is serialised between processes by the semaphore QUISP_CREATE_LOCK_SEMAPHORE, waited
 * for at most 5 seconds; it is tried and its holder marked as QuispShAccObj_lockMarked() does, so a
 * semaphore left taken by a process that ended is taken over at once (a warning). An object that
 * such a process created but did not size yet is sized and initialised. With the
 * environment variable QUISPPAGE_DEBUG_WUZ set, runs the instrumented attach
 * (QuispShAccObj_attachImplDebug()). Each step's failure is logged.
 * \param name the shared-memory name of the access object.
 * \param object receives the named access object mapped read-write, created and initialised when
 * it does not exist yet. The mapping stays with the process.
 * \return 0; -1 (empty name, semaphore or mapping failed); or the lock initialisation's error
 * number. A null `object` calls the fatal-error hook.
 */
KOVCODING_EXPORT int QuispShAccObj_attach(const char* name, QuispShAccObj** object);
/** QuispShAccObj_attach() with every step checked and logged.
 *
 * The QUISPPAGE_DEBUG_... environment variables simulate faults. Same results and output.
 */
KOVCODING_EXPORT int QuispShAccObj_attachImplDebug(const char* name, QuispShAccObj** object);
/** Initialises the process-shared lock, change counter 0 and the current time.
 * \return 0 or the error number of pthread_rwlock_init; EINVAL (and the fatal-error hook) for a
 * null object.
 */
KOVCODING_EXPORT int QuispShAccObj_init(QuispShAccObj* object, const char* name);
/** Takes the object's lock for writing.
 * \param object the access object.
 * \param timeoutSeconds seconds to wait at most; -1 waits without limit.
 * \return 0 or the lock call's error number (ETIMEDOUT when the time ran out); EINVAL (and the
 * fatal-error hook) for a null object.
 */
KOVCODING_EXPORT int QuispShAccObj_timedLockWrite(QuispShAccObj* object, int timeoutSeconds);
/** Takes the object's lock for reading; as QuispShAccObj_timedLockWrite(). */
KOVCODING_EXPORT int QuispShAccObj_timedLockROnly(QuispShAccObj* object, int timeoutSeconds);
/** Releases the object's lock.
 * \return 0 or the unlock call's error number; EINVAL (and the fatal-error hook) for a null object.
 */
KOVCODING_EXPORT int QuispShAccObj_unlock(QuispShAccObj* object);
/** Stores the current time as the change time.
 *
 * The caller holds the write lock.
 * \return the time stored (seconds since the epoch); 0 (and the fatal-error hook) for a null
 * object.
 */
KOVCODING_EXPORT uint32_t QuispShAccObj_setCurrentTime(QuispShAccObj* object);
/// Frees a creation semaphore left taken by a process that died while attaching. No result.
KOVCODING_EXPORT void QuispShAccObj_unlockAccessToShObj(void);

/** Offset of the four bytes, beyond the access object's end, that hold the marks of
 * QuispShAccObj_lockMarked(): record locks on the object's shared memory that every holder of the
 * lock of this library and of the page writer stand-in keeps while it holds the lock (a gate byte,
 * a readers' and a writers' byte, and the byte of a recovering writer on its way). The kernel removes a mark when its process ends, so the marks
 * tell a stale lock from a taken one.
 */
#define QUISP_SHACCOBJ_MARK_OFFSET 4096

/** QuispShAccObj_attach() that also gives a descriptor of the object, for the marked lock
 * operations.
 * \param name the shared-memory name of the access object.
 * \param object receives the mapped object, as QuispShAccObj_attach() does.
 * \param fd receives the object's descriptor (-1 unless the result is 0). It belongs to the caller,
 * who keeps it open while the mapping is in use (closing it drops the marks it holds) and then
 * closes it with QUISPPAGE_CLOSE_SHARED_MEMORY(). A null `fd` makes this QuispShAccObj_attach().
 * \return as QuispShAccObj_attach().
 */
KOVCODING_EXPORT int QuispShAccObj_attachMarked(const char* name, QuispShAccObj** object, int* fd);
/** Takes the object's lock, waiting at most `timeoutMs`, and marks the caller as its holder.
 *
 * The lock is only tried, never waited for inside the C library (whose waits a process killed in
 * them can leave spinning); the wait between tries is bounded by the monotonic clock. The mark (see
 * QUISP_SHACCOBJ_MARK_OFFSET) is held on `fd` from the moment the lock is taken until
 * QuispShAccObj_unlockMarked(); one holder per descriptor at a time. A writer that finds readers
 * keeps new ones out for moments of 20 ms while they leave. Nothing is logged but the recovery
 * below.
 * \param object the access object.
 * \param fd the descriptor QuispShAccObj_attachMarked() gave for it.
 * \param write 1 for the write lock, 0 for the read lock.
 * \param timeoutMs the longest wait in milliseconds, on the monotonic clock.
 * \param recoverStale nonzero with `write` (the page writer): when the lock cannot be taken and no
 * live process holds it with a mark, whatever holds it has ended (a killed reader's count, a killed
 * writer): the lock is initialised afresh (logged as a warning) and taken, at once. A holder that
 * does not mark itself (QuispShAccObj_timedLockWrite(), QuispShAccObj_timedLockROnly(), another
 * program) counts as ended once the lock has stayed so for 5 ms. A reader never recovers: a writer
 * that ended while it held the lock may have left the page half-written.
 * A writer that recovers marks, from its first attempt until it releases the lock, that it is on
 * its way; a reader that finds a killed writer's lock while such a writer lives waits for it.
 * \return 0 (taken); ETIMEDOUT when the time ran out; EOWNERDEAD when the lock is held by a process
 * that ended and is not recovered here (a reader finding a killed writer's lock: at once when no
 * recovering writer is on its way, else when the time runs out before that writer lets go); EINVAL
 * for a null object or a negative descriptor; another error number of the lock or of the mark.
 */
KOVCODING_EXPORT int QuispShAccObj_lockMarked(QuispShAccObj* object, int fd, int write, int timeoutMs,
                                              int recoverStale);
/** Releases a lock taken with QuispShAccObj_lockMarked() and its mark.
 * \return 0 or the unlock call's error number (the mark is released either way); EINVAL for a null
 * object or a negative descriptor. Nothing is logged.
 */
KOVCODING_EXPORT int QuispShAccObj_unlockMarked(QuispShAccObj* object, int fd);

#ifdef __cplusplus
}
#endif
