/*
 * Keeps the addresses of watched and of destroyed objects in two lists; an object's destroyed
 * signal moves its address from the first to the second, where it is compared but no longer
 * dereferenced.
 */
#include "ipc/vyq/most/private/objectdestroyedwatcher_p.h"

ObjectDestroyedWatcher::ObjectDestroyedWatcher() = default;

ObjectDestroyedWatcher::~ObjectDestroyedWatcher()
{
    m_watchedObjects.clear();
    m_destroyedObjects.clear();
}

void ObjectDestroyedWatcher::watch(QObject* object)
{
    // A destroyed address counts as contained, so a new object at the same address is not watched
    // until remove() has cleared the old entry.
    if (!object || contains(object))
        return;
    connect(object, &QObject::destroyed, this, &ObjectDestroyedWatcher::setAsDestroyed);
    m_watchedObjects.append(object);
}

bool ObjectDestroyedWatcher::contains(QObject* object) const
{
    return m_watchedObjects.lastIndexOf(object) >= 0 || isDestroyed(object);
}

bool ObjectDestroyedWatcher::isDestroyed(QObject* object) const
{
    return m_destroyedObjects.lastIndexOf(object) >= 0;
}

void ObjectDestroyedWatcher::unwatch(QObject* object)
{
    if (m_watchedObjects.lastIndexOf(object) < 0)
        return;
    disconnect(object, nullptr, this, nullptr);
    m_watchedObjects.removeAll(object);
}

void ObjectDestroyedWatcher::remove(QObject* object)
{
    m_destroyedObjects.removeAll(object);
    unwatch(object);
}

void ObjectDestroyedWatcher::setAsDestroyed(QObject* object)
{
    if (m_watchedObjects.lastIndexOf(object) < 0 || isDestroyed(object))
        return;
    unwatch(object);
    m_destroyedObjects.append(object);
}
