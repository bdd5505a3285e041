#include "coding/codingquery.h"

#include "coding/quispdefaults.h"
#include "coding/quisppageget.h"
#include "coding/quisppagegetsh.h"
#include "coding/private/quisplog_p.h"
#include "coding/private/quisppagegetsh_p.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#define VIN_KEY 0xF0001002u

static const uint32_t kFlagIds[QUISP_CODING_FLAG_COUNT] = {
    [QUISP_CODING_FLAG_SPEECH_DIALOG_VARIANT] = 0x438429E0u,
    [QUISP_CODING_FLAG_NAV_VOICE_GUIDANCE_VARIANT] = 0x44804878u,
    [QUISP_CODING_FLAG_TRAFFIC_ANNOUNCEMENT_SOURCE] = 0x4080A8C0u,
    [QUISP_CODING_FLAG_ONLINE_SPEECH_ENABLED] = 0x43830880u,
    [QUISP_CODING_FLAG_SPEECH_PUSH_TO_TALK] = 0x43803008u,
    [QUISP_CODING_FLAG_DAB_ANNOUNCEMENT_MODE] = 0x4081B980u,
    [QUISP_CODING_FLAG_TUNER_REGION] = 0x40800078u,
    [QUISP_CODING_FLAG_NAV_MAP_COUNTRY_SET] = 0x448137F0u,
};

/* The page's and its access object's names for the current platform root. */
typedef struct PageNames {
    char page[QUISP_PAGE_NAME_MAX];
    char lock[QUISP_PAGE_NAME_MAX];
} PageNames;

static atomic_int s_unresolvedRootSaid;

/* 1 with the names; 0 (said once per process) when the platform root cannot be resolved. */
static int resolveNames(const char* function, PageNames* names)
{
    const char* root;
    if (QuispPageName_resolve(QUISP_PAGE_NAME, names->page, sizeof names->page) == QUISP_RESULT_OK
        && QuispPageName_resolve(QUISP_PAGE_LOCK_NAME, names->lock, sizeof names->lock) == QUISP_RESULT_OK)
        return 1;
    if (!atomic_exchange(&s_unresolvedRootSaid, 1)) {
        root = getenv("KOV_PLATFORM_ROOT");
        quispLog(function, QUISP_LOG_WARNING,
                 "Platform root '%.200s' cannot be resolved to a folder (relative without a current folder, or "
                 "longer than %d bytes): get_coding() and get_long_vin() answer 0",
                 root ? root : "", PATH_MAX);
    }
    return 0;
}

static atomic_int s_missingPageSaid;

/* A host on a PC that has no page gets 0 for everything: say why, once per process. */
static void sayWhenPageMissing(const char* function, const char* pageName)
{
    int fd;
    if (atomic_load_explicit(&s_missingPageSaid, memory_order_relaxed))
        return;
    fd = shm_open(pageName, O_RDONLY, 0);
    if (fd >= 0) {
        close(fd);
        return;
    }
    if (errno != ENOENT || atomic_exchange(&s_missingPageSaid, 1))
        return;
    quispLog(function, QUISP_LOG_WARNING,
             "Settings page '%s' does not exist: get_coding() and get_long_vin() answer 0 until it does. "
             "On a PC, the platform stand-in's tool kov-codingpage writes one (kov-codingpage --defaults)",
             pageName);
}

/* An attach's result, said once in the log when it failed for want of a page. */
static int attachResult(const char* function, int result, const PageNames* names)
{
    if (result == QUISP_RESULT_NOT_ATTACHED)
        sayWhenPageMissing(function, names->page);
    return result;
}

uint32_t flagToId(uint32_t index)
{
    return index < QUISP_CODING_FLAG_COUNT ? kFlagIds[index] : 0u;
}

