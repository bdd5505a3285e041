// HTTP over one back-end connection, in our stand-in for libKovServices. Include as
// "services/http/httpbackendclient.h".
//
// createHttpRequest() makes a request (HttpData) for a method and URL; sendRequest() refuses a
// request whose problems() are not empty (header names or values with CR or LF, ...) with a
// warning, drops bytes left over from an earlier reply, and writes it (HTTP/1.1, the connection
// kept open). Method type 2 is POST.
//
// Replies: with reply processing on (the default) sendRequest() also reads the reply, at most
// replyTimeout() ms, and emits replyReceived(). disableReplyProcessing() leaves the reply to
// the caller, who reads it with readReply(), or slice by slice with waitForReadyRead()/read()
// into an HttpReplyReader. Replies larger than maximumReplySize() fail with a warning.
//
// Threading as BackendClient: any thread, one at a time (OffboardServices::httpClientMutex()).
#pragma once

#include "services/http/backendclient.h"
#include "services/http/httpdata.h"
#include "services/http/httpmethod.h"
#include "services/kovservices_export.h"

#include <memory>

class HttpBackendClientPrivate;

class KOVSERVICES_EXPORT HttpBackendClient : public BackendClient
{
    Q_OBJECT

public:
    HttpBackendClient(const QString& host, quint16 port, QObject* parent = nullptr);
    ~HttpBackendClient() override;

    HttpData createHttpRequest(HttpMethod::Type method, const QString& url) const;
    bool sendRequest(const HttpData& request);

    // Reads one whole reply, waiting at most `msecs`; the result's isComplete() tells whether it
    // arrived, hasError() whether it could be read.
    HttpData readReply(int msecs);

    void disableReplyProcessing();
    void enableReplyProcessing();
    bool isReplyProcessingEnabled() const;
    int replyTimeout() const;
    void setReplyTimeout(int msecs);
    qint64 maximumReplySize() const;
    void setMaximumReplySize(qint64 bytes);

Q_SIGNALS:
    // With reply processing on: the reply to the request just sent (complete or not).
    void replyReceived(const HttpData& reply);

private:
    friend class HttpBackendClientPrivate;
    std::unique_ptr<HttpBackendClientPrivate> const d;
};
