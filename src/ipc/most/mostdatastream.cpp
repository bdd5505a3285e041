/*
 * Turns typed values into the bytes of a payload and back, with no tags between them, so reader
 * and writer must use the same sequence of types. Writing appends at a running position in the
 * target array, while reading moves a cursor over a held copy of the source. Reads of small fields
 * start inline in the header and come here when too few bytes are left or the value needs the
 * general path. Values known only by meta-type id go through callOperators(), which tries a fixed
 * table and then a process-wide registry, so other types must be registered before their first use
 * by id. Failures meet in one status that keeps the first.
 */
#include "ipc/most/mostdatastream.h"

#include "ipc/most/functionidlist.h"
#include "ipc/most/mostbytestream.h"
#include "ipc/most/mostclassifiedstream.h"
#include "ipc/most/private/mostdatastream_p.h"
#include "ipc/most/senderhandle.h"
#include "ipc/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"
#include "core/private/qtcompat_p.h"

#include <QBitArray>
#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QReadWriteLock>
#include <QVariant>
#include <QtEndian>

#include <cstring>
#include <mutex>

namespace {

// How one type is read and written. Either function may be null: callOperators() then treats that
// direction as having no operators, while the other still works.
struct StreamOperators
{
    MostDataStream::ReadFunction read = nullptr;
    MostDataStream::WriteFunction write = nullptr;
    bool allowedEmptyAtEnd = false;
};

// Created on first use: the library's load-time registrations fill it before any stream exists.
QHash<int, StreamOperators>& registry()
{
    static Kov::NeverDestroyed<QHash<int, StreamOperators>> operators;
    return *operators;
}

// Guards registry(): lookups share it, registration takes it exclusively. Code that touches the
// registry must hold it.
QReadWriteLock& registryLock()
{
    static Kov::NeverDestroyed<QReadWriteLock> lock;
    return *lock;
}

// Copies the entry out under the lock, so the caller runs the type's functions after the lock is
// released and they may use the registry themselves. On a miss `entry` stays as it was.
bool lookUp(int type, StreamOperators& entry)
{
    QReadLocker locker(&registryLock());
    const auto it = registry().constFind(type);
    if (it == registry().constEnd())
        return false;
    entry = it.value();
    return true;
}

// For log messages: an id without a name is shown as its number.
QByteArray typeName(int type)
{
    const QByteArray name = Kov::QtCompat::metaTypeName(type);
    return name.isEmpty() ? QByteArray::number(type) : name;
}

// The first byte of a text names its encoding.
constexpr quint8 Utf16Encoding = 0x00;
constexpr quint8 Latin9Encoding = 0x01; // ISO-8859-15
constexpr quint8 Utf8Encoding = 0x02;

// ISO-8859-15 is Latin-1 but for eight code points. Qt 6 has no codec for it.
QString fromLatin9(const char* bytes, int length)
{
    // Latin-1 maps each byte to the code point of the same value, so only the differing ones need
    // replacing: byte 0xA4 first becomes U+00A4, then U+20AC.
    QString text = QString::fromLatin1(bytes, length);
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 0xA4: c = QChar(0x20AC); break; // euro sign
        case 0xA6: c = QChar(0x0160); break; // S with caron
        case 0xA8: c = QChar(0x0161); break; // s with caron
        case 0xB4: c = QChar(0x017D); break; // Z with caron
        case 0xB8: c = QChar(0x017E); break; // z with caron
        case 0xBC: c = QChar(0x0152); break; // ligature OE
        case 0xBD: c = QChar(0x0153); break; // ligature oe
        case 0xBE: c = QChar(0x0178); break; // Y with diaeresis
        default: break;
        }
    }
    return text;
}

// A bool travels as one byte, 1 for true; reading, any byte but 0 is true.
void readField(MostDataStream& stream, bool& value)
{
    quint8 byte = 0;
    stream >> byte;
    value = byte != 0;
}

// The cast is needed to pick the one-byte overload: a plain bool converts equally well to each of
// the integer widths, which would be ambiguous. Being no template, this overload wins over the
// general writeField() below.
void writeField(MostDataStream& stream, bool value)
{
    stream << quint8(value ? 1 : 0);
}

template <typename T>
void readField(MostDataStream& stream, T& value)
{
    stream >> value;
}

template <typename T>
void writeField(MostDataStream& stream, const T& value)
{
    stream << value;
}

