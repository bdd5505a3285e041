#pragma once

/// \file
/// \brief The addressing part of MOST messages.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"

#include <QtGlobal>

class QDebug;

/// Addressing part of one MOST message.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_ipc
struct KOVIPC_EXPORT MostMessageHeader
{
    quint8 functionBlockId = 0; ///< Function block id.
    quint8 instanceId = 0; ///< Instance id of the function block.
    quint16 functionId = 0; ///< 12 significant bits on the bus
    quint8 operationType = 1; ///< Operation type (4 bits on the bus); 1 (get) by default.
    quint16 sourceDeviceId = 0; ///< Bus address of the sender.
    quint16 targetDeviceId = 0; ///< Bus address of the receiver.

    /// Equal in every field.
    bool operator==(const MostMessageHeader& other) const;
    /// Different in any field.
    bool operator!=(const MostMessageHeader& other) const { return !(*this == other); }
};

/// Writes the fields in hex to a debug stream.
KOVIPC_EXPORT QDebug operator<<(QDebug debug, const MostMessageHeader& header);
