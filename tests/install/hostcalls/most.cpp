// The MOST service facade, a controller of a remote block and the payload stream, as a host uses them.
#include "hostcalls.h"

#include <ipc/most/abstractmostcontroller.h>
#include <ipc/most/mostdatastream.h>
#include <ipc/most/mostmessage.h>
#include <ipc/most/mostservicemanager.h>

#include <QDebug>

namespace {

// A host's controller of one remote function block.
class TunerController : public AbstractMostController
{
public:
    TunerController()
        : AbstractMostController(0x40, 0x01, false, 0x0001, 0x000F)
    {
    }
};

} // namespace

void mostCalls()
{
    MostServiceManager* most = MostServiceManager::instance();
    QObject::connect(most, &MostServiceManager::connected, most, [] { qInfo() << "connected"; });
    QObject::connect(most, &MostServiceManager::disconnected, most, [] { qInfo() << "disconnected"; });
    most->start();

    TunerController controller;
    most->add(&controller);
    QByteArray payload;
    MostDataStream out(&payload);
    out << quint8(1) << quint16(0x0200) << quint32(7);
    MostMessage message = controller.createMessage(0x0200, 0x0);
    message.data = payload;
    if (controller.isConnected())
        controller.send(message);
    controller.setNotificationEnabled(0x0200, true);
    qInfo() << controller.supportedFunctions().size() << most->isRunning() << (message == MostMessage());
    most->remove(&controller);
    most->stop();
}
