#pragma once

/* Tables of the coding layout-generation map, generated from the layout map data. Not part of
 * the library's interface. */

#include <stdint.h>

typedef struct QuispLayoutRename {
    uint8_t callerMajor;
    uint8_t pageMajor;
    uint32_t from;
    uint32_t to;
} QuispLayoutRename;

typedef struct QuispLayoutAbsentSet {
    uint8_t callerMajor;
    uint8_t pageMajor;
    const uint32_t* ids; /* sorted ascending */
    uint32_t count;
} QuispLayoutAbsentSet;

#define QUISP_LAYOUT_RENAME_COUNT 8
#define QUISP_LAYOUT_PAIR_COUNT 6

extern const QuispLayoutRename quispLayoutRenames[QUISP_LAYOUT_RENAME_COUNT];
extern const QuispLayoutAbsentSet quispLayoutAbsentSets[QUISP_LAYOUT_PAIR_COUNT];
