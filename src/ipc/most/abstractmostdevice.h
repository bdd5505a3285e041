#pragma once

/// \file
/// \brief MOST function blocks implemented in this process.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"
#include "ipc/most/abstractmosteventfilter.h"
#include "ipc/most/senderhandle.h"

#include <QGenericArgument>
#include <QList>
#include <QSet>

class AbstractMostDevicePrivate;

/// Base of the MOST function blocks this process implements. Requests reach slots whose first
/// parameter is "quint16 clientId" (the caller's bus address), followed by the SenderHandle for
/// acknowledged methods and then the payload's fields (see AbstractMostEventFilter for the
/// naming). Requests it cannot serve are answered with MOST error messages. Every device carries
/// the standard functions 0x000 (its function list), 0x001 (notification control) and 0x002
/// (notification check), and keeps which bus address is to be told about which property.
/// Add the device to MostServiceManager before use and remove it before destroying it.
/// Lives in the thread of MostServiceManager, in which its requests arrive and its signals are
/// emitted; owned as AbstractMostEventFilter says.
/// \ingroup kov_ipc
class KOVIPC_EXPORT AbstractMostDevice : public AbstractMostEventFilter
{
    Q_OBJECT

public:
    /// One pending acknowledged result: the two values in the order given (their meaning is the
    /// subclass's convention).
    struct PendingResultAck
    {
        /// A null pair (both values 0).
        PendingResultAck() = default;
        /// The pair of `first` and `second`.
        PendingResultAck(quint16 first, quint16 second) : first(first), second(second) {}
        /// True when both values are 0.
        bool isNull() const { return first == 0 && second == 0; }
        /// Equal in both values.
        bool operator==(const PendingResultAck& other) const
        {
            return first == other.first && second == other.second;
        }
        /// First value.
        quint16 first = 0;
        /// Second value.
        quint16 second = 0;
    };

    /// A device of the block with these ids, with the standard functions 0x000 to 0x002 registered.
    AbstractMostDevice(quint8 functionBlockId, quint8 instanceId);
    /// Destroys the device; remove it from MostServiceManager first.
    ~AbstractMostDevice() override;

    /// True between activated() and deactivated().
    bool isActive() const;

    /// A message of this block to bus address `clientId`, from this process's address.
    MostMessage createMessage(quint16 clientId, quint16 functionId, quint8 opType);
    /// To the message's target address.
    void send(const MostMessage& message);
    /// One copy of `message` to each subscriber of `functionId`; none when it has no subscribers.
    void broadcastToSubscribers(quint16 functionId, const MostMessage& message);

