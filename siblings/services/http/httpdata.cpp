/*
 * Turns a request or reply value into HTTP text and lists what makes a request unfit to send. The
 * method decides the form: Invalid gives a status line and Set-Cookie lines, another value a
 * request line, Host and a joined Cookie line. toRawHeader() checks nothing itself, so problems()
 * has to be consulted before writing. Both take the target from requestTarget(), so the text that
 * was checked is the text that goes out.
 */
#include "services/http/httpdata.h"

#include <QUrl>

namespace {

void registerHttpDataMetaTypes()
{
    qRegisterMetaType<HttpData>("HttpData");
}

bool isHttpTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

// Attributes after the first ";" are cut off: "id=5; Path=/" and "lang=en" give "id=5; lang=en".
// Lines left empty are skipped, so no stray separator appears.
QByteArray httpCookieHeader(const QList<QByteArray>& cookies)
{
    QByteArray header;
    for (const QByteArray& line : cookies) {
        const int end = line.indexOf(';');
        const QByteArray pair = (end < 0 ? line : line.left(end)).trimmed();
        if (pair.isEmpty())
            continue;
        if (!header.isEmpty())
            header += "; ";
        header += pair;
    }
    return header;
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerHttpDataMetaTypes)

HttpData::HttpData() = default;

// QMap looks keys up by exact case, so this scans instead. If two spellings were stored through
// headers(), the first in key order wins.
QByteArray HttpData::header(const QByteArray& name) const
{
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QByteArray();
}

bool HttpData::hasHeader(const QByteArray& name) const
{
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Other spellings are erased and the exact one is left for insert() to overwrite: setting
// "Content-Length" over "content-length" leaves one entry.
void HttpData::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto it = m_headers.begin(); it != m_headers.end();) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0 && it.key() != name)
            it = m_headers.erase(it);
        else
            ++it;
    }
    m_headers.insert(name, value);
}

// A URL ending in "/a?q=x y" gives "/a?q=x%20y"; one with neither path nor query gives "/", as the
// request line needs a target.
QByteArray HttpData::requestTarget() const
{
    const QUrl url(m_url);
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

bool HttpData::isValidHeaderName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (char c : name) {
        if (!isHttpTokenChar(c))
            return false;
    }
    return true;
}

bool HttpData::isValidHeaderValue(const QByteArray& value)
{
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

QStringList HttpData::problems() const
{
    QStringList problems;
    const QUrl url(m_url);
    if (HttpMethod::spelling(m_method).isEmpty())
        problems << QStringLiteral("no request method");
    if (!url.isValid() || url.host().isEmpty())
        problems << QStringLiteral("the URL has no host: %1").arg(m_url);
    // A space would end the target early in the request line. The check uses the encoded form, the
    // same one toRawHeader() writes.
    for (char c : requestTarget()) {
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7f) {
            problems << QStringLiteral("the request target holds a control character or space");
            break;
        }
    }
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
        // The name is percent-encoded in the message, so a CR or LF in it cannot break up the log
        // line.
        if (!isValidHeaderName(it.key()))
            problems << QStringLiteral("invalid header name %1").arg(QString::fromLatin1(it.key().toPercentEncoding()));
        if (!isValidHeaderValue(it.value()))
            problems << QStringLiteral("header %1 has a value with CR, LF or NUL").arg(QString::fromLatin1(it.key().toPercentEncoding()));
    }
    for (const QByteArray& cookie : m_cookies) {
        if (!isValidHeaderValue(cookie)) {
            problems << QStringLiteral("a cookie line holds CR, LF or NUL");
            break;
        }
    }
    // Compared as text, so "05" is reported for a body of 5 bytes.
    if (hasHeader("Content-Length") && header("Content-Length") != QByteArray::number(m_body.size()))
        problems << QStringLiteral("Content-Length %1 does not match the body of %2 bytes")
                        .arg(QString::fromLatin1(header("Content-Length").toPercentEncoding()))
                        .arg(m_body.size());
    if (hasHeader("Host") || hasHeader("Cookie") || hasHeader("Transfer-Encoding"))
        problems << QStringLiteral("Host, Cookie and Transfer-Encoding are written by the client");
    return problems;
}

QByteArray HttpData::toRawHeader() const
{
    QByteArray raw;
    const QByteArray version = m_version.isEmpty() ? QByteArrayLiteral("HTTP/1.1") : m_version;
    if (m_method != HttpMethod::Invalid) {
        raw += HttpMethod::spelling(m_method) + ' ' + requestTarget() + ' ' + version + "\r\n";
        const QUrl url(m_url);
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        // host() returns an IPv6 address without its brackets; they are needed to tell its colons
        // from the port's: "::1" with port 8080 becomes "[::1]:8080".
        if (host.contains(':'))
            host = '[' + host + ']';
        if (url.port() != -1)
            host += ':' + QByteArray::number(url.port());
        raw += "Host: " + host + "\r\n";
    } else {
        raw += version + ' ' + QByteArray::number(m_statusCode) + ' ' + m_reasonPhrase + "\r\n";
    }
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        raw += it.key() + ": " + it.value() + "\r\n";
    if (m_method != HttpMethod::Invalid) {
        // An empty POST or PUT still gets "Content-Length: 0", which tells the server that no body
        // follows.
        if (!hasHeader("Content-Length")
            && (!m_body.isEmpty() || m_method == HttpMethod::Post || m_method == HttpMethod::Put))
            raw += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        const QByteArray cookies = httpCookieHeader(m_cookies);
        if (!cookies.isEmpty())
            raw += "Cookie: " + cookies + "\r\n";
    } else {
        for (const QByteArray& cookie : m_cookies)
            raw += "Set-Cookie: " + cookie + "\r\n";
    }
    raw += "\r\n";
    return raw;
}

QByteArray HttpData::toRawData() const
{
    return toRawHeader() + m_body;
}

// "?" is chosen while the result is empty, "&" after that: ("a", "1&2") and ("b", "") give
// "?a=1%262&b=".
QByteArray HttpData::queryString(const QList<QPair<QByteArray, QByteArray>>& items)
{
    QByteArray query;
    for (const auto& item : items) {
        query += query.isEmpty() ? '?' : '&';
        query += item.first.toPercentEncoding() + '=' + item.second.toPercentEncoding();
    }
    return query;
}
