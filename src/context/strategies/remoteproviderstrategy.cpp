/*
 * Decides whether a remote provider may be used, keeps one HTTP connection to it, and reads its
 * replies so that an abort can interrupt the wait. A subclass calls isBackendReady(), which checks
 * capabilities or third-party permission and creates or reconnects the client, then sends its
 * request and calls waitForReply(). Connecting, waiting and closing share the HTTP client mutex
 * that belongs to the offboard services. The permissions tracker feeds the capability mask from
 * the strategy's thread while the worker reads it. The logging helpers replace secret values with
 * their length before a request reaches the log.
 */
#include "context/strategies/remoteproviderstrategy.h"
#include "context/strategies/private/remoteproviderstrategy_p.h"

#include "services/http/httpbackendclient.h"
#include "services/http/httpdata.h"
#include "services/http/httpreplyreader.h"
#include "services/http/networkpermissionstracker.h"
#include "services/http/offboardservices.h"
#include "services/servicefactory.h"
#include "context/private/logging_p.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

// The length stays visible to help diagnosis: a 12-byte secret gives "<hidden, 12 bytes>", an
// empty one "<hidden, 0 bytes>".
QByteArray RemoteProviderStrategyPrivate::hidden(const QByteArray& secret)
{
    return "<hidden, " + QByteArray::number(secret.size()) + " bytes>";
}

// Splits at the first ';' and hides what follows the first '=' before it: "sid=abcd; Path=/"
// becomes "sid=<hidden, 4 bytes>; Path=/".
QByteArray RemoteProviderStrategyPrivate::loggableCookie(const QByteArray& line)
{
    const int end = line.indexOf(';');
    const QByteArray pair = end < 0 ? line : line.left(end);
    const int equals = pair.indexOf('=');
    const QByteArray attributes = end < 0 ? QByteArray() : line.mid(end);
    // Without '=' nothing tells a name from a value, so the whole pair counts as secret.
    if (equals < 0)
        return hidden(pair) + attributes;
    return pair.left(equals + 1) + hidden(pair.mid(equals + 1)) + attributes;
}

// For "sid=abcd" this gives "sid"; a pair without '=' may be a bare value, so its length is shown
// instead.
QByteArray RemoteProviderStrategyPrivate::loggableCookieName(const QByteArray& pair)
{
    const int equals = pair.indexOf('=');
    return equals < 0 ? hidden(pair) : pair.left(equals);
}

namespace {

// The raw request with the values of the named query items of its request line hidden.
QByteArray hideQueryItems(const QByteArray& raw, const QList<QByteArray>& names)
{
    // With "key" in the names, "GET /a?key=abc&x=1 HTTP/1.1" becomes "GET /a?key=<hidden, 3
    // bytes>&x=1 HTTP/1.1"; the rest of the request passes through unchanged.
    const int lineEnd = raw.indexOf("\r\n");
    const int requestLineEnd = lineEnd < 0 ? raw.size() : lineEnd;
    const int query = raw.indexOf('?');
    // A '?' found after the request line belongs to a header or the body and starts no query.
    if (names.isEmpty() || query < 0 || query > requestLineEnd)
        return raw;
    // The target ends at the space before the HTTP version, or at the end of the line when there
    // is no such space.
    int targetEnd = raw.indexOf(' ', query);
    if (targetEnd < 0 || targetEnd > requestLineEnd)
        targetEnd = requestLineEnd;
    QList<QByteArray> items = raw.mid(query + 1, targetEnd - query - 1).split('&');
    for (QByteArray& item : items) {
        const int equals = item.indexOf('=');
        // Names are compared byte for byte, so case and percent-encoding must match; an item
        // without '=' has no value to hide.
        if (equals >= 0 && names.contains(item.left(equals)))
            item = item.left(equals + 1) + RemoteProviderStrategyPrivate::hidden(item.mid(equals + 1));
    }
    return raw.left(query + 1) + items.join('&') + raw.mid(targetEnd);
}

} // namespace

