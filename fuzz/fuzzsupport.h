#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace KovFuzz {

// Drops Qt's debug and warning output (the parsers log every bad input), unless KOV_FUZZ_VERBOSE
// is set; a fatal message still aborts, so the fuzzer reports it.
void quietQt();

// While `messages` is set, quietQt()'s handler also appends each message to it (its level in
// digits, a space, its text); null stops that. Nothing is recorded under KOV_FUZZ_VERBOSE.
void recordQtMessages(QStringList* messages);

// A path in a private folder that lives as long as the process.
QString scratchPath(const QString& fileName);

// Replaces the file's content; aborts when it cannot, since the harness would test nothing.
void writeFile(const QString& path, const uint8_t* data, std::size_t size);

// Stops the run with a message the fuzzer reports as a crash: a broken invariant.
[[noreturn]] void fail(const char* what);

} // namespace KovFuzz

#define KOV_FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) \
            KovFuzz::fail(#condition); \
    } while (false)
