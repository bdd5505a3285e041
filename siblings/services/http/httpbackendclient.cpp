/*
 * Runs HTTP exchanges over the inherited connection: sendRequest() checks the request, drops stale
 * input, writes, and with reply processing on reads the reply through readReply() and signals it.
 * It does not connect by itself, so connectToBackend() or reconnectIfNeeded() must have succeeded
 * first. With reply processing off, the caller reads the reply.
 */
#include "services/http/httpbackendclient.h"

#include "services/http/httpreplyreader.h"
#include "services/http/private/httpbackendclient_p.h"
#include "services/private/logging_p.h"

#include <QDeadlineTimer>
#include <QDebug>

HttpBackendClient::HttpBackendClient(const QString& host, quint16 port, QObject* parent)
    : BackendClient(host, port, parent), d(new HttpBackendClientPrivate(this))
{
}

HttpBackendClient::~HttpBackendClient() = default;

HttpData HttpBackendClient::createHttpRequest(HttpMethod::Type method, const QString& url) const
{
    HttpData request;
    request.setMethod(method);
    request.setUrl(url);
    request.setVersion(QByteArrayLiteral("HTTP/1.1"));
    return request;
}

bool HttpBackendClient::sendRequest(const HttpData& request)
{
    const QStringList problems = request.problems();
    if (!problems.isEmpty()) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Refusing to send the request:" << problems;
        return false;
    }
    if (state() != QAbstractSocket::ConnectedState) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Not connected to the back end" << host() << port();
        return false;
    }
    // Has to come before write(), since bytes dropped later could belong to the new reply.
    discardPendingInput();
    if (!write(request.toRawData()))
        return false;
    // The signal goes out for an incomplete reply too; the true returned below vouches for the
    // writing alone.
    if (d->replyProcessing)
        Q_EMIT replyReceived(readReply(d->replyTimeout));
    return true;
}

HttpData HttpBackendClient::readReply(int msecs)
{
    HttpReplyReader reader(HttpReplyReader::Reply, d->maximumReplySize);
    // One limit covers all slices, so a slowly trickling reply cannot extend it.
    QDeadlineTimer deadline(msecs);
    while (reader.state() == HttpReplyReader::ReadingHeader || reader.state() == HttpReplyReader::ReadingBody) {
        if (waitForReadyRead(int(deadline.remainingTime()))) {
            reader.feed(read());
            continue;
        }
        // Reached once no bytes are buffered. The closed connection may itself mark the end of a
        // body without a length, so finish() tells the reader that nothing follows.
        if (state() == QAbstractSocket::UnconnectedState) {
            reader.finish();
            break;
        }
        if (deadline.hasExpired()) {
            qCWarning(lcKovPlatform) << Q_FUNC_INFO << "No complete reply within" << msecs << "ms";
            break;
        }
    }
    return reader.httpData();
}

void HttpBackendClient::disableReplyProcessing()
{
    d->replyProcessing = false;
}

void HttpBackendClient::enableReplyProcessing()
{
    d->replyProcessing = true;
}

bool HttpBackendClient::isReplyProcessingEnabled() const
{
    return d->replyProcessing;
}

int HttpBackendClient::replyTimeout() const
{
    return d->replyTimeout;
}

void HttpBackendClient::setReplyTimeout(int msecs)
{
    d->replyTimeout = msecs;
}

qint64 HttpBackendClient::maximumReplySize() const
{
    return d->maximumReplySize;
}

void HttpBackendClient::setMaximumReplySize(qint64 bytes)
{
    d->maximumReplySize = bytes;
}