    /// Sends to clientId, or with clientId 0 to every subscriber of functionId. An acknowledged
    /// reply carries the caller's SenderHandle as its first argument.
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `invokeMostMethod(clientId, functionId, opType, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, invokeMostMethod(clientId, functionId, opType, values...)")
    void invokeMostMethod(quint16 clientId, quint16 functionId, quint8 opType,
        QGenericArgument val0,
        QGenericArgument val1 = QGenericArgument(),
        QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(),
        QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(),
        QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(),
        QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument());
    /// invokeMostMethod() with operation type 0xC (result).
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `methodResult(clientId, functionId, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, methodResult(clientId, functionId, values...)")
    void methodResult(quint16 clientId, quint16 functionId,
        QGenericArgument val0,
        QGenericArgument val1 = QGenericArgument(),
        QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(),
        QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(),
        QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(),
        QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument());
    /// invokeMostMethod() with operation type 0xD (acknowledged result).
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `methodResultAck(clientId, functionId, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, methodResultAck(clientId, functionId, values...)")
    void methodResultAck(quint16 clientId, quint16 functionId,
        QGenericArgument val0,
        QGenericArgument val1 = QGenericArgument(),
        QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(),
        QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(),
        QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(),
        QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument());
    /// invokeMostMethod() with operation type 0xB (processing).
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `methodAccept(clientId, functionId, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, methodAccept(clientId, functionId, values...)")
    void methodAccept(quint16 clientId, quint16 functionId,
        QGenericArgument val0,
        QGenericArgument val1 = QGenericArgument(),
        QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(),
        QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(),
        QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(),
        QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument());
    /// invokeMostMethod() with operation type 0xA (acknowledged processing).
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `methodAcceptAck(clientId, functionId, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, methodAcceptAck(clientId, functionId, values...)")
    void methodAcceptAck(quint16 clientId, quint16 functionId,
        QGenericArgument val0,
        QGenericArgument val1 = QGenericArgument(),
        QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(),
        QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(),
        QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(),
        QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument());
    /// invokeMostMethod() with operation type 0xF (error).
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `methodError(clientId, functionId, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, methodError(clientId, functionId, values...)")
    void methodError(quint16 clientId, quint16 functionId,
        QGenericArgument val0,
        QGenericArgument val1 = QGenericArgument(),
        QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(),
        QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(),
        QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(),
        QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument());
    /// invokeMostMethod() with operation type 0x9 (acknowledged error).
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `methodErrorAck(clientId, functionId, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, methodErrorAck(clientId, functionId, values...)")
    void methodErrorAck(quint16 clientId, quint16 functionId,
        QGenericArgument val0,
        QGenericArgument val1 = QGenericArgument(),
        QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(),
        QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(),
        QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(),
        QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument());

    /// invokeMostMethod() with typed values instead of Q_ARG(): none to ten, each of a declared
    /// meta type with MOST stream operators, written in order. The compiler checks that each is a
    /// value of such a type: `invokeMostMethod(clientId, 0x200, 0xC, quint8(1), QStringLiteral("x"))`.
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    void invokeMostMethod(quint16 clientId, quint16 functionId, quint8 opType, const Args&... values)
    {
        const std::array<MostTypedArgument, sizeof...(Args)> arguments{{Kov::MostTyped::argument(values)...}};
        invokeTyped(clientId, functionId, opType, arguments.data(), int(arguments.size()));
    }
    /// methodResult() with typed values (see the typed invokeMostMethod()).
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    void methodResult(quint16 clientId, quint16 functionId, const Args&... values)
    {
        invokeMostMethod(clientId, functionId, quint8(0xC), values...);
    }
    /// methodResultAck() with typed values (see the typed invokeMostMethod()).
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    void methodResultAck(quint16 clientId, quint16 functionId, const Args&... values)
    {
        invokeMostMethod(clientId, functionId, quint8(0xD), values...);
    }
    /// methodAccept() with typed values (see the typed invokeMostMethod()).
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    void methodAccept(quint16 clientId, quint16 functionId, const Args&... values)
    {
        invokeMostMethod(clientId, functionId, quint8(0xB), values...);
    }
    /// methodAcceptAck() with typed values (see the typed invokeMostMethod()).
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    void methodAcceptAck(quint16 clientId, quint16 functionId, const Args&... values)
    {
        invokeMostMethod(clientId, functionId, quint8(0xA), values...);
    }
    /// methodError() with typed values (see the typed invokeMostMethod()).
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    void methodError(quint16 clientId, quint16 functionId, const Args&... values)
    {
        invokeMostMethod(clientId, functionId, quint8(0xF), values...);
    }
    /// methodErrorAck() with typed values (see the typed invokeMostMethod()).
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    void methodErrorAck(quint16 clientId, quint16 functionId, const Args&... values)
    {
        invokeMostMethod(clientId, functionId, quint8(0x9), values...);
    }
    /// notifyMostPropertyChange() with typed values: a status (0xC) to clientId, or with clientId 0
    /// to every subscriber of functionId. A name of its own: with typed values the two untyped
    /// forms could not be told apart by their arguments.
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    void notifyMostProperty(quint16 clientId, quint16 functionId, const Args&... values)
    {
        invokeMostMethod(clientId, functionId, quint8(0xC), values...);
    }

    /// Serves one request: the standard functions here, the others through the subclass's slots;
    /// a request that cannot be served is answered with an error message (logged, warning).
    void processMessage(const MostMessage& message) override;
    /// Sends the current value of property functionId to clientId; the default sends nothing.
    virtual void notifyPropertyChanged(quint16 functionId, quint16 clientId,
                                       const QByteArray& payload);

    /// Clears every property's subscribers but `deviceId`, which stays where it was.
    void resetNotifications(quint16 deviceId);
    /// Subscribes bus address `deviceId` to property `functionId`.
    void addSubscriber(quint16 deviceId, quint16 functionId);
    /// Ends the subscription of `deviceId` to `functionId`.
    void removeSubscriber(quint16 deviceId, quint16 functionId);
    /// The bus addresses subscribed to `functionId`.
    QSet<quint16> subscribers(quint16 functionId) const;

    /// Stores PendingResultAck(b, a) under functionId, replacing an earlier one.
    void addResultSubscriber(quint16 a, quint16 b, quint16 functionId);
    /// The pending result stored under `functionId`, or a null one.
    PendingResultAck resultSubscriber(quint16 functionId) const;
    /// True when a pending result is stored under `functionId`.
    bool isResultSubscribed(quint16 functionId) const;
    /// Removes and returns the pending result of `functionId` (null when none).
    PendingResultAck takeResultSubscriber(quint16 functionId);
    /// Removes the pending result of `functionId`.
    void removeResultSubscriber(quint16 functionId);

public Q_SLOTS:
    /// A status (0xC) to clientId, or with clientId 0 to the subscribers.
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `notifyMostProperty(clientId, functionId, values...)`.
#ifndef Q_MOC_RUN // the meta-object compiler does not read the attribute
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, notifyMostProperty(clientId, functionId, values...)")
#endif
    void notifyMostPropertyChange(quint16 clientId, quint16 functionId,
        QGenericArgument val0 = QGenericArgument(),
        QGenericArgument val1 = QGenericArgument(),
        QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(),
        QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(),
        QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(),
        QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument());
    /// A status to every subscriber of functionId.
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `notifyMostProperty(0, functionId, values...)`.
#ifndef Q_MOC_RUN // the meta-object compiler does not read the attribute
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, notifyMostProperty(0, functionId, values...)")
#endif
    void notifyMostPropertyChange(quint16 functionId,
        QGenericArgument val0 = QGenericArgument(),
        QGenericArgument val1 = QGenericArgument(),
        QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(),
        QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(),
        QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(),
        QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument());
    /// Serves notification control (function 0x001): mode 0 subscribes `subscriberDeviceId` to every
    /// notifiable property, 1 to those listed, 2 and 3 end those subscriptions; each new subscription
    /// is sent the current value (notifyPropertyChanged()). A listed id that cannot be subscribed or
    /// is unknown is answered with an error to `clientId`; another mode is logged (warning).
    void setNotification(quint16 clientId, quint8 mode, quint16 subscriberDeviceId,
                         QList<quint16> propertyIdList);
    /// Serves notification check (function 0x002): tells `clientId` which properties `deviceId` is
    /// subscribed to.
    void sendNotificationCheck(quint16 clientId, quint16 deviceId);

Q_SIGNALS:
    /// The MOST service made this block reachable. Emitted in the facade's thread.
    void activated();
    /// The block is no longer reachable, or the connection to the MOST service ended.
    void deactivated();
    /// The device is being removed from the running service; deactivated() follows.
    void aboutToDeactivate();

private:
    void invokeTyped(quint16 clientId, quint16 functionId, quint8 opType,
                     const MostTypedArgument* arguments, int count);
    void sendTo(quint16 clientId, quint16 functionId, const MostMessage& message);

    Q_DISABLE_COPY(AbstractMostDevice)
    friend class AbstractMostDevicePrivate;
};
