#pragma once

#include "speech/nuance/nlu/private/ecofield_p.h"

#include <QList>
#include <QSaveFile>
#include <QString>

#include <charconv>
#include <memory>
#include <string>

class EcoStream;

// Writes rows straight into an EcoStream's buffer (see EcoStream::rows), making room once per
// row; the cursor and the end of the room stay in registers from row to row.
class RowCursor
{
public:
    RowCursor(char* out, char* limit) : m_out(out), m_limit(limit) {}

    // Room for a row of at most `size` bytes.
    inline void reserve(EcoStream& stream, size_t size);

    // Most bytes one number can take.
    static constexpr size_t NumberBound = 20;

    void put(char c) { *m_out++ = c; }
    template <size_t N>
    void put(const char (&text)[N])
    {
        std::memcpy(m_out, text, N - 1);
        m_out += N - 1;
    }
    Q_ALWAYS_INLINE void number(quint32 value) { m_out = EcoField::writeDecimal(m_out, value); }
    Q_ALWAYS_INLINE void quoted(const EcoField::Text& text) { m_out = EcoField::writeQuoted(m_out, text.data, text.size); }

private:
    friend class EcoStream;

    char* m_out;
    char* m_limit;
};

// Buffered output of one ECO file, written through QSaveFile: the file appears at its path in
// one step once it is complete, so the speech server reads the old file or the new one and never
// a part, and a failed write leaves the old file in place. Rows are formatted into a buffer of
// ChunkSize bytes, which is written to the file whenever the next row does not fit: the buffer
// stays in the processor's cache while the kernel copies it, a write of that size costs far less
// than formatting it, and the writer never holds more than one chunk however long the list (a row
// longer than a chunk gets a buffer of its size, for the rest of that file). Nothing is kept once
// the file is written. Every write is checked: a full RAM file system must not yield a truncated
// file.
class EcoStream
{
public:
    // Opens the file that will replace the one at `target`; isOk() tells whether it could.
    explicit EcoStream(const QString& target);
    ~EcoStream();

    EcoStream(const EcoStream&) = delete;
    EcoStream& operator=(const EcoStream&) = delete;

    bool isOk() const { return m_ok; }

    void append(const char* data, size_t size)
    {
        std::memcpy(room(size), data, size);
        m_used += size;
    }
    void append(const char* text) { append(text, std::strlen(text)); }

    void separator() { *room(1) = ';'; ++m_used; }
    void endRow() { *room(1) = '\n'; ++m_used; }
    // Starts a row with the update mode and the entry id: a;<id>
    void beginRow(quint64 id)
    {
        append("a;", 2);
        char* const out = room(RowCursor::NumberBound);
        m_used += size_t(std::to_chars(out, out + RowCursor::NumberBound, id).ptr - out);
    }

    // The quoted field form; an empty text writes nothing.
    void quoted(const char* data, size_t size)
    {
        char* const out = room(2 * size + 2);
        m_used += size_t(EcoField::writeQuoted(out, data, size) - out);
    }
    void quoted(const QByteArray& utf8) { quoted(utf8.constData(), size_t(utf8.size())); }
    void quoted(const std::string& bytes) { quoted(bytes.c_str(), bytes.size()); }
    void quoted(const QString& text)
    {
        if (!text.isEmpty())
            quoted(text.toUtf8());
    }

    // A cursor for rows written straight into the buffer; no other member may be used until the
    // cursor is handed back with endRows.
    RowCursor rows() { return RowCursor(m_data.get() + m_used, m_data.get() + m_capacity); }
    void endRows(const RowCursor& cursor) { m_used = size_t(cursor.m_out - m_data.get()); }
    Q_NEVER_INLINE void makeRoom(RowCursor& cursor, size_t size)
    {
        endRows(cursor);
        makeRoom(size);
        cursor = rows();
    }

    // Writes the rest and puts the file in place of the old one: the target path, or empty (and
    // logged as critical, the old file left as it was) when any of it failed: "Could not remove
    // old file: " when an old file is there and cannot be replaced, "Could not rename file: " when
    // the new one cannot be put in place, "Could not write file: " when its contents failed.
    QString commit();

private:
    // Small enough to stay in the processor's cache and, freed, below what the allocator hands
    // back to the system at once (128 KiB): each thread's arena keeps at most this much.
    static constexpr size_t ChunkSize = 64 * 1024;

    // Room for `size` more bytes at the write cursor.
    char* room(size_t size)
    {
        if (Q_UNLIKELY(m_capacity - m_used < size))
            makeRoom(size);
        return m_data.get() + m_used;
    }

    // Writes what is formatted so far, and takes a larger buffer when one row needs more.
    Q_NEVER_INLINE void makeRoom(size_t size);
    // Writes what is formatted so far and goes on from the start of the buffer; nothing more is
    // written once a write failed.
    void flush();
    void fail(const QString& error);

    std::unique_ptr<char[]> m_data;
    size_t m_capacity;
    size_t m_used = 0;
    QSaveFile m_file;
    bool m_ok = false;
    // The file could not be opened or put in place (not a failed write of its contents).
    bool m_failedToPlace = false;
    QString m_error;
};

inline void RowCursor::reserve(EcoStream& stream, size_t size)
{
    if (Q_UNLIKELY(size_t(m_limit - m_out) < size))
        stream.makeRoom(*this, size);
}

// Writes the header and the rows; the target path, or empty when the file could not be written.
template <typename RowWriter>
QString writeEcoFile(const QString& target, const char* header, RowWriter&& writeRows)
{
    EcoStream stream(target);
    if (stream.isOk()) {
        stream.append(header);
        writeRows(stream);
    }
    return stream.commit();
}

// Writes the rows of a list of records; format(stream, begin, end) formats those of [begin, end).
template <typename Record>
QString writeRecordListEcoFile(const QString& target, const char* header, const QList<Record>& records,
                               void (*format)(EcoStream&, typename QList<Record>::const_iterator,
                                              typename QList<Record>::const_iterator))
{
    return writeEcoFile(target, header,
                        [&records, format](EcoStream& stream) { format(stream, records.cbegin(), records.cend()); });
}
