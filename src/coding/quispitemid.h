#pragma once

#include <stdint.h>

/** \file
 * \brief Coding item ids and how to read them.
 * \ingroup kov_coding
 *
 * The inline helpers below only compute on their arguments: any thread, no state.
 */

/** Kind of a coding item id.
 *
 * Coding item ids: the kind lives in bits 31..30, and for block fields and adjust data the other
 * bits say where the item lies.
 */
enum QuispItemKind {
    QUISP_KIND_CB = 0,   ///< Coding block: the id is the block number.
    QUISP_KIND_CBF = 1,  ///< Field of a coding block.
    QUISP_KIND_ADJ = 2,  ///< Adjust data.
    QUISP_KIND_KEY = 3   ///< Key, matched by its whole id.
};

/// Bytes of the adjustment block's header, before its payload.
#define QUISP_ADJ_HEADER_SIZE 12u
/// Offset of the layout version inside the adjustment block's header.
#define QUISP_ADJ_VERSION_BYTE 8u

/// The id's kind (a QuispItemKind, bits 31..30).
static inline uint32_t quispId_kind(uint32_t id) { return id >> 30; }
/// Bit 29 of the id: 1 for a multi-byte block field, else 0.
static inline int quispId_isMultiByte(uint32_t id) { return (id >> 29) & 1u; }
/// 1 when the id is a block field of one byte's bits (not multi-byte), else 0.
static inline int quispId_isBitField(uint32_t id) { return quispId_kind(id) == QUISP_KIND_CBF && !quispId_isMultiByte(id); }
/// Block number of a block field (bits 28..23).
static inline uint32_t quispId_fieldBlock(uint32_t id) { return (id >> 23) & 0x3Fu; }
/// Byte offset of a block field inside its block's payload (bits 22..11).
static inline uint32_t quispId_fieldOffset(uint32_t id) { return (id >> 11) & 0xFFFu; }
/// Length field of a block field id (bits 10..0): bytes of a multi-byte field.
static inline uint32_t quispId_fieldLength(uint32_t id) { return id & 0x7FFu; }
/// Bit mask of a bit field inside its byte (bits 10..3).
static inline uint32_t quispId_fieldMask(uint32_t id) { return (id >> 3) & 0xFFu; }
/// Byte offset of an adjustment item inside the adjustment block (bits 29..16).
static inline uint32_t quispId_adjOffset(uint32_t id) { return (id >> 16) & 0x3FFFu; }
/// Bytes of an adjustment item (bits 15..0).
static inline uint32_t quispId_adjLength(uint32_t id) { return id & 0xFFFFu; }

/// Index of the lowest set bit of an 8-bit mask, 8 for a zero mask.
static inline uint32_t quispId_maskShift(uint32_t mask)
{
    uint32_t i;
    for (i = 0; i < 8; ++i) {
        if (mask & (1u << i))
            return i;
    }
    return 8;
}

/** An item's value from its stored bytes.
 *
 * The bytes are little-endian, at most 4 (the caller checks); a bit field is shifted down to its
 * own bits. Shared by the page reader and the defaults catalogue so both read alike.
 */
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
