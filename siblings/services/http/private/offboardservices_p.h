/*
 * Holds the state behind OffboardServices. Two locks do separate jobs: the recursive one is lent
 * to users of a connection, the plain one must not be locked twice by the same thread.
 */
#pragma once

#include "services/http/httpbackendclient.h"
#include "services/http/offboardservices.h"

#include <QMutex>

#include <vector>

class OffboardServicesPrivate
{
public:
    explicit OffboardServicesPrivate(OffboardServices* q) : q(q) {}

    static OffboardServicesPrivate* get(const OffboardServices* services) { return services->d.get(); }

    OffboardServices* q;
    mutable QRecursiveMutex httpClientMutex;
    mutable QMutex mutex; // guards the fields below
    QMap<int, QString> requestUrls;
    QMap<QByteArray, QByteArray> extraHeaders;
    bool connectionsAvailable = true;
    std::vector<std::unique_ptr<HttpBackendClient>> connections;
};
