#pragma once

#include "speech/kovspeech_export.h"

#include "core/language.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct RadioStation;

/// \file
/// The writer of the speech server's ECO vocabulary files.
/// \ingroup kov_speech

/// Writes the vocabulary files that the speech server reads, in the vendor's ECO table format,
/// into the RAM file system "/dev/shmem" (below the platform root when KOV_PLATFORM_ROOT is set).
///
/// Every writer returns the path of the file it wrote, or an
/// empty path when the file could not be written; a failed write never leaves a partial file at the
/// target and keeps the file that was there before. A file is written beside the target and put
/// in its place in one step once complete (QSaveFile); failures are logged as critical: "Could not
/// remove old file: " with the target when a file there cannot be replaced, "Could not rename
/// file: " when the new file cannot be put in place, "Could not write file: " when its contents
/// could not be written (a full file system). Texts are
/// written UTF-8 in double quotes (see quoteEcoField()); an entry without text is left out.
/// Static functions only; called from the speech service's thread. A file is formatted on the
/// calling thread, and nothing of it is kept once it is written.
/// \ingroup kov_speech
class KOVSPEECH_EXPORT EcoFileParser
{
public:
    /// Selects the leading word of a file name.
    enum FileType {
        PickList = 0, ///< "PICKLIST": the pick list of the next recognition.
        StaticVocabulary = 1, ///< "STATIC_VOCABULARY": a menu vocabulary of one recognizer language.
        RadioStations = 2, ///< "RADIO_STATIONS": the tuner's station names.
        Contacts = 3, ///< No word: an address book, named by its group alone.
        RadioGenres = 4, ///< "RADIO_GENRES": the station genre names.
        TvStations = 5, ///< "TV_STATIONS": the TV station names.
        Playlist = 6, ///< "PLAYLIST": playlist names.
        AppNames = 7, ///< "APPNAMES": application names.
        MediaDeviceNames = 8, ///< "MEDIA_DEVICE_NAMES": media device names.
        Media = 9, ///< "MEDIA": a media library.
        Sdars = 10, ///< "SDARS": the satellite radio's channel names.
        MessageCorrection = 11 ///< "MES_CORRECTION": the words of a dictated message, for corrections.
    };

    /// One address-book entry; texts are UTF-8.
    struct Contact
    {
        /// Selects the address-book file.
        enum Group {
            HeadUnit = 0, ///< The head unit's own address book ("headunit.eco").
            Online = 1, ///< The online address book ("online.eco").
            Phone1 = 2, ///< The address book of the first phone ("phone_1.eco").
            Phone2 = 3, ///< The address book of the second phone ("phone_2.eco").
            Phone3 = 4, ///< The address book of the third phone ("phone_3.eco").
            Phone4 = 5 ///< The address book of the fourth phone ("phone_4.eco").
        };

        /// Id 0 and empty texts.
        Contact() = default;
        /// An entry of the given id and texts.
        Contact(uint id, const QByteArray& firstName, const QByteArray& lastName, const QByteArray& city,
                const QByteArray& relation)
            : id(id), firstName(firstName), lastName(lastName), city(city), relation(relation)
        {
        }

        /// Orders by id.
        bool operator<(const Contact& other) const { return id < other.id; }
        /// Equal when id and every text are.
        bool operator==(const Contact& other) const
        {
            return id == other.id && firstName == other.firstName && lastName == other.lastName
                && city == other.city && relation == other.relation;
        }
        /// The negation of operator==().
        bool operator!=(const Contact& other) const { return !(*this == other); }

        quint32 id = 0; ///< The entry id a recognition reports back.
        QByteArray firstName; ///< First name.
        QByteArray lastName; ///< Last name.
        QByteArray city; ///< City (an entry with a city alone is left out).
        QByteArray relation; ///< The contact's relationship, as text.
    };

