/*
 * Reads one HTTP/1.x message from bytes that arrive in pieces of any size. feed() adds them to
 * m_pending and runs process(), which takes header lines and then hands over to processBody(); all
 * progress is kept in members, so reading resumes wherever the last piece ended. headerFinished()
 * decides how the body is delimited. finish() must be called when the stream ends, since some
 * replies end only there. Every error goes through fail(), after which further input is ignored
 * until reset().
 */
#include "services/http/httpreplyreader.h"
#include "services/private/logging_p.h"

#include <QDebug>

namespace {

constexpr int MaximumChunkLine = 1024;
constexpr int MaximumStartLine = 8 * 1024;

// Accepts digits only, so a sign or a space fails, and leaves *value alone on failure.
bool parseHttpDecimal(const QByteArray& text, qint64* value)
{
    // Eighteen digits stay below 10^18 and so fit a qint64; nineteen could overflow.
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

bool parseHttpHex(const QByteArray& text, qint64* value)
{
    // Fifteen hex digits stay below 2^60, so the sum cannot overflow a qint64.
    if (text.isEmpty() || text.size() > 15)
        return false;
    qint64 result = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        result = result * 16 + digit;
    }
    *value = result;
    return true;
}

QByteArray trimmedHeaderSpaces(const QByteArray& text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && (text.at(begin) == ' ' || text.at(begin) == '\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == ' ' || text.at(end - 1) == '\t'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

HttpReplyReader::HttpReplyReader(Mode mode, qint64 maximumSize)
    : m_mode(mode), m_maximumSize(maximumSize)
{
}

// Keeps the mode and the size limit; any data, error and unread bytes are dropped.
void HttpReplyReader::reset()
{
    *this = HttpReplyReader(m_mode, m_maximumSize);
}

HttpReplyReader::State HttpReplyReader::feed(const QByteArray& bytes)
{
    if (m_state == Failed || bytes.isEmpty())
        return m_state;
    m_received += bytes.size();
    // When everything was read, the buffer is replaced instead of growing; otherwise the unread
    // rest, such as half a line, must stay in front of the new bytes.
    if (m_offset == m_pending.size()) {
        m_pending = bytes;
        m_offset = 0;
    } else {
        m_pending.append(bytes);
    }
    if (m_state != Complete) {
        process();
        // Applies only to a message still unfinished after this piece, so bytes following a
        // complete message do not make it fail.
        if (m_state != Complete && m_state != Failed && m_received > m_maximumSize)
            fail(QStringLiteral("The message is larger than %1 bytes").arg(m_maximumSize));
    }
    // Drop what has been read, so that a long body does not keep its bytes twice.
    if (m_state != Complete && m_offset > 0 && m_offset >= m_pending.size() / 2) {
        m_pending.remove(0, m_offset);
        m_offset = 0;
    }
    return m_state;
}

HttpReplyReader::State HttpReplyReader::finish()
{
    // A body without a length is ended by the close of the stream itself; for the other kinds the
    // end comes too early and is an error.
    if (m_state == ReadingBody && m_bodyMode == UntilClose)
        m_state = Complete;
    else if (m_state == ReadingHeader || m_state == ReadingBody)
        fail(QStringLiteral("The stream ended before the message was complete"));
    return m_state;
}

// Can be called at any time: the body is kept apart from m_data until here, and the flags tell how
// far the message was read.
HttpData HttpReplyReader::httpData() const
{
    HttpData data = m_data;
    data.setHeaderComplete(isHeaderComplete());
    data.setComplete(isComplete());
    data.setErrorString(m_error);
    data.setBody(m_body);
    return data;
}

// Drops the buffered input and the partial body, but m_data keeps the header fields read so far.
// Callers must return at once, as the offset they worked with is gone.
void HttpReplyReader::fail(const QString& error)
{
    qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Could not read the HTTP message:" << error;
    m_state = Failed;
    m_error = error;
    m_pending.clear();
    m_offset = 0;
    m_body.clear();
}

// False means either that the line is still incomplete or that it failed, and m_state tells which.
// An incomplete line leaves m_offset in place and is searched again on the next feed(). A bare
// '\n' ends a line as well as "\r\n" does.
bool HttpReplyReader::takeLine(QByteArray* line, int maximum)
{
    const int end = m_pending.indexOf('\n', m_offset);
    if (end < 0) {
        if (m_pending.size() - m_offset > maximum)
            fail(QStringLiteral("A line is longer than %1 bytes").arg(maximum));
        return false;
    }
    // The limit counts a '\r' but not the '\n'.
    if (end - m_offset > maximum) {
        fail(QStringLiteral("A line is longer than %1 bytes").arg(maximum));
        return false;
    }
    int length = end - m_offset;
    if (length > 0 && m_pending.at(m_offset + length - 1) == '\r')
        --length;
    *line = m_pending.mid(m_offset, length);
    // For "abc\r\n" the line is "abc", while 5 bytes are counted and skipped.
    m_headerBytes += end + 1 - m_offset;
    m_offset = end + 1;
    return true;
}

void HttpReplyReader::process()
{
    while (m_state == ReadingHeader) {
        // A line may use up all the room, and its '\n' then takes the count one over the limit, so
        // room can be -1; qMax below turns that into 0.
        const int room = MaximumHeaderSize - m_headerBytes;
        QByteArray line;
        if (!takeLine(&line, qMax(0, qMin(room, m_startLineRead ? room : MaximumStartLine)))) {
            // Catches a count already over the limit when no further bytes are waiting, which
            // takeLine() does not report.
            if (m_state != Failed && m_headerBytes + (m_pending.size() - m_offset) > MaximumHeaderSize)
                fail(QStringLiteral("The header is larger than %1 bytes").arg(MaximumHeaderSize));
            return;
        }
        if (!m_startLineRead) {
            // Empty lines before a message are tolerated (RFC 7230, 3.5).
            if (line.isEmpty())
                continue;
            if (!parseStartLine(line))
                return;
            m_startLineRead = true;
        } else if (line.isEmpty()) {
            if (!headerFinished())
                return;
        } else {
            if (++m_headerLines > MaximumHeaderLines) {
                fail(QStringLiteral("The header has more than %1 lines").arg(MaximumHeaderLines));
                return;
            }
            if (!readHeaderField(line))
                return;
        }
    }
    if (m_state == ReadingBody)
        processBody();
}

bool HttpReplyReader::parseStartLine(const QByteArray& line)
{
    if (m_mode == Request) {
        // Exactly two single spaces are needed: "GET /a HTTP/1.1" gives three parts, while a
        // doubled space gives a fourth, empty one and fails.
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/1.") || parts.at(1).isEmpty()) {
            fail(QStringLiteral("Malformed request line"));
            return false;
        }
        const HttpMethod::Type method = HttpMethod::fromName(parts.at(0));
        if (method == HttpMethod::Invalid) {
            fail(QStringLiteral("Unknown request method"));
            return false;
        }
        m_data.setMethod(method);
        m_data.setUrl(QString::fromLatin1(parts.at(1)));
        m_data.setVersion(parts.at(2));
        return true;
    }
    // "HTTP/1.1 200 OK"; the reason may be empty or missing.
    const int firstSpace = line.indexOf(' ');
    const QByteArray version = line.left(firstSpace);
    // The position is tested first, so that at(7) is within the version: "HTTP/1.1" has eight
    // characters, with the space at index 8.
    if (firstSpace != 8 || !version.startsWith("HTTP/1.")
        || (version.at(7) != '0' && version.at(7) != '1')) {
        fail(QStringLiteral("Malformed status line"));
        return false;
    }
    // In "HTTP/1.1 200 OK" the code is at 9 to 11, the space at 12 and the reason from 13; for
    // "HTTP/1.1 200" the reason is simply empty.
    const QByteArray code = line.mid(9, 3);
    qint64 status = 0;
    if (code.size() != 3 || !parseHttpDecimal(code, &status) || status < 100 || status > 599
        || (line.size() > 12 && line.at(12) != ' ')) {
        fail(QStringLiteral("Malformed status line"));
        return false;
    }
    m_data.setVersion(version);
    m_data.setStatusCode(int(status));
    m_data.setReasonPhrase(line.mid(13));
    return true;
}

bool HttpReplyReader::readHeaderField(const QByteArray& line)
{
    // at(0) needs a line that is not empty; process() sends empty lines to headerFinished()
    // instead.
    if (line.at(0) == ' ' || line.at(0) == '\t') {
        fail(QStringLiteral("Folded header lines are not accepted"));
        return false;
    }
    const int colon = line.indexOf(':');
    const QByteArray name = line.left(colon).toLower();
    if (colon <= 0 || !HttpData::isValidHeaderName(name)) {
        fail(QStringLiteral("Malformed header line"));
        return false;
    }
    const QByteArray value = trimmedHeaderSpaces(line.mid(colon + 1));
    if (!HttpData::isValidHeaderValue(value)) {
        fail(QStringLiteral("A header value holds a control character"));
        return false;
    }
    // Cookies are kept one by one because their values may hold commas, as in an Expires date, and
    // could not be split again once joined.
    if (name == "set-cookie") {
        m_data.addCookie(value);
        return true;
    }
    // Repeated fields are joined with ", ". Two Content-Length fields of 5 thus become "5, 5",
    // which headerFinished() rejects as malformed.
    HttpData::Headers& headers = m_data.headers();
    auto it = headers.find(name);
    if (it == headers.end())
        headers.insert(name, value);
    else
        it.value() += ", " + value;
    return true;
}

bool HttpReplyReader::headerFinished()
{
    const int status = m_data.statusCode();
    // 101 is left out because no second reply follows it; it ends below as a message without a
    // body.
    if (m_mode == Reply && status >= 100 && status < 200 && status != 101) {
        // An interim reply; the real one follows.
        m_data = HttpData();
        // m_headerBytes is not set back, so a run of interim replies shares one MaximumHeaderSize
        // and cannot go on without end.
        m_startLineRead = false;
        m_headerLines = 0;
        return true;
    }
    const HttpData::Headers& headers = m_data.headers();
    const bool hasLength = headers.contains("content-length");
    const bool hasCoding = headers.contains("transfer-encoding");
    m_state = ReadingBody;
    if (m_mode == Reply && (status < 200 || status == 204 || status == 304)) {
        m_bodyMode = NoBody;
    } else if (hasCoding) {
        // With both fields present the end of the body would be ambiguous, so neither is
        // preferred.
        if (hasLength) {
            fail(QStringLiteral("The message has both a length and a transfer coding"));
            return false;
        }
        if (trimmedHeaderSpaces(headers.value("transfer-encoding")).toLower() != "chunked") {
            fail(QStringLiteral("Unsupported transfer coding"));
            return false;
        }
        m_bodyMode = Chunked;
        m_chunkState = ChunkSize;
    } else if (hasLength) {
        qint64 length = 0;
        if (!parseHttpDecimal(headers.value("content-length"), &length)) {
            fail(QStringLiteral("Malformed Content-Length"));
            return false;
        }
        // The limit covers header and body together, and is checked before any body byte is
        // stored.
        if (length > m_maximumSize - m_headerBytes) {
            fail(QStringLiteral("The message is larger than %1 bytes").arg(m_maximumSize));
            return false;
        }
        // A length of 0 must become NoBody: processBody() waits for a byte before it looks at
        // m_remaining and would not complete.
        m_bodyMode = length > 0 ? Length : NoBody;
        m_remaining = length;
    } else {
        // A request with neither field has no body, while a reply then runs until the stream
        // closes.
        m_bodyMode = m_mode == Reply ? UntilClose : NoBody;
    }
    if (m_bodyMode == NoBody)
        m_state = Complete;
    return true;
}

// Goes round until the body is complete, fails or needs more input. For "5\r\nhello\r\n0\r\n\r\n"
// the chunk states go from size to data, to the line break after it, to a size of 0 and to the
// trailer, leaving "hello" as the body.
void HttpReplyReader::processBody()
{
    while (m_state == ReadingBody) {
        const int available = m_pending.size() - m_offset;
        switch (m_bodyMode) {
        case NoBody:
            m_state = Complete;
            return;
        case UntilClose:
        case Length: {
            if (available == 0)
                return;
            const int take = m_bodyMode == UntilClose ? available : int(qMin<qint64>(available, m_remaining));
            // Reserves the whole body once; headerFinished() has already held the length against
            // m_maximumSize.
            if (m_body.isEmpty() && m_bodyMode == Length)
                m_body.reserve(int(m_remaining));
            m_body.append(m_pending.constData() + m_offset, take);
            m_offset += take;
            if (m_bodyMode == Length) {
                m_remaining -= take;
                if (m_remaining == 0)
                    m_state = Complete;
            }
            if (m_bodyMode == UntilClose)
                return;
            break;
        }
        case Chunked:
            switch (m_chunkState) {
            case ChunkSize: {
                QByteArray line;
                if (!takeLine(&line, MaximumChunkLine))
                    return;
                // Chunk extensions are ignored: "1a;x=1" gives a size of 26.
                const int extension = line.indexOf(';');
                qint64 size = 0;
                if (!parseHttpHex(trimmedHeaderSpaces(extension < 0 ? line : line.left(extension)), &size)) {
                    fail(QStringLiteral("Malformed chunk size"));
                    return;
                }
                // m_received - available is what was read before this size line. With a maximum of
                // 1000, 300 received and 100 available, 200 are used up and a chunk of up to 800
                // passes.
                if (size > m_maximumSize - m_received + available || size > m_maximumSize) {
                    fail(QStringLiteral("The message is larger than %1 bytes").arg(m_maximumSize));
                    return;
                }
                m_remaining = size;
                m_chunkState = size == 0 ? Trailer : ChunkData;
                break;
            }
            case ChunkData: {
                if (available == 0)
                    return;
                const int take = int(qMin<qint64>(available, m_remaining));
                m_body.append(m_pending.constData() + m_offset, take);
                m_offset += take;
                m_remaining -= take;
                if (m_remaining == 0)
                    m_chunkState = ChunkDataEnd;
                break;
            }
            case ChunkDataEnd: {
                QByteArray line;
                // Two bytes are enough for the line break; any data beyond the stated size fails
                // here without waiting for a '\n'.
                if (!takeLine(&line, 2))
                    return;
                if (!line.isEmpty()) {
                    fail(QStringLiteral("A chunk does not end where its size says"));
                    return;
                }
                m_chunkState = ChunkSize;
                break;
            }
            case Trailer: {
                QByteArray line;
                if (!takeLine(&line, MaximumChunkLine))
                    return;
                // Trailer fields are read and dropped, not added to the headers. Their lines count
                // on from the header's own, so both share MaximumHeaderLines.
                if (line.isEmpty()) {
                    m_state = Complete;
                    return;
                }
                if (++m_headerLines > MaximumHeaderLines) {
                    fail(QStringLiteral("The header has more than %1 lines").arg(MaximumHeaderLines));
                    return;
                }
                break;
            }
            }
            break;
        }
    }
}

// HttpData's parse runs a reader, so it lives with the reader: HttpData, which the reader builds,
// never calls back into it.
HttpData HttpData::fromRawData(const QByteArray& raw, bool request, bool endOfStream)
{
    HttpReplyReader reader(request ? HttpReplyReader::Request : HttpReplyReader::Reply);
    reader.feed(raw);
    // Without this a reply that runs until the close stays incomplete, and a cut-off message is
    // returned as unfinished instead of failed.
    if (endOfStream)
        reader.finish();
    return reader.httpData();
}
