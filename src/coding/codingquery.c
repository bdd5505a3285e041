#include "coding/codingquery.h"

#include "coding/quispdefaults.h"
#include "coding/quisppageget.h"
#include "coding/quisppagegetsh.h"
#include "coding/private/quisppagegetsh_p.h"

#include <stdatomic.h>

#define PAGE_NAME "/quisppage"
#define LOCK_NAME "/quisppage-lock"
#define VIN_KEY 0xF0001002u

static const uint32_t kFlagIds[QUISP_CODING_FLAG_COUNT] = {
    0x438429E0u, 0x44804878u, 0x4080A8C0u, 0x43830880u, 0x43803008u, 0x4081B980u, 0x40800078u, 0x448137F0u,
};

uint32_t flagToId(uint32_t index)
{
    return index < QUISP_CODING_FLAG_COUNT ? kFlagIds[index] : 0u;
}

int get_long_vin(void* dst)
{
    uint32_t length = 0;
    uint16_t version;
    if (QuispPageGetSh_attach(PAGE_NAME, LOCK_NAME) != QUISP_RESULT_OK)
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
static int codingFlagLocked(uint32_t index, uint32_t* value)
{
    const uint32_t id = flagToId(index);
    uint32_t generation;
    uint64_t known;
    uint32_t v = 0;
    int answered;
    int held = 0;
    if (quispPageGetSh_attachHoldingLock(PAGE_NAME, LOCK_NAME, &held) != QUISP_RESULT_OK)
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

static int codingFlag(uint32_t index, uint32_t* value)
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
    return codingFlagLocked(index, value);
}

int get_jexwuz_coding(uint32_t index, uint32_t* value)
{
    return codingFlag(index, value);
}

int get_coding(uint32_t index, uint32_t* value)
{
    return codingFlag(index, value);
}
