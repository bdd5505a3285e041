#pragma once

#include "ipc/kovipc_export.h"

#include <QMetaType>
#include <QtGlobal>

class QDebug;
class MostDataStream;

// Identifies one call of an acknowledged MOST method; the replies echo it as their first field.
struct KOVIPC_EXPORT SenderHandle
{
    quint16 handle = 0;
    bool valid = false;

    SenderHandle() = default;
    SenderHandle(quint16 value, bool isValid) : handle(value), valid(isValid) {}

    bool operator==(const SenderHandle& other) const
    {
        return handle == other.handle && valid == other.valid;
    }
    bool operator!=(const SenderHandle& other) const { return !(*this == other); }
};

inline uint qHash(const SenderHandle& value, uint seed = 0)
{
    return (uint(value.handle) + uint(value.valid)) ^ seed;
}

Q_DECLARE_METATYPE(SenderHandle)

KOVIPC_EXPORT QDebug operator<<(QDebug debug, const SenderHandle& handle);
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const SenderHandle& handle);
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, SenderHandle& handle);
