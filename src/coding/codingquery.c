#include "coding/codingquery.h"

#include "coding/quispdefaults.h"
#include "coding/quisppagegetsh.h"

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

int get_jexwuz_coding(uint32_t index, uint32_t* value)
{
    const uint32_t id = flagToId(index);
    uint16_t version = 0;
    uint32_t v = 0;
    int result;
    if (QuispPageGetSh_attach(PAGE_NAME, LOCK_NAME) != QUISP_RESULT_OK)
        return 0;
    if (id == 0 || !value)
        return 0;
    result = QuispPageGetSh_getDataVersion(id, &version);
    if (result == QUISP_RESULT_OK) {
        result = QuispPageGetSh_getValue(id, version, &v);
    } else if (result == QUISP_RESULT_NOT_FOUND) {
        /* The page lacks the block: the compiled-in default answers. */
        if (jexQuispDefaults_getDataVersionById(id) == QUISP_VERSION_UNKNOWN)
            return 0;
        result = jexQuispDefaults_getValue(id, &v);
    }
    if (result != QUISP_RESULT_OK)
        return 0;
    *value = v;
    return 1;
}

int get_coding(uint32_t index, uint32_t* value)
{
    return get_jexwuz_coding(index, value);
}
