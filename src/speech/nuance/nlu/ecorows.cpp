/*
 * Turns keyed texts, radio stations, media, genres and contacts into semicolon-separated rows and
 * has writeEcoFile or writeRecordListEcoFile put them behind the fitting header. Keyed texts,
 * stations and genres go field by field through the stream's beginRow, separator, quoted and
 * endRow calls. Media and contacts are written through a RowCursor instead: room for a whole row
 * is reserved from an upper bound, then its pieces are put one after another. Entries that carry
 * nothing to say are left out in most of the writers, and the public functions hand back whatever
 * the file helper returns.
 */
#include "speech/nuance/nlu/private/ecorows_p.h"

#include "speech/nuance/nlu/private/ecoprefetch_p.h"
#include "speech/nuance/nlu/private/ecostream_p.h"

#include "core/radiostation.h"

namespace EcoRows {

// The key is taken as the row id just as it comes, so two entries with the same key give two rows.
// An entry with an empty text gives none.
QString writeKeyedTextEcoFile(const QString& target, const EcoHeaders::KeyedHeader& header, const KeyedTexts& entries)
{
    return writeEcoFile(target, header.text, [&](EcoStream& stream) {
        for (const auto& entry : entries) {
            if (entry.second.isEmpty())
                continue;
            stream.beginRow(entry.first);
            stream.separator();
            stream.quoted(entry.second);
            // Pads the row to the column count its header promises: with trailingSeparators = 2
            // the quoted text is followed by two separators, whatever the text is.
            for (int i = 0; i < header.trailingSeparators; ++i)
                stream.separator();
            stream.endRow();
        }
    });
}

// Entry id base of a station, 0 when the station is not written.
static quint64 stationIdBase(const RadioStation& station)
{
    // The type is looked at before the band, so a DAB station gets 3 even if its band is 1 or 2.
    if (station.type == RadioType_Dab)
        return 3;
    if (station.type == RadioType_Satellite)
        return 4;
    if (station.band == 2)
        return 6;
    if (station.band == 1)
        return 2;
    // A base of 0 makes writeStationListEcoFile skip the station, so 0 can't serve as the base of
    // a new kind.
    return 0;
}

QString writeStationListEcoFile(const QString& target, const QList<RadioStation>& first,
                                const QList<RadioStation>& second)
{
    return writeEcoFile(target, EcoHeaders::PickList4Header, [&](EcoStream& stream) {
        // One counter runs through both lists and advances for written stations only, so the
        // second list continues the numbering of the first.
        quint64 n = 0;
        // The lists are walked by address, which spares a copy of either; the first list's rows
        // come before the second's.
        for (const QList<RadioStation>* list : {&first, &second}) {
            for (const RadioStation& station : *list) {
                const quint64 base = stationIdBase(station);
                if (base == 0)
                    continue;
                // The base ends up in the millions and the counter below it: a station of band 2
                // written first gets 6000000, a DAB station after it 3000001. The leading digit
                // stays the base as long as fewer than a million stations are written.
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
static inline void putMediumDomain(RowCursor& row, int type)
{
    // The default also takes in kinds without a case of their own; None doesn't get here, as
    // formatMediumRows skips it before.
    switch (type) {
    case EcoFileParser::Medium::Song: row.put("\"SONG\""); break;
    case EcoFileParser::Medium::Podcast: row.put("\"PODCAST\""); break;
    case EcoFileParser::Medium::PlaylistEntry: row.put("\"PLAYLIST\""); break;
    default: row.put("\"AUDIOBOOK\""); break;
    }
}

// Both row shapes have the same 15 columns: the marker, the entry id, ten fields for artist to
// composer, playlist id, playlist text and domain. A playlist entry leaves the ten in the middle
// empty, the other kinds leave the two playlist fields empty. A column added to one shape has to
// be added to the other.
static void formatMediumRows(EcoStream& stream, QList<EcoFileParser::Medium>::const_iterator begin,
                             QList<EcoFileParser::Medium>::const_iterator end)
{
    RowCursor row = stream.rows();
    for (auto it = begin; it != end; ++it) {
        EcoPrefetch::prefetchAhead<32>(it, end);
        const EcoFileParser::Medium& medium = *it;
        const int type = medium.type;
        if (type == EcoFileParser::Medium::None)
            continue;
        const quint32 entryId = medium.entryId;
        if (type == EcoFileParser::Medium::PlaylistEntry) {
            const quint32 playlistId = medium.playlistId;
            const EcoField::Text playlist(medium.playlist);
            // "a;", the separators, two numbers, the text, the domain and the line end.
            row.reserve(stream, 32 + 2 * RowCursor::NumberBound + playlist.quotedBound());
            // Entry 7 on playlist 9 named Mix becomes a;7, eleven separators, 9;"Mix";"PLAYLIST".
            // The fixed characters take 26 of the 32 reserved for them.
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
        const EcoField::Text artist(medium.artist);
        const EcoField::Text title(medium.title);
        const EcoField::Text album(medium.album);
        const EcoField::Text genre(medium.genre);
        const EcoField::Text composer(medium.composer);
        // "a;", the separators, six numbers, five texts, the domain and the line end.
        row.reserve(stream, 32 + 6 * RowCursor::NumberBound + artist.quotedBound() + title.quotedBound()
                              + album.quotedBound() + genre.quotedBound() + composer.quotedBound());
        // The 32 in the reserved size covers the fixed characters: 2 for the marker, 13
        // separators, at most 11 for the quoted domain and 1 for the line end, 27 together. A
        // further number, text or longer domain has to be added to that sum first.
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
    // Closes the cursor that stream.rows() opened; this is reached even when the range held no
    // medium worth a row.
    stream.endRows(row);
}

QString writeMediumListEcoFile(const QString& target, const QList<EcoFileParser::Medium>& media)
{
    // The formatter works on an iterator range and keeps nothing between calls, so a row may
    // depend on its own medium alone, not on its place in the list.
    return writeRecordListEcoFile(target, EcoHeaders::MediaHeader, media, formatMediumRows);
}


QString writeGenreListEcoFile(const QString& target, const std::vector<std::string>& genres)
{
    return writeEcoFile(target, EcoHeaders::MenuVocabularyHeader, [&](EcoStream& stream) {
        quint64 position = 0;
        for (const std::string& genre : genres) {
            // Ids start at 1 and follow the position in the list, so the third genre is row 3.
            // Empty genres are not skipped here, which keeps id and position in step.
            stream.beginRow(++position);
            stream.separator();
            stream.quoted(genre);
            stream.separator();
            stream.endRow();
        }
    });
}

// The three sizes are combined with a bitwise or, which is 0 only if first name, last name and
// relation are all empty. A contact with just a relation is thus written, one with just a city is
// not.
static void formatContactRows(EcoStream& stream, QList<EcoFileParser::Contact>::const_iterator begin,
                              QList<EcoFileParser::Contact>::const_iterator end)
{
    RowCursor row = stream.rows();
    for (auto it = begin; it != end; ++it) {
        EcoPrefetch::prefetchAhead<16>(it, end);
        const EcoFileParser::Contact& contact = *it;
        const quint32 id = contact.id;
        const EcoField::Text firstName(contact.firstName);
        const EcoField::Text lastName(contact.lastName);
        const EcoField::Text city(contact.city);
        const EcoField::Text relation(contact.relation);
        // The city alone names nobody.
        if ((firstName.size | lastName.size | relation.size) == 0)
            continue;
        // "a;", the separators, the id, four texts, the domain and the line end.
        row.reserve(stream, 32 + RowCursor::NumberBound + firstName.quotedBound() + lastName.quotedBound()
                              + city.quotedBound() + relation.quotedBound());
        // The fixed characters of a contact row come to 15: the marker, four separators and the
        // closing domain with its own separator, quotes and line end. They fit the 32 reserved.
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
    return writeRecordListEcoFile(target, EcoHeaders::ContactsHeader, contacts, formatContactRows);
}


} // namespace EcoRows
