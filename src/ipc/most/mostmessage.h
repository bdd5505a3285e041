#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/mostmessageheader.h"

#include <QByteArray>
#include <QMetaType>

class QDebug;

// One MOST message: its header and its payload (implicitly shared, cheap to copy across threads).
struct KOVIPC_EXPORT MostMessage
{
    MostMessageHeader header;
    QByteArray data;

    bool operator==(const MostMessage& other) const
    {
        return header == other.header && data == other.data;
    }
    bool operator!=(const MostMessage& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(MostMessage)

KOVIPC_EXPORT QDebug operator<<(QDebug debug, const MostMessage& message);
