#pragma once

/// \file
/// \brief Length-prefixed byte streams in MOST payloads.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"
#include "ipc/most/mostdatastream.h"

#include <QByteArray>
#include <QMetaType>


/// A byte array written with a length prefix of the integer type LengthType.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_ipc
template <typename LengthType>
class MostByteStream : public QByteArray
{
public:
    /// The integer type of the length prefix.
    using Length = LengthType;

    /// An empty byte stream.
    MostByteStream() = default;
    /// The given bytes (shared, not copied).
    MostByteStream(const QByteArray& bytes) : QByteArray(bytes) {} // NOLINT: a byte array is one
};

/// A byte stream of at most 255 bytes with a one-byte length prefix.
using MostShortByteStream = MostByteStream<quint8>;

Q_DECLARE_METATYPE(MostShortByteStream)

/// One length byte, then the bytes; more than 255 bytes are refused (nothing written, stream
/// marked as failed).
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const MostShortByteStream& value);
/// Reads the length byte and that many bytes; a stream that ends early gives what is left (status
/// ReadPastEnd, logged). Inline when the bytes are there.
inline MostDataStream& operator>>(MostDataStream& stream, MostShortByteStream& value)
{
    if (stream.m_next != stream.m_end) {
        const int length = quint8(*stream.m_next);
        if (length > 0 && stream.m_end - stream.m_next - 1 >= length) {
            // Assigned as the byte array it is, as a conversion to the stream type would share and
            // release the bytes once more.
            static_cast<QByteArray&>(value) = QByteArray(stream.m_next + 1, length);
            stream.m_next += 1 + length;
            return stream;
        }
    }
    return stream.readShortBytes(value);
}
