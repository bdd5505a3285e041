#pragma once

#include "coding/kovcoding_export.h"
#include "coding/quispitemid.h"
#include "coding/quispresult.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** \file
 * \brief The compiled-in coding defaults catalogue.
 * \ingroup kov_coding
 *
 * Every function here reads only the compiled-in catalogue (constant data of the library): any
 * thread may call them, nothing is locked, logged or kept between calls.
 */

/** One item of the compiled-in defaults catalogue.
 *
 * Records live in jexQuispDefaultsCatalogue, constant data owned by the library; never freed.
 */
typedef struct QuispDefaultsRecord {
    uint32_t id;            ///< Item id (see QuispItemKind for its layout).
    uint16_t defaultLength; ///< Bytes in data.
    uint16_t maxLength;     ///< Largest length the item may have.
    const uint8_t* data;    ///< The default bytes, inside the library's constant data.
} QuispDefaultsRecord;

/// Number of records in jexQuispDefaultsCatalogue.
#define QUISP_DEFAULTS_RECORD_COUNT 1552u
/// Returned as the layout version of an id the catalogue does not hold.
#define QUISP_VERSION_UNKNOWN 0xFFFFu

/// The catalogue: sorted ascending by id (unsigned), each id once.
KOVCODING_EXPORT extern const QuispDefaultsRecord jexQuispDefaultsCatalogue[QUISP_DEFAULTS_RECORD_COUNT];
/// Expected layout version by item kind, indexed by QuispItemKind: CB, CBF, ADJ, KEY.
KOVCODING_EXPORT extern const uint16_t jexQuispDefaultsVersionByKind[4];

/// Layout version of the coding blocks this catalogue was generated for (a constant).
KOVCODING_EXPORT uint32_t quispDefaults_getCBVersion(void);
/// Layout version of the adjustment data this catalogue was generated for (a constant).
KOVCODING_EXPORT uint32_t quispDefaults_getAdjVersion(void);
/// Layout version of the keys this catalogue was generated for (a constant).
KOVCODING_EXPORT uint32_t quispDefaults_getKeysVersion(void);
/// The HBSD version this catalogue was generated with (a constant).
KOVCODING_EXPORT uint32_t quispDefaults_getHBSDVersion(void);
/// The early version this catalogue was generated with (a constant).
KOVCODING_EXPORT uint32_t quispDefaults_getEarlyVersion(void);
/// Id of the adjustment block (a constant).
KOVCODING_EXPORT uint32_t quispDefaults_getAdjBlockId(void);
/** Whether the id mirrors another item.
 * \return 1 when it does; no item does, so always 0. Not a result code.
 */
KOVCODING_EXPORT int quispDefaults_isMirrorId(uint32_t id);

/** Points at the default bytes of an item.
 * \param id the item id.
 * \param data receives a pointer to the default bytes inside the catalogue (owned by the library,
 * never freed).
 * \param length receives their count.
 * \return QUISP_RESULT_OK; QUISP_RESULT_BAD_ARGUMENT (null argument); QUISP_RESULT_NOT_FOUND
 * (unknown id). Outputs are written only on QUISP_RESULT_OK.
 */
KOVCODING_EXPORT int jexQuispDefaults_getBuffer(uint32_t id, const void** data, uint32_t* length);
/// Same as jexQuispDefaults_getBuffer().
KOVCODING_EXPORT int quispDefaults_getBuffer(uint32_t id, const void** data, uint32_t* length);
/** Expected layout version of the id's kind.
 * \return the version, or QUISP_VERSION_UNKNOWN for an id the catalogue does not hold. Not a
 * result code.
 */
KOVCODING_EXPORT uint16_t jexQuispDefaults_getDataVersionById(uint32_t id);
/// Same as jexQuispDefaults_getDataVersionById().
KOVCODING_EXPORT uint16_t quispDefaults_getDataVersionById(uint32_t id);
/** Reads an item's default as a number.
 * \param id the item id.
 * \param value receives the default as a little-endian number (bit fields: the field's value).
 * \return QUISP_RESULT_OK; QUISP_RESULT_BAD_ARGUMENT (null value); QUISP_RESULT_NOT_FOUND (unknown
 * id); QUISP_RESULT_NOT_INTEGER (longer than 4 bytes). value is written only on QUISP_RESULT_OK.
 */
KOVCODING_EXPORT int jexQuispDefaults_getValue(uint32_t id, uint32_t* value);
/// Same as jexQuispDefaults_getValue().
KOVCODING_EXPORT int quispDefaults_getValue(uint32_t id, uint32_t* value);

/** Whether the catalogue holds the id.
 * \return 1 when it does, else 0. Not a result code.
 */
KOVCODING_EXPORT int quispDefaults_isValidId(uint32_t id);
/** The largest length the item may have, in bytes.
 * \return the length, or 0 for an unknown id.
 */
KOVCODING_EXPORT uint32_t quispDefaults_getSizeById(uint32_t id);
/** Whether `size` bytes at `data` may be stored as the item.
 * \return 1 when they may, else 0 (also for size 0; a bit field takes one byte whose value fits
 * its mask). Not a result code.
 */
KOVCODING_EXPORT int quispDefaults_validateItemSize(uint32_t id, const uint8_t* data, uint32_t size);

/* Helpers of the operations above. */
/** Compares two ids as unsigned numbers.
 * \return -1, 0 or 1 as a is below, equal to or above b.
 */
KOVCODING_EXPORT int quispDefaults_compareId(uint32_t a, uint32_t b);
/** The catalogue's record of the id.
 * \return the record inside the catalogue (owned by the library), or null for an unknown id.
 */
KOVCODING_EXPORT const QuispDefaultsRecord* jexQuispDefaults_findRecord(uint32_t id);
/// Same as quispDefaults_isValidId().
KOVCODING_EXPORT int jexQuispDefaults_isValidId(uint32_t id);
/// Same as quispDefaults_getSizeById().
KOVCODING_EXPORT uint32_t jexQuispDefaults_getSizeById(uint32_t id);

#ifdef __cplusplus
}
#endif
