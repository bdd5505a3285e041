#include "speech/nuance/nlu/ecofileparser.h"

#include "speech/nuance/nlu/nluservicemanager.h"

#include "core/jsonfile.h"
#include "core/platformpath.h"
#include "core/radiostation.h"
#include "speech/private/logging_p.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const char* const CorrectionFileName = "MessageDictationCorrection.json";

// The fixed headers, byte for byte as the speech server expects them.
#define ECO_PICKLIST_HEAD(database)                                                                \
    "#ECO V1.2 UTF-8;\n"                                                                           \
    "#ECOScheme COP1 V1.6\n"                                                                       \
    "#EDBDatabaseID " database "\n"                                                                \
    "#EDBTableUpdateType FullUpdate\n"                                                             \
    "#EDBTableUpdateMode GivenInColumn\n"                                                          \
    "#Column1 EDBTableUpdateMode\n"                                                                \
    "#Column2 Entry_ID\n"                                                                          \
    "#Column3 Entry_Ortho\n"

#define ECO_PICKLIST_TAIL                                                                          \
    "#Format(Entry_ID) Ident\n"                                                                    \
    "#NumIDFormat(Entry_ID) Decimal\n"                                                             \
    "#NumIDBinLength(Entry_ID) 64\n"                                                               \
    "#Format(EDBTableUpdateMode) Ident\n"                                                          \
    "#Values(EDBTableUpdateMode) a\n"

const char PickList3Header[] = ECO_PICKLIST_HEAD("72kt_picklist") ECO_PICKLIST_TAIL;
const char PickList4Header[] = ECO_PICKLIST_HEAD("72kt_picklist") "#Column4 Entry_Pho\n" ECO_PICKLIST_TAIL;
const char MenuVocabularyHeader[] =
    ECO_PICKLIST_HEAD("72kt_Car_ShowCarInfoAndSettings") "#Column4 Entry_Pho\n" ECO_PICKLIST_TAIL;
const char MessageCorrectionHeader[] = ECO_PICKLIST_HEAD("MES_CORRECTION") ECO_PICKLIST_TAIL;

const char ContactsHeader[] =
    "#ECO V1.3 UTF-8;\n"
    "#ECOScheme COP1 V1.6\n"
    "#EDBDatabaseID CONTACT\n"
    "#EDBTableID CONTACTS\n"
    "#EDBTableUpdateType FullUpdate\n"
    "#EDBTableUpdateMode GivenInColumn\n"
    "#EDBTableUpdateID SYNC_TAG_CD\n"
    "#Column1 EDBTableUpdateMode\n"
    "#Column2 Entry_ID\n"
    "#Column3 Firstname_Ortho\n"
    "#Column4 Lastname_Ortho\n"
    "#Column5 City_Ortho\n"
    "#Column6 Relation_Ortho\n"
    "#Column7 Domain_Ortho\n"
    "#Format(EDBTableUpdateMode) Ident\n"
    "#Cardin(EDBTableUpdateMode) 1\n"
    "#CardinEDBUpdate(AddEntryMode)(Entry_ID) 1\n"
    "#Format(Entry_ID) Ident\n"
    "#NumIDFormat(Entry_ID) Decimal\n"
    "#NumIDBinLength(Entry_ID) 64\n"
    "#Format(Firstname_Ortho) Quoted\n"
    "#Format(Lastname_Ortho) Quoted\n"
    "#Format(City_Ortho) Quoted\n"
    "#Format(Relation_Ortho) Quoted\n"
    "#Format(Domain_Ortho) Quoted\n";

#define ECO_MEDIA_FIELD(word)                                                                      \
    "#Format(" word "_ID) Ident\n"                                                                 \
    "#NumIDFormat(" word "_ID) Decimal\n"                                                          \
    "#NumIDBinLength(" word "_ID) 32\n"                                                            \
    "#Format(" word "_Ortho) Quoted\n"