// Gives a typed read the untyped signature of ReadFunction. `value` must point to a T, or to its
// signed counterpart: an int is read through quint32, which has the same size and may alias it.
template <typename T>
MostDataStream& readAs(MostDataStream& stream, void* value)
{
    readField(stream, *static_cast<T*>(value));
    return stream;
}

template <typename T>
MostDataStream& writeAs(MostDataStream& stream, const void* value)
{
    writeField(stream, *static_cast<const T*>(value));
    return stream;
}

// The operators of a meta type the stream handles itself, held as type T.
template <typename T>
constexpr StreamOperators builtIn(bool allowedEmptyAtEnd = false)
{
    return StreamOperators{&readAs<T>, &writeAs<T>, allowedEmptyAtEnd};
}

// One row of the table that operatorsOf() scans before it takes the registry's lock.
struct BuiltInType
{
    int type;
    StreamOperators operators;
};

// Signed and unsigned values travel alike; only text and the raw tail may be missing at the end.
const BuiltInType builtInTypes[] = {
    {QMetaType::Bool, builtIn<bool>()},
    {QMetaType::Int, builtIn<quint32>()}, {QMetaType::UInt, builtIn<quint32>()},
    {QMetaType::LongLong, builtIn<quint64>()}, {QMetaType::ULongLong, builtIn<quint64>()},
    {QMetaType::QString, builtIn<QString>(true)}, {QMetaType::QByteArray, builtIn<QByteArray>(true)},
    {QMetaType::Short, builtIn<quint16>()}, {QMetaType::UShort, builtIn<quint16>()},
    {QMetaType::UChar, builtIn<quint8>()}, {QMetaType::SChar, builtIn<quint8>()},
};

// The operators of a type: the stream's own for the built-in types, else those registered.
bool operatorsOf(int type, StreamOperators& entry)
{
    // The table comes first, so a registration under one of these ids does not change how the type
    // travels.
    for (const BuiltInType& builtInType : builtInTypes) {
        if (builtInType.type == type) {
            entry = builtInType.operators;
            return true;
        }
    }
    return lookUp(type, entry);
}

// Reads or writes a value through the operators of its type. Without them it warns in the name
// of `caller`, the public function.
template <typename Function, typename Value>
void callOperators(Function StreamOperators::*function, int type, MostDataStream& stream, Value* value,
                   const char* caller)
{
    StreamOperators entry;
    // `function` selects the direction, read or write, and the entry must hold a function for it.
    // Otherwise neither the stream's bytes nor the value are touched; only the warning and the
    // status follow.
    if (operatorsOf(type, entry) && entry.*function) {
        (entry.*function)(stream, value);
        return;
    }
    QMessageLogger(__FILE__, __LINE__, caller).warning()
        << caller << "Type" << typeName(type).constData() << "has no stream operators registered.";
    stream.setStatus(MostDataStream::NoStreamOperators);
}

} // namespace

// Copies bytes to the current position, overwriting what is there and growing the target only when
// they do not fit. A target that is already longer keeps its tail: 3 bytes written to the start of
// a 10-byte array leave the last 7 as they were.
void MostDataStreamPrivate::write(const char* bytes, int count)
{
    if (count <= 0)
        return;
    // An empty write has returned by now, so it is no failure even on a reading stream. A real one
    // is refused here, and an earlier failure stays recorded.
    if (!writing || !target) {
        status = status == MostDataStream::Ok ? MostDataStream::WriteFailed : status;
        return;
    }
    const int end = position + count;
    if (end > target->size())
        target->resize(end);
    // The data pointer is fetched after the resize, which may move the array's bytes.
    std::memcpy(target->data() + position, bytes, size_t(count));
    position = end;
}

// m_next and m_end stay null, so an inline read on a writing stream finds no bytes and falls
// through to the calls in this file.
MostDataStream::MostDataStream(QByteArray* target) : d(new MostDataStreamPrivate(this))
{
    d->target = target;
    d->writing = true;
}

MostDataStream::MostDataStream(const QByteArray& source) : d(new MostDataStreamPrivate(this))
{
    // The cursor must point into this held copy, not into the parameter: the copy keeps the bytes
    // alive as long as the stream. Changing d->source later would leave m_next and m_end dangling.
    d->source = source;
    m_next = d->source.constData();
    m_end = m_next + d->source.size();
}

// Defined here because the unique_ptr needs the complete private class to delete it, and the
// header only declares it.
MostDataStream::~MostDataStream() = default;

