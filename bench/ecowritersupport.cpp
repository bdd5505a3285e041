/*
 * Generates fixed, repeatable contact and media lists and formats them as semicolon-separated
 * rows, the reference the ECO writers are measured against. Each formatter walks its list twice:
 * once to sum an upper bound for a single reservation, once to append the rows behind the caller's
 * header, which contentOf can read from a file. Bound and appenders belong together: a column
 * added to the rows needs room in the bound too, or the array may reallocate midway. No state is
 * shared between calls.
 */
#include "ecowritersupport.h"

#include <QFile>
#include <QSaveFile>

#include <charconv>

namespace {

// Appends a number in decimal, formatted on the stack.
void appendNumber(QByteArray& out, quint32 value)
{
    // Ten digits hold the largest quint32, 4294967295, so the conversion cannot run out of room.
    // No terminating null is written; the length comes from end.ptr.
    char digits[10];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, int(end.ptr - digits));
}

// Appends the quoted field form of a text: nothing for an empty text, otherwise the bytes in
// double quotes with tab, line feed, carriage return, double quote and backslash escaped and other
// control bytes left out. Runs of bytes that need nothing are appended whole.
void appendQuoted(QByteArray& out, const QByteArray& text)
{
    if (text.isEmpty())
        return;
    out.append('"');
    const char* run = text.constData();
    const char* const end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        // Without the unsigned cast, UTF-8 bytes above 127 would be negative where char is signed,
        // and would be dropped as control bytes.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 32 && c != '"' && c != '\\')
            continue;
        // Flushes what precedes the special byte and restarts behind it. O"Neil goes out as O, the
        // escaped quote, then Neil after the loop.
        out.append(run, int(p - run));
        run = p + 1;
        switch (c) {
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        default: break; // other control bytes are left out
        }
    }
    out.append(run, int(end - run));
    out.append('"');
}

// Most bytes a text takes in quoted form.
int quotedBound(const QByteArray& text)
{
    // Worst case: every byte escaped to two, plus the quotes. For the 6 bytes of O"Neil that is
    // 14, of which 9 are used.
    return 2 * text.size() + 2;
}

// Types without a case of their own come out as audiobook, None included, so the caller has to
// skip None first. Each length must match its literal.
void appendDomain(QByteArray& out, int type)
{
    switch (type) {
    case EcoFileParser::Medium::Song: out.append("\"SONG\"", 6); break;
    case EcoFileParser::Medium::Podcast: out.append("\"PODCAST\"", 9); break;
    case EcoFileParser::Medium::PlaylistEntry: out.append("\"PLAYLIST\"", 10); break;
    default: out.append("\"AUDIOBOOK\"", 11); break;
    }
}

} // namespace

