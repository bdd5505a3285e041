/*
 * Converts a disposition value between its header text and four byte strings. Reading and writing
 * both go through HttpHeaderParameters, so quoting and escaping stay in one place. An empty string
 * stands for a missing parameter throughout: fromLine() stores it and toLine() leaves it out.
 */
#include "services/http/httpheadercontentdisposition.h"

#include "services/http/httpdata.h"
#include "services/http/private/httpheaderparameters_p.h"

const QByteArray HttpHeaderContentDisposition::HeaderName = QByteArrayLiteral("Content-Disposition");

HttpHeaderContentDisposition::HttpHeaderContentDisposition() = default;

HttpHeaderContentDisposition::HttpHeaderContentDisposition(const QByteArray& type, const QByteArray& name,
                                                           const QByteArray& fileName, const QByteArray& size)
    : m_type(type), m_name(name), m_fileName(fileName), m_size(size)
{
}

HttpHeaderContentDisposition HttpHeaderContentDisposition::fromLine(const QByteArray& value)
{
    QByteArray main;
    HttpHeaderParameters::Parameters parameters;
    // The type must be a single token, so "form data; name=a" gives the empty value instead of a
    // half-filled one.
    if (!HttpHeaderParameters::parseParameters(value, &main, &parameters) || !HttpData::isValidHeaderName(main))
        return HttpHeaderContentDisposition();
    return HttpHeaderContentDisposition(main, HttpHeaderParameters::parameterValue(parameters, "name"),
                                        HttpHeaderParameters::parameterValue(parameters, "filename"),
                                        HttpHeaderParameters::parameterValue(parameters, "size"));
}

QByteArray HttpHeaderContentDisposition::toLine() const
{
    QByteArray line = m_type;
    // An empty type is not caught here: a value with only a name set would give a line starting
    // with "; ".
    if (!m_name.isEmpty())
        line += "; " + HttpHeaderParameters::formatParameter("name", m_name);
    if (!m_fileName.isEmpty())
        line += "; " + HttpHeaderParameters::formatParameter("filename", m_fileName);
    if (!m_size.isEmpty())
        line += "; " + HttpHeaderParameters::formatParameter("size", m_size);
    return line;
}

bool HttpHeaderContentDisposition::compare(const HttpHeaderContentDisposition& other,
                                           bool mainParametersOnly) const
{
    // Only the type ignores case; "Form-Data" equals "form-data", but the names "a" and "A"
    // differ.
    if (m_type.compare(other.m_type, Qt::CaseInsensitive) != 0 || m_name != other.m_name)
        return false;
    return mainParametersOnly || (m_fileName == other.m_fileName && m_size == other.m_size);
}
