/*
 * Sends calls and property settings to a remote function block and routes its replies back to the
 * subclass. Both argument forms, Q_ARG() values and typed values, end in invokeWith(), which
 * builds the message and passes it to MostServiceManager. Replies enter through processMessage(),
 * which picks the method or the property path. The sending and receiving sides share the method
 * table, whose ack flag decides whether a SenderHandle leads the payload, and the handle id and
 * mask, which mark a call on the way out and pick out its reply on the way in.
 */
#include "ipc/most/abstractmostcontroller.h"

#include "ipc/most/mostdatastream.h"
#include "ipc/most/mostservicemanager.h"
#include "ipc/most/private/abstractmostcontroller_p.h"
#include "ipc/private/logging_p.h"

#include <QDebug>

#include <array>
#include <functional>

AbstractMostControllerPrivate::AbstractMostControllerPrivate(AbstractMostController* controller)
    : AbstractMostEventFilterPrivate(controller)
{
}

// Filters replies of acknowledged methods by their handle before the base class handles them. Ids
// that are not in the table and methods without ack carry no handle here and go straight on.
void AbstractMostControllerPrivate::processMethodMessage(MostClientId clientId,
                                                         quint16 functionId, quint8 opType,
                                                         const QByteArray& payload)
{
    const auto it = methods.constFind(functionId);
    if (it != methods.constEnd() && it->ack) {
        // Every controller of the process sees the replies of its block; the handle's bits under
        // the mask tell whose call this answers.
        MostDataStream stream(payload);
        // Only this local stream moves past the handle; the payload itself is unchanged, so the
        // base class gets it with the handle still in front.
        SenderHandle handle;
        stream >> handle;
        if ((handle.handle & senderHandleMask) != senderHandleId)
            return;
    }
    AbstractMostEventFilterPrivate::processMethodMessage(clientId, functionId, opType, payload);
}

AbstractMostController::AbstractMostController(quint8 functionBlockId, quint8 instanceId,
                                               bool alwaysAvailable, quint16 senderHandleId,
                                               quint16 senderHandleMask)
    : AbstractMostEventFilter(functionBlockId, instanceId, new AbstractMostControllerPrivate(this))
{
    AbstractMostControllerPrivate* const dd = AbstractMostControllerPrivate::get(this);
    dd->alwaysAvailable = alwaysAvailable;
    dd->senderHandleId = senderHandleId;
    dd->senderHandleMask = senderHandleMask;
    // The controller listens to its own signals, so whoever emits connected() and disconnected()
    // also switches the filter, whose active flag isConnected() returns.
    connect(this, &AbstractMostController::connected, this, &AbstractMostController::_q_activateFilter);
    connect(this, &AbstractMostController::disconnected, this, &AbstractMostController::_q_deactivateFilter);
    // Function 0x000 is handled like a subclass's own property: its status arrives as
    // supportedFunctionsChanged(), and the slot connected below caches the list.
    addMostProperty(0x000, "supportedFunctions");
    connect(this, &AbstractMostController::supportedFunctionsChanged, this,
            &AbstractMostController::_q_setSupportedFunctions);
}

AbstractMostController::~AbstractMostController() = default;

bool AbstractMostController::isConnected() const
{
    return d->active;
}

bool AbstractMostController::isAlwaysAvailable() const
{
    return AbstractMostControllerPrivate::get(this)->alwaysAvailable;
}

// Returns the cached list without asking the remote block; call updateSupportedFunctions() to
// refresh it.
FunctionIdList AbstractMostController::supportedFunctions() const
{
    return AbstractMostControllerPrivate::get(this)->supportedFunctions;
}

MostMessage AbstractMostController::createMessage(quint16 functionId, quint8 opType)
{
    return MostServiceManager::instance()->createMessage(this, functionId, opType);
}

void AbstractMostController::send(const MostMessage& message)
{
    MostServiceManager::instance()->send(this, message);
}

void AbstractMostController::setNotificationEnabled(quint16 functionId, bool enabled)
{
    MostServiceManager::instance()->setNotificationEnabled(this, functionId, enabled);
}

