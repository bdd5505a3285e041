#pragma once

/// \file
/// \brief Serializer of MOST payloads.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"

#include <QByteArray>
#include <QString>
#include <QList>
#include <QtEndian>
#include <QtGlobal>

#include <cstring>
#include <memory>

class QBitArray;
class QJsonDocument;
class QJsonObject;
class QVariant;
class MostDataStreamPrivate;
template <typename LengthType>
class MostByteStream;

/// Serializer of MOST payloads: big-endian integers, strings with a leading encoding byte, raw
/// byte tails and the composite types that register stream operators. A payload carries no field
/// tags and no overall length, so a reader must know the sequence of field types.
///
/// A writing stream overwrites the target array from its first byte on (growing it as needed); a
/// reading stream works on its own copy of the source. Failures are logged and leave the stream
/// usable; status() tells the first: a read past the end, bytes that hold no value of their type,
/// a type without stream operators, or a refused write.
///
/// Beside its private object the stream keeps its read cursor (the unread bytes' bounds and the
/// byte order) in the object itself, so that the reads of a payload's small fields are inline; those
/// members are part of the class's layout and change only with the libraries' soname.
/// Owned by its caller, used by one thread at a time; the registry of stream operators is
/// process-wide and locked.
/// \ingroup kov_ipc
class KOVIPC_EXPORT MostDataStream
{
public:
    /// Byte order of the integers. Any value other than 0 counts as little-endian, hence the fixed
    /// underlying type.
    enum ByteOrder : int { BigEndian = 0 /**< Most significant byte first (MOST's order). */, LittleEndian = 1 /**< Least significant byte first. */ };
    /// What went wrong first (see status()).
    enum Status {
        Ok = 0, ///< No failure.
        ReadPastEnd = 1, ///< A read wanted more bytes than were left.
        WriteFailed = 2, ///< A write was refused, or the value was of a type the stream cannot write.
        ReadCorruptData = 3, ///< A read found bytes that hold no value of its type: a text of an unknown encoding (the text is left as it was), or JSON text that does not parse (a null document).
        NoStreamOperators = 4 ///< readCustomType() or writeCustomType() was given a type without stream operators: nothing was read or written.
    };

    /// Reads a value of a registered type from the stream into `value`.
    using ReadFunction = MostDataStream& (*)(MostDataStream& stream, void* value);
    /// Writes a value of a registered type from `value` to the stream.
    using WriteFunction = MostDataStream& (*)(MostDataStream& stream, const void* value);

    /// A writing stream on `target`, which the caller owns and keeps alive while the stream writes.
    explicit MostDataStream(QByteArray* target);
    /// A reading stream on a copy of `source` (implicitly shared, so no bytes are copied).
    explicit MostDataStream(const QByteArray& source);
    /// Ends the stream; a writing stream's target keeps what was written.
    virtual ~MostDataStream();

    /// The byte order of integers; BigEndian unless set.
    ByteOrder byteOrder() const;
    /// Any value other than 0 selects little-endian.
    void setByteOrder(ByteOrder order);

    /// The first failure since construction (or resetStatus); later failures do not replace it.
    Status status() const;
    /// Records a failure; ignored when an earlier one is recorded.
    void setStatus(Status status);
    /// Forgets the recorded failure (status Ok).
    void resetStatus();

    /// Writes one byte.
    MostDataStream& operator<<(quint8 value);
    /// Writes two bytes in the stream's byte order.
    MostDataStream& operator<<(quint16 value);
    /// Writes four bytes in the stream's byte order.
    MostDataStream& operator<<(quint32 value);
    /// Writes eight bytes in the stream's byte order.
    MostDataStream& operator<<(quint64 value);
    /// Reads one byte. Past the end: 0, the rest consumed, status ReadPastEnd.
    MostDataStream& operator>>(quint8& value) { return readInteger(value); }
    /// Reads two bytes. Past the end: 0, the rest consumed, status ReadPastEnd.
    MostDataStream& operator>>(quint16& value) { return readInteger(value); }
    /// Reads four bytes. Past the end: 0, the rest consumed, status ReadPastEnd.
    MostDataStream& operator>>(quint32& value) { return readInteger(value); }
    /// Reads eight bytes. Past the end: 0, the rest consumed, status ReadPastEnd.
    MostDataStream& operator>>(quint64& value) { return readInteger(value); }

    /// True when a reading stream has no unread bytes.
    bool atEnd() const;
    /// Unread bytes of a reading stream.
    qint64 bytesAvailable() const;

    /// The first `length` bytes of `data` (-1: all of it); the number written, or -1.
    qint64 writeRawData(const QByteArray& data, qint64 length);
    /// writeRawData() of all of `data`.
    qint64 writeAll(const QByteArray& data);
    /// Replaces `out` with the next `length` bytes (-1: all remaining); the number read, or -1.
    qint64 readRawData(QByteArray& out, qint64 length);
    /// Every unread byte; empty when none is left (past the end of a non-empty source: status
    /// ReadPastEnd, logged).
    QByteArray readAll();

