/*
 * Answers queries about coding items from constant tables. Nearly all of them go through
 * jexQuispDefaults_findRecord(), which hashes the id to one candidate index and uses that index
 * for both the id table and the catalogue, so the two must keep the same order. Nothing is written
 * but the caller's outputs, so calls need no order.
 */
#include "coding/quispdefaults.h"
#include "coding/private/quispdefaults_p.h"

/* Indexed by the top two bits of an id, so the four entries cover every possible kind. */
const uint16_t jexQuispDefaultsVersionByKind[4] = { 1555u, 1555u, 2u, 0u };

uint32_t quispDefaults_getCBVersion(void) { return 1555u; }
uint32_t quispDefaults_getAdjVersion(void) { return 2u; }
uint32_t quispDefaults_getKeysVersion(void) { return 0u; }
uint32_t quispDefaults_getHBSDVersion(void) { return 4u; }
uint32_t quispDefaults_getEarlyVersion(void) { return 1u; }
uint32_t quispDefaults_getAdjBlockId(void) { return 0x800007F4u; }

int quispDefaults_isMirrorId(uint32_t id)
{
    (void)id;
    return 0;
}

int quispDefaults_compareId(uint32_t a, uint32_t b)
{
    /* Compared rather than subtracted, since a difference of ids with bit 31 set would not fit the
       signed result. */
    return a < b ? -1 : (a > b ? 1 : 0);
}

const QuispDefaultsRecord* jexQuispDefaults_findRecord(uint32_t id)
{
    const uint32_t index = quispDefaults_hashIndex(id);
    /* The hash yields an index for unknown ids too; only this comparison tells them apart. */
    return quispDefaultsIds[index] == id ? &jexQuispDefaultsCatalogue[index] : 0;
}

int jexQuispDefaults_isValidId(uint32_t id)
{
    return jexQuispDefaults_findRecord(id) != 0;
}

uint32_t jexQuispDefaults_getSizeById(uint32_t id)
{
    const QuispDefaultsRecord* record = jexQuispDefaults_findRecord(id);
    return record ? record->maxLength : 0u;
}

int quispDefaults_isValidId(uint32_t id) { return jexQuispDefaults_isValidId(id); }
uint32_t quispDefaults_getSizeById(uint32_t id) { return jexQuispDefaults_getSizeById(id); }

int jexQuispDefaults_getBuffer(uint32_t id, const void** data, uint32_t* length)
{
    const QuispDefaultsRecord* record = jexQuispDefaults_findRecord(id);
    /* Tested before the lookup's result, so a null output wins over an unknown id. */
    if (!data || !length)
        return QUISP_RESULT_BAD_ARGUMENT;
    if (!record)
        return QUISP_RESULT_NOT_FOUND;
    *data = record->data;
    *length = record->defaultLength;
    return QUISP_RESULT_OK;
}

int quispDefaults_getBuffer(uint32_t id, const void** data, uint32_t* length)
{
    return jexQuispDefaults_getBuffer(id, data, length);
}

uint16_t jexQuispDefaults_getDataVersionById(uint32_t id)
{
    /* An unknown id also has kind bits and would otherwise get that kind's version. */
    if (!jexQuispDefaults_findRecord(id))
        return QUISP_VERSION_UNKNOWN;
    return jexQuispDefaultsVersionByKind[quispId_kind(id)];
}

uint16_t quispDefaults_getDataVersionById(uint32_t id)
{
    return jexQuispDefaults_getDataVersionById(id);
}

int jexQuispDefaults_getValue(uint32_t id, uint32_t* value)
{
    const QuispDefaultsRecord* record = jexQuispDefaults_findRecord(id);
    if (!value)
        return QUISP_RESULT_BAD_ARGUMENT;
    if (!record)
        return QUISP_RESULT_NOT_FOUND;
    /* The decoder shifts each byte into a 32-bit value, so it can take no more than 4. */
    if (record->defaultLength > 4)
        return QUISP_RESULT_NOT_INTEGER;
    *value = quispId_decodeValue(id, record->data, record->defaultLength);
    return QUISP_RESULT_OK;
}

int quispDefaults_getValue(uint32_t id, uint32_t* value)
{
    return jexQuispDefaults_getValue(id, value);
}

int quispDefaults_validateItemSize(uint32_t id, const uint8_t* data, uint32_t size)
{
    if (size == 0)
        return 0;
    switch (quispId_kind(id)) {
    case QUISP_KIND_KEY:
        /* Keys may be shorter than their maximum; an unknown key has maximum 0 and is refused. */
        return size <= jexQuispDefaults_getSizeById(id);
    case QUISP_KIND_CBF:
        if (quispId_isMultiByte(id))
            break;
        {
            const uint32_t mask = quispId_fieldMask(id);
            const uint32_t shift = quispId_maskShift(mask);
            uint32_t v;
            /* A field without bits can hold nothing. */
            if (size != 1 || !data || shift >= 8)
                return 0;
            v = data[0];
            /* The value must survive the trip into its mask and back. With mask 0x30 (shift 4), 3
               becomes 0x30 and returns as 3, while 4 becomes 0x40, is masked to 0 and is refused. */
            return ((((v << shift) & 0xFFu) & mask) >> shift) == v;
        }
    default:
        break;
    }
    /* Other kinds and multi-byte fields need the exact length; size 0 was refused above, so an
       unknown id cannot match. */
    return size == jexQuispDefaults_getSizeById(id);
}
