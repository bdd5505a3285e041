/*
 * Holds the reply settings of an HttpBackendClient behind its d pointer: processing on, a 15000
 * timeout and the reader's default size limit until changed.
 */
#pragma once

#include "services/http/httpbackendclient.h"
#include "services/http/httpreplyreader.h"

class HttpBackendClientPrivate
{
public:
    explicit HttpBackendClientPrivate(HttpBackendClient* q) : q(q) {}

    static HttpBackendClientPrivate* get(const HttpBackendClient* client) { return client->d.get(); }

    HttpBackendClient* q;
    bool replyProcessing = true;
    int replyTimeout = 15000;
    qint64 maximumReplySize = HttpReplyReader::DefaultMaximumSize;
};
