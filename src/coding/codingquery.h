#pragma once

#include "coding/kovcoding_export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Coding queries for callers that know neither item ids nor versions. Each call attaches to the
 * shared page if need be and takes in the writer's latest changes first. Any thread. Results:
 * 1 for success, 0 for failure (page not attached, unknown index, item missing or malformed);
 * outputs are written only on success. */

#define QUISP_CODING_FLAG_COUNT 8u
#define QUISP_VIN_LENGTH 17u

/* Item id of a coding flag, 0 for an index beyond the table. Not a result code. */
KOVCODING_EXPORT uint32_t flagToId(uint32_t index);
/* Output: the 17 bytes of the vehicle identification number in dst (room for 17 bytes).
 * 1, or 0 (also when the stored number is not 17 bytes long). */
KOVCODING_EXPORT int get_long_vin(void* dst);
/* Output: *value, the flag's value from the page, or its default when the page lacks its block.
 * 1, or 0 (also for an index beyond the table or a null value). get_coding is the same. */
KOVCODING_EXPORT int get_jexwuz_coding(uint32_t index, uint32_t* value);
KOVCODING_EXPORT int get_coding(uint32_t index, uint32_t* value);

#ifdef __cplusplus
}
#endif
