#include "ipc/vyq/most/mostserviceworker.h"

#include "ipc/vyq/most/private/mosthighchannel_p.h"
#include "ipc/vyq/most/private/mostserviceworker_p.h"
#include "ipc/vyq/most/private/vyqmostclient_p.h"
#include "ipc/vyq/most/vyqmostclient.h"
#include "ipc/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QHash>
#include <QMutexLocker>
#include <QThread>

#include <cstring>

namespace {

QAtomicInt g_stopWaitMs(500);
// Written and read in the owner's thread.
bool g_disableMostHighChannel = false;

// Informations the client subscribes to when it registers.
const uint32_t subscribedInformations[] = {0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u,
                                           0x80000005u, 0x80000006u, 0x80000007u, 0x80000009u};

enum KeyRequest { RegisterDevices, UnregisterDevices, RegisterControllers, UnregisterControllers };

// Proxy to client, for the callbacks. Several workers may run at once (tests), so it is locked.
// A worker may stop from another static's destructor at process exit (the singleton registry's,
// a host's).
struct Wrappers
{
    QMutex lock;
    QHash<VYQSMOSTServerProxy*, VyqMostClient*> clients;
};

Wrappers& wrappers()
{
    static Kov::NeverDestroyed<Wrappers> instance;
    return *instance;
}

VyqMostClient* clientFor(VYQSMOSTServerProxy* proxy)
{
    Wrappers& w = wrappers();
    QMutexLocker locker(&w.lock);
    return w.clients.value(proxy);
}

FBlockKeyList keyList(const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    FBlockKeyList list;
    if (!keys)
        return list;
    list.reserve(int(keys->count));
    for (uint32_t i = 0; i < keys->count; ++i)
        list.append(keys->elements[i]);
    return list;
}

} // namespace

MostServiceWorkerPrivate::MostServiceWorkerPrivate(MostServiceWorker* worker) : q(worker) {}

void MostServiceWorkerPrivate::setStopWaitMs(int waitMs)
{
    g_stopWaitMs.storeRelaxed(waitMs);
}

int MostServiceWorkerPrivate::stopWaitMs()
{
    return g_stopWaitMs.loadRelaxed();
}

bool MostServiceWorkerPrivate::createVyqMostMessage(const MostMessage& message, VYQSMOSTTypes_MessageType* record)
{
    std::memset(record, 0, sizeof(*record));
    const MostMessageHeader& header = message.header;
    record->header.targetDeviceId = header.targetDeviceId;
    record->header.sourceDeviceId = header.sourceDeviceId;
    record->header.functionBlockId = header.functionBlockId;
    record->header.instanceId = header.instanceId;
    record->header.functionId = header.functionId;
    record->header.operationType = header.operationType;
    if (MostHighChannel::uses(header.functionBlockId, header.instanceId, header.functionId, header.operationType)) {
        if (!g_disableMostHighChannel) {
            record->channel = 1;
        } else {
            qCCritical(lcKovIpc) << Q_FUNC_INFO
                        << "MOST High channel disabled by debug option - sending message over control channel!"
                        << "This might lead to unexpected MOST problems!";
        }
    }
    record->transmission.kind = 1;
    record->transmission.value = 0;
    const uint32_t length = uint32_t(message.data.size());
    record->payload = VYQAllocBuffer(length);
    if (!record->payload)
        return false;
    record->payload->length = length;
    record->payload->reserved = 0;
    if (length > 0)
        std::memcpy(record->payload->data, message.data.constData(), length);
    return true;
}

MostMessage MostServiceWorkerPrivate::fromVyqMostMessage(const VYQSMOSTTypes_MessageType& record)
{
    MostMessage message;
    message.header.functionBlockId = record.header.functionBlockId;
    message.header.instanceId = record.header.instanceId;
    message.header.functionId = record.header.functionId;
    message.header.operationType = record.header.operationType;
    message.header.sourceDeviceId = record.header.sourceDeviceId;
    message.header.targetDeviceId = record.header.targetDeviceId;
    if (record.payload && record.payload->length > 0)
        message.data = QByteArray(reinterpret_cast<const char*>(record.payload->data), int(record.payload->length));
    return message;
}

int MostServiceWorkerPrivate::sendKeys(int request, uint clientId, const QList<quint16>& keys)
{
    QMutexLocker locker(&lock);
    if (!proxy)
        return -1;
    VYQSMOSTTypes_FBlockKeyVector* vector = nullptr;
    if (!keys.isEmpty()) {
        vector = VYQSMOSTTypes_FBlockKeyVector_Alloc(uint32_t(keys.size()));
        if (!vector)
            return -1;
        for (int i = 0; i < keys.size(); ++i)
            vector->elements[i] = keys.at(i);
    }
    int32_t id = -1;
    switch (request) {
    case RegisterDevices:
        id = VYQSMOSTServer_RequestRegisterDevices(proxy, clientId, vector);
        break;
    case UnregisterDevices:
        id = VYQSMOSTServer_RequestUnregisterDevices(proxy, clientId, vector);
        break;
    case RegisterControllers:
        id = VYQSMOSTServer_RequestRegisterDevCtrls(proxy, clientId, vector);
        break;
    case UnregisterControllers:
        id = VYQSMOSTServer_RequestUnregisterDevCtrls(proxy, clientId, vector);
        break;
    }
    VYQSMOSTTypes_FBlockKeyVector_Free(&vector);
    return id;
}

