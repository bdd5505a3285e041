#include "speech/nuance/nlu/ecofileparser.h"

#include "speech/nuance/nlu/nluservicemanager.h"

#include "core/jsonfile.h"
#include "core/platformpath.h"
#include "core/radiostation.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const EcoDirectory = "/dev/shmem";
const char* const CorrectionFileName = "MessageDictationCorrection.json";

QHash<int, QString> fileTypeNames;
QHash<int, QString> contactGroupNames;

// Both name tables are filled once at library load and only read afterwards.
bool initEcoFileNameTables()
{
    fileTypeNames.insert(EcoFileParser::PickList, QStringLiteral("PICKLIST"));
    fileTypeNames.insert(EcoFileParser::StaticVocabulary, QStringLiteral("STATIC_VOCABULARY"));
    fileTypeNames.insert(EcoFileParser::RadioStations, QStringLiteral("RADIO_STATIONS"));
    fileTypeNames.insert(EcoFileParser::Contacts, QString());
    fileTypeNames.insert(EcoFileParser::RadioGenres, QStringLiteral("RADIO_GENRES"));
    fileTypeNames.insert(EcoFileParser::TvStations, QStringLiteral("TV_STATIONS"));
    fileTypeNames.insert(EcoFileParser::Playlist, QStringLiteral("PLAYLIST"));
    fileTypeNames.insert(EcoFileParser::AppNames, QStringLiteral("APPNAMES"));
    fileTypeNames.insert(EcoFileParser::MediaDeviceNames, QStringLiteral("MEDIA_DEVICE_NAMES"));
    fileTypeNames.insert(EcoFileParser::Media, QStringLiteral("MEDIA"));
    fileTypeNames.insert(EcoFileParser::Sdars, QStringLiteral("SDARS"));
    fileTypeNames.insert(EcoFileParser::MessageCorrection, QStringLiteral("MES_CORRECTION"));

    contactGroupNames.insert(EcoFileParser::Contact::HeadUnit, QStringLiteral("headunit"));
    contactGroupNames.insert(EcoFileParser::Contact::Online, QStringLiteral("online"));
    contactGroupNames.insert(EcoFileParser::Contact::Phone1, QStringLiteral("phone_1"));
    contactGroupNames.insert(EcoFileParser::Contact::Phone2, QStringLiteral("phone_2"));
    contactGroupNames.insert(EcoFileParser::Contact::Phone3, QStringLiteral("phone_3"));
    contactGroupNames.insert(EcoFileParser::Contact::Phone4, QStringLiteral("phone_4"));
    return true;
}

const bool ecoFileNameTablesReady = initEcoFileNameTables();

QString fileTypeName(EcoFileParser::FileType type)
{
    return fileTypeNames.value(type);
}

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

// Writes one byte of a quoted text in its escaped form.
inline char* writeQuotedByte(char* out, char c)
{
    switch (c) {
    case '\t': *out++ = '\\'; *out++ = 't'; break;
    case '\n': *out++ = '\\'; *out++ = 'n'; break;
    case '\r': *out++ = '\\'; *out++ = 'r'; break;
    case '"': *out++ = '\\'; *out++ = '"'; break;
    case '\\': *out++ = '\\'; *out++ = '\\'; break;
    default:
        if (static_cast<unsigned char>(c) >= 32)
            *out++ = c;
        break; // other control bytes are left out
    }
    return out;
}

// True when one of the eight bytes of `w` is a control byte, a double quote or a backslash.
inline bool needsEscape(quint64 w)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    const auto hasZero = [](quint64 v) { return (v - ones) & ~v & highs; };
    return (((w - ones * 32) & ~w & highs) | hasZero(w ^ (ones * '"')) | hasZero(w ^ (ones * '\\')))
        != 0;
}

