#pragma once

#include "coding/kovcoding_export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** \file
 * \brief Coding queries for callers that know neither item ids nor versions.
 * \ingroup kov_coding
 *
 * Each call attaches to the shared settings page ("/quisppage", access object "/quisppage-lock")
 * if need be and takes in the writer's latest changes first. Any thread may call them. Results:
 * 1 for success, 0 for failure (page not attached, unknown index, item missing or malformed);
 * outputs are written only on success. These functions do not return QuispResult codes.
 */

/// Number of coding flags that get_coding() answers (indexes 0 to 7).
#define QUISP_CODING_FLAG_COUNT 8u
/// Length of the vehicle identification number in bytes, as get_long_vin() writes it.
#define QUISP_VIN_LENGTH 17u

/** Item id of a coding flag.
 * \return the id, or 0 for an index of QUISP_CODING_FLAG_COUNT or above. Not a result code.
 * Reads a constant table: any thread, no lock.
 */
KOVCODING_EXPORT uint32_t flagToId(uint32_t index);
/** Copies the vehicle identification number from the settings page.
 * \param dst receives the 17 bytes (QUISP_VIN_LENGTH; no terminating zero); room for 17 bytes.
 * \return 1, or 0 when the page cannot be attached, the key is missing or its version differs, or
 * the stored number is not 17 bytes long. dst may have been written when the stored number is
 * shorter.
 */
KOVCODING_EXPORT int get_long_vin(void* dst);
/** Reads a coding flag by its index.
 * \param index the flag's index, 0 to QUISP_CODING_FLAG_COUNT - 1.
 * \param value receives the flag's value from the page, or its compiled-in default when the page
 * lacks the flag's block.
 * \return 1, or 0 (page not attached, index beyond the table, null value, version mismatch).
 * Each flag's answer is kept until the writer changes the page; a call on an unchanged page
 * answers from it without taking this process's lock.
 */
KOVCODING_EXPORT int get_jexwuz_coding(uint32_t index, uint32_t* value);
/// Same as get_jexwuz_coding().
KOVCODING_EXPORT int get_coding(uint32_t index, uint32_t* value);

#ifdef __cplusplus
}
#endif