const char MediaHeader[] =
    "#ECO V1.3 UTF-8;\n"
    "#ECOScheme COP1 V1.6\n"
    "#EDBDatabaseID MEDIA_1\n"
    "#EDBTableID MEDIA\n"
    "#EDBTableUpdateType FullUpdate\n"
    "#EDBTableUpdateMode GivenInColumn\n"
    "#EDBTableUpdateID SYNC_TAG_CD\n"
    "#Column1 EDBTableUpdateMode\n"
    "#Column2 Entry_ID\n"
    "#Column3 Artist_ID\n"
    "#Column4 Artist_Ortho\n"
    "#Column5 Title_ID\n"
    "#Column6 Title_Ortho\n"
    "#Column7 Album_ID\n"
    "#Column8 Album_Ortho\n"
    "#Column9 Genre_ID\n"
    "#Column10 Genre_Ortho\n"
    "#Column11 Composer_ID\n"
    "#Column12 Composer_Ortho\n"
    "#Column13 Playlist_ID\n"
    "#Column14 Playlist_Ortho\n"
    "#Column15 Domain_Ortho\n"
    "#Format(EDBTableUpdateMode) Ident\n"
    "#Cardin(EDBTableUpdateMode) 1\n"
    "#CardinEDBUpdate(AddEntryMode)(Entry_ID) 1\n"
    "#Format(Entry_ID) Ident\n"
    "#NumIDFormat(Entry_ID) Decimal\n"
    "#NumIDBinLength(Entry_ID) 32\n"
    ECO_MEDIA_FIELD("Artist")
    ECO_MEDIA_FIELD("Title")
    ECO_MEDIA_FIELD("Album")
    ECO_MEDIA_FIELD("Genre")
    ECO_MEDIA_FIELD("Composer")
    ECO_MEDIA_FIELD("Playlist")
    "#Format(Domain_Ortho) Quoted\n";

#undef ECO_PICKLIST_HEAD
#undef ECO_PICKLIST_TAIL
#undef ECO_MEDIA_FIELD

// What a byte becomes in a quoted text: 0 kept as it is, Dropped left out, otherwise the letter
// written after a backslash.
constexpr char Dropped = 1;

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

constexpr EscapeTable Escapes = makeEscapeTable();

// Writes bytes of a quoted text one by one, escaping those that need it: the parts of a text that
// hold such a byte, and texts of fewer than four bytes.
Q_NEVER_INLINE char* writeEscapedBytes(char* out, const char* p, const char* end)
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

constexpr quint64 Spaces = 0x2020202020202020ULL;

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
constexpr char DigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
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

constexpr quint64 Zeros = 0x3030303030303030ULL;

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

// A header and how many separators a keyed row needs after its text (its "#Column" lines - 3).
struct KeyedHeader
{
    const char* text;
    int trailingSeparators;
};

const KeyedHeader PickList3 = {PickList3Header, 0};
const KeyedHeader PickList4 = {PickList4Header, 1};
const KeyedHeader MenuVocabulary = {MenuVocabularyHeader, 1};
const KeyedHeader MessageCorrectionTable = {MessageCorrectionHeader, 0};

class EcoStream;

// Writes rows straight into an EcoStream's buffer (see EcoStream::rows), making room once per
// row; the cursor and the end of the room stay in registers from row to row.
class RowCursor
{
public:
    RowCursor(char* out, char* limit) : m_out(out), m_limit(limit) {}

    // Room for a row of at most `size` bytes.
    inline void reserve(EcoStream& stream, size_t size);

    // Most bytes one number can take.
    static constexpr size_t NumberBound = 20;

    void put(char c) { *m_out++ = c; }
    template <size_t N>
    void put(const char (&text)[N])
    {
        std::memcpy(m_out, text, N - 1);
        m_out += N - 1;
    }
    Q_ALWAYS_INLINE void number(quint32 value) { m_out = writeDecimal(m_out, value); }
    Q_ALWAYS_INLINE void quoted(const Text& text) { m_out = writeQuoted(m_out, text.data, text.size); }

private:
    friend class EcoStream;

    char* m_out;
    char* m_limit;
};

