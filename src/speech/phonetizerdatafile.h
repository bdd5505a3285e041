#pragma once

#include <QMetaType>
#include <QString>

// What a queued phonetization file is and what to do with it. Values of 256 and above unload.
enum PhonetizerFileType : int {
    PhonetizerFileType_AddressBook = 0,
    PhonetizerFileType_AddressBookNoAbort = 1,
    PhonetizerFileType_MediaLibrary = 2,
    PhonetizerFileType_Playlist = 3,
    PhonetizerFileType_UnloadAddressBook = 256,
    PhonetizerFileType_UnloadMediaLibrary = 257,
    PhonetizerFileType_UnloadPlaylist = 258
};

// One phonetization job; its file name is its identity in the phonetizer's queue.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct PhonetizerDataFile
{
    PhonetizerDataFile() = default;
    PhonetizerDataFile(const QString& fileName, PhonetizerFileType type)
        : fileName(fileName)
        , state(1)
        , type(type)
    {
    }

    // Keeps fullUpdateRetried and type.
    void clear()
    {
        fileName.clear();
        state = 0;
    }
    bool isRunning() const { return !fileName.isEmpty() && state == 2; }

    QString fileName;
    int state = 0; // 0 none, 1 queued, 2 request with the server
    bool fullUpdateRetried = false;
    PhonetizerFileType type = PhonetizerFileType_AddressBook;
};

Q_DECLARE_METATYPE(PhonetizerFileType)
Q_DECLARE_METATYPE(PhonetizerDataFile)
