/*
 * Keeps request URLs, extra headers and the connections built from them behind one mutex. A URL
 * has to be set before createConnection() can use it; the call reads it, builds a client from its
 * host and port, hands over the headers and stores the client in a list that owns it. Callers get
 * only a raw pointer, valid as long as this object lives.
 */
#include "services/http/offboardservices.h"

#include "services/http/private/offboardservices_p.h"
#include "services/private/logging_p.h"

#include <QDebug>
#include <QThread>
#include <QUrl>

OffboardServices::OffboardServices(QObject* parent)
    : QObject(parent), d(new OffboardServicesPrivate(this))
{
}

OffboardServices::~OffboardServices() = default;

QRecursiveMutex* OffboardServices::httpClientMutex() const
{
    return &d->httpClientMutex;
}

HttpBackendClient* OffboardServices::createConnection(Application application)
{
    QMutexLocker locker(&d->mutex);
    if (!d->connectionsAvailable) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "No connection available for application" << int(application);
        return nullptr;
    }
    const QString text = d->requestUrls.value(int(application));
    // value() gives an empty string for an unknown key, so an application whose URL was never set
    // and one set to an empty URL end here alike.
    if (text.isEmpty()) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "No request URL set for application" << int(application);
        return nullptr;
    }
    const QUrl url(text);
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Not a plain http URL:" << text;
        return nullptr;
    }
    auto connection = std::make_unique<HttpBackendClient>(url.host(), quint16(url.port(80)));
    connection->setExtraHeaders(d->extraHeaders);
    // A connection made in a worker must not end up bound to a thread that may be gone when it
    // is deleted here.
    if (connection->thread() != thread())
        connection->moveToThread(thread());
    // When the vector grows it moves the unique_ptrs, not the clients, so pointers returned
    // earlier stay valid.
    d->connections.push_back(std::move(connection));
    return d->connections.back().get();
}

QString OffboardServices::createRequestUrl(Application application) const
{
    QMutexLocker locker(&d->mutex);
    return d->requestUrls.value(int(application));
}

void OffboardServices::setRequestUrl(Application application, const QString& url)
{
    QMutexLocker locker(&d->mutex);
    d->requestUrls.insert(int(application), url);
}

QMap<QByteArray, QByteArray> OffboardServices::extraHeaders() const
{
    QMutexLocker locker(&d->mutex);
    return d->extraHeaders;
}

void OffboardServices::setExtraHeader(const QByteArray& name, const QByteArray& value)
{
    // Changes only the map the next createConnection() reads; connections already made are not
    // told.
    QMutexLocker locker(&d->mutex);
    d->extraHeaders.insert(name, value);
}

void OffboardServices::setConnectionsAvailable(bool available)
{
    QMutexLocker locker(&d->mutex);
    d->connectionsAvailable = available;
}

int OffboardServices::connectionsCreated() const
{
    QMutexLocker locker(&d->mutex);
    return int(d->connections.size());
}
