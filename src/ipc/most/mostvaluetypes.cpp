// The MOST encodings of the framework's own value types: classified stream, short byte stream,
// sender handle and function list.

#include "ipc/most/functionidlist.h"
#include "ipc/most/mostbytestream.h"
#include "ipc/most/mostclassifiedstream.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/private/mostdatastream_p.h"
#include "ipc/most/senderhandle.h"
#include "ipc/private/logging_p.h"
#include "core/private/qtcompat_p.h"

#include <QDebug>

#include <cstring>

MostDataStream& operator<<(MostDataStream& stream, const MostClassifiedStream& value)
{
    if (value.data.size() > 0xFFFF) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Data of" << value.data.size()
                   << "bytes does not fit the 16-bit length, not written";
        stream.setStatus(MostDataStream::WriteFailed);
        return stream;
    }
    stream << quint16(value.data.size());
    const QByteArray mediaType = value.mediaType.toLocal8Bit();
    MostDataStreamPrivate* d = MostDataStreamPrivate::get(&stream);
    d->write(mediaType.constData(), mediaType.size());
    stream << quint8(0);
    d->write(value.data.constData(), value.data.size());
    return stream;
}

MostDataStream& operator>>(MostDataStream& stream, MostClassifiedStream& value)
{
    quint16 length = 0;
    stream >> length;
    MostDataStreamPrivate* d = MostDataStreamPrivate::get(&stream);
    const char* begin = d->cursor();
    const qint64 remaining = d->remaining();
    const void* terminator = remaining > 0 ? std::memchr(begin, 0, size_t(remaining)) : nullptr;
    const int textLength =
        terminator ? int(static_cast<const char*>(terminator) - begin) : int(qMax<qint64>(remaining, 0));
    value.mediaType = QString::fromUtf8(begin, textLength);
    d->skip(terminator ? textLength + 1 : textLength);
    if (length == 0)
        value.data.clear();
    else
        stream.readRawData(value.data, length);
    return stream;
}

MostDataStream& operator<<(MostDataStream& stream, const MostShortByteStream& value)
{
    if (value.size() > 0xFF) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Data of" << value.size()
                   << "bytes does not fit the 8-bit length, not written";
        stream.setStatus(MostDataStream::WriteFailed);
        return stream;
    }
    stream << quint8(value.size());
    MostDataStreamPrivate::get(&stream)->write(value.constData(), value.size());
    return stream;
}

MostDataStream& MostDataStream::readShortBytes(MostShortByteStream& value)
{
    MostDataStream& stream = *this;
    quint8 length = 0;
    d->readInteger(length);
    if (length > 0 && length <= d->remaining()) {
        // The common case, without the checks below; assigned as the byte array it is, as a
        // conversion to the stream type would share and release the bytes once more.
        static_cast<QByteArray&>(value) = QByteArray(d->cursor(), length);
        d->skip(length);
        return stream;
    }
    QByteArray bytes;
    if (length > 0)
        stream.readRawData(bytes, length);
    value = bytes;
    return stream;
}

MostDataStream& operator<<(MostDataStream& stream, const SenderHandle& handle)
{
    return stream << handle.handle;
}

MostDataStream& operator<<(MostDataStream& stream, const FunctionIdList& list)
{
    if (list.isEmpty())
        return stream;
    // Runs are delimited by 12-bit exclusive ends and the first run's start is implied to be 0,
    // so only a strictly ascending list that starts at 0 and stays below 0xFFF packs faithfully.
    bool encodable = list.first() == 0;
    for (int i = 0; encodable && i < list.size(); ++i) {
        if (list.at(i) >= 0xFFF || (i > 0 && list.at(i) <= list.at(i - 1)))
            encodable = false;
    }
    if (!encodable) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Function list cannot be packed, not written:"
                            << Kov::QtCompat::debugList(list);
        stream.setStatus(MostDataStream::WriteFailed);
        return stream;
    }
    quint16 previous = list.first();
    for (int i = 1; i < list.size(); ++i) {
        const quint16 current = list.at(i);
        if (current != previous + 1) {
            stream << quint16(((previous + 1) << 4) | (current >> 8));
            stream << quint8(current & 0xFF);
        }
        previous = current;
    }
    stream << quint16((previous + 1) << 4);
    return stream;
}

MostDataStream& operator>>(MostDataStream& stream, FunctionIdList& list)
{
    const QByteArray bytes = stream.readAll();
    const int size = bytes.size();
    const uchar* data = reinterpret_cast<const uchar*>(bytes.constData());
    bool expectEnd = true;
    int start = 0;
    int previousEnd = -1;
    int i = 0;
    while (i < size - 1) {
        const int word = (data[i] << 8) | data[i + 1];
        int value;
        if (i % 3 == 0) {
            value = word >> 4;
            i += 1;
        } else {
            value = word & 0xFFF;
            i += 2;
        }
        if (expectEnd) {
            if (value <= start) {
                qCWarning(lcKovIpc) << Q_FUNC_INFO << "Malformed functions list, ignoring";
                stream.setStatus(MostDataStream::ReadCorruptData);
                return stream;
            }
            for (int id = start; id < value; ++id)
                list.append(quint16(id));
            previousEnd = value;
        } else {
            // A run must not start before the previous one ends: overlapping runs would repeat
            // ids without bound (a 64 KB payload could expand to tens of millions of ids).
            if (value < previousEnd) {
                qCWarning(lcKovIpc) << Q_FUNC_INFO << "Malformed functions list, ignoring";
                stream.setStatus(MostDataStream::ReadCorruptData);
                return stream;
            }
            start = value;
        }
        expectEnd = !expectEnd;
    }
    return stream;
}
