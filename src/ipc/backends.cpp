// The one place where the library creates its back ends.
#include "ipc/most/abstractmostcontroller.h"
#include "ipc/most/abstractmostdevice.h"
#include "ipc/most/private/mostservicemanager_p.h"

#include <QDebug>

namespace {

// Stands in while no middleware back end is built in: nothing is ever connected, messages are
// addressed as usual and dropped.
class MostServiceManagerOfflinePrivate : public MostServiceManagerPrivate
{
public:
    void start() override { qWarning() << Q_FUNC_INFO << "No MOST transport is available"; }
    void stop() override {}
    bool isRunning() const override { return false; }
    void add(AbstractMostController*) override {}
    void remove(AbstractMostController*) override {}
    void add(AbstractMostDevice*) override {}
    void remove(AbstractMostDevice*) override {}
    quint16 mostDeviceId() const override { return 0; }
    void setNotificationEnabled(AbstractMostController*, quint16, bool) override {}
    void send(AbstractMostController*, const MostMessage&) override {}
    void send(quint16, const MostMessage&) override {}
    void broadcast(const QSet<quint16>&, const MostMessage&) override {}
    MostMessage createMessage(AbstractMostController* controller, quint16 functionId,
                              quint8 operationType) override
    {
        MostMessage message;
        if (controller) {
            message.header.functionBlockId = controller->functionBlockId();
            message.header.instanceId = controller->instanceId();
        }
        message.header.functionId = functionId;
        message.header.operationType = operationType;
        return message;
    }
    MostMessage createMessage(AbstractMostDevice* device, quint16 clientDeviceId,
                              quint16 functionId, quint8 operationType) override
    {
        MostMessage message;
        if (device) {
            message.header.functionBlockId = device->functionBlockId();
            message.header.instanceId = device->instanceId();
        }
        message.header.functionId = functionId;
        message.header.operationType = operationType;
        message.header.targetDeviceId = clientDeviceId;
        return message;
    }
    void setDisableMostHighChannel(bool) override {}
};

} // namespace

MostServiceManagerPrivate* createSystemMostServiceBackend()
{
    return new MostServiceManagerOfflinePrivate;
}
