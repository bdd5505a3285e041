#pragma once

#include "services/servicefactory.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>

namespace Kov {

template <class Service>
void unsubscribeService(QMutex& mutex, Service*& current, QObject* owner)
{
    QMutexLocker locker(&mutex);
    if (current)
        QObject::disconnect(current, nullptr, owner, nullptr);
    current = nullptr;
}

// Takes the registered service of class Service (or none) as `current`, under `mutex`; `current`
// is cleared, under `mutex`, in whichever thread ends the service. A service that is replaced no
// longer reaches the owner.
template <class Service>
void takeService(QObject* owner, QMutex& mutex, Service*& current)
{
    auto* service = qobject_cast<Service*>(ServiceFactory::instanceOf(Service::staticMetaObject.className()));
    QMutexLocker locker(&mutex);
    if (current == service)
        return;
    if (current)
        QObject::disconnect(current, nullptr, owner, nullptr);
    current = service;
    if (service) {
        QObject::connect(
            service, &QObject::destroyed, owner, [owner, &mutex, &current] { unsubscribeService(mutex, current, owner); },
            Qt::DirectConnection);
    }
}

// What every strategy of a sibling service does as it is made: `current` (under `mutex`, both in
// the owner's private object) follows the registered Service: the one registered now (queued, in
// the owner's thread), each one registered later, none once it is destroyed. The owner's
// destructor calls unsubscribeService().
template <class Service>
void followService(QObject* owner, QMutex& mutex, Service*& current)
{
    ServiceFactory::watch<Service>(owner, [owner, &mutex, &current] { takeService(owner, mutex, current); });
}

// For owners that keep the service twice: as its class for calls and as the QObject it is, which
// is all that is left of it while it emits destroyed(). The owner's unsubscribe slot is called
// with the automatic connection type; it passes its sender() as `leaving`, so that the end of a
// service that was replaced meanwhile leaves its successor alone. Every change is made under
// `mutex`; dropTrackedService expects the caller to hold it.
template <class Service>
void dropTrackedService(Service*& service, QObject*& serviceObject, QObject* owner)
{
    if (serviceObject)
        QObject::disconnect(serviceObject, nullptr, owner, nullptr);
    service = nullptr;
    serviceObject = nullptr;
}

template <class Service, class Owner>
void subscribeTrackedService(QMutex& mutex, Service*& service, QObject*& serviceObject, Owner* owner,
                             void (Owner::*unsubscribe)())
{
    QObject* object = ServiceFactory::instanceOf(Service::staticMetaObject.className());
    auto* found = qobject_cast<Service*>(object);
    QMutexLocker locker(&mutex);
    dropTrackedService(service, serviceObject, owner);
    if (!found)
        return;
    service = found;
    serviceObject = object;
    QObject::connect(found, &QObject::destroyed, owner, unsubscribe);
}

// `leaving` is the sender of destroyed(), or null when called directly: then whatever is held goes.
template <class Service>
void unsubscribeTrackedService(QMutex& mutex, Service*& service, QObject*& serviceObject, QObject* owner,
                               const QObject* leaving)
{
    QMutexLocker locker(&mutex);
    if (leaving && leaving != serviceObject)
        return;
    dropTrackedService(service, serviceObject, owner);
}

} // namespace Kov
