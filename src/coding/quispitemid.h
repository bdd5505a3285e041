#pragma once

#include <stdint.h>

/* Coding item ids: the kind lives in bits 31..30, and for block fields and adjust data the other
 * bits say where the item lies. */
enum QuispItemKind {
    QUISP_KIND_CB = 0,   /* coding block: the id is the block number */
    QUISP_KIND_CBF = 1,  /* field of a coding block */
    QUISP_KIND_ADJ = 2,  /* adjust data */
    QUISP_KIND_KEY = 3   /* key, matched by its whole id */
};

#define QUISP_ADJ_HEADER_SIZE 12u
#define QUISP_ADJ_VERSION_BYTE 8u

static inline uint32_t quispId_kind(uint32_t id) { return id >> 30; }
static inline int quispId_isMultiByte(uint32_t id) { return (id >> 29) & 1u; }
static inline int quispId_isBitField(uint32_t id) { return quispId_kind(id) == QUISP_KIND_CBF && !quispId_isMultiByte(id); }
static inline uint32_t quispId_fieldBlock(uint32_t id) { return (id >> 23) & 0x3Fu; }
static inline uint32_t quispId_fieldOffset(uint32_t id) { return (id >> 11) & 0xFFFu; }
static inline uint32_t quispId_fieldLength(uint32_t id) { return id & 0x7FFu; }
static inline uint32_t quispId_fieldMask(uint32_t id) { return (id >> 3) & 0xFFu; }
static inline uint32_t quispId_adjOffset(uint32_t id) { return (id >> 16) & 0x3FFFu; }
static inline uint32_t quispId_adjLength(uint32_t id) { return id & 0xFFFFu; }

/* Index of the lowest set bit of an 8-bit mask, 8 for a zero mask. */
static inline uint32_t quispId_maskShift(uint32_t mask)
{
    uint32_t i;
    for (i = 0; i < 8; ++i) {
        if (mask & (1u << i))
            return i;
    }
    return 8;
}

/* An item's value from its stored bytes (little-endian, at most 4), a bit field shifted down to
 * its own bits. Shared by the page reader and the defaults catalogue so both read alike. */
static inline uint32_t quispId_decodeValue(uint32_t id, const uint8_t* bytes, uint32_t size)
{
    uint32_t v = 0;
    uint32_t i;
    for (i = 0; i < size; ++i)
        v |= (uint32_t)bytes[i] << (8 * i);
    if (quispId_isBitField(id)) {
        const uint32_t mask = quispId_fieldMask(id);
        const uint32_t shift = quispId_maskShift(mask);
        if (shift < 8)
            v = (v & mask) >> shift;
    }
    return v;
}
