#pragma once

#include "services/servicefactory.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>

namespace Kov {

// Takes the registered service of class Service (or none) as `current`, under `mutex`, and has
// the owner's unsubscribe slot called directly when it is destroyed, so the pointer is cleared in
// whichever thread ends the service. A service that is replaced no longer reaches the owner.
template <class Service, class Owner>
void subscribeService(QMutex& mutex, Service*& current, Owner* owner, void (Owner::*unsubscribe)())
{
    auto* service = qobject_cast<Service*>(ServiceFactory::instanceOf(Service::staticMetaObject.className()));
    QMutexLocker locker(&mutex);
    if (current == service)
        return;
    if (current)
        QObject::disconnect(current, nullptr, owner, nullptr);
    current = service;
    if (service)
        QObject::connect(service, &QObject::destroyed, owner, unsubscribe, Qt::DirectConnection);
}

template <class Service>
void unsubscribeService(QMutex& mutex, Service*& current, QObject* owner)
{
    QMutexLocker locker(&mutex);
    if (current)
        QObject::disconnect(current, nullptr, owner, nullptr);
    current = nullptr;
}

} // namespace Kov