MostDataStream::ByteOrder MostDataStream::byteOrder() const
{
    return d->byteOrder;
}

void MostDataStream::setByteOrder(ByteOrder order)
{
    // The order is kept twice, here and in m_littleEndian for the inline reads, so both must
    // change together. Integers already written or read are not affected.
    d->byteOrder = order == BigEndian ? BigEndian : LittleEndian;
    m_littleEndian = d->byteOrder == LittleEndian;
}

MostDataStream::Status MostDataStream::status() const
{
    return d->status;
}

void MostDataStream::setStatus(Status status)
{
    // Only the first failure is kept, so code further on may report its own without hiding the
    // cause.
    if (d->status == Ok)
        d->status = status;
}

void MostDataStream::resetStatus()
{
    // Only the status is cleared; the position in the payload stays where it is.
    d->status = Ok;
}

MostDataStream& MostDataStream::operator<<(quint8 value)
{
    d->writeInteger(value);
    return *this;
}

MostDataStream& MostDataStream::operator<<(quint16 value)
{
    d->writeInteger(value);
    return *this;
}

MostDataStream& MostDataStream::operator<<(quint32 value)
{
    d->writeInteger(value);
    return *this;
}

MostDataStream& MostDataStream::operator<<(quint64 value)
{
    d->writeInteger(value);
    return *this;
}

// Completes readInteger() when fewer bytes are left than the type needs. `size` is the sizeof of
// the caller's integer and restores the type that the void pointer lost, so it must be 1, 2, 4 or
// 8. With 3 bytes left, a quint32 reads as 0 and the 3 bytes are gone.
MostDataStream& MostDataStream::readShort(void* value, int size)
{
    // Past the end (or not reading): the integer reads as 0 and what is left is consumed.
    switch (size) {
    case 1: d->readInteger(*static_cast<quint8*>(value)); break;
    case 2: d->readInteger(*static_cast<quint16*>(value)); break;
    case 4: d->readInteger(*static_cast<quint32*>(value)); break;
    default: d->readInteger(*static_cast<quint64*>(value)); break;
    }
    return *this;
}

bool MostDataStream::atEnd() const
{
    return d->remaining() <= 0;
}

qint64 MostDataStream::bytesAvailable() const
{
    return d->remaining();
}

qint64 MostDataStream::writeRawData(const QByteArray& data, qint64 length)
{
    if (length == -1)
        length = data.size();
    else if (length < 0)
        return -1;
    // A length beyond the data is cut to it without a failure: asking for 10 bytes of a 4-byte
    // array writes 4 and returns 4.
    length = qMin<qint64>(length, data.size());
    if (!d->writing || !d->target) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Unable to write " << length << " bytes to stream";
        setStatus(WriteFailed);
        return 0;
    }
    d->write(data.constData(), int(length));
    return length;
}

qint64 MostDataStream::writeAll(const QByteArray& data)
{
    return writeRawData(data, -1);
}

qint64 MostDataStream::readRawData(QByteArray& out, qint64 length)
{
    // An empty source is handled apart from an exhausted one: it gives an empty result and -1 with
    // no warning and no status, so an empty payload can be read as an empty byte array.
    if (d->writing || d->source.isEmpty() || length == 0 || length < -1) {
        out.clear();
        return -1;
    }
    const qint64 remaining = d->remaining();
    if (remaining <= 0) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Unable to read, stream is empty.";
        out.clear();
        setStatus(ReadPastEnd);
        return -1;
    }
    qint64 count = length;
    if (length == -1) {
        count = remaining;
    } else if (length > remaining) {
        // A short read still delivers what is there: asking for 5 bytes with 3 left returns 3 and
        // records ReadPastEnd. The caller must compare the count or check the status.
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Unable to read " << length << " bytes from stream";
        setStatus(ReadPastEnd);
        count = remaining;
    }
    // Makes a deep copy, so `out` outlives the stream. It must come before skip(), which moves the
    // cursor past these bytes.
    out = QByteArray(d->cursor(), int(count));
    d->skip(count);
    return count;
}

QByteArray MostDataStream::readAll()
{
    QByteArray out;
    readRawData(out, -1);
    return out;
}

void MostDataStream::readCustomType(int type, void* value)
{
    callOperators(&StreamOperators::read, type, *this, value, Q_FUNC_INFO);
}

void MostDataStream::writeCustomType(int type, const void* value)
{
    callOperators(&StreamOperators::write, type, *this, value, Q_FUNC_INFO);
}

