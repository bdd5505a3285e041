#pragma once

#include "ipc/kovipc_export.h"

#include <QtGlobal>

class QDebug;

// Addressing part of one MOST message.
struct KOVIPC_EXPORT MostMessageHeader
{
    quint8 functionBlockId = 0;
    quint8 instanceId = 0;
    quint16 functionId = 0; // 12 significant bits on the bus
    quint8 operationType = 1;
    quint16 sourceDeviceId = 0;
    quint16 targetDeviceId = 0;

    bool operator==(const MostMessageHeader& other) const;
    bool operator!=(const MostMessageHeader& other) const { return !(*this == other); }
};

KOVIPC_EXPORT QDebug operator<<(QDebug debug, const MostMessageHeader& header);
