#pragma once

#include "codingpage/kovcodingpage_export.h"
#include "coding/quispshaccobj.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** \file
 * \brief PC stand-in for the platform's settings page writer.
 * \ingroup kov_standins
 *
 * On the head unit an outside settings service writes the settings page that the coding library
 * reads (get_coding(), get_long_vin()). On a PC this stand-in writes it: a complete page with the
 * compiled-in coding defaults, chosen coding flags and a vehicle identification number, under
 * the names of the current platform root (KOV_PLATFORM_ROOT, see QuispPageName_resolve()). The
 * tool kov-codingpage does the same from its command line.
 *
 * Plain C; any thread may call the functions, and a writer is used by one thread at a time.
 * Results are KovCodingPageResult codes; after KOV_CODING_PAGE_SYSTEM_ERROR errno says why.
 * Nothing is logged.
 */

/// Size of a settings page in bytes.
#define KOV_CODING_PAGE_SIZE 8192u

/// Results of the page writer's functions.
enum KovCodingPageResult {
    KOV_CODING_PAGE_OK = 0,           ///< Done.
    KOV_CODING_PAGE_UNKNOWN_FLAG = 1, ///< A flag index of QUISP_CODING_FLAG_COUNT or above.
    KOV_CODING_PAGE_BAD_VALUE = 2,    ///< A flag value that its bit field cannot hold.
    KOV_CODING_PAGE_BAD_VIN = 3,      ///< Not a vehicle identification number (see kovCodingPage_isVin()).
    KOV_CODING_PAGE_SYSTEM_ERROR = 4, ///< Shared memory or the access object failed; errno says why.
    KOV_CODING_PAGE_BAD_ARGUMENT = 5  ///< A null pointer where data is needed.
};

/// One entry of a page image: an item id and the bytes stored under it.
typedef struct KovCodingPageEntry {
    uint32_t id;         ///< The entry's id: a coding block number, an adjust block id or a key id.
    const void* data;    ///< The entry's bytes (a coding block's begin with its u16 layout version).
    uint32_t length;     ///< Number of bytes at data.
    int32_t sizeField;   ///< Size written into the lookup table; -1 writes length.
} KovCodingPageEntry;

/// One coding flag to set: its index (QUISP_CODING_FLAG_...) and value.
typedef struct KovCodingPageFlag {
    uint32_t index; ///< The flag's index, as get_coding() takes it.
    uint32_t value; ///< The flag's value, at most kovCodingPage_flagMaximum().
} KovCodingPageFlag;

/** Lays out a page image: the format byte, the lookup table and the entries' data back to back.
 *
 * Bytes beyond the laid-out data are zero; whatever would reach beyond the page is cut there,
 * as is, so that broken pages can be made too.
 * \param format the format byte (1 for a valid page).
 * \param lookupLength the lookup length field; -1 writes 6 bytes per entry.
 * \param entries the entries, in page order; may be null when count is 0.
 * \param count number of entries.
 * \param page receives KOV_CODING_PAGE_SIZE bytes.
 * \return 1 when everything fit, 0 when something was cut or page is null.
 */
KOVCODINGPAGE_EXPORT int kovCodingPage_layout(uint8_t format, int32_t lookupLength, const KovCodingPageEntry* entries,
                                              uint32_t count, uint8_t* page);

/** Composes a valid page image: every coding block of the catalogue with its compiled-in default
 * payload (current layout version), the default adjust block, the given flags set in their blocks
 * (a later flag of the same index wins), and the vehicle identification number when given.
 * \param flags the flags to set; may be null when count is 0.
 * \param count number of flags.
 * \param vin a vehicle identification number (kovCodingPage_isVin()), or null for a page without
 * one.
 * \param page receives KOV_CODING_PAGE_SIZE bytes; untouched unless the result is
 * KOV_CODING_PAGE_OK.
 * \return KOV_CODING_PAGE_OK, KOV_CODING_PAGE_UNKNOWN_FLAG, KOV_CODING_PAGE_BAD_VALUE,
 * KOV_CODING_PAGE_BAD_VIN or KOV_CODING_PAGE_BAD_ARGUMENT.
 */
KOVCODINGPAGE_EXPORT int kovCodingPage_compose(const KovCodingPageFlag* flags, uint32_t count, const char* vin,
                                               uint8_t* page);

/** Composes a page (kovCodingPage_compose()) and publishes it under the current platform root's
 * names, creating the page and its access object when they do not exist.
 * \return the result of kovCodingPage_compose() (nothing written unless it is
 * KOV_CODING_PAGE_OK), or KOV_CODING_PAGE_SYSTEM_ERROR.
 */
KOVCODINGPAGE_EXPORT int kovCodingPage_write(const KovCodingPageFlag* flags, uint32_t count, const char* vin);

