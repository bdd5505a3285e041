#pragma once

#include "core/speechchecksummanager.h"

#include <QByteArray>
#include <QHash>
#include <QString>

/// The table of SpeechChecksumManager, keyed by the key's text form.
class SpeechChecksumManagerPrivate
{
public:
    /// One stored checksum.
    struct Record
    {
        SpeechChecksumManager::ChecksumKey key; ///< as last inserted, for keys whose text does not parse back
        QByteArray checksum;
    };

    QHash<QString, Record> checksums;
};
