#pragma once

/// \file
/// \brief Persistent checksums of the speech data files.
/// \ingroup kov_core

#include "core/kovcore_export.h"
#include "core/language.h"

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QString>

#include <memory>

class SpeechChecksumManagerPrivate;

/// Persistent MD5 checksums of the speech data files handed to the speech server, per file,
/// language and kind of use, so that a file the server already holds is not sent again.
/// A store is loaded by its constructor and written only by writePersistentData().
/// Used from the thread that owns the speech service; generateChecksum() may run anywhere.
/// \ingroup kov_core
class KOVCORE_EXPORT SpeechChecksumManager
{
public:
    /// Kind of use of a checksummed file.
    enum ChecksumType : int {
        BaseChecksum = 0,    ///< phonetization base data
        RegularChecksum = 1  ///< everything else; a file may hold other values, which are kept
    };

    /// Identifies one record. Its text form "<path>;<iso code>;<type>" keys the table, so two
    /// languages without an ISO code (e.g. 7 and 255) share their records. A plain value struct:
    /// its fields are its layout, which changes only with the libraries' soname.
    struct KOVCORE_EXPORT ChecksumKey
    {
        /// An empty path, Language_00_00, RegularChecksum.
        ChecksumKey() = default;
        /// The key of a file's record for a language and kind of use.
        ChecksumKey(const QString& filePath, Language language, ChecksumType type);
        /// Parses a key text; anything but exactly three parts gives the default key.
        explicit ChecksumKey(const QString& text);

        /// The key's text form "<path>;<iso code>;<type>".
        QString toString() const;

        /// Equal in path, language and type.
        bool operator==(const ChecksumKey& other) const;
        /// Different in path, language or type.
        bool operator!=(const ChecksumKey& other) const { return !(*this == other); }

        /// Path of the speech data file.
        QString filePath;
        /// Language the file is used for.
        Language language = Language_00_00;
        /// Kind of use.
        ChecksumType type = RegularChecksum;
    };

    /// Name of the environment variable that names the checksum file: "KOV_SPEECH_CHECKSUM_FILE".
    static const char* const FileVariable;

    /// Takes the checksum file's path (class-wide, shared by every store) and loads it.
    SpeechChecksumManager();
    /// Does not save.
    ~SpeechChecksumManager();

    /// The stored checksum, or a null byte array.
    QByteArray checksum(const QString& filePath, Language language,
                        ChecksumType type = RegularChecksum) const;
    /// Stores or replaces a record; a null checksum is ignored.
    void insert(const QString& filePath, Language language, const QByteArray& checksum,
                ChecksumType type = RegularChecksum);
    /// Stores or replaces a record with the file's current checksum.
    void insert(const QString& filePath, Language language, ChecksumType type = RegularChecksum);
    /// Removes the records of both types for that file and language.
    void remove(const QString& filePath, Language language);

    /// MD5 of the file's content as 32 lower-case hex characters; the digest of empty input when
    /// the file cannot be opened. The file is streamed, never read whole.
    static QByteArray generateChecksum(const QString& filePath);

    /// Deletes the checksum file if it exists.
    void removeFile();
    /// Writes the whole table to the checksum file, replacing it only once the new content is
    /// completely on disk. False (and logged) when it could not be written; the old file stays.
    bool writePersistentData();

    /// The class-wide checksum file path set by the last constructor.
    static QString filePath();

    /// Number of records held.
    int count() const;

private:
    Q_DISABLE_COPY(SpeechChecksumManager)
    friend class SpeechChecksumManagerPrivate;
    std::unique_ptr<SpeechChecksumManagerPrivate> const d;
};

Q_DECLARE_METATYPE(SpeechChecksumManager::ChecksumType)
Q_DECLARE_METATYPE(SpeechChecksumManager::ChecksumKey)

/// Writes the key's path, language and type to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const SpeechChecksumManager::ChecksumKey& key);
/// Writes the key to a temporary debug stream (`qDebug() << key`).
inline QDebug operator<<(QDebug&& debug, const SpeechChecksumManager::ChecksumKey& key)
{
    debug << key;
    return std::move(debug);
}