MostServiceWorker::MostServiceWorker() : QObject(nullptr), d(new MostServiceWorkerPrivate(this)) {}

MostServiceWorker::~MostServiceWorker()
{
    terminate(60000);
    VyqMostClient* client = nullptr;
    {
        QMutexLocker locker(&d->lock);
        client = d->client;
        d->client = nullptr;
    }
    delete client;
    delete d->thread;
}

VyqMostClient* MostServiceWorker::client()
{
    QMutexLocker locker(&d->lock);
    if (!d->client) {
        d->client = new VyqMostClient;
        d->client->setService(this);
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
        moveToThread(d->thread);
        connect(d->thread, &QThread::started, this, QOverload<>::of(&MostServiceWorker::run));
    }
    if (!d->thread->isRunning()) {
        {
            QMutexLocker locker(&d->lock);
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
    std::memset(connection, 0, sizeof(*connection));
    VYQConnection_Init(connection);
    auto* proxy = new VYQSMOSTServerProxy;
    std::memset(proxy, 0, sizeof(*proxy));
    VYQSMOSTServerProxy_Init(proxy, "MOSTSubSystem");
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

    VYQConnection_RemoveClient(connection, &proxy->client);
    VyqMostWrapper::unregisterWrapper(proxy);
    VYQConnection_DeInit(connection);
    delete connection;
    VYQSMOSTServerProxy_Free(proxy);
    delete proxy;
    thread()->quit();
}

void MostServiceWorker::terminate()
{
    terminate(60000);
}

void MostServiceWorker::terminate(int wait)
{
    if (!isRunning())
        return;
    VyqMostClient* client = nullptr;
    {
        QMutexLocker locker(&d->lock);
        client = d->client;
    }
    if (client) {
        client->removeAllControllers();
        client->removeAllDevices();
    }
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
    QMutexLocker locker(&d->lock);
    if (!d->proxy)
        return -1;
    return VYQSMOSTServer_RegisterMOSTClient(d->proxy, subscribedInformations,
                                             uint32_t(sizeof(subscribedInformations) / sizeof(subscribedInformations[0])));
}

int MostServiceWorker::unregisterClient()
{
    QMutexLocker locker(&d->lock);
    if (!d->proxy)
        return -1;
    return VYQSMOSTServer_UnRegisterMOSTClient(d->proxy);
}

int MostServiceWorker::registerDevices(uint clientId, ushort device)
{
    return registerDevices(clientId, QList<quint16>{device});
}

int MostServiceWorker::registerDevices(uint clientId, QList<quint16> devices)
{
    return d->sendKeys(RegisterDevices, clientId, devices);
}

int MostServiceWorker::unregisterDevices(uint clientId, ushort device)
{
    return unregisterDevices(clientId, QList<quint16>{device});
}

int MostServiceWorker::unregisterDevices(uint clientId, QList<quint16> devices)
{
    return d->sendKeys(UnregisterDevices, clientId, devices);
}

int MostServiceWorker::registerControllers(uint clientId, ushort controller)
{
    return registerControllers(clientId, QList<quint16>{controller});
}

int MostServiceWorker::registerControllers(uint clientId, QList<quint16> controllers)
{
    return d->sendKeys(RegisterControllers, clientId, controllers);
}

int MostServiceWorker::unregisterControllers(uint clientId, ushort controller)
{
    return unregisterControllers(clientId, QList<quint16>{controller});
}

int MostServiceWorker::unregisterControllers(uint clientId, QList<quint16> controllers)
{
    return d->sendKeys(UnregisterControllers, clientId, controllers);
}

int MostServiceWorker::sendMessage(uint clientId, MostMessage message)
{
    QMutexLocker locker(&d->lock);
    if (!d->proxy)
        return -1;
    VYQSMOSTTypes_MessageType record;
    if (!MostServiceWorkerPrivate::createVyqMostMessage(message, &record)) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "No memory for the payload; message not sent:" << message;
        return -1;
    }
    const int32_t id = VYQSMOSTServer_RequestProcessMessage(d->proxy, clientId, &record);
    VYQSMOSTTypes_MessageType_Free(&record);
    return id;
}

int MostServiceWorker::sendMessages(uint clientId, QList<MostMessage> messages)
{
    if (messages.isEmpty())
        return 0;
    QMutexLocker locker(&d->lock);
    if (!d->proxy)
        return -1;
    VYQSMOSTTypes_MessageVector* vector = VYQSMOSTTypes_MessageVector_Alloc(uint32_t(messages.size()));
    if (!vector) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "No memory for" << messages.size() << "messages; none sent";
        return -1;
    }
    bool converted = true;
    for (int i = 0; i < messages.size() && converted; ++i)
        converted = MostServiceWorkerPrivate::createVyqMostMessage(messages.at(i), &vector->elements[i]);
    int32_t id = -1;
    if (converted)
        id = VYQSMOSTServer_RequestProcessMessageVector(d->proxy, clientId, vector);
    else
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "No memory for a payload; none of" << messages.size() << "messages sent";
    VYQSMOSTTypes_MessageVector_Free(&vector);
    return id;
}

