#include "coding/quisppagegetsh.h"

#include "coding/quisplog_p.h"
#include "coding/quisppageget.h"
#include "coding/quisppagegetsh_p.h"
#include "coding/quispshaccobj.h"

#include <stdatomic.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>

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

static void releaseLocalLock(const char* function)
{
    if (QuispShAccObj_unlock(&s_localLock) != 0)
        quispFatal(function, SOURCE_NAME, __LINE__, "");
}

/* Called with the local lock held for writing. */
static int updateImpl(void)
{
    int result = QUISP_RESULT_OK;
    if (!s_sharedPage || !s_sharedAccessObject)
        return QUISP_RESULT_NOT_ATTACHED;
    if (QuispShAccObj_timedLockROnly(s_sharedAccessObject, -1) != 0)
        return QUISP_RESULT_READ_LOCK_FAILED;
    if (s_lastChange.counter < s_sharedAccessObject->changeCounter ||
        (s_lastChange.counter == 0 && s_lastChange.time == 0)) {
        s_lastChange.counter = s_sharedAccessObject->changeCounter;
        s_lastChange.time = s_sharedAccessObject->changeTime;
        memcpy(s_snapshot, s_sharedPage, sizeof s_snapshot);
        result = QuispPageGet_init(s_snapshot) == QUISP_RESULT_OK ? QUISP_RESULT_OK : QUISP_RESULT_INVALID_PAGE;
    }
    if (QuispShAccObj_unlock(s_sharedAccessObject) != 0)
        quispFatal("QuispPageGetSh_updateImpl", SOURCE_NAME, __LINE__,
                   "RW lock counter is broken, each client is affected!");
    return result;
}

/* Maps the page read-only into s_sharedPage; 0 or 5. */
static int attachShMemInternal(const char* pageName)
{
    struct stat info;
    void* address = MAP_FAILED;
    const int fd = QUISPPAGE_OPEN_SHARED_MEMORY_RONLY(pageName);
    if (fd < 0)
        return QUISP_RESULT_NOT_ATTACHED;
    /* A page shorter than its format would fault on the first copy. */
    if (fstat(fd, &info) == 0 && (uint64_t)info.st_size >= QUISP_PAGE_SIZE)
        address = QUISPPAGE_MAP_SHARED_MEMORY_RONLY(fd, QUISP_PAGE_SIZE);
    else
        quispLog("QuispPageGetSh_attachShMemImternal", QUISP_LOG_ERROR, "shared page '%s' is smaller than %u bytes",
                 pageName, QUISP_PAGE_SIZE);
    if (!QUISPPAGE_CLOSE_SHARED_MEMORY(fd))
        quispLog("QuispPageGetSh_attachShMemImternal", QUISP_LOG_WARNING, "Error while try close shared memory.");
    if (address == MAP_FAILED || !address)
        return QUISP_RESULT_NOT_ATTACHED;
    s_sharedPage = (const uint8_t*)address;
    return QUISP_RESULT_OK;
}

/* Attach steps 2 and 3, with the local lock held for writing. */
static int attachLocked(const char* pageName, const char* lockName)
{
    int result;
    if (atomic_load(&s_attachStatus) == QUISP_RESULT_OK) {
        updateImpl();
        return QUISP_RESULT_OK;
    }
    if (s_sharedPage) {
        QUISPPAGE_UNMAP_SHARED_MEMORY((void*)s_sharedPage, QUISP_PAGE_SIZE);
        s_sharedPage = 0;
    }
    if (!pageName || !*pageName) {
        result = QUISP_RESULT_BAD_ARGUMENT;
    } else {
        result = attachShMemInternal(pageName);
        if (result == QUISP_RESULT_OK) {
            QuispShAccObj* accessObject = 0;
            if (QuispShAccObj_attach(lockName, &accessObject) != 0) {
                result = QUISP_RESULT_NO_ACCESS_OBJECT;
            } else {
                /* A re-attach maps the object anew; the old mapping is given back. */
                if (s_sharedAccessObject && s_sharedAccessObject != accessObject)
                    QUISPPAGE_UNMAP_SHARED_MEMORY(s_sharedAccessObject, sizeof(QuispShAccObj));
                s_sharedAccessObject = accessObject;
                s_lastChange.counter = 0;
                s_lastChange.time = 0;
                result = updateImpl();
            }
        }
    }
    atomic_store(&s_attachStatus, result);
    return result;
}

int QuispPageGetSh_attach(const char* pageName, const char* lockName)
{
    int result;
    if (QuispShAccObj_timedLockWrite(&s_localLock, -1) != 0)
        return QUISP_RESULT_BAD_ARGUMENT;
    result = attachLocked(pageName, lockName);
    releaseLocalLock("QuispPageGetSh_attach");
    return result;
}

int quispPageGetSh_attachHoldingLock(const char* pageName, const char* lockName, int* held)
{
    int result;
    *held = 0;
    if (QuispShAccObj_timedLockWrite(&s_localLock, -1) != 0)
        return QUISP_RESULT_BAD_ARGUMENT;
    *held = 1;
    result = attachLocked(pageName, lockName);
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
    if (QuispShAccObj_timedLockWrite(&s_localLock, -1) != 0)
        return QUISP_RESULT_NOT_ATTACHED;
    result = updateImpl();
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
    if (!change)
        return QUISP_RESULT_BAD_ARGUMENT;
    if (QuispShAccObj_timedLockROnly(&s_localLock, -1) != 0)
        return QUISP_RESULT_BAD_ARGUMENT;
    if (!s_sharedPage || !s_sharedAccessObject) {
        result = QUISP_RESULT_NO_ACCESS_OBJECT;
    } else if (QuispShAccObj_timedLockROnly(s_sharedAccessObject, -1) != 0) {
        result = QUISP_RESULT_READ_LOCK_FAILED;
    } else {
        change[0] = s_sharedAccessObject->changeCounter;
        change[1] = s_sharedAccessObject->changeTime;
        QuispShAccObj_unlock(s_sharedAccessObject);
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