int get_long_vin(void* dst)
{
    uint32_t length = 0;
    uint16_t version;
    PageNames names;
    if (!resolveNames("get_long_vin", &names))
        return 0;
    if (attachResult("get_long_vin", QuispPageGetSh_attach(names.page, names.lock), &names) != QUISP_RESULT_OK)
        return 0;
    version = jexQuispDefaults_getDataVersionById(VIN_KEY);
    if (version == QUISP_VERSION_UNKNOWN)
        return 0;
    if (QuispPageGetSh_getBuffer(VIN_KEY, version, dst, QUISP_VIN_LENGTH, &length) != QUISP_RESULT_OK)
        return 0;
    return length == QUISP_VIN_LENGTH;
}

/* Steps 4 to 6 for one flag on the current page, with the client's lock held: 1 with the value,
 * or 0. */
static int readFlag(uint32_t id, uint32_t* value)
{
    uint16_t version = 0;
    int result = QuispPageGet_getDataVersion(id, &version);
    if (result == QUISP_RESULT_OK) {
        result = QuispPageGet_getValue(id, version, value);
    } else if (result == QUISP_RESULT_NOT_FOUND) {
        /* The page lacks the block: the compiled-in default answers. */
        if (jexQuispDefaults_getDataVersionById(id) == QUISP_VERSION_UNKNOWN)
            return 0;
        result = jexQuispDefaults_getValue(id, value);
    }
    return result == QUISP_RESULT_OK;
}

/* A flag's answer depends only on the current page, so it is kept until the page changes: per
 * flag, one word of {page generation, answered, value}, written and read whole by any thread. */
#define FLAG_ANSWERED 0x01000000u
#define FLAG_VALUE_MASK 0x00FFFFFFu
static _Atomic uint64_t s_flagAnswers[QUISP_CODING_FLAG_COUNT];

/* The full steps: the attach takes in the writer's changes; the flag is read before its lock is
 * let go, which no refresh can overtake. */
static int codingFlagLocked(const char* function, uint32_t index, uint32_t* value)
{
    const uint32_t id = flagToId(index);
    uint32_t generation;
    uint64_t known;
    uint32_t v = 0;
    int answered;
    int held = 0;
    PageNames names;
    if (!resolveNames(function, &names))
        return 0;
    if (attachResult(function, quispPageGetSh_attachHoldingLock(names.page, names.lock, &held), &names)
        != QUISP_RESULT_OK)
        return 0;
    if (id == 0 || !value) {
        quispPageGetSh_unlock("QuispPageGetSh_attach");
        return 0;
    }
    generation = quispPageGet_generation();
    known = atomic_load_explicit(&s_flagAnswers[index], memory_order_relaxed);
    if ((uint32_t)(known >> 32) == generation) {
        answered = ((uint32_t)known & FLAG_ANSWERED) != 0;
        v = (uint32_t)known & FLAG_VALUE_MASK;
    } else {
        answered = readFlag(id, &v);
        if (v <= FLAG_VALUE_MASK)
            atomic_store_explicit(&s_flagAnswers[index],
                                  ((uint64_t)generation << 32) | (answered ? FLAG_ANSWERED : 0u) | v,
                                  memory_order_relaxed);
    }
    quispPageGetSh_unlock("QuispPageGetSh_attach");
    if (!answered)
        return 0;
    *value = v;
    return 1;
}

static int codingFlag(const char* function, uint32_t index, uint32_t* value)
{
    uint32_t generation;
    /* Attached, and an attach would take in nothing new: an answer kept for the current page
     * needs no lock of this process. */
    if (index < QUISP_CODING_FLAG_COUNT && value && quispPageGetSh_unchangedSince(&generation)) {
        const uint64_t known = atomic_load_explicit(&s_flagAnswers[index], memory_order_relaxed);
        if ((uint32_t)(known >> 32) == generation) {
            if (!((uint32_t)known & FLAG_ANSWERED))
                return 0;
            *value = (uint32_t)known & FLAG_VALUE_MASK;
            return 1;
        }
    }
    return codingFlagLocked(function, index, value);
}

int get_jexwuz_coding(uint32_t index, uint32_t* value)
{
    return codingFlag("get_jexwuz_coding", index, value);
}

int get_coding(uint32_t index, uint32_t* value)
{
    return codingFlag("get_coding", index, value);
}