/** Removes the current platform root's page, its access object and its creation semaphore.
 *
 * Readers that are attached keep what they mapped. Names that do not exist are no error.
 * \return KOV_CODING_PAGE_OK or KOV_CODING_PAGE_SYSTEM_ERROR (ENAMETOOLONG when the platform root
 * cannot be resolved to a folder).
 */
KOVCODINGPAGE_EXPORT int kovCodingPage_remove(void);

/** Whether `text` is a vehicle identification number: exactly 17 characters, each a digit or a
 * capital letter other than I, O and Q. Blanks, small letters and any other byte (those of UTF-8
 * characters included) make it none.
 * \return 1 or 0 (also for null).
 */
KOVCODINGPAGE_EXPORT int kovCodingPage_isVin(const char* text);

/// Index of the flag of that name (the QUISP_CODING_FLAG_ constant's name without its prefix,
/// e.g. "TUNER_REGION"); -1 when no flag has that name (names are compared exactly).
KOVCODINGPAGE_EXPORT int kovCodingPage_flagIndex(const char* name);
/// Name of the flag of that index; null for an index of QUISP_CODING_FLAG_COUNT or above.
KOVCODINGPAGE_EXPORT const char* kovCodingPage_flagName(uint32_t index);
/// Largest value the flag's bit field holds; 0 for an unknown index.
KOVCODINGPAGE_EXPORT uint32_t kovCodingPage_flagMaximum(uint32_t index);

/// Options of kovCodingPageWriter_publish(), combined with "|".
enum KovCodingPagePublishOption {
    KOV_CODING_PAGE_COUNT_CHANGE = 0, ///< Count the change, as the settings service does.
    KOV_CODING_PAGE_UNCOUNTED = 1,    ///< Leave the change counter as it is (readers do not take the page in).
    KOV_CODING_PAGE_SLOWLY = 2        ///< Pause in the middle of the copy, as a slow writer does.
};

/// A page writer: the page and its access object, mapped for writing. Opaque.
typedef struct KovCodingPageWriter KovCodingPageWriter;

/** Opens the current platform root's page for writing, creating it (KOV_CODING_PAGE_SIZE bytes)
 * and its access object when they do not exist.
 * \return the writer, owned by the caller (kovCodingPageWriter_close()); null with errno set when
 * it failed (ENAMETOOLONG when the platform root cannot be resolved to a folder).
 */
KOVCODINGPAGE_EXPORT KovCodingPageWriter* kovCodingPageWriter_open(void);
/// Unmaps what the writer mapped and frees it; the page stays. A null writer is ignored.
KOVCODINGPAGE_EXPORT void kovCodingPageWriter_close(KovCodingPageWriter* writer);
/** Copies an image into the page under the access object's write lock and sets the change time.
 *
 * The wait for the lock is bounded by the clock (kovCodingPageWriter_setLockWait()), whatever state
 * killed processes left the lock in. A lock left taken by a process that ended while it held it (a
 * reader killed during its copy, a writer killed while publishing) is found stale at once and taken
 * over (QuispShAccObj_lockMarked()); a lock that a live reader or writer holds is waited for, and
 * two writers that start together publish in turn.
 * \param writer an open writer.
 * \param image the bytes to write; at most KOV_CODING_PAGE_SIZE of them are copied.
 * \param length number of bytes at image.
 * \param options KovCodingPagePublishOption values.
 * \return KOV_CODING_PAGE_OK, KOV_CODING_PAGE_SYSTEM_ERROR (the lock failed; errno ETIMEDOUT when a
 * live process held it for the whole wait) or KOV_CODING_PAGE_BAD_ARGUMENT.
 */
KOVCODINGPAGE_EXPORT int kovCodingPageWriter_publish(KovCodingPageWriter* writer, const void* image, uint32_t length,
                                                     int options);
/// Sets how long kovCodingPageWriter_publish() waits for the lock at most, in milliseconds; a
/// negative value restores the default of 10 seconds. A null writer is ignored.
KOVCODINGPAGE_EXPORT void kovCodingPageWriter_setLockWait(KovCodingPageWriter* writer, int milliseconds);
/** Has kovCodingPageWriter_publish() call `hook` halfway through the copy, with the write lock
 * held: a test's way to stop or end a writer at that moment. A null hook removes it; a null
 * writer is ignored.
 */
KOVCODINGPAGE_EXPORT void kovCodingPageWriter_setMidCopyHook(KovCodingPageWriter* writer, void (*hook)(void* context),
                                                             void* context);
/// The writer's access object, for a writer that changes the counter or time itself; null for a
/// null writer. Valid until kovCodingPageWriter_close().
KOVCODINGPAGE_EXPORT QuispShAccObj* kovCodingPageWriter_accessObject(KovCodingPageWriter* writer);
/// The POSIX name of the writer's page; "" for a null writer.
KOVCODINGPAGE_EXPORT const char* kovCodingPageWriter_pageName(const KovCodingPageWriter* writer);

#ifdef __cplusplus
}
#endif
