#pragma once

#include "speech/nuance/nlu/ecofileparser.h"

// Fetching ahead the records of long lists and their texts while the rows before them are
// written.
namespace EcoPrefetch {

// The two cache lines of a record.
inline void prefetchRecord(const void* record)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(record);
    __builtin_prefetch(static_cast<const char*>(record) + 64);
#else
    Q_UNUSED(record);
#endif
}

// The heap block of a text (its header and first 40 bytes), found without reading the block.
inline void prefetchText(const QByteArray& text)
{
#if defined(__GNUC__) || defined(__clang__)
    const char* const block = *reinterpret_cast<const char* const*>(&text);
    // An empty Qt 6 text has no block: no offset from a null pointer.
    if (!block)
        return;
    __builtin_prefetch(block);
    __builtin_prefetch(block + 63);
#else
    Q_UNUSED(text);
#endif
}

inline void prefetchTexts(const EcoFileParser::Medium& medium)
{
    prefetchText(medium.artist);
    prefetchText(medium.title);
    prefetchText(medium.album);
    prefetchText(medium.genre);
}

inline void prefetchTexts(const EcoFileParser::Contact& contact)
{
    prefetchText(contact.firstName);
    prefetchText(contact.lastName);
    prefetchText(contact.city);
    prefetchText(contact.relation);
}

// Large lists of records lie spread over the heap, and writing a row takes far less time than
// fetching its record and texts: while the row of `it` is written, the record `Distance` rows
// ahead and the texts of the record half as far ahead (which has arrived by then) are fetched.
template <int Distance, typename Iterator>
inline void prefetchAhead(Iterator it, Iterator end)
{
    if (end - it > Distance)
        prefetchRecord(&*(it + Distance));
    if (end - it > Distance / 2)
        prefetchTexts(*(it + Distance / 2));
}

} // namespace EcoPrefetch
