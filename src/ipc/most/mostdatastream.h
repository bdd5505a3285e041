#pragma once

#include "ipc/kovipc_export.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <memory>

class QBitArray;
class QJsonDocument;
class QJsonObject;
class QString;
class QVariant;
class MostDataStreamPrivate;

// Serializer of MOST payloads: big-endian integers, strings with a leading encoding byte, raw
// byte tails and the composite types that register stream operators. A payload carries no field
// tags and no overall length, so a reader must know the sequence of field types.
//
// A writing stream overwrites the target array from its first byte on (growing it as needed); a
// reading stream works on its own copy of the source. Failures are logged and leave the stream
// usable; status() tells whether a read ran past the end or a write was refused.
class KOVIPC_EXPORT MostDataStream
{
public:
    // Any value other than 0 counts as little-endian, hence the fixed underlying type.
    enum ByteOrder : int { BigEndian = 0, LittleEndian = 1 };
    enum Status { Ok = 0, ReadPastEnd = 1, WriteFailed = 2 };

    using ReadFunction = MostDataStream& (*)(MostDataStream& stream, void* value);
    using WriteFunction = MostDataStream& (*)(MostDataStream& stream, const void* value);

    explicit MostDataStream(QByteArray* target);
    explicit MostDataStream(const QByteArray& source);
    virtual ~MostDataStream();

    ByteOrder byteOrder() const;
    // Any value other than 0 selects little-endian.
    void setByteOrder(ByteOrder order);

    // The first failure since construction (or resetStatus); later failures do not replace it.
    Status status() const;
    void setStatus(Status status);
    void resetStatus();

    MostDataStream& operator<<(quint8 value);
    MostDataStream& operator<<(quint16 value);
    MostDataStream& operator<<(quint32 value);
    MostDataStream& operator<<(quint64 value);
    MostDataStream& operator>>(quint8& value);
    MostDataStream& operator>>(quint16& value);
    MostDataStream& operator>>(quint32& value);
    MostDataStream& operator>>(quint64& value);

    bool atEnd() const;
    // Unread bytes of a reading stream.
    qint64 bytesAvailable() const;

    // The first `length` bytes of `data` (-1: all of it); the number written, or -1.
    qint64 writeRawData(const QByteArray& data, qint64 length);
    qint64 writeAll(const QByteArray& data);
    // Replaces `out` with the next `length` bytes (-1: all remaining); the number read, or -1.
    qint64 readRawData(QByteArray& out, qint64 length);
    QByteArray readAll();

    // A value given by its meta-type id: the built-in integer, text and byte-array types
    // directly, any other type through the registered stream operators.
    void readCustomType(int type, void* value);
    void writeCustomType(int type, const void* value);

    // Process-wide registry of stream operators by meta-type id; the first registration of a
    // type stays. `allowedEmptyAtEnd`: a trailing argument of the type may be missing.
    static void registerStreamOperators(int type, ReadFunction read, WriteFunction write,
                                        bool allowedEmptyAtEnd);
    static void registerCustomStreamableMetaTypes();
    static bool isAllowedEmptyAtEnd(int type);

private:
    Q_DISABLE_COPY(MostDataStream)
    friend class MostDataStreamPrivate;
    std::unique_ptr<MostDataStreamPrivate> const d;
};

// Adapters from the registry's untyped functions to a type's own stream operators.
template <typename T>
struct MostDataStreamHelper
{
    static MostDataStream& Read(MostDataStream& stream, void* value)
    {
        return stream >> *static_cast<T*>(value);
    }
    static MostDataStream& Write(MostDataStream& stream, const void* value)
    {
        return stream << *static_cast<const T*>(value);
    }
};

// Text is written as the byte 0x02, UTF-8 and a terminating 0x00; read in any of the encodings
// 0x00 (UTF-16), 0x01 (ISO-8859-15) and 0x02 (UTF-8).
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QString& text);
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, QString& text);
// All bytes, no length; reading takes every remaining byte.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QByteArray& bytes);
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, QByteArray& bytes);
// Compact JSON text, as text.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QJsonDocument& document);
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, QJsonDocument& document);
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QJsonObject& object);
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, QJsonObject& object);
// ceil(n / 8) bytes; bit 0 is the lowest bit of the last byte.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QBitArray& bits);
// Short byte streams, byte arrays, text, quint32 and quint8; other types write nothing.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QVariant& value);
// Each element as 16-bit, no count; reading appends 16-bit values until the payload ends.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const QList<quint16>& values);
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, QList<quint16>& values);