QByteArray RemoteProviderStrategyPrivate::loggableRequest(const HttpData& request, bool withBody,
                                                          const QList<QByteArray>& secretHeaders,
                                                          const QList<QByteArray>& secretQueryItems)
{
    HttpData shown = request;
    QList<QByteArray> cookies = shown.cookies();
    for (QByteArray& cookie : cookies)
        cookie = loggableCookie(cookie);
    shown.setCookies(cookies);
    for (const QByteArray& name : secretHeaders) {
        // Headers the request lacks are skipped, so that the log does not show a header that is
        // not sent.
        if (shown.hasHeader(name))
            shown.setHeader(name, hidden(shown.header(name)));
    }
    return hideQueryItems(withBody ? shown.toRawData() : shown.toRawHeader(), secretQueryItems);
}

// The private object is built before this object's base classes are, so its constructor may store
// the pointer but must not call through it.
RemoteProviderStrategy::RemoteProviderStrategy()
    : RemoteProviderStrategy(*new RemoteProviderStrategyPrivate(this))
{
}

RemoteProviderStrategy::RemoteProviderStrategy(RemoteProviderStrategyPrivate& dd)
    : QObject(nullptr)
    , AbstractStrategy(dd)
    , d(&dd)
{
    ServiceFactory::watch<NetworkPermissionsTracker>(this, [this] { subscribeToNetworkPermissionsTracker(); });
}

RemoteProviderStrategy::~RemoteProviderStrategy()
{
    unsubscribeFromNetworkPermissionsTracker();
}

// Raises the flag without waking a read in progress; waitForReply() sees it when the current slice
// ends or data arrives.
void RemoteProviderStrategy::abort()
{
    qCDebug(lcKovContext) << Q_FUNC_INFO;
    d->aborted = true;
}

int RemoteProviderStrategy::sliceLength() const
{
    return d->sliceLength;
}

void RemoteProviderStrategy::setSliceLength(int msecs)
{
    // A slice of 0 would turn the reply wait into a busy loop of waits that return at once.
    d->sliceLength = std::max(1, msecs);
}

QString RemoteProviderStrategy::huVersion() const
{
    return d->huVersion;
}

quint16 RemoteProviderStrategy::capabilities() const
{
    return d->capabilities;
}

HttpBackendClient* RemoteProviderStrategy::connection() const
{
    return d->connection;
}

OffboardServices* RemoteProviderStrategy::offboardServices() const
{
    return d->offboardServices;
}

void RemoteProviderStrategy::setOffboardServices(OffboardServices* services)
{
    d->offboardServices = services;
}

QObject* RemoteProviderStrategy::takeOffboardServices()
{
    auto* services = qobject_cast<OffboardServices*>(
        ServiceFactory::instanceOf(OffboardServices::staticMetaObject.className()));
    setOffboardServices(services);
    return services;
}

void RemoteProviderStrategy::dropOffboardServices()
{
    // This must come before the pointer is cleared. When destroyed() is the trigger, just the
    // QObject part of the services is left, which is enough for disconnect().
    if (OffboardServices* services = offboardServices())
        disconnect(services, nullptr, this, nullptr);
    setOffboardServices(nullptr);
}

// The client pointer is kept after closing, so the next isBackendReady() reconnects the same
// client instead of asking for a new one.
void RemoteProviderStrategy::disconnectFromBackend()
{
    HttpBackendClient* client = connection();
    if (!client)
        return;
    // The mutex belongs to the offboard services, so without them there is no lock to take.
    if (OffboardServices* services = offboardServices()) {
        QMutexLocker locker(services->httpClientMutex());
        client->disconnectFromBackend();
    } else {
        client->disconnectFromBackend();
    }
}

void RemoteProviderStrategy::registerSocketTypes()
{
    // The initializer of a static local runs once even when several threads arrive together.
    static const bool registered = [] {
        qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
        qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
        return true;
    }();
    Q_UNUSED(registered)
}

NetworkPermissionsTracker* RemoteProviderStrategy::permissionsTracker() const
{
    return d->permissionsTracker.load();
}

bool RemoteProviderStrategy::isAbortRequested() const
{
    // clearAborted() resets the first flag but not the second, so a cancelled manager run still
    // counts after a subclass has started its intent.
    return d->aborted || isAborted();
}

