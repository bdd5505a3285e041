#pragma once

#include "coding/kovcoding_export.h"
#include "coding/quispresult.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** \file
 * \brief The shared-page client.
 * \ingroup kov_coding
 *
 * The client maps the settings page, attaches its access object and keeps a private snapshot,
 * copied whenever the writer's change counter has grown. Reads run on the snapshot. One client
 * per process, kept in process-wide state for the life of the process; any thread may call any
 * operation (a process-local reader/writer lock serialises them). Results are QuispResult codes; outputs are written only on 0 (QUISP_RESULT_OK) unless a
 * function says otherwise. Failures to map or close the page are logged to the system logger; a
 * failure to release a lock calls the fatal-error hook.
 *
 * An attach, an update or a look at the change attributes waits 2 seconds at most, all its waits
 * together (other threads of the process, the creation semaphore, the access object's lock), and
 * the lock is taken only to copy a page the writer has changed (or to read the change
 * attributes): a reader holds it for one copy. While it holds the lock, the client marks itself as
 * its holder (QuispShAccObj_lockMarked()), so that a page writer can tell a lock this process left
 * behind when it ended.
 */

/** Attaches the client to the shared page.
 *
 * Maps the page `pageName` and attaches the access object `lockName` (created when missing), then
 * takes the first snapshot. Once attached, a further call only refreshes the snapshot and returns
 * 0.
 * \return QUISP_RESULT_OK; QUISP_RESULT_NOT_ATTACHED (page missing, or smaller than
 * QUISP_PAGE_SIZE also after waiting within the call's 2 seconds for its writer to size it: one
 * warning names the page and the size, and the same object is not waited for again while it stays
 * so); QUISP_RESULT_NO_ACCESS_OBJECT (access object cannot be attached);
 * QUISP_RESULT_READ_LOCK_FAILED (its read lock failed; it was held by a writer that ended while
 * publishing, found at once when no other writer is taking the lock over, else when that writer
 * has not published within the call's 2 seconds; or it stayed taken for the call's 2 seconds: one
 * warning names the page, says which and gives the error number, and the last snapshot stays);
 * QUISP_RESULT_INVALID_PAGE (the copied page is not readable, also after waiting within the call's
 * 2 seconds for a writer to publish a whole one: one warning names the page, which is not waited
 * for again until the writer counts another change); QUISP_RESULT_BAD_ARGUMENT (empty name,
 * local lock failed, or other threads held it for the call's 2 seconds).
 */
KOVCODING_EXPORT int QuispPageGetSh_attach(const char* pageName, const char* lockName);
/** Copies the page again when the writer has changed it since the last copy.
 * \return QUISP_RESULT_OK; QUISP_RESULT_NOT_ATTACHED (not attached, or the local lock failed);
 * QUISP_RESULT_READ_LOCK_FAILED (as QuispPageGetSh_attach()); QUISP_RESULT_INVALID_PAGE.
 */
KOVCODING_EXPORT int QuispPageGetSh_update(void);
/** QuispPageGet_getLookupTable() on the snapshot, under the local read lock.
 *
 * The same results and outputs (before an attach: those without a current page), and
 * QUISP_RESULT_BAD_ARGUMENT when the local lock fails. The table points into the client's
 * snapshot, which the next refresh may overwrite.
 */
KOVCODING_EXPORT int QuispPageGetSh_getLookupTable(uint16_t* length, const void** table);
/// QuispPageGet_getDataVersion() on the snapshot, as QuispPageGetSh_getLookupTable() runs.
KOVCODING_EXPORT int QuispPageGetSh_getDataVersion(uint32_t id, uint16_t* version);
/// QuispPageGet_getValue() on the snapshot, as QuispPageGetSh_getLookupTable() runs.
KOVCODING_EXPORT int QuispPageGetSh_getValue(uint32_t id, uint32_t expectedVersion, uint32_t* value);
/// QuispPageGet_getBuffer() on the snapshot, as QuispPageGetSh_getLookupTable() runs.
KOVCODING_EXPORT int QuispPageGetSh_getBuffer(uint32_t id, uint32_t expectedVersion, void* dst, uint32_t dstSize,
                                              uint32_t* length);
/// QuispPageGet_getMappedCbValue() on the snapshot, as QuispPageGetSh_getLookupTable() runs.
KOVCODING_EXPORT int QuispPageGetSh_getMappedCbValue(uint32_t id, uint32_t callerVersion, uint32_t* value);
/// QuispPageGet_getMappedCbBuffer() on the snapshot, as QuispPageGetSh_getLookupTable() runs.
KOVCODING_EXPORT int QuispPageGetSh_getMappedCbBuffer(uint32_t id, uint32_t callerVersion, void* dst,
                                                      uint32_t dstSize, uint32_t* length);
/** Reads the writer's change counter and change time from the access object.
 * \param change receives in change[0] the writer's current change counter, in change[1] the time
 * of that change (seconds since the epoch).
 * \return QUISP_RESULT_OK; QUISP_RESULT_NO_ACCESS_OBJECT (not attached: a warning says so);
 * QUISP_RESULT_READ_LOCK_FAILED (the access object's read lock failed or stayed taken, as for
 * QuispPageGetSh_attach()); QUISP_RESULT_BAD_ARGUMENT (null argument, local lock failed).
 */
KOVCODING_EXPORT int QuispPageGetSh_getChangeAttr(uint32_t change[2]);
/** Makes the next attach map the page and the access object again.
 *
 * Logs the change of the attach status (debug level). No result.
 */
KOVCODING_EXPORT void QuispShAcc_resetAttachStatus(void);

#ifdef __cplusplus
}
#endif
