#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The fields of an ECO row, written straight into a buffer: a text in its quoted form and a
// number in decimal. Both run for every field of every row of a media library, so they work on
// words and blocks of bytes rather than byte by byte.
namespace EcoField {

// What a byte becomes in a quoted text: 0 kept as it is, Dropped left out, otherwise the letter
// written after a backslash.
inline constexpr char Dropped = 1;

struct EscapeTable
{
    char byByte[256];
};

constexpr EscapeTable makeEscapeTable()
{
    EscapeTable table{};
    for (int c = 0; c < 32; ++c)
        table.byByte[c] = Dropped;
    table.byByte[int('\t')] = 't';
    table.byByte[int('\n')] = 'n';
    table.byByte[int('\r')] = 'r';
    table.byByte[int('"')] = '"';
    table.byByte[int('\\')] = '\\';
    return table;
}

inline constexpr EscapeTable Escapes = makeEscapeTable();

// Writes bytes of a quoted text one by one, escaping those that need it: the parts of a text that
// hold such a byte, and texts of fewer than four bytes.
Q_NEVER_INLINE inline char* writeEscapedBytes(char* out, const char* p, const char* end)
{
    for (; p != end; ++p) {
        const char e = Escapes.byByte[static_cast<unsigned char>(*p)];
        if (e == 0) {
            *out++ = *p;
        } else if (e != Dropped) {
            out[0] = '\\';
            out[1] = e;
            out += 2;
        }
    }
    return out;
}

// Words are read and stored in little-endian order, so that the lowest byte is the first in memory.
template <typename T>
inline T load(const char* p)
{
    return qFromLittleEndian<T>(p);
}

template <typename T>
inline void store(char* out, T value)
{
    qToLittleEndian(value, out);
}

inline constexpr quint64 Spaces = 0x2020202020202020ULL;

#if defined(__GNUC__) // also clang
#define ECO_QUOTE_IN_BLOCKS 1

// Sixteen bytes of a text, checked at once (SSE2 on x86, NEON on ARM).
typedef unsigned char Block __attribute__((vector_size(16)));
typedef quint64 BlockWords __attribute__((vector_size(16)));

inline Block loadBlock(const char* p)
{
    Block block;
    std::memcpy(&block, p, sizeof block);
    return block;
}

// Built in registers: two stores read back as one block would stall the load.
inline Block blockOf(quint64 first, quint64 second)
{
    const BlockWords words = {first, second}; // only checked, so the byte order does not matter
    return reinterpret_cast<Block>(words);
}

// True when the block holds a control byte, a double quote or a backslash.
inline bool needsEscape(Block block)
{
    const auto hits = (block < 32) | (block == '"') | (block == '\\');
#ifdef __SSE2__
    return _mm_movemask_epi8(reinterpret_cast<__m128i>(hits)) != 0;
#else
    const BlockWords words = reinterpret_cast<BlockWords>(hits);
    return (words[0] | words[1]) != 0;
#endif
}
#endif

// Writes the quoted field form of a text to `out`, which has room for 2 * size + 2 bytes, and
// returns the end of the field: nothing for an empty text, otherwise the bytes in double quotes
// with tab, line feed, carriage return, double quote and backslash escaped, other control bytes
// left out and every byte from 32 up (so all of UTF-8) kept as it is.
// Texts are mostly short and need no escape, so they are checked and copied in blocks of sixteen:
// the end of a longer text as the last sixteen bytes (stored over the bytes before them, which
// are the same when the block is clean), a shorter text as two overlapping halves. Only a part
// holding a byte to escape goes byte by byte. Nothing is read or written beyond the text and its
// field.
Q_ALWAYS_INLINE char* writeQuoted(char* out, const char* data, size_t size)
{
    if (size == 0)
        return out;
    *out++ = '"';
    const char* const end = data + size;
#ifdef ECO_QUOTE_IN_BLOCKS
    if (size >= 16) {
        const char* p = data;
        for (; end - p >= 16; p += 16) {
            const Block block = loadBlock(p);
            if (Q_LIKELY(!needsEscape(block))) {
                std::memcpy(out, &block, sizeof block);
                out += 16;
            } else {
                out = writeEscapedBytes(out, p, p + 16);
            }
        }
        if (const size_t rest = size_t(end - p)) {
            // Clean, the last sixteen bytes were and are written unchanged, one for one.
            const Block last = loadBlock(end - 16);
            if (Q_LIKELY(!needsEscape(last))) {
                out += rest;
                std::memcpy(out - 16, &last, sizeof last);
            } else {
                out = writeEscapedBytes(out, p, end);
            }
        }
    } else if (size >= 8) {
        const quint64 head = load<quint64>(data);
        const quint64 last = load<quint64>(end - 8);
        if (Q_LIKELY(!needsEscape(blockOf(head, last)))) {
            store(out, head);
            store(out + size - 8, last);
            out += size;
        } else {
            out = writeEscapedBytes(out, data, end);
        }
    } else if (size >= 4) {
        const quint32 head = load<quint32>(data);
        const quint32 last = load<quint32>(end - 4);
        if (Q_LIKELY(!needsEscape(blockOf(head | quint64(last) << 32, Spaces)))) {
            store(out, head);
            store(out + size - 4, last);
            out += size;
        } else {
            out = writeEscapedBytes(out, data, end);
        }
    } else {
        out = writeEscapedBytes(out, data, end);
    }
#else
    out = writeEscapedBytes(out, data, end);
#endif
    *out++ = '"';
    return out;
}

// The decimal digits of 0 to 99, two by two.
inline constexpr char DigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

// The eight decimal digits of a number below 100,000,000 as the values 0 to 9 in the bytes of a
// word, the first digit in the lowest byte: the number is split into two halves of four digits,
// these into pairs and these into digits, all parts of one step at once.
inline quint64 eightDigitValues(quint32 value)
{
    const quint64 halves = (value / 10000) | quint64(value % 10000) << 32;
    const quint64 hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL; // each half / 100
    const quint64 pairs = (halves - hundreds * 100) << 16 | hundreds;
    const quint64 tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL; // each pair / 10
    return (pairs - tens * 10) << 8 | tens;
}

inline constexpr quint64 Zeros = 0x3030303030303030ULL;

// Writes a 32-bit number in decimal (the ids of the address book and the media library) and
// returns the end; it may store up to ten bytes. Small numbers, common in id columns, take a
// short way; the digit count of a column rarely changes from row to row.
Q_ALWAYS_INLINE char* writeDecimal(char* out, quint32 value)
{
    if (value < 100) {
        if (value < 10) {
            *out = char('0' + value);
            return out + 1;
        }
        std::memcpy(out, DigitPairs + 2 * value, 2);
        return out + 2;
    }
    if (value < 10000) {
        const quint32 high = value / 100;
        const quint32 low = value % 100;
        if (high < 10) {
            *out++ = char('0' + high);
        } else {
            std::memcpy(out, DigitPairs + 2 * high, 2);
            out += 2;
        }
        std::memcpy(out, DigitPairs + 2 * low, 2);
        return out + 2;
    }
    if (Q_UNLIKELY(value >= 100000000)) {
        const quint32 top = value / 100000000; // at most 42
        if (top >= 10) {
            std::memcpy(out, DigitPairs + 2 * top, 2);
            out += 2;
        } else {
            *out++ = char('0' + top);
        }
        store(out, eightDigitValues(value % 100000000) | Zeros);
        return out + 8;
    }
    const quint64 digits = eightDigitValues(value);
    // Leading zeros are the zero bytes at the low end (three at most here).
    const int leadingZeros = int(qCountTrailingZeroBits(digits) / 8);
    store(out, (digits | Zeros) >> (8 * leadingZeros));
    return out + 8 - leadingZeros;
}

// The bytes of a text, taken out of its record once: the rows are written through a char pointer,
// which could alias anything, so that fields read again after a write would be fetched again.
struct Text
{
    explicit Text(const QByteArray& bytes) : data(bytes.constData()), size(size_t(bytes.size())) {}

    // Most bytes the text takes in quoted form.
    size_t quotedBound() const { return 2 * size + 2; }

    const char* data;
    size_t size;
};

} // namespace EcoField