// Writes the quoted field form of a text to `out`, which has room for 2 * size + 2 bytes, and
// returns the end of what was written: nothing for an empty text, otherwise the bytes in double
// quotes with tab, line feed, carriage return, double quote and backslash escaped, other control
// bytes left out and every byte from 32 up (so all of UTF-8) kept as it is. The text is checked
// and copied eight bytes at a time; only a block holding a byte to escape goes byte by byte.
char* writeQuoted(char* out, const char* data, size_t size)
{
    if (size == 0)
        return out;
    *out++ = '"';
    const char* p = data;
    const char* const end = data + size;
    while (end - p >= 8) {
        quint64 block;
        std::memcpy(&block, p, 8);
        if (!needsEscape(block)) {
            std::memcpy(out, &block, 8);
            out += 8;
            p += 8;
            continue;
        }
        for (const char* const stop = p + 8; p != stop; ++p)
            out = writeQuotedByte(out, *p);
    }
    for (; p != end; ++p)
        out = writeQuotedByte(out, *p);
    *out++ = '"';
    return out;
}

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

// Writes one row through a cursor into room already made for it (see EcoStream::beginRawRow), so
// that the cursor stays in a register while the row is formatted.
class RowCursor
{
public:
    explicit RowCursor(char* out) : m_out(out) {}

    // Most bytes one quoted text or one number can take.
    static size_t quotedBound(const QByteArray& text) { return 2 * size_t(text.size()) + 2; }
    static constexpr size_t NumberBound = 20;