void MostDataStream::registerStreamOperators(int type, ReadFunction read, WriteFunction write,
                                             bool allowedEmptyAtEnd)
{
    // 0 is Qt's id for an unknown type, which cannot have operators.
    if (type == 0)
        return;
    QWriteLocker locker(&registryLock());
    // Check and insertion happen under one write lock, so of two threads registering the same type
    // exactly one succeeds.
    if (registry().contains(type)) {
        // Released before logging, so that a message handler that uses the registry does not wait
        // for this thread.
        locker.unlock();
        qCWarning(lcKovIpc) << Q_FUNC_INFO << typeName(type).constData()
                   << "has stream operators already registered!";
        return;
    }
    registry().insert(type, StreamOperators{read, write, allowedEmptyAtEnd});
}

void MostDataStream::registerCustomStreamableMetaTypes()
{
    // The facade calls this each time it is created; the registry keeps one entry per type.
    static std::once_flag once;
    // A repeated registration would log a warning, so the body runs once. Threads arriving
    // meanwhile wait until it is done and then find the type registered.
    std::call_once(once, [] {
        registerStreamOperators(qRegisterMetaType<MostClassifiedStream>("MostClassifiedStream"),
                                &MostDataStreamHelper<MostClassifiedStream>::Read,
                                &MostDataStreamHelper<MostClassifiedStream>::Write, false);
        Kov::QtCompat::registerEqualsComparator<MostClassifiedStream>();
    });
}

// False for a type without operators as well.
bool MostDataStream::isAllowedEmptyAtEnd(int type)
{
    StreamOperators entry;
    return operatorsOf(type, entry) && entry.allowedEmptyAtEnd;
}

MostDataStream& operator<<(MostDataStream& stream, const QString& text)
{
    // Even an empty text takes two bytes, 0x02 0x00; "A" becomes 0x02 0x41 0x00.
    const QByteArray utf8 = text.toUtf8();
    MostDataStreamPrivate* d = MostDataStreamPrivate::get(&stream);
    stream << Utf8Encoding;
    d->write(utf8.constData(), utf8.size());
    stream << quint8(0);
    return stream;
}

// The inline operator moves the cursor only when it succeeds, so this starts again at the encoding
// byte.
MostDataStream& MostDataStream::readText(QString& text)
{
    MostDataStream& stream = *this;
    if (d->remaining() <= 0) {
        text.clear();
        stream.setStatus(MostDataStream::ReadPastEnd);
        return stream;
    }
    quint8 encoding = 0;
    d->readInteger(encoding);
    if (encoding == Utf16Encoding) {
        // The units are taken as they are: only the one leading mark is dropped, and a unit that
        // looks like a swapped mark does not swap the rest.
        QString units;
        // Set until one unit has been handled, so only a mark in first place is dropped. In
        // big-endian order the bytes 00 FE FF 00 41 00 00 give "A": encoding, mark, letter,
        // terminator.
        bool first = true;
        while (d->remaining() > 0) {
            quint16 unit = 0;
            if (d->remaining() < 2) {
                stream >> unit; // consumes the odd byte and marks the short read
                break;
            }
            stream >> unit;
            if (unit == 0)
                break;
            if (!first || unit != 0xFEFF)
                units.append(QChar(unit));
            first = false;
        }
        text = units;
        return stream;
    }
    // UTF-8, the form every writer uses, is decoded by fromUtf8 as its codec would decode it (a
    // leading byte-order mark is dropped by both), without the codec's dispatch.
    const bool latin9 = encoding == Latin9Encoding;
    // Only the encoding byte has been consumed at this point. The bytes of the text stay unread,
    // as its form is unknown.
    if (!latin9 && encoding != Utf8Encoding) {
        if (encoding >= 0x03 && encoding <= 0x06)
            qCWarning(lcKovIpc) << Q_FUNC_INFO << "String encoding is not implemented:" << int(encoding);
        else
            qCWarning(lcKovIpc) << Q_FUNC_INFO << "Invalid or unknown string encoding:" << int(encoding);
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Codec does not exist for encoding:" << int(encoding);
        setStatus(ReadCorruptData);
        return stream;
    }
    const char* begin = d->cursor();
    const qint64 remaining = d->remaining();
    // Without a terminator the text runs to the payload's end, which is no failure. For 02 41 42
    // 00 the search starts at 41, the length is 2, and 3 bytes are skipped to take in the zero.
    const void* terminator = std::memchr(begin, 0, size_t(remaining));
    const int length = terminator ? int(static_cast<const char*>(terminator) - begin) : int(remaining);
    text = latin9 ? fromLatin9(begin, length) : QString::fromUtf8(begin, length);
    d->skip(terminator ? length + 1 : length);
    return stream;
}