// Buffered output of one ECO file. Rows are formatted into a buffer of ChunkSize bytes, which is
// written to the file whenever the next row does not fit: the buffer stays in the processor's
// cache while the kernel copies it, a write of that size costs far less than formatting it, and
// the writer never holds more than one chunk however long the list (a row longer than a chunk gets
// a buffer of its size, for the rest of that file). Nothing is kept once the file is written.
// Every write is checked: a full RAM file system must not yield a truncated file.
class EcoStream
{
public:
    explicit EcoStream(const QString& path)
        : m_data(new char[ChunkSize])
        , m_capacity(ChunkSize)
        , m_file(path)
    {
        open();
    }

    // Opens (again) the file; isOk() tells whether it could.
    void open()
    {
        m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        m_error = m_ok ? QString() : m_file.errorString();
    }

    EcoStream(const EcoStream&) = delete;
    EcoStream& operator=(const EcoStream&) = delete;

    bool isOk() const { return m_ok; }
    QString errorString() const { return m_error; }

    void append(const char* data, size_t size)
    {
        std::memcpy(room(size), data, size);
        m_used += size;
    }
    void append(const char* text) { append(text, std::strlen(text)); }

    void separator() { *room(1) = ';'; ++m_used; }
    void endRow() { *room(1) = '\n'; ++m_used; }
    // Starts a row with the update mode and the entry id: a;<id>
    void beginRow(quint64 id)
    {
        append("a;", 2);
        char* const out = room(RowCursor::NumberBound);
        m_used += size_t(std::to_chars(out, out + RowCursor::NumberBound, id).ptr - out);
    }

    // The quoted field form; an empty text writes nothing.
    void quoted(const char* data, size_t size)
    {
        char* const out = room(2 * size + 2);
        m_used += size_t(writeQuoted(out, data, size) - out);
    }
    void quoted(const QByteArray& utf8) { quoted(utf8.constData(), size_t(utf8.size())); }
    void quoted(const std::string& bytes) { quoted(bytes.data(), bytes.size()); }
    void quoted(const QString& text)
    {
        if (!text.isEmpty())
            quoted(text.toUtf8());
    }

    // A cursor for rows written straight into the buffer; no other member may be used until the
    // cursor is handed back with endRows.
    RowCursor rows() { return RowCursor(m_data.get() + m_used, m_data.get() + m_capacity); }
    void endRows(const RowCursor& cursor) { m_used = size_t(cursor.m_out - m_data.get()); }
    Q_NEVER_INLINE void makeRoom(RowCursor& cursor, size_t size)
    {
        endRows(cursor);
        makeRoom(size);
        cursor = rows();
    }

    // Writes the rest of the file's bytes and closes it; true only when every byte reached the file.
    bool finish()
    {
        flush();
        m_data.reset();
        if (m_file.isOpen()) {
            m_file.close();
            if (m_ok && m_file.error() != QFileDevice::NoError) {
                m_ok = false;
                m_error = m_file.errorString();
            }
        }
        return m_ok;
    }

private:
    // Small enough to stay in the processor's cache and, freed, below what the allocator hands
    // back to the system at once (128 KiB): each thread's arena keeps at most this much.
    static constexpr size_t ChunkSize = 64 * 1024;

    // Room for `size` more bytes at the write cursor.
    char* room(size_t size)
    {
        if (Q_UNLIKELY(m_capacity - m_used < size))
            makeRoom(size);
        return m_data.get() + m_used;
    }

    // Writes what is formatted so far, and takes a larger buffer when one row needs more.
    Q_NEVER_INLINE void makeRoom(size_t size)
    {
        flush();
        if (m_capacity < size) {
            m_data.reset();
            m_data.reset(new char[size]);
            m_capacity = size;
        }
    }

    // Writes what is formatted so far and goes on from the start of the buffer; nothing more is
    // written once a write failed.
    void flush()
    {
        const size_t size = m_used;
        m_used = 0;
        if (!m_ok || size == 0)
            return;
        errno = 0;
        const qint64 written = m_file.write(m_data.get(), qint64(size));
        if (written != qint64(size)) {
            const int error = errno;
            m_ok = false;
            m_error = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : m_file.errorString();
        }
    }

