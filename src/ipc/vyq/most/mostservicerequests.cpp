/*
 * Sends the MOST client's requests to the middleware service through the worker's proxy. Each
 * request takes the worker's lock, gives up with -1 if there is no proxy, copies its arguments
 * into middleware structures where needed, sends them and frees them again. The result is the id
 * returned by the middleware call. The four key requests share sendKeys(), and both message
 * requests build their records with createVyqMostMessage().
 */
#include "ipc/vyq/most/private/mostservicerequests_p.h"

#include "ipc/vyq/most/private/mosthighchannel_p.h"
#include "ipc/vyq/most/private/mostserviceworker_p.h"
#include "ipc/private/logging_p.h"

#include <QDebug>
#include <QMutexLocker>

#include <cstring>

namespace {

// Written and read in the owner's thread.
bool g_highChannelDisabled = false;

// Informations the client subscribes to when it registers.
const uint32_t subscribedInformations[] = {0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u,
                                           0x80000005u, 0x80000006u, 0x80000007u, 0x80000009u};

// Tells sendKeys() which of the four middleware calls to make.
enum KeyRequest { RegisterDevices, UnregisterDevices, RegisterControllers, UnregisterControllers };

} // namespace

MostServiceRequests::MostServiceRequests(MostServiceWorkerPrivate& worker) : m_worker(worker) {}

void MostServiceRequests::setHighChannelDisabled(bool disabled)
{
    // One flag for the whole process: it affects records built from now on, not those already
    // sent.
    g_highChannelDisabled = disabled;
}

