/*
 * Implements the process-wide facade as a thin layer over a back-end object that Kov::Backends
 * creates. The constructor links that object to the facade and initializes it; afterwards calls go
 * straight through to it. The facade keeps no connection or registration state itself, so results
 * such as isRunning() and mostDeviceId() are the back end's answers at the moment of the call.
 */
#include "ipc/most/mostservicemanager.h"

#include "core/kovglobalinstance.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/private/mostservicemanager_p.h"
#include "ipc/private/backends_p.h"

MostServiceManagerPrivate::MostServiceManagerPrivate() = default;
MostServiceManagerPrivate::~MostServiceManagerPrivate() = default;

// Called from the facade's constructor once q is set, so code placed here can already reach the
// facade.
void MostServiceManagerPrivate::initialize()
{
}

MostServiceManager* MostServiceManager::instance()
{
    return Singleton<MostServiceManager>::instance("MostServiceManager");
}

// Has no QObject parent, because the singleton registry owns the instance. The back-pointer q must
// be set before initialize() runs, since the back end has no other link to its facade.
MostServiceManager::MostServiceManager() : QObject(nullptr), d(Kov::Backends::createMostServiceManager())
{
    d->q = this;
    d->initialize();
    MostDataStream::registerCustomStreamableMetaTypes();
}

// Defaulted here rather than in the header, where MostServiceManagerPrivate is only
// forward-declared: unique_ptr needs the complete type to delete it.
MostServiceManager::~MostServiceManager() = default;

void MostServiceManager::start()
{
    d->start();
}

void MostServiceManager::stop()
{
    d->stop();
}

bool MostServiceManager::isRunning() const
{
    return d->isRunning();
}

// Passes the pointer on unchecked; null and duplicate block keys are left to the back end.
void MostServiceManager::add(AbstractMostController* controller)
{
    d->add(controller);
}

void MostServiceManager::remove(AbstractMostController* controller)
{
    d->remove(controller);
}

void MostServiceManager::add(AbstractMostDevice* device)
{
    d->add(device);
}

void MostServiceManager::remove(AbstractMostDevice* device)
{
    d->remove(device);
}

quint16 MostServiceManager::mostDeviceId() const
{
    return d->mostDeviceId();
}

void MostServiceManager::setDisableMostHighChannel(bool disable)
{
    d->setDisableMostHighChannel(disable);
}

void MostServiceManager::setNotificationEnabled(AbstractMostController* controller,
                                                quint16 functionId, bool enabled)
{
    d->setNotificationEnabled(controller, functionId, enabled);
}

void MostServiceManager::send(AbstractMostController* controller, const MostMessage& message)
{
    d->send(controller, message);
}

void MostServiceManager::send(quint16 targetDeviceId, const MostMessage& message)
{
    d->send(targetDeviceId, message);
}

void MostServiceManager::broadcast(const QSet<quint16>& targetDeviceIds, const MostMessage& message)
{
    // Returns before the back end is involved, so an empty set costs no call.
    if (targetDeviceIds.isEmpty())
        return;
    d->broadcast(targetDeviceIds, message);
}

MostMessage MostServiceManager::createMessage(AbstractMostController* controller,
                                              quint16 functionId, quint8 operationType)
{
    return d->createMessage(controller, functionId, operationType);
}

MostMessage MostServiceManager::createMessage(AbstractMostDevice* device, quint16 clientDeviceId,
                                              quint16 functionId, quint8 operationType)
{
    return d->createMessage(device, clientDeviceId, functionId, operationType);
}