    std::unique_ptr<char[]> m_data;
    size_t m_capacity;
    size_t m_used = 0;
    QFile m_file;
    bool m_ok = false;
    QString m_error;
};

void RowCursor::reserve(EcoStream& stream, size_t size)
{
    if (Q_UNLIKELY(size_t(m_limit - m_out) < size))
        stream.makeRoom(*this, size);
}

// True when no file is left at the path. One unlink does it: asking first whether the file exists
// would cost a call of its own on every write, where a file is almost never left. A path through
// something that is no folder holds no file either.
bool removeFileIfExist(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

// The temporary name the file is written under, after clearing what a former failed write may
// have left there; empty when it cannot be cleared.
QString prepareTemporaryFile(const QString& target)
{
    const QString temporary = QStringLiteral("%1.tmp").arg(target);
    if (!removeFileIfExist(temporary)) {
        qCCritical(lcKovSpeech).noquote() << Q_FUNC_INFO << "Could not remove temporary file: " + temporary;
        return QString();
    }
    return temporary;
}

// Moves the finished file into place in one step, so the server reads either the old or the new
// file and never a half-written one; the old file stays when this fails.
QString renameFileIfpossible(const QString& temporary, const QString& target)
{
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        qCCritical(lcKovSpeech).noquote() << Q_FUNC_INFO << "Could not rename file: " + temporary + "->" + target;
        QFile::remove(temporary);
        return QString();
    }
    return target;
}

bool finishEcoFile(EcoStream& stream, const QString& temporary)
{
    if (stream.finish())
        return true;
    qCCritical(lcKovSpeech).noquote() << Q_FUNC_INFO << "Could not write file: " + temporary << stream.errorString();
    QFile::remove(temporary);
    return false;
}

// Writes the header and the rows under the temporary name and moves the result into place.
template <typename RowWriter>
QString writeEcoFile(const QString& target, const char* header, RowWriter&& writeRows)
{
    const QString temporary = prepareTemporaryFile(target);
    if (temporary.isEmpty())
        return QString();
    {
        EcoStream stream(temporary);
        // A fresh platform root has no folder yet: it is made when a write finds it missing, so
        // that the writes of every other file cost no look-up of their folder.
        if (!stream.isOk() && !QFileInfo(temporary).dir().exists() && Kov::makeFolderFor(temporary))
            stream.open();
        if (stream.isOk()) {
            stream.append(header);
            writeRows(stream);
        }
        if (!finishEcoFile(stream, temporary))
            return QString();
    }
    return renameFileIfpossible(temporary, target);
}

// Writes the rows of a list of records; format(stream, begin, end) formats those of [begin, end).
template <typename Record>
QString writeRecordListEcoFile(const QString& target, const char* header, const QList<Record>& records,
                               void (*format)(EcoStream&, typename QList<Record>::const_iterator,
                                              typename QList<Record>::const_iterator))
{
    return writeEcoFile(target, header,
                        [&records, format](EcoStream& stream) { format(stream, records.cbegin(), records.cend()); });
}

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

// The entries of a hash table, every text of a key included, keys ascending and the texts of one
// key in ascending QString order: the order the files are written in, whatever the hash's.
using KeyedTexts = std::vector<std::pair<quint16, QString>>;

