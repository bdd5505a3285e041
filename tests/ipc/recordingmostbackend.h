#pragma once

#include "ipc/most/mostmessage.h"
#include "ipc/most/private/mostservicemanager_p.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

// Back end of the MOST facade for tests: records every call it receives and every message sent
// (from any thread), connects at once and addresses messages as a MOST client at ownDeviceId
// would. Install it before the first MostServiceManager::instance() call.
class RecordingMostBackend : public MostServiceManagerPrivate
{
public:
    struct Call
    {
        Call(const QString& operation = QString(), void* object = nullptr, quint16 address = 0, bool flag = false)
            : operation(operation), object(object), address(address), flag(flag)
        {
        }

        QString operation;         // "start", "send(device)", "broadcast", ...
        void* object = nullptr;    // the controller or device, if any
        quint16 address = 0;       // target address, or the function id of a notification switch
        bool flag = false;         // the notification switch / high-channel flag
        QList<quint16> targets;    // broadcast targets, sorted
        MostMessage message;
    };

    static constexpr quint16 OwnDeviceId = 0x0100;
    static constexpr quint16 RemoteDeviceId = 0x0200;

    // Installs the factory and returns the facade's back end (creating the facade).
    static RecordingMostBackend* install();

    QList<Call> calls() const;
    QList<Call> takeCalls();
    // The messages that left through send or broadcast (one per broadcast call), in order.
    QList<MostMessage> takeSent();
    void clear();

    void initialize() override;
    void start() override;
    void stop() override;
    bool isRunning() const override;
    void add(AbstractMostController* controller) override;
    void remove(AbstractMostController* controller) override;
    void add(AbstractMostDevice* device) override;
    void remove(AbstractMostDevice* device) override;
    quint16 mostDeviceId() const override;
    void setNotificationEnabled(AbstractMostController* controller, quint16 functionId,
                                bool enabled) override;
    void send(AbstractMostController* controller, const MostMessage& message) override;
    void send(quint16 targetDeviceId, const MostMessage& message) override;
    void broadcast(const QSet<quint16>& targetDeviceIds, const MostMessage& message) override;
    MostMessage createMessage(AbstractMostController* controller, quint16 functionId,
                              quint8 operationType) override;
    MostMessage createMessage(AbstractMostDevice* device, quint16 clientDeviceId,
                              quint16 functionId, quint8 operationType) override;
    void setDisableMostHighChannel(bool disable) override;

    int initializeCount = 0;

private:
    void record(const Call& call);
    // Records a call about a controller or device and passes the object on.
    template <class Object>
    Object* recorded(const QString& operation, Object* object)
    {
        record({operation, object});
        return object;
    }

    mutable QMutex m_mutex;
    QList<Call> m_calls;
    bool m_running = false;
};
