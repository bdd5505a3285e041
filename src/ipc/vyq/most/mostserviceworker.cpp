/*
 * Runs the middleware connection in a thread of its own and takes it down again in a fixed order.
 * start() sees to the client and the thread, whose started signal calls run(). run() builds
 * connection and proxy, publishes both under the private object's lock and blocks in
 * VYQConnection_Start() until the connection ends. terminate() has to be called directly from
 * another thread, since it waits for that one: it unregisters through the client, stops the
 * connection and then tells the client that it ended. The request methods just pass their
 * arguments to the shared requests object.
 */
#include "ipc/vyq/most/mostserviceworker.h"

#include "ipc/vyq/most/private/mostserviceworker_p.h"
#include "ipc/vyq/most/private/vyqmostclient_p.h"
#include "ipc/vyq/most/private/vyqmostwrapper_p.h"
#include "ipc/vyq/most/vyqmostclient.h"
#include "ipc/private/logging_p.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QMutexLocker>
#include <QThread>

#include <cstring>

namespace {

// Relaxed access is enough: the number stands alone and orders no other data.
QAtomicInt g_stopWaitMs(500);

} // namespace

// requests is declared last in the class, so the lock and the pointers it reaches through this
// reference exist before it does.
MostServiceWorkerPrivate::MostServiceWorkerPrivate(MostServiceWorker* worker) : q(worker), requests(*this) {}

void MostServiceWorkerPrivate::setStopWaitMs(int waitMs)
{
    g_stopWaitMs.storeRelaxed(waitMs);
}

int MostServiceWorkerPrivate::stopWaitMs()
{
    return g_stopWaitMs.loadRelaxed();
}

MostServiceWorker::MostServiceWorker() : QObject(nullptr), d(new MostServiceWorkerPrivate(this)) {}

MostServiceWorker::~MostServiceWorker()
{
    // The thread must have ended first, because it still uses the client, and a QThread may not be
    // deleted while it runs.
    terminate(60000);
    VyqMostClient* client = nullptr;
    {
        QMutexLocker locker(&d->lock);
        client = d->client;
        d->client = nullptr;
    }
    // Deleted outside the lock: QMutex is not recursive, so a destructor that came back to a
    // locking method would deadlock.
    delete client;
    delete d->thread;
}

VyqMostClient* MostServiceWorker::client()
{
    QMutexLocker locker(&d->lock);
    if (!d->client) {
        d->client = new VyqMostClient;
        d->client->setService(this);
        // Points into d, which is released after the destructor's body; the client is deleted in
        // that body and so never outlives it.
        VyqMostClientPrivate::get(d->client)->service = &d->requests;
    }
    return d->client;
}

bool MostServiceWorker::isRunning() const
{
    return d->thread && d->thread->isRunning();
}

void MostServiceWorker::start()
{
    // A connection without a client would lose every information until the next start.
    client();
    if (!d->thread) {
        d->thread = new QThread;
        d->thread->setObjectName(QStringLiteral("MostService.Thread"));
        // Happens on the first start only. Once the worker lives there, started, which the new
        // thread emits, calls run() directly in that thread. A restart reuses thread and
        // connection.
        moveToThread(d->thread);
        connect(d->thread, &QThread::started, this, QOverload<>::of(&MostServiceWorker::run));
    }
    if (!d->thread->isRunning()) {
        {
            QMutexLocker locker(&d->lock);
            // Left true by an earlier terminate(), it would make run() stop the new connection at
            // once.
            d->stopRequested = false;
        }
        d->thread->start(QThread::InheritPriority);
    }
}

void MostServiceWorker::run()
{
    VyqMostClient* client = nullptr;
    {
        QMutexLocker locker(&d->lock);
        if (d->connection || d->proxy)
            return;
        client = d->client;
    }
    auto* connection = new VYQConnection;
    // new leaves the fields of a plain C struct indeterminate, so both structs are zeroed before
    // their Init.
    std::memset(connection, 0, sizeof(*connection));
    VYQConnection_Init(connection);
    auto* proxy = new VYQSMOSTServerProxy;
    std::memset(proxy, 0, sizeof(*proxy));
    VYQSMOSTServerProxy_Init(proxy, "MOSTSubSystem");
    // Callbacks and client are entered before the proxy joins the connection, so no message can
    // meet an unprepared proxy.
    VyqMostWrapper::install(proxy);
    VyqMostWrapper::registerWrapper(proxy, client);
    VYQConnection_AddClient(connection, &proxy->client);

    {
        // Published only now that both are usable.
        QMutexLocker locker(&d->lock);
        d->connection = connection;
        d->proxy = proxy;
        if (d->stopRequested)
            VYQConnection_Stop(connection, 0); // makes Start return at once
    }
    VYQConnection_Start(connection);
    {
        // Withdrawn before they are freed; waits for a request still using the proxy.
        QMutexLocker locker(&d->lock);
        d->connection = nullptr;
        d->proxy = nullptr;
    }

    // The proxy leaves the connection and the wrapper before anything is freed, so neither is left
    // with a dangling pointer.
    VYQConnection_RemoveClient(connection, &proxy->client);
    VyqMostWrapper::unregisterWrapper(proxy);
    VYQConnection_DeInit(connection);
    delete connection;
    VYQSMOSTServerProxy_Free(proxy);
    delete proxy;
    // After started the thread enters its event loop; without quit() it would idle there and
    // terminate() would wait until it aborts.
    thread()->quit();
}