// Fills a middleware record from a message, including a copy of its payload. False means that the
// payload buffer could not be allocated; the header is filled by then, but the payload pointer is
// null. After success the caller frees the record.
bool MostServiceRequests::createVyqMostMessage(const MostMessage& message, VYQSMOSTTypes_MessageType* record)
{
    // Zeroing also sets the default channel, 0, which stays unless the high channel is chosen
    // below.
    std::memset(record, 0, sizeof(*record));
    const MostMessageHeader& header = message.header;
    record->header.targetDeviceId = header.targetDeviceId;
    record->header.sourceDeviceId = header.sourceDeviceId;
    record->header.functionBlockId = header.functionBlockId;
    record->header.instanceId = header.instanceId;
    record->header.functionId = header.functionId;
    record->header.operationType = header.operationType;
    if (MostHighChannel::uses(header.functionBlockId, header.instanceId, header.functionId, header.operationType)) {
        if (!g_highChannelDisabled) {
            record->channel = 1;
        } else {
            // The message is still sent, with channel left at 0, so the setting changes the route
            // and drops nothing.
            qCCritical(lcKovIpc) << Q_FUNC_INFO
                        << "MOST High channel disabled by debug option - sending message over control channel!"
                        << "This might lead to unexpected MOST problems!";
        }
    }
    record->transmission.kind = 1;
    record->transmission.value = 0;
    // The buffer is requested even for an empty message, so a record built with success has a
    // payload: 3 bytes give length 3, none gives length 0 and no copy.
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

int MostServiceRequests::sendKeys(int request, uint clientId, const QList<quint16>& keys)
{
    // Held until the vector is freed, so the proxy cannot change between the check and the request
    // as long as its writers take the same lock.
    QMutexLocker locker(&m_worker.lock);
    if (!m_worker.proxy)
        return -1;
    // An empty key list is sent as a null vector, not as a vector of length 0.
    VYQSMOSTTypes_FBlockKeyVector* vector = nullptr;
    if (!keys.isEmpty()) {
        vector = VYQSMOSTTypes_FBlockKeyVector_Alloc(uint32_t(keys.size()));
        if (!vector)
            return -1;
        for (int i = 0; i < keys.size(); ++i)
            vector->elements[i] = keys.at(i);
    }
    // Stays -1 if no case matches, so the caller sees a failure.
    int32_t id = -1;
    switch (request) {
    case RegisterDevices:
        id = VYQSMOSTServer_RequestRegisterDevices(m_worker.proxy, clientId, vector);
        break;
    case UnregisterDevices:
        id = VYQSMOSTServer_RequestUnregisterDevices(m_worker.proxy, clientId, vector);
        break;
    case RegisterControllers:
        id = VYQSMOSTServer_RequestRegisterDevCtrls(m_worker.proxy, clientId, vector);
        break;
    case UnregisterControllers:
        id = VYQSMOSTServer_RequestUnregisterDevCtrls(m_worker.proxy, clientId, vector);
        break;
    }
    // The vector belongs to this function and is freed whatever the request returned.
    VYQSMOSTTypes_FBlockKeyVector_Free(&vector);
    return id;
}

int MostServiceRequests::registerMostClient()
{
    QMutexLocker locker(&m_worker.lock);
    if (!m_worker.proxy)
        return -1;
    // The count is worked out from the array, 32 bytes / 4 bytes = 8 entries, so it follows when
    // an entry is added or removed.
    return VYQSMOSTServer_RegisterMOSTClient(m_worker.proxy, subscribedInformations,
                                             uint32_t(sizeof(subscribedInformations) / sizeof(subscribedInformations[0])));
}

int MostServiceRequests::unregisterMostClient()
{
    QMutexLocker locker(&m_worker.lock);
    if (!m_worker.proxy)
        return -1;
    return VYQSMOSTServer_UnRegisterMOSTClient(m_worker.proxy);
}

int MostServiceRequests::requestRegisterDevices(uint clientId, const QList<quint16>& devices)
{
    return sendKeys(RegisterDevices, clientId, devices);
}

int MostServiceRequests::requestUnregisterDevices(uint clientId, const QList<quint16>& devices)
{
    return sendKeys(UnregisterDevices, clientId, devices);
}

int MostServiceRequests::requestRegisterDevCtrls(uint clientId, const QList<quint16>& controllers)
{
    return sendKeys(RegisterControllers, clientId, controllers);
}

int MostServiceRequests::requestUnregisterDevCtrls(uint clientId, const QList<quint16>& controllers)
{
    return sendKeys(UnregisterControllers, clientId, controllers);
}

int MostServiceRequests::requestProcessMessage(uint clientId, const MostMessage& message)
{
    QMutexLocker locker(&m_worker.lock);
    if (!m_worker.proxy)
        return -1;
    VYQSMOSTTypes_MessageType record;
    // On failure no payload was allocated, so the record can be left without freeing it.
    if (!createVyqMostMessage(message, &record)) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "No memory for the payload; message not sent:" << message;
        return -1;
    }
    const int32_t id = VYQSMOSTServer_RequestProcessMessage(m_worker.proxy, clientId, &record);
    // The record itself is on the stack; this call is for the payload allocated while converting.
    VYQSMOSTTypes_MessageType_Free(&record);
    return id;
}

int MostServiceRequests::requestProcessMessageVector(uint clientId, const QList<MostMessage>& messages)
{
    // Nothing to send is not a failure: the result is 0, not -1, even without a proxy.
    if (messages.isEmpty())
        return 0;
    QMutexLocker locker(&m_worker.lock);
    if (!m_worker.proxy)
        return -1;
    VYQSMOSTTypes_MessageVector* vector = VYQSMOSTTypes_MessageVector_Alloc(uint32_t(messages.size()));
    if (!vector) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "No memory for" << messages.size() << "messages; none sent";
        return -1;
    }
    // The messages go out together or not at all. If the second of three cannot be converted, the
    // loop ends there, the third is not tried, nothing is sent and the result is -1.
    bool converted = true;
    for (int i = 0; i < messages.size() && converted; ++i)
        converted = createVyqMostMessage(messages.at(i), &vector->elements[i]);
    int32_t id = -1;
    if (converted)
        id = VYQSMOSTServer_RequestProcessMessageVector(m_worker.proxy, clientId, vector);
    else
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "No memory for a payload; none of" << messages.size() << "messages sent";
    // Reached on both paths, so the payloads converted before a failure are released along with
    // the vector.
    VYQSMOSTTypes_MessageVector_Free(&vector);
    return id;
}
