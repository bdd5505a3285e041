/*
 * Keeps one table from class name to service object and a list of watches, and tells a watch's
 * receiver when a service of its name appears. Registering stores the object and posts a call to
 * the matching watches; adding a watch posts one at once if the service is already there. The
 * table holds QPointers and owns no service: an entry goes through unregisterService(), reset() or
 * the object's destroyed signal. One non-recursive mutex guards all of it, and watches are invoked
 * after it is released.
 */
#include "services/servicefactory.h"
#include "services/private/logging_p.h"

#include "core/private/neverdestroyed_p.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <QtDebug>

namespace {

// Holds either a slot signature or a function in `call`. The receiver is a QPointer, so a watch
// whose receiver has been deleted reads null and can be skipped.
struct Watch
{
    QByteArray className;
    QPointer<QObject> receiver;
    QByteArray signature; // of the receiver's slot; empty for a watch that runs `call`
    std::function<void()> call;
};

struct Registry
{
    QMutex mutex;
    QHash<QByteArray, QPointer<QObject>> services;
    QHash<QByteArray, QMetaObject::Connection> destroyedConnections;
    QVector<Watch> watches;
};

Registry& registry()
{
    static Kov::NeverDestroyed<Registry> instance;
    return *instance;
}

// Qt's slot macro prefixes the signature with the method code '1'; a bare one is accepted too.
QByteArray slotSignature(const char* slot)
{
    // For example, SLOT(onReady()) arrives as "1onReady()" and leaves as "onReady()", the form
    // that indexOfMethod() looks up.
    QByteArray signature(slot);
    if (!signature.isEmpty() && signature.at(0) >= '0' && signature.at(0) <= '9')
        signature.remove(0, 1);
    return QMetaObject::normalizedSignature(signature.constData());
}

// Queued, so that the slot runs in the receiver's thread after the caller has returned; a
// receiver deleted before delivery drops the pending call with its other posted events.
void invokeWatch(QObject* receiver, const Watch& watch)
{
    if (watch.call) {
        QMetaObject::invokeMethod(receiver, watch.call, Qt::QueuedConnection);
        return;
    }
    const QByteArray& signature = watch.signature;
    const int index = receiver->metaObject()->indexOfMethod(signature.constData());
    if (index < 0)
        return;
    receiver->metaObject()->method(index).invoke(receiver, Qt::QueuedConnection);
}

void dropService(const QByteArray& className, QObject* service)
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    auto it = r.services.find(className);
    // A QPointer reads null once destruction has begun, so compare by what it was registered as.
    if (it != r.services.end() && (it.value().isNull() || it.value().data() == service)) {
        r.services.erase(it);
        r.destroyedConnections.remove(className);
    }
}

bool addWatch(Watch watch)
{
    QObject* receiver = watch.receiver.data();
    bool exists = false;
    {
        Registry& r = registry();
        QMutexLocker locker(&r.mutex);
        // Drop watches of receivers that are gone, so the list does not grow with them.
        r.watches.erase(std::remove_if(r.watches.begin(), r.watches.end(),
                                       [](const Watch& w) { return w.receiver.isNull(); }),
                        r.watches.end());
        // Looked up under the same lock that adds the watch. A concurrent registerService() comes
        // either before, and is seen here, or after, and finds the watch in the list; so the
        // receiver is told once, not twice or not at all.
        exists = !r.services.value(watch.className).isNull();
        // Duplicates are kept: a receiver that adds the same watch twice is called twice.
        r.watches.append(watch);
    }
    if (exists)
        invokeWatch(receiver, watch);
    return true;
}

} // namespace

bool ServiceFactory::registerService(QObject* service)
{
    if (!service) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Refusing a null service.";
        return false;
    }
    // className() names the object's most derived class that has its own Q_OBJECT, with its
    // namespace.
    return registerService(QByteArray(service->metaObject()->className()), service);
}

