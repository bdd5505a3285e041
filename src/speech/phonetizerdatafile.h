#pragma once

#include <QMetaType>
#include <QString>

/// \file
/// The phonetizer's job: a file and what to do with it.
/// \ingroup kov_speech

/// What a queued phonetization file is and what to do with it. Values of 256 and above unload.
enum PhonetizerFileType : int {
    PhonetizerFileType_AddressBook = 0, ///< Phonetize and load an address book.
    PhonetizerFileType_AddressBookNoAbort = 1, ///< As AddressBook; the phonetizer's abort leaves it running.
    PhonetizerFileType_MediaLibrary = 2, ///< Phonetize and load a media library.
    PhonetizerFileType_Playlist = 3, ///< Load a playlist vocabulary.
    PhonetizerFileType_UnloadAddressBook = 256, ///< Unload an address book.
    PhonetizerFileType_UnloadMediaLibrary = 257, ///< Unload a media library.
    PhonetizerFileType_UnloadPlaylist = 258 ///< Unload a playlist vocabulary.
};

/// One phonetization job; its file name is its identity in the phonetizer's queue.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_speech
struct PhonetizerDataFile
{
    /// No file, state 0, an address book.
    PhonetizerDataFile() = default;
    /// A queued job (state 1) for the file.
    PhonetizerDataFile(const QString& fileName, PhonetizerFileType type)
        : fileName(fileName)
        , state(1)
        , type(type)
    {
    }

    /// Forgets the file and sets the state to 0.
    ///
    /// Keeps fullUpdateRetried and type.
    void clear()
    {
        fileName.clear();
        state = 0;
    }
    /// Whether the job names a file and its request is with the server.
    bool isRunning() const { return !fileName.isEmpty() && state == 2; }

    QString fileName; ///< The file's path; the job's identity.
    int state = 0; ///< 0 none, 1 queued, 2 request with the server.
    bool fullUpdateRetried = false; ///< The job was queued again with a full update after a failure (once only).
    PhonetizerFileType type = PhonetizerFileType_AddressBook; ///< What the file is and what to do with it.
};

Q_DECLARE_METATYPE(PhonetizerFileType)
Q_DECLARE_METATYPE(PhonetizerDataFile)
