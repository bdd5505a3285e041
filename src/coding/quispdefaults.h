#pragma once

#include "coding/kovcoding_export.h"
#include "coding/quispitemid.h"
#include "coding/quispresult.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One item of the compiled-in defaults catalogue. */
typedef struct QuispDefaultsRecord {
    uint32_t id;
    uint16_t defaultLength; /* bytes in data */
    uint16_t maxLength;     /* largest length the item may have */
    const uint8_t* data;
} QuispDefaultsRecord;

#define QUISP_DEFAULTS_RECORD_COUNT 1552u
#define QUISP_VERSION_UNKNOWN 0xFFFFu

/* Sorted ascending by id (unsigned), each id once. */
KOVCODING_EXPORT extern const QuispDefaultsRecord jexQuispDefaultsCatalogue[QUISP_DEFAULTS_RECORD_COUNT];
/* Expected layout version by item kind: CB, CBF, ADJ, KEY. */
KOVCODING_EXPORT extern const uint16_t jexQuispDefaultsVersionByKind[4];

/* The layout versions and the adjustment block id this catalogue was generated for; constants.
 * Every function below reads only the compiled-in catalogue: any thread, no lock. */
KOVCODING_EXPORT uint32_t quispDefaults_getCBVersion(void);
KOVCODING_EXPORT uint32_t quispDefaults_getAdjVersion(void);
KOVCODING_EXPORT uint32_t quispDefaults_getKeysVersion(void);
KOVCODING_EXPORT uint32_t quispDefaults_getHBSDVersion(void);
KOVCODING_EXPORT uint32_t quispDefaults_getEarlyVersion(void);
KOVCODING_EXPORT uint32_t quispDefaults_getAdjBlockId(void);
/* 1 when the id mirrors another item; no item does (0). */
KOVCODING_EXPORT int quispDefaults_isMirrorId(uint32_t id);

/* Output: *data pointing at the default bytes inside the catalogue, *length their count.
 * 0, 11 (null argument), 1 (unknown id). The quispDefaults_ form is the same. */
KOVCODING_EXPORT int jexQuispDefaults_getBuffer(uint32_t id, const void** data, uint32_t* length);
KOVCODING_EXPORT int quispDefaults_getBuffer(uint32_t id, const void** data, uint32_t* length);
/* Expected layout version of the id's kind, QUISP_VERSION_UNKNOWN for an unknown id. Not a result
 * code. The quispDefaults_ form is the same. */
KOVCODING_EXPORT uint16_t jexQuispDefaults_getDataVersionById(uint32_t id);
KOVCODING_EXPORT uint16_t quispDefaults_getDataVersionById(uint32_t id);
/* Output: *value, the default as a little-endian number (bit fields: the field's value).
 * 0, 11 (null value), 1 (unknown id), 2 (longer than 4 bytes). The quispDefaults_ form is the same. */
KOVCODING_EXPORT int jexQuispDefaults_getValue(uint32_t id, uint32_t* value);
KOVCODING_EXPORT int quispDefaults_getValue(uint32_t id, uint32_t* value);

/* 1 when the catalogue holds the id, else 0. */
KOVCODING_EXPORT int quispDefaults_isValidId(uint32_t id);
/* The largest length the item may have, 0 for an unknown id. */
KOVCODING_EXPORT uint32_t quispDefaults_getSizeById(uint32_t id);
/* 1 when `size` bytes at `data` may be stored as the item, else 0. */
KOVCODING_EXPORT int quispDefaults_validateItemSize(uint32_t id, const uint8_t* data, uint32_t size);

/* Helpers of the operations above. */
/* -1, 0 or 1 as a is below, equal to or above b (unsigned). */
KOVCODING_EXPORT int quispDefaults_compareId(uint32_t a, uint32_t b);
/* The catalogue's record of the id, or null. */
KOVCODING_EXPORT const QuispDefaultsRecord* jexQuispDefaults_findRecord(uint32_t id);
/* As quispDefaults_isValidId and quispDefaults_getSizeById. */
KOVCODING_EXPORT int jexQuispDefaults_isValidId(uint32_t id);
KOVCODING_EXPORT uint32_t jexQuispDefaults_getSizeById(uint32_t id);

#ifdef __cplusplus
}
#endif
