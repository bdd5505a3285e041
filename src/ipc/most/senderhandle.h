#pragma once

/// \file
/// \brief Handles of acknowledged MOST method calls.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"
#include "ipc/most/mostdatastream.h"

#include <QMetaType>
#include <QtGlobal>

class QDebug;

/// Identifies one call of an acknowledged MOST method; the replies echo it as their first field.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_ipc
struct KOVIPC_EXPORT SenderHandle
{
    quint16 handle = 0; ///< The handle's number.
    bool valid = false; ///< False for a call of a method that is not acknowledged.

    /// An invalid handle numbered 0.
    SenderHandle() = default;
    /// A handle of number `value`, valid or not.
    SenderHandle(quint16 value, bool isValid) : handle(value), valid(isValid) {}

    /// Equal in number and validity.
    bool operator==(const SenderHandle& other) const
    {
        return handle == other.handle && valid == other.valid;
    }
    /// Different in number or validity.
    bool operator!=(const SenderHandle& other) const { return !(*this == other); }
};

/// Hash of a handle, so that it keys QHash and QSet.
inline uint qHash(const SenderHandle& value, uint seed = 0)
{
    return (uint(value.handle) + uint(value.valid)) ^ seed;
}

Q_DECLARE_METATYPE(SenderHandle)

/// Writes the number in hex and the validity to a debug stream.
KOVIPC_EXPORT QDebug operator<<(QDebug debug, const SenderHandle& handle);
/// Writes the number as 16 bits.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const SenderHandle& handle);
/// Reads 16 bits as the number; the handle read is valid. Inline, as the integer reads are: a
/// handle leads every record of an acknowledged method's payload.
inline MostDataStream& operator>>(MostDataStream& stream, SenderHandle& handle)
{
    stream >> handle.handle;
    handle.valid = true;
    return stream;
}