    /// A value given by its meta-type id: the built-in integer, text and byte-array types
    /// directly, any other type through the registered stream operators. A type without them is
    /// logged (warning) and sets the status NoStreamOperators.
    void readCustomType(int type, void* value);
    /// Writes `value` of meta-type `type`, as readCustomType() reads it.
    void writeCustomType(int type, const void* value);

    /// Process-wide registry of stream operators by meta-type id; the first registration of a
    /// type stays. `allowedEmptyAtEnd`: a trailing argument of the type may be missing.
    static void registerStreamOperators(int type, ReadFunction read, WriteFunction write,
                                        bool allowedEmptyAtEnd);
    /// Registers this library's own streamable types once per process; any thread.
    static void registerCustomStreamableMetaTypes();
    /// True when `type` was registered with `allowedEmptyAtEnd`.
    static bool isAllowedEmptyAtEnd(int type);

private:
    // A payload is mostly fields of a few bytes: their reads are inline, and only a short read
    // (or a stream that is not reading) takes the call into the library.
    template <typename T>
    MostDataStream& readInteger(T& value)
    {
        if (m_end - m_next >= qptrdiff(sizeof(T))) {
            value = m_littleEndian ? qFromLittleEndian<T>(m_next) : qFromBigEndian<T>(m_next);
            m_next += sizeof(T);
            return *this;
        }
        return readShort(&value, int(sizeof(T)));
    }
    MostDataStream& readShort(void* value, int size);
    // Every case of the text and short byte stream reads; their inline forms take the common one.
    MostDataStream& readText(QString& text);
    MostDataStream& readShortBytes(MostByteStream<quint8>& value);
    friend MostDataStream& operator>>(MostDataStream& stream, QString& text);
    friend MostDataStream& operator>>(MostDataStream& stream, MostByteStream<quint8>& value);

    Q_DISABLE_COPY(MostDataStream)
    friend class MostDataStreamPrivate;
    std::unique_ptr<MostDataStreamPrivate> const d;
    // The unread bytes of a reading stream (both null for a writing one), and its byte order.
    const char* m_next = nullptr;
    const char* m_end = nullptr;
    bool m_littleEndian = false;
};

/// Adapters from the registry's untyped functions to a type's own stream operators.
/// \ingroup kov_ipc
template <typename T>
struct MostDataStreamHelper
{
    /// Reads a T into `value`.
    static MostDataStream& Read(MostDataStream& stream, void* value)
    {
        return stream >> *static_cast<T*>(value);
    }
    /// Writes the T at `value`.
    static MostDataStream& Write(MostDataStream& stream, const void* value)
    {
        return stream << *static_cast<const T*>(value);
    }
};

/// Text is written as the byte 0x02, UTF-8 and a terminating 0x00; read in any of the encodings
/// 0x00 (UTF-16), 0x01 (ISO-8859-15) and 0x02 (UTF-8).
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QString& text);
/// Reads text in any of those encodings up to its terminating zero (or the payload's end); an
/// unknown encoding is logged (warning), leaves `text` as it was and sets the status
/// ReadCorruptData. Inline for a terminated UTF-8
/// text, the form every writer uses.
inline MostDataStream& operator>>(MostDataStream& stream, QString& text)
{
    if (stream.m_next != stream.m_end && quint8(*stream.m_next) == 0x02) {
        const char* begin = stream.m_next + 1;
        const void* terminator = std::memchr(begin, 0, size_t(stream.m_end - begin));
        if (terminator) {
            const char* end = static_cast<const char*>(terminator);
            text = QString::fromUtf8(begin, int(end - begin));
            stream.m_next = end + 1;
            return stream;
        }
    }
    return stream.readText(text);
}
/// All bytes, no length; reading takes every remaining byte.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QByteArray& bytes);
/// Reads every remaining byte.
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, QByteArray& bytes);
/// Compact JSON text, as text.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QJsonDocument& document);
/// Reads text and parses it; text that does not parse is logged (warning), gives a null document
/// and sets the status ReadCorruptData.
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, QJsonDocument& document);
/// Writes the object as a JSON document.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QJsonObject& object);
/// Reads a JSON document and takes its object (empty when it is none).
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, QJsonObject& object);
/// ceil(n / 8) bytes; bit 0 is the lowest bit of the last byte.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QBitArray& bits);
/// Short byte streams, byte arrays, text, quint32 and quint8; other types write nothing, are
/// logged (critical) and set the status WriteFailed.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QVariant& value);
/// Each element as 16-bit, no count; reading appends 16-bit values until the payload ends.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QList<quint16>& values);
/// Appends 16-bit values until the payload ends.
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, QList<quint16>& values);
