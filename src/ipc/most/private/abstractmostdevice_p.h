#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/abstractmostdevice.h"
#include "ipc/most/private/abstractmosteventfilter_p.h"

#include <QMap>
#include <array>
#include <QSet>

class KOVIPC_AUTOTEST_EXPORT AbstractMostDevicePrivate : public AbstractMostEventFilterPrivate
{
public:
    explicit AbstractMostDevicePrivate(AbstractMostDevice* device);

    static AbstractMostDevicePrivate* get(const AbstractMostDevice* device)
    {
        return static_cast<AbstractMostDevicePrivate*>(AbstractMostEventFilterPrivate::get(device));
    }

    AbstractMostDevice* device() const { return static_cast<AbstractMostDevice*>(q); }

    void sendMessageProcessingError(MostError error, MostClientId clientId, quint16 functionId,
                                    quint8 opType, const QByteArray& payload) override;
    void processPropertyMessage(MostClientId clientId, quint16 functionId, quint8 opType,
                                const QByteArray& payload) override;

    void sendError(quint16 clientId, quint16 functionId, quint8 opType, const QByteArray& payload,
                   quint8 error, const QByteArray& information);
    // The untyped forms' one road: their values up to the first one without a value, to clientId
    // or, with clientId 0, to the subscribers.
    void invokeUntyped(quint16 clientId, quint16 functionId, quint8 opType,
                       const std::array<QGenericArgument, 10>& arguments);
    void sendSupportedFunctions(quint16 clientId);
    void sendNotifications(quint16 clientId, quint16 functionId);
    void notifyPropertyValue(MostClientId clientId, quint16 functionId, quint8 opType,
                             const QByteArray& payload);
    // A framework reply goes to the asking address itself, even when that address is 0.
    void reply(quint16 clientId, quint16 functionId, quint8 opType, const QByteArray& payload);

    QMap<quint16, QSet<quint16>> subscribers;
    QMap<quint16, AbstractMostDevice::PendingResultAck> pendingResults;
};
