/*
 * Splits a multipart body into parts by searching for its boundary. fromData() takes the type and
 * body out of a reply and hands them to fromBody(), which finds each delimiter, lets
 * readPartHeaders() read the header lines, and takes the bytes up to the next delimiter as data.
 * An error anywhere discards the parts read so far. getParts() reads the disposition header of
 * each part anew on every call.
 */
#include "services/http/httpmultipart.h"

#include "services/http/httpheadercontentdisposition.h"
#include "services/http/httpheadercontenttype.h"
#include "services/private/logging_p.h"

namespace {

constexpr int MaximumPartHeaderLines = 50;

// Returns false so that a helper can return it directly; fromBody() instead uses a comma
// expression to log and then return its failed pair.
bool fail(const char* reason)
{
    qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Could not read the multipart body:" << reason;
    return false;
}

// Reads the header lines of a part from `pos` up to and including the empty line.
bool readPartHeaders(const QByteArray& body, int end, int* pos, QMap<QByteArray, QByteArray>* headers)
{
    for (int lines = 0;; ++lines) {
        const int lineEnd = body.indexOf("\r\n", *pos);
        // The empty line must end within the part; without this bound a part lacking one would
        // read on into the next part.
        if (lineEnd < 0 || lineEnd + 2 > end)
            return fail("a part's header is not terminated");
        const QByteArray line = body.mid(*pos, lineEnd - *pos);
        *pos = lineEnd + 2;
        if (line.isEmpty())
            return true;
        // Tested after the empty line, so a part with exactly 50 header lines still passes.
        if (lines >= MaximumPartHeaderLines)
            return fail("a part has too many header lines");
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon).toLower();
        if (colon <= 0 || !HttpData::isValidHeaderName(name))
            return fail("malformed header line in a part");
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!HttpData::isValidHeaderValue(value))
            return fail("a part's header holds a control character");
        if (headers->contains(name))
            return fail("a part repeats a header");
        headers->insert(name, value);
    }
}

} // namespace

HttpMultiPart::HttpMultiPart() = default;

std::pair<bool, HttpMultiPart> HttpMultiPart::fromData(const HttpData& reply)
{
    return fromBody(reply.header(HttpHeaderContentType::HeaderName), reply.body());
}

std::pair<bool, HttpMultiPart> HttpMultiPart::fromBody(const QByteArray& contentType, const QByteArray& body)
{
    const std::pair<bool, HttpMultiPart> failed(false, HttpMultiPart());
    const HttpHeaderContentType type = HttpHeaderContentType::fromLine(contentType);
    if (!type.mediaType().toLower().startsWith("multipart/"))
        return fail("the body is not multipart"), failed;
    const QByteArray boundary = type.boundary();
    // RFC 2046 limits a boundary to 70 characters.
    if (boundary.isEmpty() || boundary.size() > 70)
        return fail("no valid boundary"), failed;

    const QByteArray delimiter = "--" + boundary;
    const QByteArray innerDelimiter = "\r\n" + delimiter;
    // The first delimiter starts the body or follows a preamble's line break.
    int pos;
    if (body.startsWith(delimiter)) {
        pos = delimiter.size();
    } else {
        pos = body.indexOf(innerDelimiter);
        if (pos < 0)
            return fail("no delimiter"), failed;
        pos += innerDelimiter.size();
    }

    HttpMultiPart result;
    for (;;) {
        // Here pos is just behind a delimiter, where "--" marks the closing one. Whatever follows
        // it is the epilogue and is not looked at.
        if (body.mid(pos, 2) == "--") {
            if (result.m_parts.isEmpty())
                return fail("no parts"), failed;
            return std::make_pair(true, result);
        }
        // Spaces and tabs may pad the delimiter line. Other text fails below, so with boundary "B"
        // a line "--Bx" is an error, not data.
        while (pos < body.size() && (body.at(pos) == ' ' || body.at(pos) == '\t'))
            ++pos;
        if (body.mid(pos, 2) != "\r\n")
            return fail("malformed delimiter line"), failed;
        pos += 2;
        if (result.m_parts.size() >= MaximumParts)
            return fail("too many parts"), failed;
        const int next = body.indexOf(innerDelimiter, pos);
        if (next < 0)
            return fail("a part is not closed (truncated body)"), failed;
        QMap<QByteArray, QByteArray> headers;
        // The limit is next + 2 because the line break that starts the next delimiter may also be
        // the part's empty line, when the part has no data. Then pos ends at next + 2, and the
        // qMin below sets the data start back to next, giving length 0 instead of -2.
        if (!readPartHeaders(body, next + 2, &pos, &headers))
            return failed;
        // A part without header lines has its empty line right at the start.
        const int dataStart = qMin(pos, next);
        result.m_parts.append(HttpPart(HttpHeaders(headers), body.mid(dataStart, next - dataStart)));
        pos = next + innerDelimiter.size();
    }
}

QList<HttpMultiPart::HttpPart> HttpMultiPart::getParts(const QByteArray& name) const
{
    QList<HttpPart> selected;
    for (const HttpPart& part : m_parts) {
        const QByteArray line = part.headers().value(HttpHeaderContentDisposition::HeaderName);
        // A part without the header is skipped, but one whose header is unreadable or has no name
        // matches an empty `name`.
        if (!line.isEmpty() && HttpHeaderContentDisposition::fromLine(line).name() == name)
            selected.append(part);
    }
    return selected;
}

// Gives the templates in the public header access to a category that is declared in a private one.
const QLoggingCategory& HttpMultiPart::logCategory()
{
    return lcKovPlatform();
}
