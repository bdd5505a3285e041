#pragma once

/* Index of the defaults catalogue, generated with it. Not part of the library's interface.
 *
 * quispDefaultsIds holds the catalogue's ids alone, in the catalogue's order, so that the index
 * of an id is the index of its record. An id is found through a perfect hash: the bucket
 * multiplier picks one of the displacements, which moves the slot that the slot multiplier picks;
 * the slot holds the index of the only catalogue id that can land there (empty slots hold 0: an
 * id landing there is not ids[0], which has a slot of its own). A lookup is two multiplications,
 * three loads and one comparison, with no branch that depends on the id. The generator checks the
 * constants below against its own and fails when the table does not fit. */

#include "coding/quispdefaults.h"

#include <stdint.h>

#define QUISP_DEFAULTS_HASH_BUCKET_BITS 9
#define QUISP_DEFAULTS_HASH_SLOT_BITS 12
#define QUISP_DEFAULTS_HASH_BUCKET_MULTIPLIER 0x9E3779B1u
#define QUISP_DEFAULTS_HASH_SLOT_MULTIPLIER 0x85EBCA6Bu

extern const uint32_t quispDefaultsIds[QUISP_DEFAULTS_RECORD_COUNT];
extern const uint16_t quispDefaultsHashDisplacements[1u << QUISP_DEFAULTS_HASH_BUCKET_BITS];
extern const uint16_t quispDefaultsHashSlots[1u << QUISP_DEFAULTS_HASH_SLOT_BITS];

/* Index of the only catalogue id that `id` may equal. */
static inline uint32_t quispDefaults_hashIndex(uint32_t id)
{
    const uint32_t bucket =
        (id * QUISP_DEFAULTS_HASH_BUCKET_MULTIPLIER) >> (32 - QUISP_DEFAULTS_HASH_BUCKET_BITS);
    const uint32_t slot =
        ((id * QUISP_DEFAULTS_HASH_SLOT_MULTIPLIER) >> (32 - QUISP_DEFAULTS_HASH_SLOT_BITS))
        + quispDefaultsHashDisplacements[bucket];
    return quispDefaultsHashSlots[slot & ((1u << QUISP_DEFAULTS_HASH_SLOT_BITS) - 1u)];
}
