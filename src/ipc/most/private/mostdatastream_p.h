#pragma once

#include "ipc/most/mostdatastream.h"

#include <QByteArray>
#include <QtEndian>

class MostDataStreamPrivate
{
public:
    explicit MostDataStreamPrivate(MostDataStream* stream) : q(stream) {}

    static MostDataStreamPrivate* get(const MostDataStream* stream) { return stream->d.get(); }

    // The read position lives in the stream itself (its inline reads move it).
    qint64 remaining() const { return q->m_end - q->m_next; }
    const char* cursor() const { return q->m_next; }
    // Moves the read position on by up to `count` bytes.
    void skip(qint64 count) { q->m_next += qMin(count, remaining()); }
    void write(const char* bytes, int count);

    template <typename T>
    void writeInteger(T value);
    template <typename T>
    void readInteger(T& value);

    MostDataStream* q;
    QByteArray* target = nullptr; // writing
    QByteArray source;            // reading; the stream's cursor runs along its bytes
    bool writing = false;
    int position = 0;             // writing
    MostDataStream::ByteOrder byteOrder = MostDataStream::BigEndian;
    MostDataStream::Status status = MostDataStream::Ok;
};

// In the header, so that the value types' operators (mostvaluetypes.cpp) read and write alike.
template <typename T>
void MostDataStreamPrivate::writeInteger(T value)
{
    char bytes[sizeof(T)];
    if (byteOrder == MostDataStream::BigEndian)
        qToBigEndian<T>(value, bytes);
    else
        qToLittleEndian<T>(value, bytes);
    write(bytes, int(sizeof(T)));
}

template <typename T>
void MostDataStreamPrivate::readInteger(T& value)
{
    if (remaining() < qint64(sizeof(T))) {
        // A short read consumes what is left, as a partial field cannot be resumed.
        value = 0;
        skip(remaining());
        if (status == MostDataStream::Ok)
            status = MostDataStream::ReadPastEnd;
        return;
    }
    value = byteOrder == MostDataStream::BigEndian ? qFromBigEndian<T>(cursor())
                                                   : qFromLittleEndian<T>(cursor());
    q->m_next += sizeof(T);
}