template <typename Table>
KeyedTexts sortedEntries(const Table& table)
{
    KeyedTexts entries;
    entries.reserve(size_t(table.size()));
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        entries.emplace_back(it.key(), it.value());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Rows of every hash-table writer, in the order of sortedEntries(), empty texts left out.
QString writeKeyedTextEcoFile(const QString& target, const KeyedHeader& header, const KeyedTexts& entries)
{
    return writeEcoFile(target, header.text, [&](EcoStream& stream) {
        for (const auto& entry : entries) {
            if (entry.second.isEmpty())
                continue;
            stream.beginRow(entry.first);
            stream.separator();
            stream.quoted(entry.second);
            for (int i = 0; i < header.trailingSeparators; ++i)
                stream.separator();
            stream.endRow();
        }
    });
}

// Entry id base of a station, 0 when the station is not written.
quint64 stationIdBase(const RadioStation& station)
{
    if (station.type == RadioType_Dab)
        return 3;
    if (station.type == RadioType_Satellite)
        return 4;
    if (station.band == 2)
        return 6;
    if (station.band == 1)
        return 2;
    return 0;
}

QString writeStationListEcoFile(const QString& target, const QList<RadioStation>& first,
                                const QList<RadioStation>& second)
{
    return writeEcoFile(target, PickList4Header, [&](EcoStream& stream) {
        quint64 n = 0;
        for (const QList<RadioStation>* list : {&first, &second}) {
            for (const RadioStation& station : *list) {
                const quint64 base = stationIdBase(station);
                if (base == 0)
                    continue;
                stream.beginRow(base * 1000000u + n);
                stream.separator();
                stream.quoted(station.name);
                stream.separator();
                stream.quoted(station.pronunciation);
                stream.separator();
                stream.endRow();
                ++n;
            }
        }
    });
}

// The quoted domain of a media row.
inline void putMediumDomain(RowCursor& row, int type)
{
    switch (type) {
    case EcoFileParser::Medium::Song: row.put("\"SONG\""); break;
    case EcoFileParser::Medium::Podcast: row.put("\"PODCAST\""); break;
    case EcoFileParser::Medium::PlaylistEntry: row.put("\"PLAYLIST\""); break;
    default: row.put("\"AUDIOBOOK\""); break;
    }
}

void formatMediumRows(EcoStream& stream, QList<EcoFileParser::Medium>::const_iterator begin,
                      QList<EcoFileParser::Medium>::const_iterator end)
{
    RowCursor row = stream.rows();
    for (auto it = begin; it != end; ++it) {
        prefetchAhead<32>(it, end);
        const EcoFileParser::Medium& medium = *it;
        const int type = medium.type;
        if (type == EcoFileParser::Medium::None)
            continue;
        const quint32 entryId = medium.entryId;
        if (type == EcoFileParser::Medium::PlaylistEntry) {
            const quint32 playlistId = medium.playlistId;
            const Text playlist(medium.playlist);
            // "a;", the separators, two numbers, the text, the domain and the line end.
            row.reserve(stream, 32 + 2 * RowCursor::NumberBound + playlist.quotedBound());
            row.put("a;");
            row.number(entryId);
            row.put(";;;;;;;;;;;"); // the separator and ten empty fields
            row.number(playlistId);
            row.put(';');
            row.quoted(playlist);
            row.put(';');
            putMediumDomain(row, type);
            row.put('\n');
            continue;
        }
        const quint32 artistId = medium.artistId;
        const quint32 titleId = medium.titleId;
        const quint32 albumId = medium.albumId;
        const quint32 genreId = medium.genreId;
        const quint32 composerId = medium.composerId;
        const Text artist(medium.artist);
        const Text title(medium.title);
        const Text album(medium.album);
        const Text genre(medium.genre);
        const Text composer(medium.composer);
        // "a;", the separators, six numbers, five texts, the domain and the line end.
        row.reserve(stream, 32 + 6 * RowCursor::NumberBound + artist.quotedBound() + title.quotedBound()
                              + album.quotedBound() + genre.quotedBound() + composer.quotedBound());
        row.put("a;");
        row.number(entryId);
        row.put(';');
        row.number(artistId);
        row.put(';');
        row.quoted(artist);
        row.put(';');
        row.number(titleId);
        row.put(';');
        row.quoted(title);
        row.put(';');
        row.number(albumId);
        row.put(';');
        row.quoted(album);
        row.put(';');
        row.number(genreId);
        row.put(';');
        row.quoted(genre);
        row.put(';');
        row.number(composerId);
        row.put(';');
        row.quoted(composer);
        row.put(";;;"); // playlist id and text stay empty
        putMediumDomain(row, type);
        row.put('\n');
    }
    stream.endRows(row);
}

QString writeMediumListEcoFile(const QString& target, const QList<EcoFileParser::Medium>& media)
{
    return writeRecordListEcoFile(target, MediaHeader, media, formatMediumRows);
}


QString writeGenreListEcoFile(const QString& target, const std::vector<std::string>& genres)
{
    return writeEcoFile(target, MenuVocabularyHeader, [&](EcoStream& stream) {
        quint64 position = 0;
        for (const std::string& genre : genres) {
            stream.beginRow(++position);
            stream.separator();
            stream.quoted(genre);
            stream.separator();
            stream.endRow();
        }
    });
}

void formatContactRows(EcoStream& stream, QList<EcoFileParser::Contact>::const_iterator begin,
                       QList<EcoFileParser::Contact>::const_iterator end)
{
    RowCursor row = stream.rows();
    for (auto it = begin; it != end; ++it) {
        prefetchAhead<16>(it, end);
        const EcoFileParser::Contact& contact = *it;
        const quint32 id = contact.id;
        const Text firstName(contact.firstName);
        const Text lastName(contact.lastName);
        const Text city(contact.city);
        const Text relation(contact.relation);
        // The city alone names nobody.
        if ((firstName.size | lastName.size | relation.size) == 0)
            continue;
        // "a;", the separators, the id, four texts, the domain and the line end.
        row.reserve(stream, 32 + RowCursor::NumberBound + firstName.quotedBound() + lastName.quotedBound()
                              + city.quotedBound() + relation.quotedBound());
        row.put("a;");
        row.number(id);
        row.put(';');
        row.quoted(firstName);
        row.put(';');
        row.quoted(lastName);
        row.put(';');
        row.quoted(city);
        row.put(';');
        row.quoted(relation);
        row.put(";\"PHONE\"\n");
    }
    stream.endRows(row);
}

QString writeContactListEcoFile(const QString& target, const QList<EcoFileParser::Contact>& contacts)
{
    return writeRecordListEcoFile(target, ContactsHeader, contacts, formatContactRows);
}


// A table whose entry names the host's correction file stands for the sentence in that file.
KeyedTexts updateMessageFromCorrectionFile(const KeyedTexts& table)
{
    // The first entry written (smallest key, its smallest text) is taken as the table's first, so
    // the outcome does not depend on hash order.
    if (table.empty() || table.front().second != QLatin1String(CorrectionFileName))
        return table;
    const quint16 key = table.front().first;

    const QString path = Kov::platformPath(QLatin1String("/dev/shmem/") + QLatin1String(CorrectionFileName));
    const QJsonArray sentences = JsonFile::loadDocument(path).array();
    if (sentences.isEmpty()) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid format.";
        return table;
    }
    const QJsonObject first = sentences.at(0).toObject();
    if (!first.contains(QLatin1String("Sentence"))) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid format.";
        return table;
    }

    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Read correction text from file" << path;
    QStringList words;
    const QJsonArray parts = first.value(QLatin1String("Sentence")).toArray();
    for (const QJsonValue& part : parts) {
        const QJsonValue value = part.toObject().value(QLatin1String("Value"));
        if (value.isString())
            words.append(value.toString());
        else
            qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid format";
    }
    return KeyedTexts{{key, words.join(QLatin1Char(' '))}};
}

