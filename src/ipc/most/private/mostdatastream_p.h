#pragma once

#include "ipc/most/mostdatastream.h"

#include <QByteArray>

class MostDataStreamPrivate
{
public:
    explicit MostDataStreamPrivate(MostDataStream* stream) : q(stream) {}

    static MostDataStreamPrivate* get(const MostDataStream* stream) { return stream->d.get(); }

    qint64 remaining() const { return writing ? 0 : size - position; }
    const char* cursor() const { return begin + position; }
    // Moves the read position on by up to `count` bytes.
    void skip(qint64 count) { position += int(qMin(count, remaining())); }
    void write(const char* bytes, int count);

    template <typename T>
    void writeInteger(T value);
    template <typename T>
    void readInteger(T& value);

    MostDataStream* q;
    QByteArray* target = nullptr; // writing
    QByteArray source;            // reading
    // The bytes of `source`, taken once: every field read checks and moves along them.
    const char* begin = nullptr;
    int size = 0;
    bool writing = false;
    int position = 0;
    MostDataStream::ByteOrder byteOrder = MostDataStream::BigEndian;
    MostDataStream::Status status = MostDataStream::Ok;
};
