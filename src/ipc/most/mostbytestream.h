#pragma once

#include "ipc/kovipc_export.h"

#include <QByteArray>
#include <QMetaType>

class MostDataStream;

// A byte array written with a length prefix of the integer type LengthType.
template <typename LengthType>
class MostByteStream : public QByteArray
{
public:
    using Length = LengthType;

    MostByteStream() = default;
    MostByteStream(const QByteArray& bytes) : QByteArray(bytes) {} // NOLINT: a byte array is one
};

using MostShortByteStream = MostByteStream<quint8>;

Q_DECLARE_METATYPE(MostShortByteStream)

// One length byte, then the bytes; more than 255 bytes are refused (nothing written, stream
// marked as failed).
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const MostShortByteStream& value);
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, MostShortByteStream& value);
