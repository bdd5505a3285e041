/*
 * Implements the device side of a MOST function block: incoming requests are turned into slot
 * calls, and outgoing values into messages. A request enters at processMessage(), which hands it
 * to the method or the property path of the private class; the three standard functions are
 * answered there or by slots in this file. Replies are built as a payload stream and leave through
 * MostServiceManager, either to one bus address or to the subscribers of a function. Both paths
 * share the private maps of registered functions, subscribers per function and pending results per
 * function. Functions must be registered before requests for them arrive, since these maps decide
 * where a request goes.
 */
#include "ipc/most/abstractmostdevice.h"

#include "ipc/most/functionidlist.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/mostservicemanager.h"
#include "ipc/most/private/abstractmostdevice_p.h"
#include "ipc/private/logging_p.h"

#include <QDebug>

#include <algorithm>

namespace {

// The constructor registers these three as properties, and notifyPropertyValue() answers reads of
// them itself. A read of another id ends in notifyPropertyChanged().
enum : quint16 {
    SupportedFunctionsId = 0x000,
    NotificationId = 0x001,
    NotificationCheckId = 0x002,
};

enum : quint8 {
    OpSet = 0x0,
    OpGet = 0x1,
    OpSetGet = 0x2,
    OpStartResultAck = 0x6,
    OpAbortAck = 0x7,
    OpStartAck = 0x8,
    OpErrorAck = 0x9,
    OpStatus = 0xC,
    OpError = 0xF,
};

// Tells whether a request's payload begins with the caller's two-byte sender handle. sendError()
// depends on this to choose the error type and to return the handle, so an acknowledged request
// type missing here would get its error without one.
bool isAcknowledged(quint8 opType)
{
    return opType == OpStartResultAck || opType == OpAbortAck || opType == OpStartAck;
}

// QSet has no defined order, so the values are sorted to give equal sets the same bytes on the
// bus.
QList<quint16> sorted(const QSet<quint16>& set)
{
    QList<quint16> list = set.values();
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

AbstractMostDevicePrivate::AbstractMostDevicePrivate(AbstractMostDevice* device)
    : AbstractMostEventFilterPrivate(device)
{
    // Matches the slot convention in which the caller's bus address comes first. The private
    // object is created while the base class is being initialised, so this is set before the
    // device constructor registers its functions.
    requestsCarryClientId = true;
}

// Turns a failed dispatch into an error reply. The numeric value of the MostError goes out as the
// error code, and an absent client id becomes address 0, which is sent to as such and not treated
// as a broadcast.
void AbstractMostDevicePrivate::sendMessageProcessingError(MostError error, MostClientId clientId,
                                                           quint16 functionId, quint8 opType,
                                                           const QByteArray& payload)
{
    // Only OperationNotAvailable carries extra information, the refused operation type: a refused
    // SetGet adds the single byte 0x02.
    const QByteArray information =
        error == MostError::OperationNotAvailable ? QByteArray(1, char(opType)) : QByteArray();
    sendError(clientId.value_or(0), functionId, opType, payload, quint8(error), information);
}

// Writes the optional sender handle, then the error code, then the information bytes. For example,
// a StartResultAck (0x6) with payload 12 34 56, error 0x07 and no information is answered with
// type 0x9 and data 12 34 07; a plain Get would be answered with type 0xF and data 07.
void AbstractMostDevicePrivate::sendError(quint16 clientId, quint16 functionId, quint8 opType,
                                          const QByteArray& payload, quint8 error,
                                          const QByteArray& information)
{
    const bool acknowledged = isAcknowledged(opType);
    MostMessage message = MostServiceManager::instance()->createMessage(
        device(), clientId, functionId, acknowledged ? OpErrorAck : OpError);
    MostDataStream stream(&message.data);
    // The handle must come before the error code, as the caller matches the reply by it. left(2)
    // returns what is there when the payload is shorter than two bytes.
    if (acknowledged)
        stream.writeAll(payload.left(2)); // the caller's sender handle
    stream << error;
    stream.writeAll(information);
    qCWarning(lcKovIpc) << Q_FUNC_INFO << "Sending error MOST message:" << message;
    device()->send(message);
}

// Sends a payload that is already serialised. Unlike invokeUntyped(), it has no broadcast case:
// clientId 0 is used as the target address.
void AbstractMostDevicePrivate::reply(quint16 clientId, quint16 functionId, quint8 opType,
                                      const QByteArray& payload)
{
    MostMessage message =
        MostServiceManager::instance()->createMessage(device(), clientId, functionId, opType);
    message.data = payload;
    device()->send(message);
}

// Common end of the Q_ARG() style calls. The wrappers pass ten arguments each time, with
// default-constructed ones for the values the caller left out.
void AbstractMostDevicePrivate::invokeUntyped(quint16 clientId, quint16 functionId, quint8 opType,
                                              const std::array<QGenericArgument, 10>& arguments)
{
    MostMessage message = device()->createMessage(clientId, functionId, opType);
    MostDataStream stream(&message.data);
    writeArgumentStream(stream, arguments.data(), int(arguments.size()));
    // Client 0 stands for "all subscribers" here. The message header then holds target 0, and the
    // real receivers come from the subscriber set.
    if (clientId != 0)
        device()->send(message);
    else
        device()->broadcastToSubscribers(functionId, message);
}

void AbstractMostDevicePrivate::sendSupportedFunctions(quint16 clientId)
{
    qCDebug(lcKovIpc) << Q_FUNC_INFO << clientId;
    FunctionIdList list(properties.keys() + methods.keys());
    // The keys of two maps are joined, so they are in no common order until sorted. The standard
    // functions are in the list too, being registered as properties.
    std::sort(list.begin(), list.end());
    QByteArray payload;
    MostDataStream stream(&payload);
    stream << list;
    reply(clientId, SupportedFunctionsId, OpStatus, payload);
}

// Answers a read of the notification function for one property with its id and its subscribers in
// ascending order.
void AbstractMostDevicePrivate::sendNotifications(quint16 clientId, quint16 functionId)
{
    qCDebug(lcKovIpc) << Q_FUNC_INFO << clientId << functionId;
    QByteArray payload;
    MostDataStream stream(&payload);
    const auto it = properties.constFind(functionId);
    // The end check must come first, because the iterator may not be dereferenced when the id is
    // unknown. Unknown and non-notifiable properties get the same error.
    if (it == properties.constEnd() || !it->notifiable) {
        // The error information is the byte 0x01 followed by the rejected id, so the reply data is
        // 07, 01 and the two id bytes. OpGet makes sendError() use the plain error type without a
        // sender handle.
        stream << quint8(0x01) << functionId;
        sendError(clientId, NotificationId, OpGet, QByteArray(), 0x07, payload);
        return;
    }
    // value() gives an empty set for a property nobody subscribed to, without adding an entry, so
    // the reply is then the id with an empty list.
    stream << functionId << sorted(subscribers.value(functionId));
    reply(clientId, NotificationId, OpStatus, payload);
}

// Answers the reading half of a Get or SetGet. The standard functions are handled here, and other
// ids are left to the subclass through notifyPropertyChanged().
void AbstractMostDevicePrivate::notifyPropertyValue(MostClientId clientId, quint16 functionId,
                                                    quint8 opType, const QByteArray& payload)
{
    const quint16 client = clientId.value_or(0);
    switch (functionId) {
    case SupportedFunctionsId:
        sendSupportedFunctions(client);
        return;
    case NotificationId:
        // The request must hold exactly one quint16, the property asked about; another length is
        // answered with ParameterLength.
        if (payload.size() == 2) {
            MostDataStream stream(payload);
            quint16 requested = 0;
            stream >> requested;
            sendNotifications(client, requested);
        } else {
            sendMessageProcessingError(MostError::ParameterLength, clientId, functionId, opType,
                                       payload);
        }
        return;
    case NotificationCheckId: {
        // Preset so that the error reply has a defined code even if invokeMethod() fails without
        // setting one.
        MostError error = MostError::OperationNotAvailable;
        // The slot is found by its name at run time, so renaming sendNotificationCheck() or
        // changing its parameters still compiles but breaks this call.
        if (!invokeMethod(clientId, payload, "sendNotificationCheck", QMetaMethod::Slot, error)) {
            qCWarning(lcKovIpc) << Q_FUNC_INFO
                       << "Invoke method failed when trying to execute: sendNotificationCheck";
            sendMessageProcessingError(error, clientId, NotificationCheckId, opType, payload);
        }
        return;
    }
    default:
        // The id is not looked up in the property map on the way here from a Get, so an override
        // can receive ids that were never registered and must handle them.
        device()->notifyPropertyChanged(functionId, client, payload);
        return;
    }
}

void AbstractMostDevicePrivate::processPropertyMessage(MostClientId clientId, quint16 functionId,
                                                       quint8 opType, const QByteArray& payload)
{
    // A Get changes nothing, so it skips the base class, which handles the writing operations.
    if (opType == OpGet) {
        notifyPropertyValue(clientId, functionId, opType, payload);
        return;
    }
    AbstractMostEventFilterPrivate::processPropertyMessage(clientId, functionId, opType, payload);
    // The write has to come before the report, so that a SetGet is answered with the value after
    // the change.
    if (opType == OpSetGet)
        notifyPropertyValue(clientId, functionId, opType, payload);
}

AbstractMostDevice::AbstractMostDevice(quint8 functionBlockId, quint8 instanceId)
    : AbstractMostEventFilter(functionBlockId, instanceId, new AbstractMostDevicePrivate(this))
{
    addMostProperty(SupportedFunctionsId, "supportedFunctionList");
    addMostProperty(NotificationId, "notification");
    addMostProperty(NotificationCheckId, "notificationCheck");
    // Qt calls slots in the order of connection, so these run before slots that a subclass or host
    // connects to the same signals later.
    connect(this, &AbstractMostDevice::activated, this, &AbstractMostDevice::_q_activateFilter);
    connect(this, &AbstractMostDevice::deactivated, this, &AbstractMostDevice::_q_deactivateFilter);
}

AbstractMostDevice::~AbstractMostDevice() = default;

bool AbstractMostDevice::isActive() const
{
    return d->active;
}

MostMessage AbstractMostDevice::createMessage(quint16 clientId, quint16 functionId, quint8 opType)
{
    return MostServiceManager::instance()->createMessage(this, clientId, functionId, opType);
}

// The receiver is read from the message header, so the message must have been created with the
// intended client id.
void AbstractMostDevice::send(const MostMessage& message)
{
    MostServiceManager::instance()->send(message.header.targetDeviceId, message);
}

void AbstractMostDevice::broadcastToSubscribers(quint16 functionId, const MostMessage& message)
{
    // Copying the set fixes the receivers for this broadcast. The [] operator also leaves an empty
    // set behind for a function that had no entry.
    const QSet<quint16> targets = AbstractMostDevicePrivate::get(this)->subscribers[functionId];
    MostServiceManager::instance()->broadcast(targets, message);
}

void AbstractMostDevice::invokeMostMethod(quint16 clientId, quint16 functionId, quint8 opType,
                                          QGenericArgument val0, QGenericArgument val1, QGenericArgument val2, QGenericArgument val3, QGenericArgument val4, QGenericArgument val5, QGenericArgument val6, QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    AbstractMostDevicePrivate::get(this)->invokeUntyped(
        clientId, functionId, opType, {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

// Non-template end of the typed templates in the header. The argument array lives only for the
// duration of the call, so the values are written to the message at once. With no values count is
// 0 and the pointer must not be dereferenced.
void AbstractMostDevice::invokeTyped(quint16 clientId, quint16 functionId, quint8 opType,
                                     const MostTypedArgument* arguments, int count)
{
    MostMessage message = createMessage(clientId, functionId, opType);
    MostDataStream stream(&message.data);
    AbstractMostEventFilterPrivate::writeTypedArguments(stream, arguments, count);
    sendTo(clientId, functionId, message);
}

// Applies the same client 0 rule as invokeUntyped(); the two must stay in step, or typed and
// Q_ARG() calls would reach different receivers.
void AbstractMostDevice::sendTo(quint16 clientId, quint16 functionId, const MostMessage& message)
{
    if (clientId != 0)
        send(message);
    else
        broadcastToSubscribers(functionId, message);
}

// Type 0xC is the same code as OpStatus, so a method result and a property status differ only in
// the function id.
void AbstractMostDevice::methodResult(quint16 clientId, quint16 functionId, QGenericArgument val0, QGenericArgument val1, QGenericArgument val2, QGenericArgument val3, QGenericArgument val4, QGenericArgument val5, QGenericArgument val6, QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    AbstractMostDevicePrivate::get(this)->invokeUntyped(
        clientId, functionId, 0xC, {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

// Nothing here adds the sender handle, so val0 must be the handle received with the request. The
// same holds for the other Ack variants.
void AbstractMostDevice::methodResultAck(quint16 clientId, quint16 functionId, QGenericArgument val0, QGenericArgument val1, QGenericArgument val2, QGenericArgument val3, QGenericArgument val4, QGenericArgument val5, QGenericArgument val6, QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    AbstractMostDevicePrivate::get(this)->invokeUntyped(
        clientId, functionId, 0xD, {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

void AbstractMostDevice::methodAccept(quint16 clientId, quint16 functionId, QGenericArgument val0, QGenericArgument val1, QGenericArgument val2, QGenericArgument val3, QGenericArgument val4, QGenericArgument val5, QGenericArgument val6, QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    AbstractMostDevicePrivate::get(this)->invokeUntyped(
        clientId, functionId, 0xB, {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

void AbstractMostDevice::methodAcceptAck(quint16 clientId, quint16 functionId, QGenericArgument val0, QGenericArgument val1, QGenericArgument val2, QGenericArgument val3, QGenericArgument val4, QGenericArgument val5, QGenericArgument val6, QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    AbstractMostDevicePrivate::get(this)->invokeUntyped(
        clientId, functionId, 0xA, {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

// The values are written as given, without the framing that sendError() does, so the caller
// supplies the error code itself as the first value.
void AbstractMostDevice::methodError(quint16 clientId, quint16 functionId, QGenericArgument val0, QGenericArgument val1, QGenericArgument val2, QGenericArgument val3, QGenericArgument val4, QGenericArgument val5, QGenericArgument val6, QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    AbstractMostDevicePrivate::get(this)->invokeUntyped(
        clientId, functionId, 0xF, {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

void AbstractMostDevice::methodErrorAck(quint16 clientId, quint16 functionId, QGenericArgument val0, QGenericArgument val1, QGenericArgument val2, QGenericArgument val3, QGenericArgument val4, QGenericArgument val5, QGenericArgument val6, QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    AbstractMostDevicePrivate::get(this)->invokeUntyped(
        clientId, functionId, 0x9, {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

void AbstractMostDevice::notifyMostPropertyChange(quint16 clientId, quint16 functionId, QGenericArgument val0, QGenericArgument val1, QGenericArgument val2, QGenericArgument val3, QGenericArgument val4, QGenericArgument val5, QGenericArgument val6, QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    AbstractMostDevicePrivate::get(this)->invokeUntyped(
        clientId, functionId, OpStatus, {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

// Same as the overload above with client 0. Two plain ids select that overload, as client and
// function; one id followed by Q_ARG() values selects this one.
void AbstractMostDevice::notifyMostPropertyChange(quint16 functionId, QGenericArgument val0, QGenericArgument val1, QGenericArgument val2, QGenericArgument val3, QGenericArgument val4, QGenericArgument val5, QGenericArgument val6, QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    AbstractMostDevicePrivate::get(this)->invokeUntyped(
        0, functionId, OpStatus, {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

void AbstractMostDevice::processMessage(const MostMessage& message)
{
    // Every request names its sender, address 0 included.
    const MostClientId clientId = message.header.sourceDeviceId;
    const quint16 functionId = message.header.functionId;
    // Methods are checked first, so an id registered as both is treated as a method. An id found
    // in neither map takes the property path.
    if (d->methods.contains(functionId))
        d->processMethodMessage(clientId, functionId, message.header.operationType, message.data);
    else
        d->processPropertyMessage(clientId, functionId, message.header.operationType, message.data);
}

// A subclass with readable or notifiable properties must override this, as a Get or a new
// subscription otherwise brings no value to the client.
void AbstractMostDevice::notifyPropertyChanged(quint16, quint16, const QByteArray&)
{
}

// Each listed id is handled on its own, so one bad id does not undo the others. With mode 1 and
// the list 0x200, 0x999, where only 0x200 is notifiable, 0x200 is subscribed and its value sent,
// while 0x999 is refused with 0x2010. Refusals go to clientId, values to subscriberDeviceId, and
// these may differ.
void AbstractMostDevice::setNotification(quint16 clientId, quint8 mode, quint16 subscriberDeviceId,
                                         QList<quint16> propertyIdList)
{
    AbstractMostDevicePrivate* const dd = AbstractMostDevicePrivate::get(this);
    // Uses reply() and not sendError(), because the code is sixteen bits wide here and is followed
    // by the refused id.
    auto refuse = [&](quint16 code, quint16 functionId) {
        QByteArray payload;
        MostDataStream stream(&payload);
        stream << code << functionId;
        dd->reply(clientId, NotificationId, OpError, payload);
    };
    switch (mode) {
    case 0: // set all
        // notifyPropertyChanged() is virtual and runs inside this loop, so an override must not
        // add or remove properties, which could invalidate the iterator.
        for (auto it = dd->properties.cbegin(); it != dd->properties.cend(); ++it) {
            if (it->notifiable) {
                // Subscribing first means that an override which broadcasts the value also reaches
                // the new subscriber. Subscribing again adds no duplicate but sends the value once
                // more.
                addSubscriber(subscriberDeviceId, it.key());
                notifyPropertyChanged(it.key(), subscriberDeviceId, QByteArray());
            }
        }
        break;
    case 1: // set functions
        for (quint16 functionId : propertyIdList) {
            const auto it = dd->properties.constFind(functionId);
            if (it != dd->properties.constEnd() && it->notifiable) {
                addSubscriber(subscriberDeviceId, functionId);
                notifyPropertyChanged(functionId, subscriberDeviceId, QByteArray());
            } else {
                refuse(0x2010, functionId);
            }
        }
        break;
    case 2: // clear all
        // Goes over all registered properties, notifiable or not, since addSubscriber() can be
        // called directly without that check.
        for (auto it = dd->properties.cbegin(); it != dd->properties.cend(); ++it)
            removeSubscriber(subscriberDeviceId, it.key());
        break;
    case 3: // clear functions
        for (quint16 functionId : propertyIdList) {
            // Only an unknown id is refused. Clearing a subscription that does not exist passes
            // without an error.
            if (dd->properties.contains(functionId))
                removeSubscriber(subscriberDeviceId, functionId);
            else
                refuse(0x2020, functionId);
        }
        break;
    default:
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Invalid notification mode:" << int(mode);
        break;
    }
}

// Searches every subscriber set for deviceId and writes deviceId followed by the matching function
// ids, with no count and in map order. A device subscribed to 0x200 and 0x201 gives three quint16
// values; one without subscriptions gives just its own address.
void AbstractMostDevice::sendNotificationCheck(quint16 clientId, quint16 deviceId)
{
    qCDebug(lcKovIpc) << Q_FUNC_INFO << clientId << deviceId;
    AbstractMostDevicePrivate* const dd = AbstractMostDevicePrivate::get(this);
    QByteArray payload;
    MostDataStream stream(&payload);
    stream << deviceId;
    for (auto it = dd->subscribers.cbegin(); it != dd->subscribers.cend(); ++it) {
        if (it->contains(deviceId))
            stream << it.key();
    }
    dd->reply(clientId, NotificationCheckId, OpStatus, payload);
}

// With deviceId 0x101, a set of 0x101 and 0x102 becomes 0x101 alone, and a set holding only 0x102
// becomes empty. The device is not added where it was missing.
void AbstractMostDevice::resetNotifications(quint16 deviceId)
{
    AbstractMostDevicePrivate* const dd = AbstractMostDevicePrivate::get(this);
    for (auto it = dd->subscribers.begin(); it != dd->subscribers.end(); ++it) {
        // Must be read before clear(), which removes the answer. Only the sets are changed, not
        // the map's keys, so the iterator stays valid.
        const bool had = it->contains(deviceId);
        it->clear();
        if (had)
            it->insert(deviceId);
    }
}

// Does not check that the function is registered or notifiable; setNotification() does so before
// calling it.
void AbstractMostDevice::addSubscriber(quint16 deviceId, quint16 functionId)
{
    AbstractMostDevicePrivate::get(this)->subscribers[functionId].insert(deviceId);
}

void AbstractMostDevice::removeSubscriber(quint16 deviceId, quint16 functionId)
{
    AbstractMostDevicePrivate::get(this)->subscribers[functionId].remove(deviceId);
}

// Returns a copy, empty for a function without an entry, so the caller can change subscriptions
// while going through it.
QSet<quint16> AbstractMostDevice::subscribers(quint16 functionId) const
{
    return AbstractMostDevicePrivate::get(this)->subscribers.value(functionId);
}

// The two values are stored in reverse: a = 1 and b = 2 give first = 2 and second = 1. Readers of
// the pair depend on this order.
void AbstractMostDevice::addResultSubscriber(quint16 a, quint16 b, quint16 functionId)
{
    AbstractMostDevicePrivate::get(this)->pendingResults.insert(functionId, PendingResultAck(b, a));
}

// A stored pair of two zeros looks the same as none at all; isResultSubscribed() tells them apart.
AbstractMostDevice::PendingResultAck AbstractMostDevice::resultSubscriber(quint16 functionId) const
{
    return AbstractMostDevicePrivate::get(this)->pendingResults.value(functionId);
}

bool AbstractMostDevice::isResultSubscribed(quint16 functionId) const
{
    return AbstractMostDevicePrivate::get(this)->pendingResults.contains(functionId);
}

// Reads and removes in one step, so a pending result is handed out once and a second call returns
// a null pair.
AbstractMostDevice::PendingResultAck AbstractMostDevice::takeResultSubscriber(quint16 functionId)
{
    return AbstractMostDevicePrivate::get(this)->pendingResults.take(functionId);
}

void AbstractMostDevice::removeResultSubscriber(quint16 functionId)
{
    AbstractMostDevicePrivate::get(this)->pendingResults.remove(functionId);
}

// The meta-object calls the status slots kept for hosts.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include "moc_abstractmostdevice.cpp"
QT_WARNING_POP
