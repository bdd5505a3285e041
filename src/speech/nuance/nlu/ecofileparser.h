#pragma once

#include "speech/kovspeech_export.h"

#include "core/language.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>

#include <string>
#include <vector>

struct RadioStation;

// Writes the vocabulary files that the speech server reads, in the vendor's ECO table format,
// into the RAM file system "/dev/shmem". Every writer returns the path of the file it wrote, or an
// empty path when the file could not be written; a failed write never leaves a partial file at the
// target and keeps the file that was there before.
// Static functions only; called from the speech service's thread.
class KOVSPEECH_EXPORT EcoFileParser
{
public:
    // Selects the leading word of a file name.
    enum FileType {
        PickList = 0,
        StaticVocabulary = 1,
        RadioStations = 2,
        Contacts = 3,
        RadioGenres = 4,
        TvStations = 5,
        Playlist = 6,
        AppNames = 7,
        MediaDeviceNames = 8,
        Media = 9,
        Sdars = 10,
        MessageCorrection = 11
    };

    // One address-book entry; texts are UTF-8.
    struct Contact
    {
        // Selects the address-book file.
        enum Group { HeadUnit = 0, Online = 1, Phone1 = 2, Phone2 = 3, Phone3 = 4, Phone4 = 5 };

        Contact() = default;
        Contact(uint id, const QByteArray& firstName, const QByteArray& lastName, const QByteArray& city,
                const QByteArray& relation)
            : id(id), firstName(firstName), lastName(lastName), city(city), relation(relation)
        {
        }

        bool operator<(const Contact& other) const { return id < other.id; }
        bool operator==(const Contact& other) const
        {
            return id == other.id && firstName == other.firstName && lastName == other.lastName
                && city == other.city && relation == other.relation;
        }
        bool operator!=(const Contact& other) const { return !(*this == other); }

        quint32 id = 0;
        QByteArray firstName;
        QByteArray lastName;
        QByteArray city;
        QByteArray relation;
    };

    // One media-library entry; texts are UTF-8.
    struct Medium
    {
        // Kinds of entry.
        enum Type { Song = 0, Podcast = 1, Audiobook = 2, PlaylistEntry = 3, None = 4 };

        static bool sortById(const Medium& a, const Medium& b) { return a.entryId < b.entryId; }

        quint32 entryId = 0;
        quint32 artistId = 0;
        QByteArray artist;
        quint32 titleId = 0;
        QByteArray title;
        quint32 albumId = 0;
        QByteArray album;
        quint32 genreId = 0;
        QByteArray genre;
        quint32 composerId = 0;
        QByteArray composer;
        quint32 playlistId = 0;
        QByteArray playlist;
        int type = None;
    };

    // "/dev/shmem/<WORD>_<suffix>.eco" (see the implementation for the empty cases).
    static QString createEcoFileName(FileType type, const QString& suffix);
    static QString createContactsEcoFileName(Contact::Group group);

    // The quoted field form of a text: empty stays empty, otherwise in double quotes with tab,
    // line feed, carriage return, double quote and backslash escaped and other control bytes left out.
    static QByteArray quoteEcoField(const QByteArray& utf8);
    static QByteArray quoteEcoText(const QString& text);

    static QString writeContactsEcoFile(Contact::Group group, const QList<Contact>& contacts);
    // Refuses a negative n (empty result, nothing written).
    static QString writeMediaEcoFile(int n, const QList<Medium>& media);
    static QString writePlaylistsEcoFile(int n, const QHash<quint16, QString>& playlists);
    static QString writeRadioStationEcoFile(const QList<RadioStation>& first, const QList<RadioStation>& second);
    static QString writeSdarsChannelNamesEcoFile(const QList<RadioStation>& channels);
    static QString writeTvStationEcoFile(const QHash<quint16, QString>& stations);
    static QString writePickListEcoFile(const QHash<quint16, QString>& entries);
    static QString writeAppNamesEcoFile(int n, const QHash<quint16, QString>& names);
    static QString writeMediaDeviceNamesEcoFile(int n, const QHash<quint16, QString>& names);
    // The file name carries the ISO code of the recognizer language the texts belong to
    // (STATIC_VOCABULARY_<iso>_<id>.eco).
    static QString writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id,
                                                const QMultiHash<quint16, QString>& texts);
    // The same for the speech service's current recognizer language.
    static QString writeStaticVocabularyEcoFile(quint16 id, const QMultiHash<quint16, QString>& texts);
    static QString writeRadioGenreEcoFile(const std::vector<std::string>& genres);
    static QString writeMessageCorrectionEcoFile(const QHash<quint16, QString>& corrections);
};