    /// One media-library entry; texts are UTF-8.
    struct Medium
    {
        /// Kinds of entry.
        enum Type {
            Song = 0, ///< A song (domain "SONG").
            Podcast = 1, ///< A podcast (domain "PODCAST").
            Audiobook = 2, ///< An audiobook (domain "AUDIOBOOK").
            PlaylistEntry = 3, ///< A playlist: only entryId, playlistId and playlist are written (domain "PLAYLIST").
            None = 4 ///< No kind: the entry is left out.
        };

        /// Orders by entry id (for std::sort).
        static bool sortById(const Medium& a, const Medium& b) { return a.entryId < b.entryId; }

        quint32 entryId = 0; ///< The entry id a recognition reports back.
        quint32 artistId = 0; ///< Artist id.
        QByteArray artist; ///< Artist name.
        quint32 titleId = 0; ///< Title id.
        QByteArray title; ///< Title.
        quint32 albumId = 0; ///< Album id.
        QByteArray album; ///< Album name.
        quint32 genreId = 0; ///< Genre id.
        QByteArray genre; ///< Genre name.
        quint32 composerId = 0; ///< Composer id.
        QByteArray composer; ///< Composer name.
        quint32 playlistId = 0; ///< Playlist id.
        QByteArray playlist; ///< Playlist name.
        int type = None; ///< A Type value.
    };

    /// "/dev/shmem/WORD_suffix.eco", WORD being the type's word.
    ///
    /// Without a word (Contacts) the name is the suffix alone; with neither it is "unknown". The
    /// folder is resolved below the platform root.
    static QString createEcoFileName(FileType type, const QString& suffix);
    /// The address-book file of the group: "headunit", "online" or "phone_1" to "phone_4" with
    /// ".eco" ("unknown.eco" for another value).
    static QString createContactsEcoFileName(Contact::Group group);

    /// The quoted field form of a text: empty stays empty, otherwise in double quotes with tab,
    /// line feed, carriage return, double quote and backslash escaped and other control bytes left out.
    static QByteArray quoteEcoField(const QByteArray& utf8);
    /// quoteEcoField() of the text's UTF-8 form.
    static QByteArray quoteEcoText(const QString& text);