void MostServiceWorker::setDisableMostHighChannel(bool disable)
{
    g_disableMostHighChannel = disable;
}

void VyqMostWrapper::registerWrapper(VYQSMOSTServerProxy* proxy, VyqMostClient* client)
{
    if (!proxy || !client)
        return;
    Wrappers& w = wrappers();
    QMutexLocker locker(&w.lock);
    if (!w.clients.contains(proxy))
        w.clients.insert(proxy, client);
}

void VyqMostWrapper::unregisterWrapper(VYQSMOSTServerProxy* proxy)
{
    Wrappers& w = wrappers();
    QMutexLocker locker(&w.lock);
    w.clients.remove(proxy);
}

void VyqMostWrapper::install(VYQSMOSTServerProxy* proxy)
{
    proxy->componentConnected = &VyqMostWrapper::componentConnected;
    proxy->componentDisconnected = &VyqMostWrapper::componentDisconnected;
    proxy->internalEvent = &VyqMostWrapper::internalEvent;
    proxy->responseMOSTClient = &VyqMostWrapper::responseMOSTClient;
    proxy->informationProcessMessage = &VyqMostWrapper::informationProcessMessage;
    proxy->informationConnect = &VyqMostWrapper::informationConnect;
    proxy->informationDisconnect = &VyqMostWrapper::informationDisconnect;
    proxy->informationActivate = &VyqMostWrapper::informationActivate;
    proxy->informationDeactivate = &VyqMostWrapper::informationDeactivate;
}

void VyqMostWrapper::componentConnected(VYQSMOSTServerProxy* proxy, int32_t, void*)
{
    if (VyqMostClient* client = clientFor(proxy))
        QMetaObject::invokeMethod(client, "componentConnected", Qt::QueuedConnection);
}

void VyqMostWrapper::componentDisconnected(VYQSMOSTServerProxy* proxy, int32_t, void*)
{
    if (VyqMostClient* client = clientFor(proxy))
        QMetaObject::invokeMethod(client, "componentDisconnected", Qt::QueuedConnection);
}

void VyqMostWrapper::internalEvent(VYQSMOSTServerProxy* proxy, int32_t eventId, void* data)
{
    if (VyqMostClient* client = clientFor(proxy))
        QMetaObject::invokeMethod(client, "processInternalEvent", Qt::QueuedConnection, Q_ARG(int, eventId),
                                  Q_ARG(void*, data));
}

void VyqMostWrapper::responseMOSTClient(VYQSMOSTServerProxy* proxy, uint32_t clientId, uint16_t deviceId)
{
    if (VyqMostClient* client = clientFor(proxy))
        QMetaObject::invokeMethod(client, "responseMOSTClient", Qt::QueuedConnection, Q_ARG(uint, clientId),
                                  Q_ARG(ushort, deviceId));
}

void VyqMostWrapper::informationProcessMessage(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_MessageType* message)
{
    VyqMostClient* client = clientFor(proxy);
    if (!client || !message)
        return;
    QMetaObject::invokeMethod(client, "informationProcessMessage", Qt::QueuedConnection,
                              Q_ARG(MostMessage, MostServiceWorkerPrivate::fromVyqMostMessage(*message)));
}

void VyqMostWrapper::informationConnect(VYQSMOSTServerProxy* proxy, const VYQSMOSTServer_DeviceInfoVector* devices)
{
    VyqMostClient* client = clientFor(proxy);
    if (!client)
        return;
    QList<MostDeviceInfo> list;
    if (devices) {
        list.reserve(int(devices->count));
        for (uint32_t i = 0; i < devices->count; ++i) {
            MostDeviceInfo info;
            info.deviceId = devices->elements[i].deviceId;
            info.functionBlockKey = devices->elements[i].functionBlockKey;
            list.append(info);
        }
    }
    QMetaObject::invokeMethod(client, "informationConnect", Qt::QueuedConnection,
                              Q_ARG(QList<MostDeviceInfo>, list));
}

void VyqMostWrapper::informationDisconnect(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    if (VyqMostClient* client = clientFor(proxy))
        QMetaObject::invokeMethod(client, "informationDisconnect", Qt::QueuedConnection,
                                  Q_ARG(FBlockKeyList, keyList(keys)));
}

void VyqMostWrapper::informationActivate(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    if (VyqMostClient* client = clientFor(proxy))
        QMetaObject::invokeMethod(client, "informationActivate", Qt::QueuedConnection,
                                  Q_ARG(FBlockKeyList, keyList(keys)));
}

void VyqMostWrapper::informationDeactivate(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    if (VyqMostClient* client = clientFor(proxy))
        QMetaObject::invokeMethod(client, "informationDeactivate", Qt::QueuedConnection,
                                  Q_ARG(FBlockKeyList, keyList(keys)));
}
