#pragma once

#include "coding/kovcoding_export.h"
#include "coding/quispresult.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The shared-page client: maps the settings page, attaches its access object and keeps a private
 * snapshot, copied whenever the writer's change counter has grown. Reads run on the snapshot.
 * One client per process; any thread may call any operation. */
KOVCODING_EXPORT int QuispPageGetSh_attach(const char* pageName, const char* lockName);
KOVCODING_EXPORT int QuispPageGetSh_update(void);
KOVCODING_EXPORT int QuispPageGetSh_getLookupTable(uint16_t* length, const void** table);
KOVCODING_EXPORT int QuispPageGetSh_getDataVersion(uint32_t id, uint16_t* version);
KOVCODING_EXPORT int QuispPageGetSh_getValue(uint32_t id, uint32_t expectedVersion, uint32_t* value);
KOVCODING_EXPORT int QuispPageGetSh_getBuffer(uint32_t id, uint32_t expectedVersion, void* dst, uint32_t dstSize,
                                              uint32_t* length);
KOVCODING_EXPORT int QuispPageGetSh_getMappedCbValue(uint32_t id, uint32_t callerVersion, uint32_t* value);
KOVCODING_EXPORT int QuispPageGetSh_getMappedCbBuffer(uint32_t id, uint32_t callerVersion, void* dst,
                                                      uint32_t dstSize, uint32_t* length);
/* The writer's current change counter and time. */
KOVCODING_EXPORT int QuispPageGetSh_getChangeAttr(uint32_t change[2]);
/* Makes the next attach map the page and the access object again. */
KOVCODING_EXPORT void QuispShAcc_resetAttachStatus(void);

#ifdef __cplusplus
}
#endif