void MostServiceWorker::terminate()
{
    terminate(60000);
}

void MostServiceWorker::terminate(int wait)
{
    // Also covers a thread that was never created, so the code below may use d->thread freely.
    if (!isRunning())
        return;
    VyqMostClient* client = nullptr;
    {
        QMutexLocker locker(&d->lock);
        client = d->client;
    }
    if (client) {
        // What the connection has already told the client (a registration answered a moment ago,
        // the service gone) is taken in first: deciding on the client's older state would skip
        // the unregistration of what the service now holds.
        if (client->thread() == QThread::currentThread())
            QCoreApplication::sendPostedEvents(client, QEvent::MetaCall);
        // Needs the published proxy, hence before stop(), and runs without the lock, which the
        // requests take themselves.
        VyqMostClientPrivate::get(client)->withdrawRegistration();
    }
    // Flag and pointer change under one lock: either this finds the connection, or run() finds the
    // flag when it publishes. A stop cannot fall between the two.
    const auto stop = [this] {
        QMutexLocker locker(&d->lock);
        d->stopRequested = true;
        if (d->connection)
            VYQConnection_Stop(d->connection, 0);
    };
    stop();
    const int waitMs = MostServiceWorkerPrivate::stopWaitMs();
    int elapsed = 0;
    int attempts = 0;
    // With 500 ms a round waits twice, about one second, and adds 1000 to elapsed. For wait =
    // 60000 the check first holds in round 61, after about 61 seconds; for wait = 0 it holds in
    // the first. A shorter waitMs shortens the rounds but not the 1000 counted for each.
    for (;;) {
        if (d->thread->wait(waitMs))
            break;
        stop();
        if (d->thread->wait(waitMs))
            break;
        if (elapsed >= wait)
            QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcKovIpc().categoryName())
                .fatal("%s VYQ connection still did not terminate. Aborting...", Q_FUNC_INFO);
        ++attempts;
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "VYQ connection has not terminated after" << attempts << "seconds.";
        elapsed += 1000;
    }
    if (client) {
        // What the ended connection still posted is stale now; the client is no longer
        // registered and its controllers no longer connected.
        QCoreApplication::removePostedEvents(client, QEvent::MetaCall);
        VyqMostClientPrivate::get(client)->connectionEnded();
    }
}

int MostServiceWorker::registerClient()
{
    return d->requests.registerMostClient();
}

int MostServiceWorker::unregisterClient()
{
    return d->requests.unregisterMostClient();
}

// One key travels as a list of one, so both overloads share a path.
int MostServiceWorker::registerDevices(uint clientId, ushort device)
{
    return d->requests.requestRegisterDevices(clientId, QList<quint16>{device});
}

int MostServiceWorker::registerDevices(uint clientId, QList<quint16> devices)
{
    return d->requests.requestRegisterDevices(clientId, devices);
}

int MostServiceWorker::unregisterDevices(uint clientId, ushort device)
{
    return d->requests.requestUnregisterDevices(clientId, QList<quint16>{device});
}

int MostServiceWorker::unregisterDevices(uint clientId, QList<quint16> devices)
{
    return d->requests.requestUnregisterDevices(clientId, devices);
}

int MostServiceWorker::registerControllers(uint clientId, ushort controller)
{
    return d->requests.requestRegisterDevCtrls(clientId, QList<quint16>{controller});
}

int MostServiceWorker::registerControllers(uint clientId, QList<quint16> controllers)
{
    return d->requests.requestRegisterDevCtrls(clientId, controllers);
}

int MostServiceWorker::unregisterControllers(uint clientId, ushort controller)
{
    return d->requests.requestUnregisterDevCtrls(clientId, QList<quint16>{controller});
}

int MostServiceWorker::unregisterControllers(uint clientId, QList<quint16> controllers)
{
    return d->requests.requestUnregisterDevCtrls(clientId, controllers);
}

int MostServiceWorker::sendMessage(uint clientId, MostMessage message)
{
    return d->requests.requestProcessMessage(clientId, message);
}

int MostServiceWorker::sendMessages(uint clientId, QList<MostMessage> messages)
{
    return d->requests.requestProcessMessageVector(clientId, messages);
}

void MostServiceWorker::setDisableMostHighChannel(bool disable)
{
    MostServiceRequests::setHighChannelDisabled(disable);
}