void RemoteProviderStrategy::clearAborted()
{
    d->aborted = false;
}

bool RemoteProviderStrategy::isCapable(quint16 capability)
{
    // Bit 0 is added to what the caller asks for: capability 4 needs mask 5, so capabilities of 7
    // pass and 4 fail. Capability 0 needs bit 0 alone.
    const quint16 required = capability | 1;
    if ((d->capabilities & required) == required)
        return true;
    qCWarning(lcKovContext) << Q_FUNC_INFO << "Currently not capable of usage of a remote provider.";
    return false;
}

bool RemoteProviderStrategy::isBackendReady(int application, quint16 capability)
{
    switch (application) {
    case OffboardServices::SpeechToText:
        if (!isCapable(capability))
            return false;
        break;
    case OffboardServices::ThirdPartyKeyword:
    case OffboardServices::ThirdPartyDialog: {
        // Loaded once, so that the null test and the call use the same pointer even if the
        // strategy's thread replaces the tracker in between. The capability argument plays no part
        // for these applications.
        NetworkPermissionsTracker* tracker = d->permissionsTracker;
        if (!tracker || !tracker->isThirdPartyActive()) {
            qCWarning(lcKovContext) << Q_FUNC_INFO
                                    << (tracker ? "The third-party provider is not active: the request is not sent."
                                                : "No NetworkPermissionsTracker registered: the third-party provider "
                                                  "cannot be asked.");
            return false;
        }
        break;
    }
    default:
        break;
    }
    OffboardServices* services = d->offboardServices;
    if (!services) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "offboard services is null";
        return false;
    }
    // Held from the connection test to the reconnect, so that no other holder of the mutex can use
    // the client halfway through.
    QMutexLocker locker(services->httpClientMutex());
    // An existing connection is reused whatever the application, and its request URL is then not
    // computed again.
    if (!d->connection)
        createConnection(application);
    if (!d->connection) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "No connection available.";
        return false;
    }
    if (d->connection->reconnectIfNeeded())
        return true;
    qCWarning(lcKovContext) << Q_FUNC_INFO << "Cannot reach the remote provider" << d->connection->host()
                            << d->connection->port() << ":" << d->connection->errorString();
    return false;
}

void RemoteProviderStrategy::createConnection(int application)
{
    OffboardServices* services = d->offboardServices;
    if (!services) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Offboard services not available.";
        return;
    }
    // isBackendReady() already holds this mutex when it calls here, so the mutex has to be
    // recursive.
    QMutexLocker locker(services->httpClientMutex());
    HttpBackendClient* client = services->createConnection(OffboardServices::Application(application));
    if (!client) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "The offboard services gave no connection for application"
                                << application;
        return;
    }
    // Stored before createRequestUrl() is called, so an override can already use connection().
    d->connection = client;
    // waitForReply() reads the bytes from the client and parses them with its own reader.
    client->disableReplyProcessing();
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Using port:" << client->outgoingPort();
    // Traces only: the request or the reply wait that meets the failure warns with its reason.
    connect(client, &BackendClient::error, this, [](QAbstractSocket::SocketError error) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << error;
    });
    // A signal raised in the worker is queued to this object's thread, which needs the meta types
    // from registerSocketTypes().
    connect(client, &BackendClient::stateChanged, this, [](QAbstractSocket::SocketState state) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << state;
    });
    createRequestUrl(application);
    if (d->huVersion.isEmpty()) {
        const QByteArray version = client->extraHeaders().value("HU-Version");
        // The header value may hold a NUL, and the version ends there. Without the header the
        // version stays empty and the next new connection tries again.
        const int end = version.indexOf('\0');
        d->huVersion = QString::fromUtf8(end < 0 ? version : version.left(end));
    }
    client->connectToBackend();
}