    /// Writes the address book of the group (createContactsEcoFileName()), one row per contact in list order.
    static QString writeContactsEcoFile(Contact::Group group, const QList<Contact>& contacts);
    /// Writes media library n ("MEDIA_n.eco"), one row per entry in list order.
    ///
    /// Refuses a negative n (empty result, nothing written).
    static QString writeMediaEcoFile(int n, const QList<Medium>& media);
    /// Writes playlist names ("PLAYLIST_n.eco"), keyed by playlist id, in ascending id.
    ///
    /// Like every writer of a table keyed by entry id, it takes a QHash, a QMultiHash (several
    /// texts for one id; on Qt 5 a QMultiHash is a QHash) or a braced list of (id, text) pairs,
    /// e.g. `writePlaylistsEcoFile(1, {{7, "Road"}})`, read as a QHash (the last text of an id
    /// wins); the file does not depend on the table's iteration order: ids ascending, the texts of
    /// one id in ascending QString order.
    static QString writePlaylistsEcoFile(int n, const QHash<quint16, QString>& playlists);
    /// \overload
    static QString writePlaylistsEcoFile(int n, const QMultiHash<quint16, QString>& playlists);
    /// \overload
    static QString writePlaylistsEcoFile(int n, std::initializer_list<std::pair<quint16, QString>> playlists);
    /// Writes the tuner's stations ("RADIO_STATIONS.eco"): the two lists one after the other, names
    /// and pronunciations.
    ///
    /// Only AM, FM, DAB and satellite stations are written; a station's entry id is its band code
    /// (2 AM, 6 FM, 3 DAB, 4 satellite) times 1000000 plus its running number among those written.
    static QString writeRadioStationEcoFile(const QList<RadioStation>& first, const QList<RadioStation>& second);
    /// Writes the satellite radio's channels ("SDARS.eco") as writeRadioStationEcoFile() does.
    static QString writeSdarsChannelNamesEcoFile(const QList<RadioStation>& channels);
    /// Writes the TV station names ("TV_STATIONS.eco") keyed by station id.
    ///
    /// Takes the same tables as writePlaylistsEcoFile(); one row per text.
    static QString writeTvStationEcoFile(const QHash<quint16, QString>& stations);
    /// \overload
    static QString writeTvStationEcoFile(const QMultiHash<quint16, QString>& stations);
    /// \overload
    static QString writeTvStationEcoFile(std::initializer_list<std::pair<quint16, QString>> stations);
    /// Writes the pick list ("PICKLIST.eco") keyed by entry id.
    ///
    /// Takes the same tables as writePlaylistsEcoFile(); one row per text.
    static QString writePickListEcoFile(const QHash<quint16, QString>& entries);
    /// \overload
    static QString writePickListEcoFile(const QMultiHash<quint16, QString>& entries);
    /// \overload
    static QString writePickListEcoFile(std::initializer_list<std::pair<quint16, QString>> entries);
    /// Writes application names ("APPNAMES_n.eco") keyed by entry id.
    ///
    /// Takes the same tables as writePlaylistsEcoFile(); one row per text.
    static QString writeAppNamesEcoFile(int n, const QHash<quint16, QString>& names);
    /// \overload
    static QString writeAppNamesEcoFile(int n, const QMultiHash<quint16, QString>& names);
    /// \overload
    static QString writeAppNamesEcoFile(int n, std::initializer_list<std::pair<quint16, QString>> names);
    /// Writes media device names ("MEDIA_DEVICE_NAMES_n.eco") keyed by entry id.
    ///
    /// Takes the same tables as writePlaylistsEcoFile(); one row per text.
    static QString writeMediaDeviceNamesEcoFile(int n, const QHash<quint16, QString>& names);
    /// \overload
    static QString writeMediaDeviceNamesEcoFile(int n, const QMultiHash<quint16, QString>& names);
    /// \overload
    static QString writeMediaDeviceNamesEcoFile(int n, std::initializer_list<std::pair<quint16, QString>> names);
    /// Writes a menu vocabulary: its texts keyed by entry id (several texts a key).
    ///
    /// The file name carries the ISO code of the recognizer language the texts belong to
    /// ("STATIC_VOCABULARY_iso_id.eco"). Takes the same tables as writePlaylistsEcoFile(), except
    /// that a braced list is read as a QMultiHash: every text of it is written.
    static QString writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id,
                                                const QMultiHash<quint16, QString>& texts);
    /// \overload
    static QString writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id,
                                                const QHash<quint16, QString>& texts);
    /// \overload
    static QString writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id,
                                                std::initializer_list<std::pair<quint16, QString>> texts);
    /// The same for the speech service's current recognizer language (creates the service when
    /// there is none yet: call it in the service's thread).
    static QString writeStaticVocabularyEcoFile(quint16 id, const QMultiHash<quint16, QString>& texts);
    /// \overload
    static QString writeStaticVocabularyEcoFile(quint16 id, const QHash<quint16, QString>& texts);
    /// \overload
    static QString writeStaticVocabularyEcoFile(quint16 id, std::initializer_list<std::pair<quint16, QString>> texts);
    /// Writes the station genre names ("RADIO_GENRES.eco"), entry ids 1, 2, ... in list order.
    static QString writeRadioGenreEcoFile(const std::vector<std::string>& genres);
    /// Writes the message correction vocabulary ("MES_CORRECTION.eco") keyed by entry id.
    ///
    /// When the first entry (the smallest key, its smallest text) is "MessageDictationCorrection.json",
    /// the words of the first sentence of that file in "/dev/shmem" take the table's place (a file
    /// of another form is logged as a warning and the table is written as it is). Takes the same
    /// tables as writePlaylistsEcoFile().
    static QString writeMessageCorrectionEcoFile(const QHash<quint16, QString>& corrections);
    /// \overload
    static QString writeMessageCorrectionEcoFile(const QMultiHash<quint16, QString>& corrections);
    /// \overload
    static QString writeMessageCorrectionEcoFile(std::initializer_list<std::pair<quint16, QString>> corrections);
};