QString writePlaylistEntries(int n, const KeyedTexts& playlists)
{
    QList<EcoFileParser::Medium> media;
    media.reserve(int(playlists.size()));
    for (const auto& entry : playlists) {
        EcoFileParser::Medium medium;
        medium.entryId = entry.first;
        medium.playlistId = entry.first;
        medium.playlist = entry.second.toUtf8();
        medium.type = EcoFileParser::Medium::PlaylistEntry;
        media.append(medium);
    }
    // Stable: the names of one id stay in the order sortedEntries() gave them.
    std::stable_sort(media.begin(), media.end(), EcoFileParser::Medium::sortById);
    return writeMediumListEcoFile(
        EcoFileParser::createEcoFileName(EcoFileParser::Playlist, QString::number(n)), media);
}

} // namespace

QByteArray EcoFileParser::quoteEcoField(const QByteArray& utf8)
{
    QByteArray field(2 * utf8.size() + 2, Qt::Uninitialized);
    char* const end = writeQuoted(field.data(), utf8.constData(), size_t(utf8.size()));
    field.truncate(int(end - field.constData()));
    return field;
}

QByteArray EcoFileParser::quoteEcoText(const QString& text)
{
    return quoteEcoField(text.toUtf8());
}

QString EcoFileParser::writeContactsEcoFile(Contact::Group group, const QList<Contact>& contacts)
{
    return writeContactListEcoFile(createContactsEcoFileName(group), contacts);
}

