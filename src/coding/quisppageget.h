#pragma once

#include "coding/kovcoding_export.h"
#include "coding/quispresult.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** \file
 * \brief Reader of a settings page in memory.
 * \ingroup kov_coding
 *
 * The settings page: format byte (1), u16 lookup length L, L bytes of 6-byte entries
 * {u32 id, u16 size}, then the entries' data back to back. Little-endian, unaligned.
 *
 * Every page handed to the reader is QUISP_PAGE_SIZE bytes long; nothing is read outside it,
 * whatever its lookup table says. The caller owns the page and keeps the current page alive and
 * unchanged. Results are QuispResult codes; an output argument is written only when the result is
 * 0 (QUISP_RESULT_OK) unless a function says otherwise. Nothing is logged. The current page is
 * kept between calls in process-wide state that is not locked: the shared-page client
 * (QuispPageGetSh_) serialises the calls it makes, and a caller of these functions does the same.
 */

/// Size of every settings page in bytes.
#define QUISP_PAGE_SIZE 8192u
/// Bytes before the lookup table: the format byte and the table's u16 length.
#define QUISP_PAGE_HEADER_SIZE 3u
/// The only page format the reader accepts.
#define QUISP_PAGE_FORMAT 1u
/// Bytes of one lookup entry: u32 id, u16 size.
#define QUISP_LOOKUP_ENTRY_SIZE 6u
/// Returned by QuispPageGet_mapCbId() for an id that the page's layout generation lacks.
#define QUISP_MAPPED_ID_ABSENT 0xFFFFFFFFu

/** A parsed page header: where its lookup table lies.
 *
 * Points into a page that the caller owns; valid while that page is.
 */
typedef struct QuispPageView {
    uint8_t format;         ///< The page's format byte (QUISP_PAGE_FORMAT when readable).
    uint16_t lookupLength;  ///< Bytes of the lookup table.
    const uint8_t* lookup;  ///< Page + 3: the lookup table's first byte.
} QuispPageView;

/** Where an item lies in a page, as QuispPageGet_findEntry() and QuispPageGet_locateItem() find it. */
typedef struct QuispItemLocation {
    uint32_t entryId;    ///< Id of the entry the item was found in.
    uint16_t size;       ///< Bytes of the item.
    uint32_t dataOffset; ///< Offset of the item's bytes from the start of the lookup table.
    uint16_t version;    ///< Stored layout version (0 from QuispPageGet_findEntry()).
} QuispItemLocation;

/** Makes `page` the current page.
 *
 * The page is not copied: the caller keeps it alive and unchanged while it is current.
 * \return QUISP_RESULT_OK; QUISP_RESULT_BAD_FORMAT (format byte is not 1; the page stays current
 * but every read fails); QUISP_RESULT_BAD_ARGUMENT (page is null: no current page).
 */
KOVCODING_EXPORT int QuispPageGet_init(const void* page);
/** Where the current page's lookup table lies.
 * \param length receives the bytes of the lookup table.
 * \param table receives its first byte, inside the current page (owned by the caller of
 * QuispPageGet_init()).
 * \return QUISP_RESULT_OK; QUISP_RESULT_BAD_FORMAT (the table reaches past the page);
 * QUISP_RESULT_BAD_ARGUMENT (null argument, no page, empty table).
 */
KOVCODING_EXPORT int QuispPageGet_getLookupTable(uint16_t* length, const void** table);
/** Reads the stored layout version of an item's block, field or adjustment.
 * \param id the item id.
 * \param version receives the version.
 * \return QUISP_RESULT_OK; QUISP_RESULT_NOT_FOUND (not in the page); QUISP_RESULT_BAD_FORMAT (no
 * valid current page); QUISP_RESULT_BAD_ARGUMENT (version is null).
 */
KOVCODING_EXPORT int QuispPageGet_getDataVersion(uint32_t id, uint16_t* version);
/** Reads an item of the current page as a number.
 * \param id the item id.
 * \param expectedVersion the layout version the caller expects.
 * \param value receives the item (at most 4 bytes) as a little-endian number; a bit field gives
 * the field's value.
 * \return QUISP_RESULT_OK; QUISP_RESULT_NOT_FOUND; QUISP_RESULT_NOT_INTEGER (longer than 4 bytes);
 * QUISP_RESULT_BAD_FORMAT; QUISP_RESULT_VERSION_MISMATCH (stored version does not match
 * expectedVersion: blocks and fields by major version, the high byte, adjustments exactly, keys
 * never checked); QUISP_RESULT_BAD_ARGUMENT (null argument or no current page).
 */
KOVCODING_EXPORT int QuispPageGet_getValue(uint32_t id, uint32_t expectedVersion, uint32_t* value);
/** QuispPageGet_getValue() on the given page instead of the current one.
 *
 * The page (QUISP_PAGE_SIZE bytes, owned by the caller) is only read; the current page is left
 * as it is.
 */
KOVCODING_EXPORT int QuispPageGet_getValue_internal(const void* page, uint32_t id, uint32_t expectedVersion,
                                                    uint32_t* value);
