/*
 * Converts a media type with its charset and boundary to and from header text, sharing the
 * parameter parser with the other header values. Parameters other than these two are dropped on
 * reading, so toLine() does not give them back.
 */
#include "services/http/httpheadercontenttype.h"

#include "services/http/private/httpheaderparameters_p.h"

const QByteArray HttpHeaderContentType::HeaderName = QByteArrayLiteral("Content-Type");

HttpHeaderContentType::HttpHeaderContentType() = default;

HttpHeaderContentType::HttpHeaderContentType(const QByteArray& mediaType, const QByteArray& charset)
    : m_mediaType(mediaType), m_charset(charset)
{
}

HttpHeaderContentType HttpHeaderContentType::fromLine(const QByteArray& value)
{
    QByteArray main;
    HttpHeaderParameters::Parameters parameters;
    if (!HttpHeaderParameters::parseParameters(value, &main, &parameters))
        return HttpHeaderContentType();
    const int slash = main.indexOf('/');
    // Exactly one '/' with text on both sides is needed: "/json" has slash 0, "text/" has it at
    // the last index, and "a/b/c" has a second one.
    if (slash <= 0 || slash == main.size() - 1 || main.indexOf('/', slash + 1) >= 0)
        return HttpHeaderContentType();
    HttpHeaderContentType result(main, HttpHeaderParameters::parameterValue(parameters, "charset"));
    result.m_boundary = HttpHeaderParameters::parameterValue(parameters, "boundary");
    return result;
}

QByteArray HttpHeaderContentType::toLine() const
{
    QByteArray line = m_mediaType;
    if (!m_charset.isEmpty())
        line += "; " + HttpHeaderParameters::formatParameter("charset", m_charset);
    if (!m_boundary.isEmpty())
        line += "; " + HttpHeaderParameters::formatParameter("boundary", m_boundary);
    return line;
}

bool HttpHeaderContentType::compare(const HttpHeaderContentType& other, bool mainParametersOnly) const
{
    // Charset names ignore case, so "UTF-8" equals "utf-8"; the boundary below is compared byte
    // for byte.
    if (m_mediaType.compare(other.m_mediaType, Qt::CaseInsensitive) != 0
        || m_charset.compare(other.m_charset, Qt::CaseInsensitive) != 0)
        return false;
    return mainParametersOnly || m_boundary == other.m_boundary;
}