namespace {

// The one road of a call, whatever form its arguments came in: `write` writes them after the
// SenderHandle of an acknowledged method.
SenderHandle invokeWith(AbstractMostController* controller, quint16 functionId, quint8 opType,
                        const std::function<void(MostDataStream&)>& write)
{
    AbstractMostControllerPrivate* const dd = AbstractMostControllerPrivate::get(controller);
    SenderHandle handle;
    // Looked up without const because the method's own counter is advanced in place below.
    const auto it = dd->methods.find(functionId);
    if (it != dd->methods.end() && it->ack) {
        switch (opType) {
        case 0x0: opType = 0x8; break;
        case 0x1: opType = 0x7; break;
        case 0x2: opType = 0x6; break;
        // The unchanged type still goes out with a handle, since the method is registered as
        // acknowledged.
        default:
            qCWarning(lcKovIpc) << Q_FUNC_INFO << "AbstractMostController::invokeMostMethod"
                       << "Unknown OPType for *Ack operation: "
                       << QByteArray::number(opType, 16).constData();
            break;
        }
        // A reference into the method table, so each method numbers its calls separately. The
        // number is used up before the message is sent, whatever becomes of it.
        quint16& counter = it->counter.handle;
        // With mask 0xFF00, id 0x1200 and counter 0x0005 the handle is 0x1205. After counter
        // 0x00FF, which equals ~mask, the next number is 0, so the count does not spill into the
        // id bits.
        handle = SenderHandle(quint16(counter | (dd->senderHandleMask & dd->senderHandleId)), true);
        // Numbers run through the bits outside the mask and wrap around.
        counter = counter == quint16(~dd->senderHandleMask) ? 0 : quint16(counter + 1);
    }

    // Created only now because opType may have been replaced by its acknowledged form above.
    MostMessage message = controller->createMessage(functionId, opType);
    MostDataStream stream(&message.data);
    // The handle has to precede the arguments, as processMethodMessage() reads it from the front
    // of a reply. For other methods it is still the default one, so nothing is written and the
    // caller gets it back as invalid.
    if (handle.valid)
        stream << handle.handle;
    write(stream);
    controller->send(message);
    return handle;
}

// The untyped forms' one road: their values up to the first one without a value.
SenderHandle invokeUntyped(AbstractMostController* controller, quint16 functionId, quint8 opType,
                           const std::array<QGenericArgument, 10>& arguments)
{
    // Capturing by reference works because invokeWith() calls the lambda before it returns and
    // does not keep it.
    return invokeWith(controller, functionId, opType, [&arguments](MostDataStream& stream) {
        AbstractMostEventFilterPrivate::writeArgumentStream(stream, arguments.data(),
                                                            int(arguments.size()));
    });
}

} // namespace

SenderHandle AbstractMostController::invokeMostMethod(
    quint16 functionId, quint8 opType, QGenericArgument val0, QGenericArgument val1,
    QGenericArgument val2, QGenericArgument val3, QGenericArgument val4, QGenericArgument val5,
    QGenericArgument val6, QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    return invokeUntyped(this, functionId, opType,
                         {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

// Target of the typed templates in the header. The pointer refers to an array on the template's
// stack, which lasts until this call returns.
SenderHandle AbstractMostController::invokeTyped(quint16 functionId, quint8 opType,
                                                 const MostTypedArgument* arguments, int count)
{
    return invokeWith(this, functionId, opType, [arguments, count](MostDataStream& stream) {
        AbstractMostEventFilterPrivate::writeTypedArguments(stream, arguments, count);
    });
}

SenderHandle AbstractMostController::methodStart(quint16 functionId, QGenericArgument val0,
                                                 QGenericArgument val1, QGenericArgument val2,
                                                 QGenericArgument val3, QGenericArgument val4,
                                                 QGenericArgument val5, QGenericArgument val6,
                                                 QGenericArgument val7, QGenericArgument val8,
                                                 QGenericArgument val9)
{
    return invokeUntyped(this, functionId, 0x0,
                         {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

SenderHandle AbstractMostController::methodAbort(quint16 functionId, QGenericArgument val0,
                                                 QGenericArgument val1, QGenericArgument val2,
                                                 QGenericArgument val3, QGenericArgument val4,
                                                 QGenericArgument val5, QGenericArgument val6,
                                                 QGenericArgument val7, QGenericArgument val8,
                                                 QGenericArgument val9)
{
    return invokeUntyped(this, functionId, 0x1,
                         {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

SenderHandle AbstractMostController::methodStartResult(
    quint16 functionId, QGenericArgument val0, QGenericArgument val1, QGenericArgument val2,
    QGenericArgument val3, QGenericArgument val4, QGenericArgument val5, QGenericArgument val6,
    QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    return invokeUntyped(this, functionId, 0x2,
                         {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

// Takes the same road as methodStart() but drops the returned handle, since a property that is not
// in the method table gets none.
void AbstractMostController::setMostProperty(quint16 functionId, QGenericArgument val0,
                                             QGenericArgument val1, QGenericArgument val2,
                                             QGenericArgument val3, QGenericArgument val4,
                                             QGenericArgument val5, QGenericArgument val6,
                                             QGenericArgument val7, QGenericArgument val8,
                                             QGenericArgument val9)
{
    invokeUntyped(this, functionId, 0x0,
                  {val0, val1, val2, val3, val4, val5, val6, val7, val8, val9});
}

// The method table alone decides the path: an id registered as a method goes through the handle
// check, and any other id, even an unknown one, is treated as a property. No client id is passed,
// as the message comes from the remote block and not from a client.
void AbstractMostController::processMessage(const MostMessage& message)
{
    const quint16 functionId = message.header.functionId;
    if (d->methods.contains(functionId))
        d->processMethodMessage(std::nullopt, functionId, message.header.operationType,
                                message.data);
    else
        d->processPropertyMessage(std::nullopt, functionId, message.header.operationType,
                                  message.data);
}

void AbstractMostController::updateSupportedFunctions()
{
    // Picks the typed overload with no values, so the payload is empty. Type 0x1 becomes 0x7 only
    // for acknowledged methods; 0x000 is registered as a property and keeps it. The answer comes
    // later through processMessage().
    invokeMostMethod(0x000, 0x1);
}

// Connected in the constructor, so it runs before directly connected slots added later, and those
// already see the new list in supportedFunctions().
void AbstractMostController::_q_setSupportedFunctions(FunctionIdList functions)
{
    AbstractMostControllerPrivate::get(this)->supportedFunctions = functions;
}