// Each pass judges what has been read so far, then waits for one more slice. Completeness is
// tested before the time limit, but a requested abort wins even over a whole reply.
std::pair<bool, HttpData> RemoteProviderStrategy::waitForReply(int msecs, bool headerSuffices)
{
    HttpReplyReader reader;
    QElapsedTimer timer;
    timer.start();
    bool timedOut = false;
    for (;;) {
        // A reply that is whole counts, even when it completed in the slice the time ran out.
        const bool complete = reader.isComplete() || (headerSuffices && reader.isHeaderComplete());
        if (complete) {
            if (isAbortRequested()) {
                qCWarning(lcKovContext) << Q_FUNC_INFO << "Aborted by user.";
                return {false, HttpData()};
            }
            HttpData reply = reader.httpData();
            // With headerSuffices the body may still be under way, so the reply is marked complete
            // for the caller.
            if (headerSuffices)
                reply.setComplete(true);
            return {true, reply};
        }
        if (reader.hasFailed()) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Unreadable reply:" << reader.errorString();
            return {false, HttpData()};
        }
        if (timedOut) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "No reply received. Aborting.";
            return {false, HttpData()};
        }
        if (isAbortRequested()) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Aborted by user.";
            return {false, HttpData()};
        }
        // Read again on each pass, because the strategy's thread can drop the services between two
        // slices.
        OffboardServices* services = d->offboardServices;
        HttpBackendClient* client = d->connection;
        if (!services || !client)
            return {false, HttpData()};

        QMutexLocker locker(services->httpClientMutex());
        // With msecs 1200 and slices of 500 the waits are at most 500, 500 and 200 ms. Waiting for
        // the mutex may use up the rest, hence the lower limit of 0.
        const int remaining = int(std::max<qint64>(0, msecs - timer.elapsed()));
        if (client->waitForReadyRead(std::min(d->sliceLength.load(), remaining))) {
            if (isAbortRequested()) {
                qCWarning(lcKovContext) << Q_FUNC_INFO << "Aborted by user.";
                return {false, HttpData()};
            }
            reader.feed(client->read());
        } else if (client->state() == QAbstractSocket::UnconnectedState) {
            // The peer has closed: a body that runs to the end is whole now, anything else never will be.
            reader.finish();
            if (!reader.isComplete() && !(headerSuffices && reader.isHeaderComplete())) {
                qCWarning(lcKovContext) << Q_FUNC_INFO << "Connection closed before the reply was complete.";
                return {false, HttpData()};
            }
        }
        // Acted on in the next pass, after the completeness test. Even msecs 0 therefore gets one
        // read attempt.
        timedOut = timer.elapsed() >= msecs;
    }
}

QString RemoteProviderStrategy::getRecordedFile(RecognizerIntent& intent, int slotId, bool remove)
{
    RecognizerHint& hint = intent.hints.first();
    const QString value = hint.values[slotId];
    // The path was copied first. The slot goes even when the file turns out to be missing.
    if (remove)
        hint.values.remove(slotId);
    if (!value.isEmpty() && QFileInfo::exists(value))
        return value;
    qCWarning(lcKovContext) << Q_FUNC_INFO << "Missing recorded file.";
    return QString();
}

void RemoteProviderStrategy::subscribeToNetworkPermissionsTracker()
{
    auto* tracker = qobject_cast<NetworkPermissionsTracker*>(
        ServiceFactory::instanceOf(NetworkPermissionsTracker::staticMetaObject.className()));
    d->permissionsTracker = tracker;
    if (!tracker)
        return;
    // The signal reports later changes, so the current mask has to be fetched here.
    d->capabilities = tracker->currentCapabilities();
    connect(tracker, &NetworkPermissionsTracker::capabilitiesChanged, this,
            &RemoteProviderStrategy::updateCapabilities);
    connect(tracker, &QObject::destroyed, this,
            &RemoteProviderStrategy::unsubscribeFromNetworkPermissionsTracker);
}

void RemoteProviderStrategy::unsubscribeFromNetworkPermissionsTracker()
{
    if (NetworkPermissionsTracker* tracker = d->permissionsTracker)
        disconnect(tracker, nullptr, this, nullptr);
    d->permissionsTracker = nullptr;
}

void RemoteProviderStrategy::updateCapabilities(ushort newCapabilities)
{
    d->capabilities = newCapabilities;
}
