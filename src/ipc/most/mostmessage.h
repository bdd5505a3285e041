#pragma once

/// \file
/// \brief MOST messages.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"
#include "ipc/most/mostmessageheader.h"

#include <QByteArray>
#include <QMetaType>

class QDebug;

/// One MOST message: its header and its payload (implicitly shared, cheap to copy across threads).
/// A value: owned by whoever holds it, usable from any thread.
/// \ingroup kov_ipc
struct KOVIPC_EXPORT MostMessage
{
    /// Addresses, function and operation type.
    MostMessageHeader header;
    /// The payload (see MostDataStream).
    QByteArray data;

    /// Equal in header and payload.
    bool operator==(const MostMessage& other) const
    {
        return header == other.header && data == other.data;
    }
    /// Different in header or payload.
    bool operator!=(const MostMessage& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(MostMessage)

/// Writes the header and the payload in hex to a debug stream.
KOVIPC_EXPORT QDebug operator<<(QDebug debug, const MostMessage& message);
