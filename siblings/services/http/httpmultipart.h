// Reader of a multipart HTTP body (RFC 2046, as in multipart/form-data replies), in our
// stand-in for libKovServices. Include as "services/http/httpmultipart.h".
//
// fromData() reads the body of a reply whose "Content-Type" is multipart/* with a boundary: the
// preamble and epilogue are skipped, every part's header lines (CRLF-ended, names kept in lower
// case) and data are taken as they stand. It fails with a warning, and gives no parts, when the
// type or boundary is missing, a delimiter line or header line is malformed, a part repeats a
// header, there are no parts or more than 1000, or the close delimiter is missing (a truncated
// body). Parts are selected by the "name" parameter of their "Content-Disposition".
//
// HttpHeaders::get<H>() and check<H>(expected) read and check one header with a header value
// class (HttpHeaderContentType, HttpHeaderContentDisposition): a missing header warns "Could not
// find header <name>" and gives H's empty value; a check compares the main parameters only and
// warns "Received header <name> with value ... when ... was expected" when they differ.
//
// Plain value types.
#pragma once

#include "services/http/httpdata.h"
#include "services/kovservices_export.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QLoggingCategory>
#include <QMap>

#include <utility>

class KOVSERVICES_EXPORT HttpMultiPart
{
public:
    // The stand-in's log category ("kov.platform"), for the header checks below.
    static const QLoggingCategory& logCategory();

    class HttpHeaders
    {
    public:
        HttpHeaders() = default;
        explicit HttpHeaders(const QMap<QByteArray, QByteArray>& values) : m_values(values) {}

        // Names in lower case.
        const QMap<QByteArray, QByteArray>& values() const { return m_values; }
        QByteArray value(const QByteArray& name) const { return m_values.value(name.toLower()); }
        bool contains(const QByteArray& name) const { return m_values.contains(name.toLower()); }

        template<class H>
        H get() const
        {
            const auto it = m_values.constFind(H::HeaderName.toLower());
            if (it == m_values.cend()) {
                qCWarning(HttpMultiPart::logCategory) << Q_FUNC_INFO << "Could not find header" << H::HeaderName;
                return H();
            }
            return H::fromLine(it.value());
        }

        template<class H>
        bool check(const H& expected) const
        {
            const H received = get<H>();
            if (received.compare(expected, true))
                return true;
            qCWarning(HttpMultiPart::logCategory) << Q_FUNC_INFO << "Received header " << H::HeaderName << " with value"
                       << received.toLine() << "when" << expected.toLine() << "was expected";
            return false;
        }

    private:
        QMap<QByteArray, QByteArray> m_values;
    };

    class HttpPart
    {
    public:
        HttpPart() = default;
        HttpPart(const HttpHeaders& headers, const QByteArray& data) : m_headers(headers), m_data(data) {}

        const HttpHeaders& headers() const { return m_headers; }
        QByteArray data() const { return m_data; }

    private:
        HttpHeaders m_headers;
        QByteArray m_data;
    };

    static constexpr int MaximumParts = 1000;

    HttpMultiPart();

    static std::pair<bool, HttpMultiPart> fromData(const HttpData& reply);
    // The same for a body and its "Content-Type" value.
    static std::pair<bool, HttpMultiPart> fromBody(const QByteArray& contentType, const QByteArray& body);

    QList<HttpPart> parts() const { return m_parts; }
    // The parts whose "Content-Disposition" names `name` (exactly), in order.
    QList<HttpPart> getParts(const QByteArray& name) const;

private:
    QList<HttpPart> m_parts;
};
