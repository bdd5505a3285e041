#pragma once

/// \file
/// \brief Connect information of the MOST service.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"

#include <QList>
#include <QMetaType>

class QDebug;

/// One entry of the MOST service's connect information: the function block with this key is
/// reachable at bus address `deviceId`.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_ipc
struct KOVIPC_EXPORT MostDeviceInfo
{
    quint16 deviceId = 0; ///< Bus address of the function block.
    quint16 functionBlockKey = 0; ///< Function block id * 256 + instance id.

    /// Equal in address and key.
    bool operator==(const MostDeviceInfo& other) const
    {
        return deviceId == other.deviceId && functionBlockKey == other.functionBlockKey;
    }
};

/// Function-block keys (function block id * 256 + instance id).
typedef QList<quint16> FBlockKeyList;

Q_DECLARE_METATYPE(MostDeviceInfo)

/// Writes the key and the address to a debug stream.
KOVIPC_EXPORT QDebug operator<<(QDebug debug, const MostDeviceInfo& info);

/// Key of a function block instance: function block id * 256 + instance id.
inline quint16 createFunctionBlockKey(quint8 functionBlockId, quint8 instanceId)
{
    return quint16(functionBlockId * 256 + instanceId);
}