bool ServiceFactory::registerService(const QByteArray& className, QObject* service)
{
    if (!service || className.isEmpty()) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Refusing a null service or an empty name.";
        return false;
    }
    // Filled under the lock and worked through after it, so that no receiver is invoked while the
    // registry is locked.
    QVector<Watch> toCall;
    {
        Registry& r = registry();
        QMutexLocker locker(&r.mutex);
        auto it = r.services.find(className);
        // Only a live object blocks the name; an entry whose object has gone is overwritten below.
        if (it != r.services.end() && !it.value().isNull()) {
            qCWarning(lcKovPlatform) << Q_FUNC_INFO << "A service is already registered as" << className;
            return false;
        }
        r.services.insert(className, QPointer<QObject>(service));
        // Direct: the entry must be gone before the object's memory is.
        r.destroyedConnections.insert(className,
            QObject::connect(service, &QObject::destroyed, [className](QObject* object) {
                dropService(className, object);
            }));
        // Watches stay in the list after they match, so a service that is unregistered and
        // registered again is announced again.
        for (const Watch& watch : qAsConst(r.watches)) {
            if (watch.className == className && !watch.receiver.isNull())
                toCall.append(watch);
        }
    }
    for (const Watch& watch : qAsConst(toCall)) {
        if (QObject* receiver = watch.receiver.data())
            invokeWatch(receiver, watch);
    }
    return true;
}

bool ServiceFactory::unregisterService(QObject* service)
{
    if (!service)
        return false;
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    bool removed = false;
    // One object may be registered under several names, so the whole table is searched and each of
    // its entries removed.
    for (auto it = r.services.begin(); it != r.services.end();) {
        if (it.value().data() == service) {
            // Taken before the erase, which ends the life of it.key(). Without the disconnect, the
            // object's later destruction would still run dropService() for this name.
            QObject::disconnect(r.destroyedConnections.take(it.key()));
            it = r.services.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

QObject* ServiceFactory::instanceOf(const QByteArray& className)
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    // Null for an unknown name and for a service that has been destroyed. The lock covers the
    // lookup only; the object's lifetime stays with its owner.
    return r.services.value(className).data();
}

bool ServiceFactory::watchForService(const QByteArray& className, QObject* receiver, const char* slot)
{
    if (!receiver || !slot || className.isEmpty()) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Refusing a watch without receiver, slot or name.";
        return false;
    }
    const QByteArray signature = slotSignature(slot);
    const QMetaObject* meta = receiver->metaObject();
    const int index = meta->indexOfMethod(signature.constData());
    // invokeWatch() passes no arguments, so "onReady(int)" is refused here, where the caller can
    // still see the failure. Signals and Q_INVOKABLE methods are found as well as slots.
    if (index < 0 || meta->method(index).parameterCount() != 0) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "The receiver has no slot" << signature;
        return false;
    }
    return addWatch(Watch{className, QPointer<QObject>(receiver), signature, {}});
}

bool ServiceFactory::watchService(const QByteArray& className, QObject* context, std::function<void()> call)
{
    if (!context || !call || className.isEmpty()) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Refusing a watch without context, call or name.";
        return false;
    }
    // The context sets the thread in which the function runs, and its deletion ends the watch.
    return addWatch(Watch{className, QPointer<QObject>(context), QByteArray(), std::move(call)});
}

QList<QByteArray> ServiceFactory::registeredNames()
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    QList<QByteArray> names;
    for (auto it = r.services.cbegin(); it != r.services.cend(); ++it) {
        // The names come in the hash's order, which is arbitrary; sort them before comparing with
        // a fixed list.
        if (!it.value().isNull())
            names.append(it.key());
    }
    return names;
}

int ServiceFactory::watcherCount(const QByteArray& className)
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    int count = 0;
    for (const Watch& watch : qAsConst(r.watches)) {
        // Watches of deleted receivers remain until the next addWatch() clears them out, so they
        // are left out of the count here.
        if (watch.className == className && !watch.receiver.isNull())
            ++count;
    }
    return count;
}

void ServiceFactory::reset()
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    // Services may outlive the reset; a connection left in place would call dropService() later
    // for a name that may by then be registered anew. Calls already posted to receivers are not
    // withdrawn.
    for (const auto& connection : qAsConst(r.destroyedConnections))
        QObject::disconnect(connection);
    r.destroyedConnections.clear();
    r.services.clear();
    r.watches.clear();
}
