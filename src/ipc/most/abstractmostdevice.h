#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/abstractmosteventfilter.h"
#include "ipc/most/senderhandle.h"

#include <QGenericArgument>
#include <QList>
#include <QSet>

class AbstractMostDevicePrivate;

// Base of the MOST function blocks this process implements. Requests reach slots whose first
// parameter is "quint16 clientId" (the caller's bus address), followed by the SenderHandle for
// acknowledged methods and then the payload's fields (see AbstractMostEventFilter for the
// naming). Requests it cannot serve are answered with MOST error messages. Every device carries
// the standard functions 0x000 (its function list), 0x001 (notification control) and 0x002
// (notification check), and keeps which bus address is to be told about which property.
// Add the device to MostServiceManager before use and remove it before destroying it.
class KOVIPC_EXPORT AbstractMostDevice : public AbstractMostEventFilter
{
    Q_OBJECT

public:
    // One pending acknowledged result: the two values in the order given (their meaning is the
    // subclass's convention).
    struct PendingResultAck
    {
        PendingResultAck() = default;
        PendingResultAck(quint16 first, quint16 second) : first(first), second(second) {}
        bool isNull() const { return first == 0 && second == 0; }
        bool operator==(const PendingResultAck& other) const
        {
            return first == other.first && second == other.second;
        }
        quint16 first = 0;
        quint16 second = 0;
    };

    AbstractMostDevice(quint8 functionBlockId, quint8 instanceId);
    ~AbstractMostDevice() override;

    bool isActive() const;

    MostMessage createMessage(quint16 clientId, quint16 functionId, quint8 opType);
    // To the message's target address.
    void send(const MostMessage& message);
    void broadcastToSubscribers(quint16 functionId, const MostMessage& message);

    // Sends to clientId, or with clientId 0 to every subscriber of functionId. An acknowledged
    // reply carries the caller's SenderHandle as its first argument.
    void invokeMostMethod(quint16 clientId, quint16 functionId, quint8 opType,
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
    void methodResult(quint16 clientId, quint16 functionId,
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
    void methodResultAck(quint16 clientId, quint16 functionId,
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
    void methodAccept(quint16 clientId, quint16 functionId,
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
    void methodAcceptAck(quint16 clientId, quint16 functionId,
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
    void methodError(quint16 clientId, quint16 functionId,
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
    void methodErrorAck(quint16 clientId, quint16 functionId,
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

    void processMessage(const MostMessage& message) override;
    // Sends the current value of property functionId to clientId; the default sends nothing.
    virtual void notifyPropertyChanged(quint16 functionId, quint16 clientId,
                                       const QByteArray& payload);

    void resetNotifications(quint16 deviceId);
    void addSubscriber(quint16 deviceId, quint16 functionId);
    void removeSubscriber(quint16 deviceId, quint16 functionId);
    QSet<quint16> subscribers(quint16 functionId) const;

    // Stores PendingResultAck(b, a) under functionId, replacing an earlier one.
    void addResultSubscriber(quint16 a, quint16 b, quint16 functionId);
    PendingResultAck resultSubscriber(quint16 functionId) const;
    bool isResultSubscribed(quint16 functionId) const;
    PendingResultAck takeResultSubscriber(quint16 functionId);
    void removeResultSubscriber(quint16 functionId);

public Q_SLOTS:
    // A status (0xC) to clientId, or with clientId 0 to the subscribers.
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
    // A status to every subscriber of functionId.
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
    void setNotification(quint16 clientId, quint8 mode, quint16 subscriberDeviceId,
                         QList<quint16> propertyIdList);
    void sendNotificationCheck(quint16 clientId, quint16 deviceId);

Q_SIGNALS:
    void activated();
    void deactivated();
    void aboutToDeactivate();

private:
    Q_DISABLE_COPY(AbstractMostDevice)
    friend class AbstractMostDevicePrivate;
};