    void put(char c) { *m_out++ = c; }
    template <size_t N>
    void put(const char (&text)[N])
    {
        std::memcpy(m_out, text, N - 1);
        m_out += N - 1;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put(const char* data, size_t size)
    {
        std::memcpy(m_out, data, size);
        m_out += size;
    }
    void number(quint64 value)
    {
        int digits = 1;
        for (quint64 rest = value; rest >= 10; rest /= 10)
            ++digits;
        m_out += digits;
        char* p = m_out;
        do {
            *--p = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
    }
    void quoted(const QByteArray& text) { m_out = writeQuoted(m_out, text.constData(), size_t(text.size())); }

    const char* end() const { return m_out; }

private:
    char* m_out;
};

// Buffered output of one ECO file. Address books and media libraries run to many thousands of
// rows, so rows are formatted straight into one buffer (through a write cursor, room made once per
// field) that is written out in large blocks, and every write is checked: a full RAM file system
// must not yield a truncated file.
class EcoStream
{
public:
    explicit EcoStream(const QString& path)
        : m_file(path)
        , m_buffer(new char[BlockSize])
        , m_capacity(BlockSize)
    {
        m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        if (!m_ok)
            m_error = m_file.errorString();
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
    void append(const QByteArray& bytes) { append(bytes.constData(), size_t(bytes.size())); }

    void separator() { *room(1) = ';'; ++m_used; }
    void endRow() { *room(1) = '\n'; ++m_used; }
    // Starts a row with the update mode and the entry id: a;<id>
    void beginRow(quint64 id)
    {
        append("a;", 2);
        number(id);
    }

    void number(quint64 value)
    {
        int digits = 1;
        for (quint64 rest = value; rest >= 10; rest /= 10)
            ++digits;
        char* p = room(size_t(digits)) + digits;
        m_used += size_t(digits);
        do {
            *--p = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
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

    // Room for a whole row of at most `size` bytes; the row is written through the returned cursor
    // and ends with commitRow(end of what was written).
    char* beginRawRow(size_t size) { return room(size); }
    void commitRow(const char* end) { m_used = size_t(end - m_buffer.get()); }

    // Writes what is left and closes the file; true only when every byte reached the file.
    bool finish()
    {
        if (m_ok)
            writeBuffer();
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
    static constexpr size_t BlockSize = 256 * 1024;

    // Room for `size` more bytes at the write cursor, writing the full buffer out first when needed.
    char* room(size_t size)
    {
        if (Q_UNLIKELY(m_capacity - m_used < size))
            makeRoom(size);
        return m_buffer.get() + m_used;
    }

    Q_NEVER_INLINE void makeRoom(size_t size)
    {
        writeBuffer();
        if (m_capacity < size) {
            m_buffer.reset(new char[size]);
            m_capacity = size;
        }
    }

    void writeBuffer()
    {
        if (m_ok && m_used != 0) {
            errno = 0;
            const qint64 written = m_file.write(m_buffer.get(), qint64(m_used));
            if (written != qint64(m_used)) {
                const int error = errno;
                m_ok = false;
                m_error = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : m_file.errorString();
            }
        }
        m_used = 0;
    }

    QFile m_file;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity;
    size_t m_used = 0;
    bool m_ok = false;
    QString m_error;
};

// True when no file is left at the path.
bool removeFileIfExist(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

// The temporary name the file is written under, after clearing what a former failed write may
// have left there; empty when it cannot be cleared.
QString prepareTemporaryFile(const QString& target)
{
    const QString temporary = QStringLiteral("%1.tmp").arg(target);
    if (!removeFileIfExist(temporary)) {
        qCritical().noquote() << Q_FUNC_INFO << "Could not remove temporary file: " + temporary;
        return QString();
    }
    return temporary;
}

// Moves the finished file into place in one step, so the server reads either the old or the new
// file and never a half-written one; the old file stays when this fails.
QString renameFileIfpossible(const QString& temporary, const QString& target)
{
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        qCritical().noquote() << Q_FUNC_INFO << "Could not rename file: " + temporary + "->" + target;
        QFile::remove(temporary);
        return QString();
    }
    return target;
}

bool finishEcoFile(EcoStream& stream, const QString& temporary)
{
    if (stream.finish())
        return true;
    qCritical().noquote() << Q_FUNC_INFO << "Could not write file: " + temporary << stream.errorString();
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
        if (stream.isOk()) {
            stream.append(header);
            writeRows(stream);
        }
        if (!finishEcoFile(stream, temporary))
            return QString();
    }
    return renameFileIfpossible(temporary, target);
}

// Large lists of records lie spread over the heap, and writing a row takes far less time than
// fetching its record and texts: while one row is written, the record 16 ahead and the texts of the
// record 8 ahead (which has arrived by then) are fetched.
template <typename T>
inline const T* recordAhead(const QList<T>& list, int i, int distance)
{
    return i + distance < list.size() ? &list.at(i + distance) : nullptr;
}

inline void prefetchRecord(const void* record)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(record);
    __builtin_prefetch(static_cast<const char*>(record) + 64);
#else
    Q_UNUSED(record);
#endif
}

// The heap block of a text (its header and first bytes), found without reading the block.
inline void prefetchText(const QByteArray& text)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(*reinterpret_cast<const void* const*>(&text));
#else
    Q_UNUSED(text);
#endif
}

// Rows of every hash-table writer: keys ascending, the values of one key in ascending QString
// order, empty values left out.
QString writeKeyedTextEcoFile(const QString& target, const KeyedHeader& header,
                              const QMultiHash<quint16, QString>& table)
{
    return writeEcoFile(target, header.text, [&](EcoStream& stream) {
        QList<quint16> keys = table.uniqueKeys();
        std::sort(keys.begin(), keys.end());
        for (const quint16 key : qAsConst(keys)) {
            QList<QString> values = table.values(key);
            std::sort(values.begin(), values.end());
            for (const QString& value : qAsConst(values)) {
                if (value.isEmpty())
                    continue;
                stream.beginRow(key);
                stream.separator();
                stream.quoted(value);
                for (int i = 0; i < header.trailingSeparators; ++i)
                    stream.separator();
                stream.endRow();
            }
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

const char* mediumDomain(int type)
{
    switch (type) {
    case EcoFileParser::Medium::Song: return "\"SONG\"";
    case EcoFileParser::Medium::Podcast: return "\"PODCAST\"";
    case EcoFileParser::Medium::PlaylistEntry: return "\"PLAYLIST\"";
    default: return "\"AUDIOBOOK\"";
    }
}

QString writeMediumListEcoFile(const QString& target, const QList<EcoFileParser::Medium>& media)
{
    return writeEcoFile(target, MediaHeader, [&](EcoStream& stream) {
        for (int i = 0, count = media.size(); i < count; ++i) {
            if (const auto* ahead = recordAhead(media, i, 32))
                prefetchRecord(ahead);
            if (const auto* ahead = recordAhead(media, i, 16)) {
                prefetchText(ahead->artist);
                prefetchText(ahead->title);
                prefetchText(ahead->album);
                prefetchText(ahead->genre);
            }
            const EcoFileParser::Medium& medium = media.at(i);
            if (medium.type == EcoFileParser::Medium::None)
                continue;
            // "a;" and the separators, seven numbers, six texts, the domain and the line end.
            const size_t bound = 32 + 7 * RowCursor::NumberBound + RowCursor::quotedBound(medium.artist)
                + RowCursor::quotedBound(medium.title) + RowCursor::quotedBound(medium.album)
                + RowCursor::quotedBound(medium.genre) + RowCursor::quotedBound(medium.composer)
                + RowCursor::quotedBound(medium.playlist) + 16;
            RowCursor row(stream.beginRawRow(bound));
            row.put("a;");
            row.number(medium.entryId);
            row.put(';');
            if (medium.type == EcoFileParser::Medium::PlaylistEntry) {
                row.put(";;;;;;;;;;"); // ten empty fields
                row.number(medium.playlistId);
                row.put(';');
                row.quoted(medium.playlist);
            } else {
                row.number(medium.artistId);
                row.put(';');
                row.quoted(medium.artist);
                row.put(';');
                row.number(medium.titleId);
                row.put(';');
                row.quoted(medium.title);
                row.put(';');
                row.number(medium.albumId);
                row.put(';');
                row.quoted(medium.album);
                row.put(';');
                row.number(medium.genreId);
                row.put(';');
                row.quoted(medium.genre);
                row.put(';');
                row.number(medium.composerId);
                row.put(';');
                row.quoted(medium.composer);
                row.put(";;"); // playlist id and text stay empty
            }
            row.put(';');
            row.put(mediumDomain(medium.type));
            row.put('\n');
            stream.commitRow(row.end());
        }
    });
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

QString writeContactListEcoFile(const QString& target, const QList<EcoFileParser::Contact>& contacts)
{
    return writeEcoFile(target, ContactsHeader, [&](EcoStream& stream) {
        for (int i = 0, count = contacts.size(); i < count; ++i) {
            if (const auto* ahead = recordAhead(contacts, i, 16))
                prefetchRecord(ahead);
            if (const auto* ahead = recordAhead(contacts, i, 8)) {
                prefetchText(ahead->firstName);
                prefetchText(ahead->lastName);
                prefetchText(ahead->city);
                prefetchText(ahead->relation);
            }
            const EcoFileParser::Contact& contact = contacts.at(i);
            // The city alone names nobody.
            if (contact.firstName.isEmpty() && contact.lastName.isEmpty() && contact.relation.isEmpty())
                continue;
            // "a;" and the separators, the id, four texts, the domain and the line end.
            const size_t bound = 16 + RowCursor::NumberBound + RowCursor::quotedBound(contact.firstName)
                + RowCursor::quotedBound(contact.lastName) + RowCursor::quotedBound(contact.city)
                + RowCursor::quotedBound(contact.relation) + 16;
            RowCursor row(stream.beginRawRow(bound));
            row.put("a;");
            row.number(contact.id);
            row.put(';');
            row.quoted(contact.firstName);
            row.put(';');
            row.quoted(contact.lastName);
            row.put(';');
            row.quoted(contact.city);
            row.put(';');
            row.quoted(contact.relation);
            row.put(";\"PHONE\"");
            row.put('\n');
            stream.commitRow(row.end());
        }
    });
}

// A table whose entry names the host's correction file stands for the sentence in that file.
QHash<quint16, QString> updateMessageFromCorrectionFile(const QHash<quint16, QString>& table)
{
    if (table.isEmpty())
        return table;
    // The smallest key is taken as the first entry, so the outcome does not depend on hash order.
    QList<quint16> keys = table.keys();
    const quint16 key = *std::min_element(keys.cbegin(), keys.cend());
    if (table.value(key) != QLatin1String(CorrectionFileName))
        return table;

    const QString path = Kov::platformPath(QStringLiteral("%1/%2").arg(QLatin1String(EcoDirectory),
                                                                        QLatin1String(CorrectionFileName)));
    const QJsonArray sentences = JsonFile::loadDocument(path).array();
    if (sentences.isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Invalid format.";
        return table;
    }
    const QJsonObject first = sentences.at(0).toObject();
    if (!first.contains(QLatin1String("Sentence"))) {
        qWarning() << Q_FUNC_INFO << "Invalid format.";
        return table;
    }

    qDebug() << Q_FUNC_INFO << "Read correction text from file" << path;
    QStringList words;
    const QJsonArray parts = first.value(QLatin1String("Sentence")).toArray();
    for (const QJsonValue& part : parts) {
        const QJsonValue value = part.toObject().value(QLatin1String("Value"));
        if (value.isString())
            words.append(value.toString());
        else
            qWarning() << Q_FUNC_INFO << "Invalid format";
    }
    QHash<quint16, QString> corrected;
    corrected.insert(key, words.join(QLatin1Char(' ')));
    return corrected;
}

} // namespace

QString EcoFileParser::createEcoFileName(FileType type, const QString& suffix)
{
    Q_UNUSED(ecoFileNameTablesReady);
    const QString word = fileTypeName(type);
    QString name = word;
    if (!word.isEmpty() && !suffix.isEmpty())
        name += QLatin1Char('_');
    else if (word.isEmpty() && suffix.isEmpty())
        name += QLatin1String("unknown");
    name += suffix;
    return Kov::platformPath(QLatin1String(EcoDirectory)) + QLatin1Char('/') + name + QLatin1String(".eco");
}

QString EcoFileParser::createContactsEcoFileName(Contact::Group group)
{
    return createEcoFileName(Contacts, contactGroupNames.value(group, QStringLiteral("unknown")));
}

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
    QList<Medium> media;
    media.reserve(playlists.size());
    for (auto it = playlists.cbegin(); it != playlists.cend(); ++it) {
        Medium medium;
        medium.entryId = it.key();
        medium.playlistId = it.key();
        medium.playlist = it.value().toUtf8();
        medium.type = Medium::PlaylistEntry;
        media.append(medium);
    }
    std::sort(media.begin(), media.end(), Medium::sortById);
    return writeMediumListEcoFile(createEcoFileName(Playlist, QString::number(n)), media);
}

QString EcoFileParser::writeRadioStationEcoFile(const QList<RadioStation>& first, const QList<RadioStation>& second)
{
    return writeStationListEcoFile(createEcoFileName(RadioStations, QString()), first, second);
}

QString EcoFileParser::writeSdarsChannelNamesEcoFile(const QList<RadioStation>& channels)
{
    return writeStationListEcoFile(createEcoFileName(Sdars, QString()), channels, QList<RadioStation>());
}

QString EcoFileParser::writeTvStationEcoFile(const QHash<quint16, QString>& stations)
{
    return writeKeyedTextEcoFile(createEcoFileName(TvStations, QString()), PickList4, stations);
}

QString EcoFileParser::writePickListEcoFile(const QHash<quint16, QString>& entries)
{
    return writeKeyedTextEcoFile(createEcoFileName(PickList, QString()), PickList3, entries);
}

QString EcoFileParser::writeAppNamesEcoFile(int n, const QHash<quint16, QString>& names)
{
    return writeKeyedTextEcoFile(createEcoFileName(AppNames, QString::number(n)), MenuVocabulary, names);
}

QString EcoFileParser::writeMediaDeviceNamesEcoFile(int n, const QHash<quint16, QString>& names)
{
    return writeKeyedTextEcoFile(createEcoFileName(MediaDeviceNames, QString::number(n)), MenuVocabulary, names);
}

QString EcoFileParser::writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id,
                                                    const QMultiHash<quint16, QString>& texts)
{
    const QString suffix = QString::fromLatin1(convertLanguageIdToIso(recognizerLanguage)) + QLatin1Char('_')
        + QString::number(id);
    return writeKeyedTextEcoFile(createEcoFileName(StaticVocabulary, suffix), MenuVocabulary, texts);
}

QString EcoFileParser::writeStaticVocabularyEcoFile(quint16 id, const QMultiHash<quint16, QString>& texts)
{
    return writeStaticVocabularyEcoFile(NluServiceManager::instance()->recognizerLanguage(), id, texts);
}

QString EcoFileParser::writeRadioGenreEcoFile(const std::vector<std::string>& genres)
{
    return writeGenreListEcoFile(createEcoFileName(RadioGenres, QString()), genres);
}

QString EcoFileParser::writeMessageCorrectionEcoFile(const QHash<quint16, QString>& corrections)
{
    return writeKeyedTextEcoFile(createEcoFileName(MessageCorrection, QString()), MessageCorrectionTable,
                                 updateMessageFromCorrectionFile(corrections));
}
