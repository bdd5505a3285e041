/*
 * Keeps the controllers and devices of one process registered with the MOST service and carries
 * messages between them and it. Both kinds of block are cached by function block key, whether or
 * not a connection exists. Once componentConnected has asked for a registration,
 * responseMOSTClient stores the ids and registers the cached blocks; the information callbacks
 * then turn keys back into objects and emit their signals. A nonzero clientId marks the registered
 * state: with it, removing a block waits for the service's confirmation, without it the block goes
 * at once. connectionEnded resets that state but keeps blocks not awaiting removal for the next
 * connection.
 */
#include "ipc/vyq/most/vyqmostclient.h"

#include "ipc/most/abstractmostcontroller.h"
#include "ipc/most/abstractmostdevice.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/vyq/most/private/mostservicerequests_p.h"
#include "ipc/vyq/most/private/vyqmostclient_p.h"
#include "ipc/private/logging_p.h"
#include "core/private/qtcompat_p.h"

#include <QDebug>
#include <QDebugStateSaver>

#include <algorithm>

namespace {

void registerClientMetaTypes()
{
    // Registered by name so that Qt can carry these types as arguments of queued signals and
    // calls.
    qRegisterMetaType<MostMessage>("MostMessage");
    qRegisterMetaType<MostDeviceInfo>("MostDeviceInfo");
    qRegisterMetaType<QList<MostDeviceInfo>>("QList<MostDeviceInfo>");
    qRegisterMetaType<FBlockKeyList>("FBlockKeyList");
}

// Keys and addresses go to the service in ascending order, not in a hash's.
QList<quint16> ascending(QList<quint16> keys)
{
    // The list was taken by value, so sorting leaves the caller's list as it was.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Emits a signal of a registered block in the block's thread: at once when that is this one.
template <typename Object, typename... Args>
void tell(Object* object, void (Object::*signal)(Args...), Args... args)
{
    // The arguments are captured by value because a queued call runs after this function has
    // returned. With the object as context, Qt drops a queued call if the object is destroyed
    // first.
    QMetaObject::invokeMethod(object, [object, signal, args...] { (object->*signal)(args...); }, Qt::AutoConnection);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerClientMetaTypes)

QDebug operator<<(QDebug debug, const MostDeviceInfo& info)
{
    // Restores the caller's stream settings on return, since nospace() below changes them.
    QDebugStateSaver saver(debug);
    debug.nospace() << "MostDeviceInfo { functionBlockKey: " << info.functionBlockKey
                    << ", deviceId: " << info.deviceId << " }";
    return debug;
}

VyqMostClientPrivate::VyqMostClientPrivate(VyqMostClient* client) : q(client) {}

void VyqMostClientPrivate::removeFromCache(AbstractMostDevice* device)
{
    // The key is found by searching for the pointer, not by asking the device, which may already
    // be destroyed. A result of 0 means it was not in the cache.
    const quint16 key = devicesByKey.key(device, 0);
    if (key != 0)
        devicesByKey.remove(key);
    activeDevices.remove(device);
    // Clearing the parent ends the client's ownership, so a removed device is no longer deleted
    // with it. A destroyed device must not be touched here.
    if (!deviceWatcher.isDestroyed(device))
        device->setParent(nullptr);
    // Goes last, because the isDestroyed test above relies on the watcher still knowing the
    // device.
    deviceWatcher.remove(device);
}

void VyqMostClientPrivate::removeFromCache(AbstractMostController* controller)
{
    // Works as for devices: a search by pointer, which never dereferences a controller that may be
    // gone.
    const quint16 key = controllersByKey.key(controller, 0);
    if (key != 0)
        controllersByKey.remove(key);
    controllerDeviceIds.remove(controller);
    if (!controllerWatcher.isDestroyed(controller))
        controller->setParent(nullptr);
    controllerWatcher.remove(controller);
}

void VyqMostClientPrivate::connectionEnded()
{
    // The list is a copy and the hash is cleared before any signal goes out, so a slot that runs
    // at once finds no stale addresses and cannot disturb the loop.
    const QList<AbstractMostController*> connected = controllerDeviceIds.keys();
    controllerDeviceIds.clear();
    for (AbstractMostController* controller : connected) {
        if (!controllerWatcher.isDestroyed(controller))
            tell(controller, &AbstractMostController::disconnected);
    }
    // Same order as for the controllers: copy, clear, then signal.
    const QList<AbstractMostDevice*> active = activeDevices.keys();
    activeDevices.clear();
    for (AbstractMostDevice* device : active) {
        if (!deviceWatcher.isDestroyed(device))
            tell(device, &AbstractMostDevice::deactivated);
    }
    // Removals waiting for a confirmation that can no longer come.
    for (AbstractMostController* controller : controllersByKey.values()) {
        // values() returns a copy, so removeFromCache may change the hash during the loop.
        // Controllers not being watched stay cached and are registered again by the next
        // responseMOSTClient.
        if (controllerWatcher.contains(controller))
            removeFromCache(controller);
    }
    for (AbstractMostDevice* device : devicesByKey.values()) {
        if (deviceWatcher.contains(device))
            removeFromCache(device);
    }
    // With the ids back at 0, add and remove work on the cache alone until a new registration is
    // answered.
    registrationRequestId = 0;
    clientId = 0;
    ownDeviceId = 0;
}

void VyqMostClientPrivate::withdrawRegistration()
{
    // With an answered registration the blocks are withdrawn under its clientId. If the request is
    // still unanswered there is no id to use, so the client itself is unregistered; with neither,
    // nothing is sent.
    if (clientId != 0) {
        q->removeAllControllers();
        q->removeAllDevices();
    } else if (registrationRequestId > 0 && service) {
        service->unregisterMostClient();
    }
}

MostMessage VyqMostClientPrivate::addressed(const MostMessage& message, quint16 targetDeviceId) const
{
    // Only the copy is changed; addresses the caller put in the header are replaced.
    MostMessage copy = message;
    copy.header.sourceDeviceId = ownDeviceId;
    copy.header.targetDeviceId = targetDeviceId;
    return copy;
}

void VyqMostClientPrivate::deliverLocally(const MostMessage& message)
{
    // Only devices are looked up, and the call is made directly in the current thread. A message
    // whose key matches no device is dropped.
    const quint16 key = createFunctionBlockKey(message.header.functionBlockId, message.header.instanceId);
    AbstractMostDevice* device = devicesByKey.value(key);
    if (device && !deviceWatcher.isDestroyed(device))
        device->processMessage(message);
}

VyqMostClient::VyqMostClient() : QObject(nullptr), d(new VyqMostClientPrivate(this)) {}

VyqMostClient::~VyqMostClient() = default;

void VyqMostClient::setService(MostServiceWorker* worker)
{
    // The worker that owns the client hands over its requests itself; without one nothing is asked.
    d->worker = worker;
    if (!worker)
        d->service = nullptr;
}

quint16 VyqMostClient::mostDeviceId() const
{
    // Set by responseMOSTClient and put back to 0 when the connection ends.
    return d->ownDeviceId;
}

bool VyqMostClient::add(AbstractMostDevice* device)
{
    // One device per key. A device whose removal awaits confirmation still occupies its key, so
    // adding another under it returns false until then.
    if (!device || d->devicesByKey.contains(device->functionBlockKey()))
        return false;
    const quint16 key = device->functionBlockKey();
    // Before registration nothing needs to be sent, since responseMOSTClient registers the whole
    // cache.
    if (d->clientId != 0 && d->service)
        d->service->requestRegisterDevices(d->clientId, {key});
    // The client becomes the parent and so deletes the device with itself, unless it is removed
    // earlier.
    device->setParent(this);
    d->devicesByKey.insert(key, device);
    // A watch left over from an earlier removal would make the next informationDeactivate drop the
    // device again.
    d->deviceWatcher.remove(device);
    return true;
}

bool VyqMostClient::add(AbstractMostController* controller)
{
    // As for devices, a key stays taken while its controller's removal is pending.
    if (!controller || d->controllersByKey.contains(controller->functionBlockKey()))
        return false;
    const quint16 key = controller->functionBlockKey();
    if (d->clientId != 0 && d->service)
        d->service->requestRegisterDevCtrls(d->clientId, {key});
    controller->setParent(this);
    d->controllersByKey.insert(key, controller);
    // Clears any old removal mark, which informationDisconnect would otherwise act on.
    d->controllerWatcher.remove(controller);
    return true;
}

bool VyqMostClient::remove(AbstractMostDevice* device)
{
    if (!device || !d->devicesByKey.contains(device->functionBlockKey()))
        return false;
    // While registered, removal takes two steps: the device is warned and the service asked, but
    // it stays cached until informationDeactivate or connectionEnded finishes the job.
    if (d->clientId != 0) {
        if (!d->deviceWatcher.isDestroyed(device))
            tell(device, &AbstractMostDevice::aboutToDeactivate);
        if (d->service)
            d->service->requestUnregisterDevices(d->clientId, {device->functionBlockKey()});
        // The watch marks the removal as pending and lets later callbacks check whether the device
        // was destroyed in the meantime before they use the pointer.
        d->deviceWatcher.watch(device);
    } else {
        d->removeFromCache(device);
    }
    return true;
}

bool VyqMostClient::remove(AbstractMostController* controller)
{
    if (!controller || !d->controllersByKey.contains(controller->functionBlockKey()))
        return false;
    // The same two steps as for a device, finished by informationDisconnect or connectionEnded.
    if (d->clientId != 0) {
        if (!d->controllerWatcher.isDestroyed(controller))
            tell(controller, &AbstractMostController::aboutToDisconnect);
        if (d->service)
            d->service->requestUnregisterDevCtrls(d->clientId, {controller->functionBlockKey()});
        d->controllerWatcher.watch(controller);
    } else {
        d->removeFromCache(controller);
    }
    return true;
}

void VyqMostClient::removeAllControllers()
{
    if (d->clientId == 0)
        return;
    // Only controllers with a known address are warned, while the request below covers every
    // cached key. No watch is set, so the controllers stay cached after the service confirms.
    for (AbstractMostController* controller : d->controllerDeviceIds.keys()) {
        if (!d->controllerWatcher.isDestroyed(controller))
            tell(controller, &AbstractMostController::aboutToDisconnect);
    }
    if (d->service)
        d->service->requestUnregisterDevCtrls(d->clientId, ascending(d->controllersByKey.keys()));
}

void VyqMostClient::removeAllDevices()
{
    if (d->clientId == 0)
        return;
    // Only devices reported active are warned; the request names all cached devices, and they
    // remain in the cache.
    for (AbstractMostDevice* device : d->activeDevices.keys()) {
        if (!d->deviceWatcher.isDestroyed(device))
            tell(device, &AbstractMostDevice::aboutToDeactivate);
    }
    if (d->service)
        d->service->requestUnregisterDevices(d->clientId, ascending(d->devicesByKey.keys()));
}

void VyqMostClient::sendMessage(quint16 targetDeviceId, const MostMessage& message)
{
    // Without a service the message is dropped without notice.
    if (d->service)
        d->service->requestProcessMessage(d->clientId, d->addressed(message, targetDeviceId));
}

void VyqMostClient::sendMessage(AbstractMostController* controller, const MostMessage& message)
{
    const quint16 address = d->controllerDeviceIds.value(controller, 0);
    // With ownDeviceId 5, a controller connected to address 5 has its message handed straight to
    // the local device, while one at address 7 goes through the service.
    if (address == d->ownDeviceId) {
        // The function block lives in this process.
        d->deliverLocally(message);
        return;
    }
    sendMessage(address, message);
}

void VyqMostClient::broadcastMessage(const QSet<quint16>& targetDeviceIds, const MostMessage& message)
{
    QList<MostMessage> messages;
    messages.reserve(targetDeviceIds.size());
    // Each target gets its own addressed copy, so targets {7, 3} give two messages, for 3 and then
    // 7, sent in one request.
    for (quint16 target : ascending(targetDeviceIds.values()))
        messages.append(d->addressed(message, target));
    if (d->service)
        d->service->requestProcessMessageVector(d->clientId, messages);
}

MostMessage VyqMostClient::createMessage(AbstractMostDevice* device, quint16 clientDeviceId, quint16 functionId,
                                         quint8 operationType)
{
    MostMessage message;
    // Without a device the block and instance ids keep the defaults of MostMessage; the other
    // fields are filled either way.
    if (device) {
        message.header.functionBlockId = device->functionBlockId();
        message.header.instanceId = device->instanceId();
    }
    message.header.functionId = functionId;
    message.header.operationType = operationType;
    message.header.targetDeviceId = clientDeviceId;
    message.header.sourceDeviceId = d->ownDeviceId;
    return message;
}

MostMessage VyqMostClient::createMessage(AbstractMostController* controller, quint16 functionId,
                                         quint8 operationType)
{
    MostMessage message;
    if (controller) {
        message.header.functionBlockId = controller->functionBlockId();
        message.header.instanceId = controller->instanceId();
    }
    message.header.functionId = functionId;
    message.header.operationType = operationType;
    // The target is 0 while the controller has no address. The sendMessage overload taking a
    // device id overwrites both addresses, but local delivery passes them on as set here.
    message.header.targetDeviceId = d->controllerDeviceIds.value(controller, 0);
    message.header.sourceDeviceId = d->ownDeviceId;
    return message;
}

void VyqMostClient::setNotificationEnabled(AbstractMostController* controller, quint16 functionId, bool enabled)
{
    if (!controller)
        return;
    const quint16 address = d->controllerDeviceIds.value(controller, 0);
    // Needs a connected controller: before informationConnect has stored an address the call does
    // nothing, and it is not repeated later.
    if (address == 0)
        return;
    MostMessage message;
    message.header.functionBlockId = controller->functionBlockId();
    message.header.instanceId = controller->instanceId();
    // The message is addressed to function 0x001 of the block; the functionId argument travels in
    // the payload instead.
    message.header.functionId = 0x001;
    message.header.operationType = 0;
    message.header.sourceDeviceId = d->ownDeviceId;
    message.header.targetDeviceId = address;
    quint8 control = 0;
    // A functionId of 0 selects the codes that name no single function. Enabling 0x203 gives
    // control 1 and a payload of 1, own device id, 0x203; disabling with 0 gives control 2 and a
    // payload that ends after the device id.
    if (enabled)
        control = functionId == 0 ? 0 : 1;
    else
        control = functionId == 0 ? 2 : 3;
    MostDataStream stream(&message.data);
    stream << control << d->ownDeviceId;
    if (functionId != 0)
        stream << functionId;
    // Goes to the service directly, even when the block lives in this process, unlike sendMessage
    // with a controller.
    if (d->service)
        d->service->requestProcessMessage(d->clientId, message);
}

void VyqMostClient::responseMOSTClient(uint clientId, ushort deviceId)
{
    qCDebug(lcKovIpc) << Q_FUNC_INFO << clientId << deviceId;
    d->clientId = clientId;
    d->ownDeviceId = deviceId;
    // The ids are stored first, so a clientId of 0 leaves the client unregistered and its blocks
    // cached.
    if (clientId == 0 || !d->service)
        return;
    // Covers blocks added before the answer came as well as those kept from an earlier connection.
    d->service->requestRegisterDevices(clientId, ascending(d->devicesByKey.keys()));
    d->service->requestRegisterDevCtrls(clientId, ascending(d->controllersByKey.keys()));
}

void VyqMostClient::informationConnect(QList<MostDeviceInfo> validDevices)
{
    qCDebug(lcKovIpc) << Q_FUNC_INFO << Kov::QtCompat::debugList(validDevices);
    for (const MostDeviceInfo& info : validDevices) {
        AbstractMostController* controller = d->controllersByKey.value(info.functionBlockKey);
        if (!controller)
            continue;
        // The address is stored before the signal, so a slot that runs at once can already send
        // through this controller.
        d->controllerDeviceIds.insert(controller, info.deviceId);
        if (!d->controllerWatcher.isDestroyed(controller))
            tell(controller, &AbstractMostController::connected, info.deviceId);
    }
}

void VyqMostClient::informationDisconnect(FBlockKeyList invalidDevices)
{
    qCDebug(lcKovIpc) << Q_FUNC_INFO << Kov::QtCompat::debugList(invalidDevices);
    for (quint16 key : invalidDevices) {
        AbstractMostController* controller = d->controllersByKey.value(key);
        if (!controller)
            continue;
        // Emitted before the address is removed, so a slot running in this thread still finds it,
        // and before removeFromCache, which ends the watch that isDestroyed relies on.
        if (!d->controllerWatcher.isDestroyed(controller))
            tell(controller, &AbstractMostController::disconnected);
        d->controllerDeviceIds.remove(controller);
        // A watched controller was waiting for this confirmation; others stay cached and can
        // connect again.
        if (d->controllerWatcher.contains(controller))
            d->removeFromCache(controller);
    }
}

void VyqMostClient::informationActivate(FBlockKeyList devices)
{
    qCDebug(lcKovIpc) << Q_FUNC_INFO << Kov::QtCompat::debugList(devices);
    for (quint16 key : devices) {
        AbstractMostDevice* device = d->devicesByKey.value(key);
        if (!device || d->deviceWatcher.isDestroyed(device))
            continue;
        // Kept so that removing everything can warn the active devices first.
        d->activeDevices.insert(device, key);
        tell(device, &AbstractMostDevice::activated);
    }
}

void VyqMostClient::informationDeactivate(FBlockKeyList devices)
{
    qCDebug(lcKovIpc) << Q_FUNC_INFO << Kov::QtCompat::debugList(devices);
    for (quint16 key : devices) {
        AbstractMostDevice* device = d->devicesByKey.value(key);
        if (!device)
            continue;
        // Forgotten before the signal, so the device no longer counts as active when its slots
        // run.
        d->activeDevices.remove(device);
        if (!d->deviceWatcher.isDestroyed(device))
            tell(device, &AbstractMostDevice::deactivated);
        // Completes a removal begun by remove(); a device that was merely deactivated stays
        // registered.
        if (d->deviceWatcher.contains(device))
            d->removeFromCache(device);
    }
}

void VyqMostClient::informationProcessMessage(MostMessage msg)
{
    const quint16 key = createFunctionBlockKey(msg.header.functionBlockId, msg.header.instanceId);
    // Controllers take precedence: if one is cached under the key, the message never reaches a
    // device, even when that controller has been destroyed.
    if (AbstractMostController* controller = d->controllersByKey.value(key)) {
        if (!d->controllerWatcher.isDestroyed(controller))
            controller->processMessage(msg);
        return;
    }
    // Devices accept only messages addressed to this client, a test not applied to controllers
    // above.
    if (msg.header.targetDeviceId != d->ownDeviceId)
        return;
    AbstractMostDevice* device = d->devicesByKey.value(key);
    if (device && !d->deviceWatcher.isDestroyed(device))
        device->processMessage(msg);
}

void VyqMostClient::componentConnected()
{
    qCDebug(lcKovIpc) << Q_FUNC_INFO;
    // Only starts the registration; the client counts as registered once responseMOSTClient
    // delivers a nonzero clientId.
    d->registrationRequestId = d->service ? d->service->registerMostClient() : 0;
}

void VyqMostClient::componentDisconnected()
{
    qCDebug(lcKovIpc) << Q_FUNC_INFO;
    if (d->registrationRequestId != 0) {
        // Blocks are withdrawn before the client, while clientId is still valid. If the
        // registration was never answered, both calls return at once and only the client is
        // unregistered.
        removeAllControllers();
        removeAllDevices();
        if (d->service)
            d->service->unregisterMostClient();
    }
    // Must come last: it zeroes the ids used above and sends the final disconnected and
    // deactivated signals after the warnings.
    d->connectionEnded();
}

void VyqMostClient::processInternalEvent(int eventId, void* data)
{
    // No internal events are used; they are ignored.
    Q_UNUSED(eventId)
    Q_UNUSED(data)
}

void VyqMostClient::requestRegisterDevCtrlsFailed(int error)
{
    // Failures are only logged, here and in the handlers below: the cache is left unchanged and
    // nothing is retried.
    qCWarning(lcKovIpc) << Q_FUNC_INFO << error;
}

void VyqMostClient::requestUnregisterDevCtrlsFailed(int error)
{
    qCWarning(lcKovIpc) << Q_FUNC_INFO << error;
}

void VyqMostClient::requestRegisterDevicesFailed(int error)
{
    qCWarning(lcKovIpc) << Q_FUNC_INFO << error;
}

void VyqMostClient::requestUnregisterDevicesFailed(int error)
{
    qCWarning(lcKovIpc) << Q_FUNC_INFO << error;
}

void VyqMostClient::requestProcessMessageFailed(int error)
{
    // The block that sent the message is not told that it failed.
    qCWarning(lcKovIpc) << Q_FUNC_INFO << error;
}
