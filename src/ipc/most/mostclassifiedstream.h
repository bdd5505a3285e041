#pragma once

#include "ipc/kovipc_export.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

class QDebug;
class MostDataStream;

// A payload tagged with its media type ("audio/mpeg", ...).
struct KOVIPC_EXPORT MostClassifiedStream
{
    QString mediaType;
    QByteArray data;

    bool operator==(const MostClassifiedStream& other) const
    {
        return mediaType == other.mediaType && data == other.data;
    }
    bool operator!=(const MostClassifiedStream& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(MostClassifiedStream)

KOVIPC_EXPORT QDebug operator<<(QDebug debug, const MostClassifiedStream& stream);
// The data's length is a 16-bit prefix: data over 65,535 bytes is refused (nothing written,
// stream marked as failed).
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const MostClassifiedStream& value);
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, MostClassifiedStream& value);
