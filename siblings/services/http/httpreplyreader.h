// Incremental reader of one HTTP message, in our stand-in for libKovServices. Include as
// "services/http/httpreplyreader.h".
//
// Feed it the bytes of a reply as they arrive; it reads the header once, then the body up to
// the length the header announces ("Content-Length", or the chunks of "Transfer-Encoding:
// chunked"), and never reads a byte twice. A reply with neither runs to the end of the stream
// (finish()); 1xx, 204 and 304 replies have no body; interim 1xx replies are skipped.
//
// Limits: a message larger than maximumSize() (received bytes, header included; a
// "Content-Length" above it fails at once), a header of more than 64 KiB or 200 lines, or a
// chunk-size line of more than 1 KiB fails the read with a warning. Bytes after the end of the
// message are kept apart (surplus()), never taken into it.
//
// Malformed input (status line, header line, length, chunk framing, an unsupported transfer
// coding, both a length and chunking) fails with a warning; after a failure
// further bytes are ignored and the body read so far is dropped. The reader is a plain value:
// one per thread.
#pragma once

#include "services/http/httpdata.h"
#include "services/kovservices_export.h"

#include <QByteArray>
#include <QString>

class KOVSERVICES_EXPORT HttpReplyReader
{
public:
    enum State { ReadingHeader, ReadingBody, Complete, Failed };
    enum Mode { Reply, Request };

    static constexpr qint64 DefaultMaximumSize = 16 * 1024 * 1024;
    static constexpr int MaximumHeaderSize = 64 * 1024;
    static constexpr int MaximumHeaderLines = 200;

    explicit HttpReplyReader(Mode mode = Reply, qint64 maximumSize = DefaultMaximumSize);

    void setMaximumSize(qint64 bytes) { m_maximumSize = bytes; }
    qint64 maximumSize() const { return m_maximumSize; }

    State feed(const QByteArray& bytes);
    // No more bytes follow: completes a body that runs to the end of the stream, fails a message
    // that is still unfinished.
    State finish();
    void reset();

    State state() const { return m_state; }
    bool isHeaderComplete() const { return m_state == ReadingBody || m_state == Complete; }
    bool isComplete() const { return m_state == Complete; }
    bool hasFailed() const { return m_state == Failed; }
    QString errorString() const { return m_error; }
    qint64 bytesReceived() const { return m_received; }
    // Bytes that arrived after the end of the message.
    QByteArray surplus() const { return m_state == Complete ? m_pending.mid(m_offset) : QByteArray(); }

    // The message as read so far, with its reading state.
    HttpData httpData() const;

private:
    enum BodyMode { NoBody, Length, Chunked, UntilClose };
    enum ChunkState { ChunkSize, ChunkData, ChunkDataEnd, Trailer };

    void process();
    bool takeLine(QByteArray* line, int maximum);
    bool parseStartLine(const QByteArray& line);
    bool readHeaderField(const QByteArray& line);
    bool headerFinished();
    void processBody();
    void fail(const QString& error);

    Mode m_mode;
    qint64 m_maximumSize;
    State m_state = ReadingHeader;
    QString m_error;
    qint64 m_received = 0;

    QByteArray m_pending; // unread bytes from m_offset on
    int m_offset = 0;
    int m_headerBytes = 0;
    int m_headerLines = 0;
    bool m_startLineRead = false;

    HttpData m_data;
    QByteArray m_body;
    BodyMode m_bodyMode = NoBody;
    qint64 m_remaining = 0;
    ChunkState m_chunkState = ChunkSize;
};
