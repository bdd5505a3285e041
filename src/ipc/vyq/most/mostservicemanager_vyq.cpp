/*
 * Back end of the MOST service manager over the Vyq middleware. It owns a worker, whose run state
 * serves as the connection state, and passes messages and registrations to the worker's client.
 * Signals go out through the facade pointer q, which must be set before start(), stop(), add() or
 * remove() is called. They are emitted only after the worker or client has confirmed the change.
 */
#include "ipc/vyq/most/private/mostservicemanager_vyq_p.h"

#include "ipc/most/mostservicemanager.h"
#include "ipc/vyq/most/mostserviceworker.h"
#include "ipc/vyq/most/vyqmostclient.h"

MostServiceManagerVyqPrivate::MostServiceManagerVyqPrivate() : worker(new MostServiceWorker) {}

MostServiceManagerVyqPrivate::~MostServiceManagerVyqPrivate()
{
    // Stopping comes before the delete. If the worker still runs, this can emit disconnected()
    // through q, so the facade must still be usable at this point.
    stop();
    delete worker;
}

VyqMostClient* MostServiceManagerVyqPrivate::client() const
{
    // The forwarding methods use the result unchecked, so the worker must have a client whenever
    // one of them is called, whether it runs or not.
    return worker->client();
}

void MostServiceManagerVyqPrivate::start()
{
    if (worker->isRunning())
        return;
    worker->start();
    // Asked again because the start may not have succeeded; connected() is emitted only for a
    // running worker. A call while it already runs emits nothing.
    if (worker->isRunning())
        emit q->connected();
}

void MostServiceManagerVyqPrivate::stop()
{
    if (!worker->isRunning())
        return;
    worker->terminate(60000);
    // A worker that still runs after terminate() counts as connected, so no signal is sent and a
    // later stop() tries again.
    if (!worker->isRunning())
        emit q->disconnected();
}

bool MostServiceManagerVyqPrivate::isRunning() const
{
    return worker->isRunning();
}

void MostServiceManagerVyqPrivate::add(AbstractMostController* controller)
{
    // The signal depends on the client's answer: when add() returns false, listeners hear nothing.
    // The other three registration methods follow the same rule.
    if (client()->add(controller))
        emit q->controllerAdded(controller);
}

void MostServiceManagerVyqPrivate::remove(AbstractMostController* controller)
{
    if (client()->remove(controller))
        emit q->controllerRemoved(controller);
}

void MostServiceManagerVyqPrivate::add(AbstractMostDevice* device)
{
    if (client()->add(device))
        emit q->deviceAdded(device);
}

void MostServiceManagerVyqPrivate::remove(AbstractMostDevice* device)
{
    if (client()->remove(device))
        emit q->deviceRemoved(device);
}

quint16 MostServiceManagerVyqPrivate::mostDeviceId() const
{
    return client()->mostDeviceId();
}

void MostServiceManagerVyqPrivate::setNotificationEnabled(AbstractMostController* controller, quint16 functionId,
                                                          bool enabled)
{
    client()->setNotificationEnabled(controller, functionId, enabled);
}

void MostServiceManagerVyqPrivate::send(AbstractMostController* controller, const MostMessage& message)
{
    client()->sendMessage(controller, message);
}

void MostServiceManagerVyqPrivate::send(quint16 targetDeviceId, const MostMessage& message)
{
    client()->sendMessage(targetDeviceId, message);
}

void MostServiceManagerVyqPrivate::broadcast(const QSet<quint16>& targetDeviceIds, const MostMessage& message)
{
    client()->broadcastMessage(targetDeviceIds, message);
}

MostMessage MostServiceManagerVyqPrivate::createMessage(AbstractMostController* controller, quint16 functionId,
                                                        quint8 operationType)
{
    return client()->createMessage(controller, functionId, operationType);
}

MostMessage MostServiceManagerVyqPrivate::createMessage(AbstractMostDevice* device, quint16 clientDeviceId,
                                                        quint16 functionId, quint8 operationType)
{
    return client()->createMessage(device, clientDeviceId, functionId, operationType);
}

void MostServiceManagerVyqPrivate::setDisableMostHighChannel(bool disable)
{
    // This setting goes to the worker itself, not to its client.
    worker->setDisableMostHighChannel(disable);
}
