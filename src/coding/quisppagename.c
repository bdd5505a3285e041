#include "coding/quisppagename.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

#define ROOT_VARIABLE "KOV_PLATFORM_ROOT"
/* "-" and 16 hex digits */
#define SUFFIX_LENGTH 17u

/* Appends `text` to the cleaned absolute path in `out` (length *used, capacity `size`), one part
 * at a time: empty and "." parts are dropped, ".." takes the last part away. 0 when it does not
 * fit. */
static int appendCleaned(char* out, size_t size, size_t* used, const char* text)
{
    while (*text) {
        const char* end;
        size_t length;
        while (*text == '/')
            ++text;
        end = text;
        while (*end && *end != '/')
            ++end;
        length = (size_t)(end - text);
        if (length == 0 || (length == 1 && text[0] == '.')) {
            /* nothing */
        } else if (length == 2 && text[0] == '.' && text[1] == '.') {
            while (*used > 0 && out[*used - 1] != '/')
                --*used;
            if (*used > 0)
                --*used; /* the '/' before the part */
        } else {
            if (*used + 1 + length >= size)
                return 0;
            out[(*used)++] = '/';
            memcpy(out + *used, text, length);
            *used += length;
        }
        text = end;
    }
    return 1;
}

/* 64-bit FNV-1a: small, fixed and the same on every platform and word size. */
static uint64_t hashText(const char* text, size_t length)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    size_t i;
    for (i = 0; i < length; ++i) {
        hash ^= (unsigned char)text[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

/* The hash of the root's absolute, cleaned path: 1 with *hash, 0 when the root is the machine's
 * own ("/"), -1 when it cannot be resolved (a relative root without a current folder, or a path
 * longer than the system resolves). A hash of the text alone would give one folder several pages
 * and several folders one page. */
static int rootHash(const char* root, uint64_t* hash)
{
    char path[PATH_MAX];
    size_t used = 0;
    if (root[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd) || !appendCleaned(path, sizeof path, &used, cwd))
            return -1;
    }
    if (!appendCleaned(path, sizeof path, &used, root))
        return -1;
    if (used == 0)
        return 0;
    *hash = hashText(path, used);
    return 1;
}

int QuispPageName_resolve(const char* fixedName, char* dst, uint32_t dstSize)
{
    const char* root;
    uint64_t hash = 0;
    int hashed = 0;
    size_t length;
    if (!fixedName || !*fixedName || !dst)
        return QUISP_RESULT_BAD_ARGUMENT;
    root = getenv(ROOT_VARIABLE);
    if (root && *root) {
        hashed = rootHash(root, &hash);
        if (hashed < 0)
            return QUISP_RESULT_BAD_ARGUMENT;
    }
    length = strlen(fixedName) + (hashed ? SUFFIX_LENGTH : 0);
    if (length >= dstSize)
        return QUISP_RESULT_BUFFER_TOO_SMALL;
    if (hashed)
        snprintf(dst, dstSize, "%s-%016llx", fixedName, (unsigned long long)hash);
    else
        memcpy(dst, fixedName, length + 1);
    return QUISP_RESULT_OK;
}
