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
 * whatever its lookup table says. The caller keeps the current page alive and unchanged. */
KOVCODING_EXPORT int QuispPageGet_init(const void* page);
KOVCODING_EXPORT int QuispPageGet_getLookupTable(uint16_t* length, const void** table);
KOVCODING_EXPORT int QuispPageGet_getDataVersion(uint32_t id, uint16_t* version);
KOVCODING_EXPORT int QuispPageGet_getValue(uint32_t id, uint32_t expectedVersion, uint32_t* value);
KOVCODING_EXPORT int QuispPageGet_getValue_internal(const void* page, uint32_t id, uint32_t expectedVersion,
                                                    uint32_t* value);
KOVCODING_EXPORT int QuispPageGet_getBuffer(uint32_t id, uint32_t expectedVersion, void* dst, uint32_t dstSize,
                                            uint32_t* length);
KOVCODING_EXPORT int QuispPageGet_getBuffer_internal(const void* page, uint32_t id, uint32_t expectedVersion,
                                                     const void** data, uint32_t* length);
KOVCODING_EXPORT int QuispPageGet_getMappedCbBuffer(uint32_t id, uint32_t callerVersion, void* dst,
                                                    uint32_t dstSize, uint32_t* length);
KOVCODING_EXPORT int QuispPageGet_getMappedCbValue(uint32_t id, uint32_t callerVersion, uint32_t* value);

/* Steps of the operations above. */
KOVCODING_EXPORT int QuispPageGet_readLookupEntry(const QuispPageView* view, uint32_t index, uint32_t* id,
                                                  uint16_t* size);
KOVCODING_EXPORT int QuispPageGet_findEntry(const QuispPageView* view, uint32_t id, QuispItemLocation* location);
KOVCODING_EXPORT int QuispPageGet_locateItem(const QuispPageView* view, uint32_t id, QuispItemLocation* location);
KOVCODING_EXPORT int QuispPageGet_getItemVersion(const QuispPageView* view, uint32_t id, uint16_t* version);
KOVCODING_EXPORT int QuispPageGet_checkVersion(const QuispPageView* view, uint32_t id, uint32_t expected);
/* Translates a block or field id between layout generations 3, 4 and 6; QUISP_MAPPED_ID_ABSENT
 * when the page's generation lacks it (or either generation is unknown). */
KOVCODING_EXPORT uint32_t QuispPageGet_mapCbId(uint32_t callerMajor, uint32_t pageMajor, uint32_t id);

#ifdef __cplusplus
}
#endif