QString EcoFileParser::writeMediaEcoFile(int n, const QList<Medium>& media)
{
    if (n < 0)
        return QString();
    return writeMediumListEcoFile(createEcoFileName(Media, QString::number(n)), media);
}

QString EcoFileParser::writePlaylistsEcoFile(int n, const QHash<quint16, QString>& playlists)
{
    return writePlaylistEntries(n, sortedEntries(playlists));
}

QString EcoFileParser::writePlaylistsEcoFile(int n, const QMultiHash<quint16, QString>& playlists)
{
    return writePlaylistEntries(n, sortedEntries(playlists));
}

QString EcoFileParser::writePlaylistsEcoFile(int n, std::initializer_list<std::pair<quint16, QString>> playlists)
{
    return writePlaylistsEcoFile(n, QHash<quint16, QString>(playlists));
}

QString EcoFileParser::writeRadioStationEcoFile(const QList<RadioStation>& first, const QList<RadioStation>& second)
{
    return writeStationListEcoFile(createEcoFileName(RadioStations, QString()), first, second);
}

QString EcoFileParser::writeSdarsChannelNamesEcoFile(const QList<RadioStation>& channels)
{
    return writeStationListEcoFile(createEcoFileName(Sdars, QString()), channels, QList<RadioStation>());
}

// Each hash-table writer takes a QHash, a QMultiHash (several texts a key) or a braced list, which
// is read as a QHash (the last text of a key wins) or, where the writer's own table is a
// QMultiHash, as one.

QString EcoFileParser::writeTvStationEcoFile(const QHash<quint16, QString>& stations)
{
    return writeKeyedTextEcoFile(createEcoFileName(TvStations, QString()), PickList4, sortedEntries(stations));
}

QString EcoFileParser::writeTvStationEcoFile(const QMultiHash<quint16, QString>& stations)
{
    return writeKeyedTextEcoFile(createEcoFileName(TvStations, QString()), PickList4, sortedEntries(stations));
}

QString EcoFileParser::writeTvStationEcoFile(std::initializer_list<std::pair<quint16, QString>> stations)
{
    return writeTvStationEcoFile(QHash<quint16, QString>(stations));
}

QString EcoFileParser::writePickListEcoFile(const QHash<quint16, QString>& entries)
{
    return writeKeyedTextEcoFile(createEcoFileName(PickList, QString()), PickList3, sortedEntries(entries));
}

QString EcoFileParser::writePickListEcoFile(const QMultiHash<quint16, QString>& entries)
{
    return writeKeyedTextEcoFile(createEcoFileName(PickList, QString()), PickList3, sortedEntries(entries));
}

QString EcoFileParser::writePickListEcoFile(std::initializer_list<std::pair<quint16, QString>> entries)
{
    return writePickListEcoFile(QHash<quint16, QString>(entries));
}

QString EcoFileParser::writeAppNamesEcoFile(int n, const QHash<quint16, QString>& names)
{
    return writeKeyedTextEcoFile(createEcoFileName(AppNames, QString::number(n)), MenuVocabulary,
                                 sortedEntries(names));
}