namespace EcoWriterSupport {

QList<EcoFileParser::Contact> contacts()
{
    static const char* const first[] = {"Anna", "J\xc3\xbcrgen", "Marie", "Ole", "Fran\xc3\xa7oise"};
    static const char* const last[] = {"M\xc3\xbcller", "Schmidt", "O\"Neil", "Weber", "Dubois"};
    QList<EcoFileParser::Contact> list;
    // The two indices run through all 25 name pairs before repeating, and the appended number
    // keeps first names distinct. For i = 7: id 8, Marie7 Schmidt, relation Mother.
    for (int i = 0; i < 10000; ++i)
        list.append(EcoFileParser::Contact(uint(i + 1), QByteArray(first[i % 5]) + QByteArray::number(i),
                                           last[i / 5 % 5], "Berlin", i % 7 ? "" : "Mother"));
    return list;
}

QList<EcoFileParser::Medium> media()
{
    QList<EcoFileParser::Medium> list;
    // Ids start at 1, the numbers in the texts at 0: i = 250 gives entry 251, artist id 3 named
    // Artist 2, album id 21 named Album 20, genre id 11.
    for (int i = 0; i < 100000; ++i) {
        EcoFileParser::Medium medium;
        medium.entryId = quint32(i + 1);
        medium.artistId = quint32(i / 100 + 1);
        medium.artist = "Artist " + QByteArray::number(i / 100);
        medium.titleId = quint32(i + 1);
        medium.title = "Title number " + QByteArray::number(i) + " (Live)";
        medium.albumId = quint32(i / 12 + 1);
        medium.album = "Album " + QByteArray::number(i / 12);
        medium.genreId = quint32(i % 20 + 1);
        medium.genre = "Rock";
        medium.type = EcoFileParser::Medium::Song;
        list.append(medium);
    }
    return list;
}

QByteArray plainContactsFile(const QByteArray& header, const QList<EcoFileParser::Contact>& list)
{
    int bound = header.size();
    // The fixed part of a row takes at most 25 bytes, ten of them the id, so 40 suffices. Rows
    // skipped later are counted as well.
    for (const EcoFileParser::Contact& contact : list)
        bound += 40 + quotedBound(contact.firstName) + quotedBound(contact.lastName) + quotedBound(contact.city)
            + quotedBound(contact.relation);
    QByteArray out;
    out.reserve(bound);
    out.append(header.constData(), header.size()); // append(header) would share it and drop the room
    for (const EcoFileParser::Contact& contact : list) {
        if (contact.firstName.isEmpty() && contact.lastName.isEmpty() && contact.relation.isEmpty())
            continue; // the city alone names nobody
        out.append("a;", 2);
        appendNumber(out, contact.id);
        out.append(';');
        appendQuoted(out, contact.firstName);
        out.append(';');
        appendQuoted(out, contact.lastName);
        out.append(';');
        appendQuoted(out, contact.city);
        out.append(';');
        appendQuoted(out, contact.relation);
        out.append(";\"PHONE\"\n", 9);
    }
    return out;
}

QByteArray plainMediaFile(const QByteArray& header, const QList<EcoFileParser::Medium>& list)
{
    int bound = header.size();
    // Outside the quoted texts a row needs at most 87 bytes: six ids of ten digits, 15 for the
    // leading a and the separators, 11 for the longest domain and the line feed.
    for (const EcoFileParser::Medium& medium : list)
        bound += 100 + quotedBound(medium.artist) + quotedBound(medium.title) + quotedBound(medium.album)
            + quotedBound(medium.genre) + quotedBound(medium.composer) + quotedBound(medium.playlist);
    QByteArray out;
    out.reserve(bound);
    out.append(header.constData(), header.size()); // append(header) would share it and drop the room
    for (const EcoFileParser::Medium& medium : list) {
        if (medium.type == EcoFileParser::Medium::None)
            continue;
        out.append("a;", 2);
        appendNumber(out, medium.entryId);
        if (medium.type == EcoFileParser::Medium::PlaylistEntry) {
            // Eleven separators leave the ten fields from artist id to composer empty, so the
            // playlist id lands in the same column as in other rows.
            out.append(";;;;;;;;;;;", 11);
            appendNumber(out, medium.playlistId);
            out.append(';');
            appendQuoted(out, medium.playlist);
        } else {
            out.append(';');
            appendNumber(out, medium.artistId);
            out.append(';');
            appendQuoted(out, medium.artist);
            out.append(';');
            appendNumber(out, medium.titleId);
            out.append(';');
            appendQuoted(out, medium.title);
            out.append(';');
            appendNumber(out, medium.albumId);
            out.append(';');
            appendQuoted(out, medium.album);
            out.append(';');
            appendNumber(out, medium.genreId);
            out.append(';');
            appendQuoted(out, medium.genre);
            out.append(';');
            appendNumber(out, medium.composerId);
            out.append(';');
            appendQuoted(out, medium.composer);
            out.append(";;", 2); // playlist id and text stay empty
        }
        out.append(';');
        appendDomain(out, medium.type);
        out.append('\n');
    }
    return out;
}

bool writeAndRename(const QByteArray& target, const QByteArray& bytes)
{
    QSaveFile file(QFile::decodeName(target));
    // The order matters: after a short write commit is not reached, and QSaveFile discards its
    // temporary file, leaving an existing target untouched.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace EcoWriterSupport
