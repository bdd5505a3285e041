#pragma once

#include "ipc/kovipc_export.h"

#include <QHash>
#include <QList>
#include <QtGlobal>

// Which MOST functions travel over the high channel: per function (function block id << 24 |
// instance id << 16 | function id) the operation types that use it. Built once, read-only.
namespace MostHighChannel {

inline quint32 key(quint8 functionBlockId, quint8 instanceId, quint16 functionId)
{
    return (quint32(functionBlockId) << 24) + (quint32(instanceId) << 16) + functionId;
}

KOVIPC_AUTOTEST_EXPORT const QHash<quint32, QList<quint8>>& operationTypes();

// Whether a message of this function and operation type belongs on the high channel.
KOVIPC_AUTOTEST_EXPORT bool uses(quint8 functionBlockId, quint8 instanceId, quint16 functionId, quint8 operationType);

} // namespace MostHighChannel