MostDataStream& operator<<(MostDataStream& stream, const QByteArray& bytes)
{
    stream.writeAll(bytes);
    return stream;
}

MostDataStream& operator>>(MostDataStream& stream, QByteArray& bytes)
{
    stream.readRawData(bytes, -1);
    return stream;
}

MostDataStream& operator<<(MostDataStream& stream, const QJsonDocument& document)
{
    QByteArray json = document.toJson(QJsonDocument::Compact);
    // A reader ends the text at the first zero byte and would take anything after it for the next
    // field, so the JSON is cut there.
    const int zero = json.indexOf('\0');
    if (zero >= 0)
        json.truncate(zero);
    MostDataStreamPrivate* d = MostDataStreamPrivate::get(&stream);
    stream << Utf8Encoding;
    d->write(json.constData(), json.size());
    stream << quint8(0);
    return stream;
}

MostDataStream& operator>>(MostDataStream& stream, QJsonDocument& document)
{
    QString text;
    stream >> text;
    QJsonParseError error;
    document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Parsing JSON string:" << text << "failed with error:"
                   << error.errorString();
        document = QJsonDocument();
        // When reading the text already failed, the empty text fails to parse too, but the first
        // status stays: an exhausted stream still reports ReadPastEnd.
        stream.setStatus(MostDataStream::ReadCorruptData);
    }
    return stream;
}

MostDataStream& operator<<(MostDataStream& stream, const QJsonObject& object)
{
    return stream << QJsonDocument(object);
}

MostDataStream& operator>>(MostDataStream& stream, QJsonObject& object)
{
    QJsonDocument document;
    stream >> document;
    // Valid JSON that is no object, such as an array, gives an empty object without a failure
    // status.
    object = document.object();
    return stream;
}

MostDataStream& operator<<(MostDataStream& stream, const QBitArray& bits)
{
    // Rounds up to whole bytes and fills them from the last one backwards. For 10 bits with bits 0
    // and 9 set, count is 2: bit 0 goes to byte 1 as 0x01, bit 9 to byte 0 as 0x02, so 02 01 is
    // written. The number of bits is not written, so the reader must know it.
    const int count = (bits.size() + 7) / 8;
    QByteArray bytes(count, '\0');
    for (int i = 0; i < bits.size(); ++i) {
        if (bits.testBit(i))
            bytes[count - 1 - i / 8] = char(uchar(bytes.at(count - 1 - i / 8)) | (1u << (i % 8)));
    }
    MostDataStreamPrivate::get(&stream)->write(bytes.constData(), bytes.size());
    return stream;
}

MostDataStream& operator<<(MostDataStream& stream, const QVariant& value)
{
    const int type = value.userType();
    // Tested ahead of the switch because this type's id is assigned at run time and cannot be a
    // case label.
    if (type == qMetaTypeId<MostShortByteStream>())
        return stream << value.value<MostShortByteStream>();
    switch (type) {
    case QMetaType::QByteArray:
        return stream << value.toByteArray();
    case QMetaType::QString:
        return stream << value.toString();
    case QMetaType::UInt:
        return stream << quint32(value.toUInt());
    case QMetaType::UChar:
        return stream << value.value<quint8>();
    // Signed integers and invalid variants end here too, although writeCustomType() accepts an int
    // by its id.
    default:
        qCCritical(lcKovIpc) << Q_FUNC_INFO << "Unhandled type:" << typeName(type).constData();
        stream.setStatus(MostDataStream::WriteFailed);
        return stream;
    }
}

MostDataStream& operator<<(MostDataStream& stream, const QList<quint16>& values)
{
    for (quint16 value : values)
        stream << value;
    return stream;
}

MostDataStream& operator>>(MostDataStream& stream, QList<quint16>& values)
{
    // Each pass consumes at least one byte, so the loop ends. Read big-endian with the status Ok,
    // 01 02 03 appends 0x0102, then consumes the single 03 and stops with ReadPastEnd.
    while (!stream.atEnd()) {
        quint16 value = 0;
        stream >> value;
        if (stream.status() == MostDataStream::ReadPastEnd)
            break; // a dangling odd byte is no value
        values.append(value);
    }
    return stream;
}
