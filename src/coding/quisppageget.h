#pragma once

#include "coding/kovcoding_export.h"
#include "coding/quispresult.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The settings page: format byte (1), u16 lookup length L, L bytes of 6-byte entries
 * {u32 id, u16 size}, then the entries' data back to back. Little-endian, unaligned. */
#define QUISP_PAGE_SIZE 8192u
#define QUISP_PAGE_HEADER_SIZE 3u
#define QUISP_PAGE_FORMAT 1u
#define QUISP_LOOKUP_ENTRY_SIZE 6u
/* Returned by QuispPageGet_mapCbId for an id that the page's layout generation lacks. */
#define QUISP_MAPPED_ID_ABSENT 0xFFFFFFFFu

typedef struct QuispPageView {
    uint8_t format;
    uint16_t lookupLength;  /* bytes of the lookup table */
    const uint8_t* lookup;  /* page + 3 */
} QuispPageView;

typedef struct QuispItemLocation {
    uint32_t entryId;    /* id of the entry the item was found in */
    uint16_t size;
    uint32_t dataOffset; /* from the start of the lookup table */
    uint16_t version;
} QuispItemLocation;

/* Every page handed to the reader is QUISP_PAGE_SIZE bytes long; nothing is read outside it,
 * whatever its lookup table says. The caller keeps the current page alive and unchanged.
 * Results are QuispResult codes; an output argument is written only when the result is 0 (OK).
 * Not locked: the shared-page client (QuispPageGetSh_) serialises the calls it makes. */

/* Makes `page` the current page. 0; 3 (format byte is not 1; the page stays current but every
 * read fails); 11 (page is null: no current page). */
KOVCODING_EXPORT int QuispPageGet_init(const void* page);
/* Output: *length (bytes of the lookup table) and *table (its first byte, inside the current
 * page). 0; 3 (the table reaches past the page); 11 (null argument, no page, empty table). */
KOVCODING_EXPORT int QuispPageGet_getLookupTable(uint16_t* length, const void** table);
/* Output: *version, the stored layout version of the item's block, field or adjustment.
 * 0; 1 (not in the page); 3 (no valid current page); 11 (version is null). */
KOVCODING_EXPORT int QuispPageGet_getDataVersion(uint32_t id, uint16_t* version);
/* Output: *value, the item (at most 4 bytes) as a little-endian number; a bit field gives the
 * field's value. 0; 1; 2 (longer than 4 bytes); 3; 4 (stored version does not match
 * expectedVersion: blocks and fields by major version, adjustments exactly, keys never checked);
 * 11 (null argument or no current page). */
KOVCODING_EXPORT int QuispPageGet_getValue(uint32_t id, uint32_t expectedVersion, uint32_t* value);
/* QuispPageGet_getValue on the given page instead of the current one. */
KOVCODING_EXPORT int QuispPageGet_getValue_internal(const void* page, uint32_t id, uint32_t expectedVersion,
                                                    uint32_t* value);
/* Output: the item's bytes copied into dst (dstSize bytes available) and *length, their count.
 * 0; 1; 3; 4; 9 (longer than dstSize: *length is set, dst untouched); 11 (null argument). */
KOVCODING_EXPORT int QuispPageGet_getBuffer(uint32_t id, uint32_t expectedVersion, void* dst, uint32_t dstSize,
                                            uint32_t* length);
/* Output: *data pointing at the item's bytes inside `page`, and *length. 0; 1; 3; 4; 11. */
KOVCODING_EXPORT int QuispPageGet_getBuffer_internal(const void* page, uint32_t id, uint32_t expectedVersion,
                                                     const void** data, uint32_t* length);
/* QuispPageGet_getBuffer for a block or field id of the caller's layout generation (major version
 * of callerVersion), translated into the page's generation first. Also 10 (the page's generation
 * has no such item). */
KOVCODING_EXPORT int QuispPageGet_getMappedCbBuffer(uint32_t id, uint32_t callerVersion, void* dst,
                                                    uint32_t dstSize, uint32_t* length);
/* QuispPageGet_getValue with the same translation; also 10. */
KOVCODING_EXPORT int QuispPageGet_getMappedCbValue(uint32_t id, uint32_t callerVersion, uint32_t* value);

/* Steps of the operations above, on a parsed page. */
/* Output: *id and *size of lookup entry `index`. 0; 1 (index beyond the table); 11 (null). */
KOVCODING_EXPORT int QuispPageGet_readLookupEntry(const QuispPageView* view, uint32_t index, uint32_t* id,
                                                  uint16_t* size);
/* Output: *location of the entry with exactly this id (version left 0). 0; 1; 11 (null). */
KOVCODING_EXPORT int QuispPageGet_findEntry(const QuispPageView* view, uint32_t id, QuispItemLocation* location);
/* Output: *location of the item itself (a field inside its block, an adjustment inside its
 * entry) with the stored version. 0; 1 (absent, or lies beyond what is stored); 11 (null). */
KOVCODING_EXPORT int QuispPageGet_locateItem(const QuispPageView* view, uint32_t id, QuispItemLocation* location);
/* Output: *version as QuispPageGet_getDataVersion. 0; 1; 3 (null view or bad format); 11. */
KOVCODING_EXPORT int QuispPageGet_getItemVersion(const QuispPageView* view, uint32_t id, uint16_t* version);
/* Compares the stored version with `expected` as QuispPageGet_getValue does. 0; 1; 3; 4. */
KOVCODING_EXPORT int QuispPageGet_checkVersion(const QuispPageView* view, uint32_t id, uint32_t expected);
/* Translates a block or field id between layout generations 3, 4 and 6; QUISP_MAPPED_ID_ABSENT
 * when the page's generation lacks it (or either generation is unknown). Not a result code. */
KOVCODING_EXPORT uint32_t QuispPageGet_mapCbId(uint32_t callerMajor, uint32_t pageMajor, uint32_t id);

#ifdef __cplusplus
}
#endif
