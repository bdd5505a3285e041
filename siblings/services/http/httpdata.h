// One HTTP request or reply, in our stand-in for libKovServices. Include as
// "services/http/httpdata.h".
//
// A request is made by HttpBackendClient::createHttpRequest(), filled through headers(),
// setBody() and setCookies(), and written by toRawData(). A reply comes from HttpReplyReader or
// fromRawData(); its header names are stored in lower case, repeated headers are joined with
// ", ", and every "Set-Cookie" line goes to cookies() instead of the header map.
//
// Raw form of a request: the request line ("POST /path?query HTTP/1.1"), "Host", then the header
// map in its (sorted) order, then one "Cookie" header made of the name=value pair of each cookie
// line (its text before the first ";"), joined with "; ". A "Content-Length" is added when the
// map has none and the request has a body or is a POST or PUT. The request target is the URL's
// path and query in encoded form (a space in a query value goes out as %20).
//
// problems() lists why a request must not be sent (CR, LF or NUL in a header name, value or
// cookie line, a name that is not an HTTP token, a "Content-Length" that disagrees with the
// body, a URL without a host, a "Host", "Cookie" or "Transfer-Encoding" header, which the client
// writes itself); HttpBackendClient::sendRequest refuses such a request.
//
// A plain value type: copy it freely, use it from any thread (one copy per thread).
#pragma once

#include "services/http/httpmethod.h"
#include "services/kovservices_export.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>

class KOVSERVICES_EXPORT HttpData
{
public:
    using Headers = QMap<QByteArray, QByteArray>;

    HttpData();

    // Requests.
    HttpMethod::Type method() const { return m_method; }
    void setMethod(HttpMethod::Type method) { m_method = method; }
    QString url() const { return m_url; }
    void setUrl(const QString& url) { m_url = url; }
    // The request line's target ("/path?query"), as toRawHeader() writes it.
    QByteArray requestTarget() const;

    // Replies.
    int statusCode() const { return m_statusCode; }
    void setStatusCode(int code) { m_statusCode = code; }
    QByteArray reasonPhrase() const { return m_reasonPhrase; }
    void setReasonPhrase(const QByteArray& reason) { m_reasonPhrase = reason; }

    // Both.
    QByteArray version() const { return m_version; }
    void setVersion(const QByteArray& version) { m_version = version; }
    Headers& headers() { return m_headers; }
    const Headers& headers() const { return m_headers; }
    void setHeaders(const Headers& headers) { m_headers = headers; }
    // The value of a header, its name compared without case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // Sets a header, replacing any header of that name in another case.
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray body() const { return m_body; }
    void setBody(const QByteArray& body) { m_body = body; }
    QList<QByteArray> cookies() const { return m_cookies; }
    void setCookies(const QList<QByteArray>& cookies) { m_cookies = cookies; }
    void addCookie(const QByteArray& cookie) { m_cookies.append(cookie); }

    // Reading state, set by the reader: the header has been read whole / the message is whole.
    bool isHeaderComplete() const { return m_headerComplete; }
    void setHeaderComplete(bool complete) { m_headerComplete = complete; }
    bool isComplete() const { return m_complete; }
    void setComplete(bool complete) { m_complete = complete; }
    // The bytes could not be read as HTTP (malformed, or larger than the reader allows).
    bool hasError() const { return !m_errorString.isEmpty(); }
    QString errorString() const { return m_errorString; }
    void setErrorString(const QString& error) { m_errorString = error; }

    // Why this request must not be sent; empty when it may.
    QStringList problems() const;

    QByteArray toRawHeader() const;
    QByteArray toRawData() const;

    // Parses the bytes received so far. `request`: read a request instead of a reply.
    // `endOfStream`: no more bytes follow, so a reply whose body runs to the end of the stream
    // is complete. The whole buffer is read again on every call and the reader's default size
    // limit applies; HttpReplyReader reads a growing buffer once.
    static HttpData fromRawData(const QByteArray& raw, bool request = false,
                                bool endOfStream = false);

    // "?key=value&key=value" with every key and value percent-encoded (all but RFC 3986's
    // unreserved characters), so that a value holding "&", "=", "#", a space or CR LF stays one
    // value. Empty for no items.
    static QByteArray queryString(const QList<QPair<QByteArray, QByteArray>>& items);

    // RFC 7230 token characters only, at least one.
    static bool isValidHeaderName(const QByteArray& name);
    // No CR, LF or NUL.
    static bool isValidHeaderValue(const QByteArray& value);

private:
    HttpMethod::Type m_method = HttpMethod::Invalid;
    QString m_url;
    int m_statusCode = 0;
    QByteArray m_reasonPhrase;
    QByteArray m_version;
    Headers m_headers;
    QByteArray m_body;
    QList<QByteArray> m_cookies;
    bool m_headerComplete = false;
    bool m_complete = false;
    QString m_errorString;
};

Q_DECLARE_METATYPE(HttpData)
