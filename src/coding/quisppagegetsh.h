#pragma once

#include "coding/kovcoding_export.h"
#include "coding/quispresult.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The shared-page client: maps the settings page, attaches its access object and keeps a private
 * snapshot, copied whenever the writer's change counter has grown. Reads run on the snapshot.
 * One client per process; any thread may call any operation (a process-local reader/writer lock
 * serialises them). Results are QuispResult codes; outputs are written only on 0 (OK). */

/* Maps the page `pageName` and attaches the access object `lockName` (created when missing), then
 * takes the first snapshot. Once attached, a further call only refreshes the snapshot and returns
 * 0. 0; 5 (page missing or smaller than QUISP_PAGE_SIZE); 6 (access object cannot be attached);
 * 7 (its read lock failed); 8 (the copied page is not valid); 11 (empty name, local lock). */
KOVCODING_EXPORT int QuispPageGetSh_attach(const char* pageName, const char* lockName);
/* Copies the page again when the writer has changed it since the last copy. 0; 5 (not attached,
 * or the local lock failed); 7; 8. */
KOVCODING_EXPORT int QuispPageGetSh_update(void);
/* The snapshot's QuispPageGet_ operation of the same name, under the local read lock; the same
 * results and outputs (before an attach: those without a current page), and 11 when the local
 * lock fails. */
KOVCODING_EXPORT int QuispPageGetSh_getLookupTable(uint16_t* length, const void** table);
KOVCODING_EXPORT int QuispPageGetSh_getDataVersion(uint32_t id, uint16_t* version);
KOVCODING_EXPORT int QuispPageGetSh_getValue(uint32_t id, uint32_t expectedVersion, uint32_t* value);
KOVCODING_EXPORT int QuispPageGetSh_getBuffer(uint32_t id, uint32_t expectedVersion, void* dst, uint32_t dstSize,
                                              uint32_t* length);
KOVCODING_EXPORT int QuispPageGetSh_getMappedCbValue(uint32_t id, uint32_t callerVersion, uint32_t* value);
KOVCODING_EXPORT int QuispPageGetSh_getMappedCbBuffer(uint32_t id, uint32_t callerVersion, void* dst,
                                                      uint32_t dstSize, uint32_t* length);
/* Output: change[0] the writer's current change counter, change[1] the time of that change.
 * 0; 6 (not attached); 7 (the access object's read lock failed); 11 (null, local lock). */
KOVCODING_EXPORT int QuispPageGetSh_getChangeAttr(uint32_t change[2]);
/* Makes the next attach map the page and the access object again. No result. */
KOVCODING_EXPORT void QuispShAcc_resetAttachStatus(void);

#ifdef __cplusplus
}
#endif