QString EcoFileParser::writeAppNamesEcoFile(int n, const QMultiHash<quint16, QString>& names)
{
    return writeKeyedTextEcoFile(createEcoFileName(AppNames, QString::number(n)), MenuVocabulary,
                                 sortedEntries(names));
}

QString EcoFileParser::writeAppNamesEcoFile(int n, std::initializer_list<std::pair<quint16, QString>> names)
{
    return writeAppNamesEcoFile(n, QHash<quint16, QString>(names));
}

QString EcoFileParser::writeMediaDeviceNamesEcoFile(int n, const QHash<quint16, QString>& names)
{
    return writeKeyedTextEcoFile(createEcoFileName(MediaDeviceNames, QString::number(n)), MenuVocabulary,
                                 sortedEntries(names));
}

QString EcoFileParser::writeMediaDeviceNamesEcoFile(int n, const QMultiHash<quint16, QString>& names)
{
    return writeKeyedTextEcoFile(createEcoFileName(MediaDeviceNames, QString::number(n)), MenuVocabulary,
                                 sortedEntries(names));
}

QString EcoFileParser::writeMediaDeviceNamesEcoFile(int n, std::initializer_list<std::pair<quint16, QString>> names)
{
    return writeMediaDeviceNamesEcoFile(n, QHash<quint16, QString>(names));
}

QString EcoFileParser::writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id,
                                                    const QMultiHash<quint16, QString>& texts)
{
    const QString suffix = QString::fromLatin1(convertLanguageIdToIso(recognizerLanguage)) + QLatin1Char('_')
        + QString::number(id);
    return writeKeyedTextEcoFile(createEcoFileName(StaticVocabulary, suffix), MenuVocabulary, sortedEntries(texts));
}

QString EcoFileParser::writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id,
                                                    const QHash<quint16, QString>& texts)
{
    return writeStaticVocabularyEcoFile(recognizerLanguage, id, QMultiHash<quint16, QString>(texts));
}

QString EcoFileParser::writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id,
                                                    std::initializer_list<std::pair<quint16, QString>> texts)
{
    return writeStaticVocabularyEcoFile(recognizerLanguage, id, QMultiHash<quint16, QString>(texts));
}

QString EcoFileParser::writeStaticVocabularyEcoFile(quint16 id, const QMultiHash<quint16, QString>& texts)
{
    return writeStaticVocabularyEcoFile(NluServiceManager::instance()->recognizerLanguage(), id, texts);
}

QString EcoFileParser::writeStaticVocabularyEcoFile(quint16 id, const QHash<quint16, QString>& texts)
{
    return writeStaticVocabularyEcoFile(id, QMultiHash<quint16, QString>(texts));
}

QString EcoFileParser::writeStaticVocabularyEcoFile(quint16 id, std::initializer_list<std::pair<quint16, QString>> texts)
{
    return writeStaticVocabularyEcoFile(id, QMultiHash<quint16, QString>(texts));
}

QString EcoFileParser::writeRadioGenreEcoFile(const std::vector<std::string>& genres)
{
    return writeGenreListEcoFile(createEcoFileName(RadioGenres, QString()), genres);
}

QString EcoFileParser::writeMessageCorrectionEcoFile(const QHash<quint16, QString>& corrections)
{
    return writeKeyedTextEcoFile(createEcoFileName(MessageCorrection, QString()), MessageCorrectionTable,
                                 updateMessageFromCorrectionFile(sortedEntries(corrections)));
}

QString EcoFileParser::writeMessageCorrectionEcoFile(const QMultiHash<quint16, QString>& corrections)
{
    return writeKeyedTextEcoFile(createEcoFileName(MessageCorrection, QString()), MessageCorrectionTable,
                                 updateMessageFromCorrectionFile(sortedEntries(corrections)));
}

QString EcoFileParser::writeMessageCorrectionEcoFile(std::initializer_list<std::pair<quint16, QString>> corrections)
{
    return writeMessageCorrectionEcoFile(QHash<quint16, QString>(corrections));
}
