#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/mostmessage.h"

#include <QObject>

#include <memory>

class AbstractMostEventFilterPrivate;

// Base of the MOST function-block objects. It knows the block's ids and the table of its
// properties and methods (function id to member name), and turns each incoming message into a
// call of a slot or the emission of a signal of the subclass, chosen by the member name and the
// operation type, with the payload decoded into the member's parameters.
//
// Naming: a member registered as "play" is served by the slots startPlay, abortPlay,
// startResultPlay, getInterfacePlay and answered by the signals playSucceeded, playAccepted,
// playFailed; a property "volume" by setVolume, incrementVolume, decrementVolume,
// getInterfaceVolume and the signals volumeChanged, volumeFailed. Every parameter type must be a
// registered meta type with stream operators (see MostDataStream).
class KOVIPC_EXPORT AbstractMostEventFilter : public QObject
{
    Q_OBJECT

public:
    AbstractMostEventFilter(quint8 functionBlockId, quint8 instanceId);
    ~AbstractMostEventFilter() override;

    quint8 functionBlockId() const;
    quint8 instanceId() const;
    // functionBlockId * 256 + instanceId.
    quint16 functionBlockKey() const;

    void addMostProperty(quint16 functionId, const QByteArray& name);
    void addMostNotifiableProperty(quint16 functionId, const QByteArray& name);
    void addMostMethod(quint16 functionId, const QByteArray& name);
    void addMostAckMethod(quint16 functionId, const QByteArray& name);

    virtual void processMessage(const MostMessage& message) = 0;

protected:
    AbstractMostEventFilter(quint8 functionBlockId, quint8 instanceId,
                            AbstractMostEventFilterPrivate* dd);

private Q_SLOTS:
    void _q_activateFilter();
    void _q_deactivateFilter();

private:
    Q_DISABLE_COPY(AbstractMostEventFilter)
    friend class AbstractMostEventFilterPrivate;

protected:
    std::unique_ptr<AbstractMostEventFilterPrivate> const d;
};
