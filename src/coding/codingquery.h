#pragma once

#include "coding/kovcoding_export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Coding queries for callers that know neither item ids nor versions. Each call takes in the
 * writer's latest changes first. 1 for success, 0 for failure. */

#define QUISP_CODING_FLAG_COUNT 8u
#define QUISP_VIN_LENGTH 17u

/* Item id of a coding flag, 0 for an index beyond the table. */
KOVCODING_EXPORT uint32_t flagToId(uint32_t index);
/* Copies the 17 bytes of the vehicle identification number into dst (17 bytes). */
KOVCODING_EXPORT int get_long_vin(void* dst);
/* The flag's value from the page, or its default when the page lacks its block. */
KOVCODING_EXPORT int get_jexwuz_coding(uint32_t index, uint32_t* value);
KOVCODING_EXPORT int get_coding(uint32_t index, uint32_t* value);

#ifdef __cplusplus
}
#endif
