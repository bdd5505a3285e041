/*
 * Carries the service's callbacks, which arrive as plain C records, over to the VyqMostClient that
 * belongs to the calling proxy. install() fills the proxy's slots with the static functions here,
 * and registerWrapper() records which client the proxy serves. A callback looks up its client in
 * that locked table, copies its arguments into Qt values and queues the client's slot of the same
 * name. While a proxy has no entry its callbacks are dropped, so both calls have to precede the
 * first callback that matters.
 */
#include "ipc/vyq/most/private/vyqmostwrapper_p.h"

#include "ipc/vyq/most/vyqmostclient.h"
#include "core/private/neverdestroyed_p.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace {

// Proxy to client, for the callbacks. Several workers may run at once (tests), so it is locked.
// A worker may stop from another static's destructor at process exit (the singleton registry's,
// a host's).
struct Wrappers
{
    // Guards `clients`. It is held for one lookup or change and released before anything is
    // queued.
    QMutex lock;
    QHash<VYQSMOSTServerProxy*, VyqMostClient*> clients;
};

Wrappers& wrappers()
{
    static Kov::NeverDestroyed<Wrappers> instance;
    return *instance;
}

// Null for a proxy that is not registered, since QHash::value() returns a default-constructed
// pointer for a missing key.
VyqMostClient* clientFor(VYQSMOSTServerProxy* proxy)
{
    Wrappers& w = wrappers();
    QMutexLocker locker(&w.lock);
    return w.clients.value(proxy);
}

// Copies the keys, because dispatchKeys() frees the vector as soon as its slots return, long
// before a queued call reads it. A null vector gives an empty list.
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

// Runs `call` in the client's thread, after what is already queued there. The client is the
// context object: a call still queued when it is deleted is dropped with it.
template <typename Call>
void queue(VyqMostClient* client, Call call)
{
    // Queued even when the caller is already in the client's thread, so a slot does not run inside
    // the callback and the order of the callbacks is kept.
    QMetaObject::invokeMethod(client, std::move(call), Qt::QueuedConnection);
}

} // namespace

void VyqMostWrapper::registerWrapper(VYQSMOSTServerProxy* proxy, VyqMostClient* client)
{
    if (!proxy || !client)
        return;
    Wrappers& w = wrappers();
    QMutexLocker locker(&w.lock);
    // The first client stays: a second registration of the same proxy is ignored until
    // unregisterWrapper() has removed the entry.
    if (!w.clients.contains(proxy))
        w.clients.insert(proxy, client);
}

// Stops later callbacks only; calls already queued for the client still run.
void VyqMostWrapper::unregisterWrapper(VYQSMOSTServerProxy* proxy)
{
    Wrappers& w = wrappers();
    QMutexLocker locker(&w.lock);
    w.clients.remove(proxy);
}

// Has to follow VYQSMOSTServerProxy_Init(), which zeroes the proxy and its slots with it.
// VYQSMOSTServerProxy_Start() leaves the slots alone.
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

MostMessage VyqMostWrapper::fromVyqMostMessage(const VYQSMOSTTypes_MessageType& record)
{
    MostMessage message;
    message.header.functionBlockId = record.header.functionBlockId;
    message.header.instanceId = record.header.instanceId;
    message.header.functionId = record.header.functionId;
    message.header.operationType = record.header.operationType;
    message.header.sourceDeviceId = record.header.sourceDeviceId;
    message.header.targetDeviceId = record.header.targetDeviceId;
    // QByteArray copies the bytes here, so the message outlives the record. A missing or
    // zero-length payload leaves `data` empty.
    if (record.payload && record.payload->length > 0)
        message.data = QByteArray(reinterpret_cast<const char*>(record.payload->data), int(record.payload->length));
    return message;
}

void VyqMostWrapper::componentConnected(VYQSMOSTServerProxy* proxy, int32_t, void*)
{
    if (VyqMostClient* client = clientFor(proxy))
        queue(client, [client] { client->componentConnected(); });
}

void VyqMostWrapper::componentDisconnected(VYQSMOSTServerProxy* proxy, int32_t, void*)
{
    if (VyqMostClient* client = clientFor(proxy))
        queue(client, [client] { client->componentDisconnected(); });
}

void VyqMostWrapper::internalEvent(VYQSMOSTServerProxy* proxy, int32_t eventId, void* data)
{
    // Only the pointer is carried over, not what it points to.
    if (VyqMostClient* client = clientFor(proxy))
        queue(client, [client, eventId, data] { client->processInternalEvent(eventId, data); });
}

void VyqMostWrapper::responseMOSTClient(VYQSMOSTServerProxy* proxy, uint32_t clientId, uint16_t deviceId)
{
    if (VyqMostClient* client = clientFor(proxy))
        queue(client, [client, clientId, deviceId] { client->responseMOSTClient(clientId, deviceId); });
}

void VyqMostWrapper::informationProcessMessage(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_MessageType* message)
{
    VyqMostClient* client = clientFor(proxy);
    if (!client || !message)
        return;
    // The conversion runs now, in the capture, because handleProcessMessage() frees the record
    // after this returns.
    queue(client, [client, msg = fromVyqMostMessage(*message)] { client->informationProcessMessage(msg); });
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
    // Queued with an empty list too, when `devices` is null or has no elements.
    queue(client, [client, list] { client->informationConnect(list); });
}

void VyqMostWrapper::informationDisconnect(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    if (VyqMostClient* client = clientFor(proxy))
        queue(client, [client, list = keyList(keys)] { client->informationDisconnect(list); });
}

void VyqMostWrapper::informationActivate(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    if (VyqMostClient* client = clientFor(proxy))
        queue(client, [client, list = keyList(keys)] { client->informationActivate(list); });
}

void VyqMostWrapper::informationDeactivate(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    if (VyqMostClient* client = clientFor(proxy))
        queue(client, [client, list = keyList(keys)] { client->informationDeactivate(list); });
}
