#pragma once

/// \file
/// \brief Payloads tagged with a media type.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

class QDebug;
class MostDataStream;

/// A payload tagged with its media type ("audio/mpeg", ...).
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_ipc
struct KOVIPC_EXPORT MostClassifiedStream
{
    /// The media type ("audio/mpeg", ...).
    QString mediaType;
    /// The payload.
    QByteArray data;

    /// Equal in media type and data.
    bool operator==(const MostClassifiedStream& other) const
    {
        return mediaType == other.mediaType && data == other.data;
    }
    /// Different in media type or data.
    bool operator!=(const MostClassifiedStream& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(MostClassifiedStream)

/// Writes the media type and the data in hex to a debug stream.
KOVIPC_EXPORT QDebug operator<<(QDebug debug, const MostClassifiedStream& stream);
/// The data's length is a 16-bit prefix: data over 65,535 bytes is refused (nothing written,
/// stream marked as failed).
/// Writes the data's 16-bit length, the media type with a terminating zero byte, then the data.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const MostClassifiedStream& value);
/// Reads the form written above; the media type ends at a zero byte (or the payload's end), and a
/// payload shorter than the length gives what is left (status ReadPastEnd, logged).
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, MostClassifiedStream& value);