/** Copies an item of the current page.
 * \param id the item id.
 * \param expectedVersion the layout version the caller expects.
 * \param dst receives the item's bytes.
 * \param dstSize bytes available at dst.
 * \param length receives their count.
 * \return QUISP_RESULT_OK; QUISP_RESULT_NOT_FOUND; QUISP_RESULT_BAD_FORMAT;
 * QUISP_RESULT_VERSION_MISMATCH; QUISP_RESULT_BUFFER_TOO_SMALL (longer than dstSize: *length is
 * set, dst untouched); QUISP_RESULT_BAD_ARGUMENT (null argument).
 */
KOVCODING_EXPORT int QuispPageGet_getBuffer(uint32_t id, uint32_t expectedVersion, void* dst, uint32_t dstSize,
                                            uint32_t* length);
/** Points at an item's bytes inside the given page.
 * \param page the page to read (QUISP_PAGE_SIZE bytes).
 * \param id the item id.
 * \param expectedVersion the layout version the caller expects.
 * \param data receives a pointer into `page` (owned by the caller; no copy).
 * \param length receives the item's byte count.
 * \return QUISP_RESULT_OK; QUISP_RESULT_NOT_FOUND; QUISP_RESULT_BAD_FORMAT;
 * QUISP_RESULT_VERSION_MISMATCH; QUISP_RESULT_BAD_ARGUMENT.
 */
KOVCODING_EXPORT int QuispPageGet_getBuffer_internal(const void* page, uint32_t id, uint32_t expectedVersion,
                                                     const void** data, uint32_t* length);
/** QuispPageGet_getBuffer() for a block or field id of the caller's layout generation.
 *
 * The id, of the generation given by the major version of callerVersion, is translated into the
 * page's generation first (QuispPageGet_mapCbId()). Same results and outputs, and also
 * QUISP_RESULT_NOT_IN_LAYOUT (the page's generation has no such item).
 */
KOVCODING_EXPORT int QuispPageGet_getMappedCbBuffer(uint32_t id, uint32_t callerVersion, void* dst,
                                                    uint32_t dstSize, uint32_t* length);
/** QuispPageGet_getValue() with the translation of QuispPageGet_getMappedCbBuffer().
 *
 * Same results and output, and also QUISP_RESULT_NOT_IN_LAYOUT.
 */
KOVCODING_EXPORT int QuispPageGet_getMappedCbValue(uint32_t id, uint32_t callerVersion, uint32_t* value);

/* Steps of the operations above, on a parsed page. */
/** Reads lookup entry number `index` of a parsed page.
 * \param view the parsed page.
 * \param index the entry's number, from 0.
 * \param id receives the entry's id.
 * \param size receives the entry's size in bytes.
 * \return QUISP_RESULT_OK; QUISP_RESULT_NOT_FOUND (index beyond the table);
 * QUISP_RESULT_BAD_ARGUMENT (null argument).
 */
KOVCODING_EXPORT int QuispPageGet_readLookupEntry(const QuispPageView* view, uint32_t index, uint32_t* id,
                                                  uint16_t* size);
/** Finds the lookup entry with exactly this id.
 * \param view the parsed page.
 * \param id the entry id.
 * \param location receives where the entry lies (version left 0).
 * \return QUISP_RESULT_OK; QUISP_RESULT_NOT_FOUND; QUISP_RESULT_BAD_ARGUMENT (null argument).
 */
KOVCODING_EXPORT int QuispPageGet_findEntry(const QuispPageView* view, uint32_t id, QuispItemLocation* location);
/** Finds the item itself: a field inside its block, an adjustment inside its entry.
 * \param view the parsed page.
 * \param id the item id.
 * \param location receives where the item lies, with the stored version.
 * \return QUISP_RESULT_OK; QUISP_RESULT_NOT_FOUND (absent, or lies beyond what is stored);
 * QUISP_RESULT_BAD_ARGUMENT (null argument).
 */
KOVCODING_EXPORT int QuispPageGet_locateItem(const QuispPageView* view, uint32_t id, QuispItemLocation* location);
/** QuispPageGet_getDataVersion() on a parsed page.
 * \param view the parsed page.
 * \param id the item id.
 * \param version receives the stored version.
 * \return QUISP_RESULT_OK; QUISP_RESULT_NOT_FOUND; QUISP_RESULT_BAD_FORMAT (null view or bad
 * format); QUISP_RESULT_BAD_ARGUMENT (version is null).
 */
KOVCODING_EXPORT int QuispPageGet_getItemVersion(const QuispPageView* view, uint32_t id, uint16_t* version);
/** Compares the stored version with `expected` as QuispPageGet_getValue() does.
 * \return QUISP_RESULT_OK (also for every key); QUISP_RESULT_NOT_FOUND; QUISP_RESULT_BAD_FORMAT;
 * QUISP_RESULT_VERSION_MISMATCH.
 */
KOVCODING_EXPORT int QuispPageGet_checkVersion(const QuispPageView* view, uint32_t id, uint32_t expected);
/** Translates a block or field id between layout generations 3, 4 and 6.
 * \return the id in the page's generation, or QUISP_MAPPED_ID_ABSENT when that generation lacks
 * it (or either generation is unknown). Not a result code.
 */
KOVCODING_EXPORT uint32_t QuispPageGet_mapCbId(uint32_t callerMajor, uint32_t pageMajor, uint32_t id);

#ifdef __cplusplus
}
#endif
