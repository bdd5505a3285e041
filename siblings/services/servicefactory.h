#pragma once

/// \file
/// The registry of the sibling services, in their stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <utility>

class QObject;

/// Registry of the sibling services, in our stand-in for libKovServices. Include as
/// "services/servicefactory.h".
///
/// A service is a QObject registered under a class name (by default its meta-object's class
/// name). Users find it with instanceOf() and learn of its arrival with watch<Service>().
///
/// Threading: every function may be called from any thread; the registry is guarded by one
/// mutex that is never held while a receiver's slot or a service's code runs. A watcher's slot
/// always runs queued in the receiver's thread, never inside the call that caused it.
///
/// Default answers: instanceOf() of a name that has no service is null. A watch is kept for the
/// life of its receiver: the slot is invoked once for the service that exists when the watch is
/// made, and again each time a service registers under that name later.
///
/// Lifetime: a service leaves the registry when it emits destroyed() (or is unregistered); the
/// registry holds services and receivers weakly and owns nothing. A receiver deleted before its
/// queued call is delivered is never called. A service must not be destroyed while the context
/// manager is processing a result (a rule for the host): a user that already took the pointer in
/// another thread may still be using it. Destroying it anyway only ends the registration; what
/// the user then sees is the service's own affair.
///
/// Misuse: registering null, registering a second object under a taken name, or watching with a
/// null receiver or a slot the receiver does not have is refused with a warning; nothing changes.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT ServiceFactory
{
public:
    /// Registers the object under its meta-object's class name, or under `className`.
    static bool registerService(QObject* service);
    /// Registers the object under `className`; false (with a warning) for null or a taken name.
    static bool registerService(const QByteArray& className, QObject* service);
    /// Removes the object from every name it is registered under; true when it was registered.
    static bool unregisterService(QObject* service);

    /// The service registered under the name; null when there is none.
    static QObject* instanceOf(const QByteArray& className);

    /// Calls `call` once the service of class `Service` exists (at once, queued, when it already
    /// does) and again each time one registers under that class's name later. `call` runs
    /// queued in `context`'s thread and never after `context` is destroyed.
    template <class Service, class Functor>
    static bool watch(QObject* context, Functor&& call)
    {
        return watchService(QByteArray(Service::staticMetaObject.className()), context,
                            std::function<void()>(std::forward<Functor>(call)));
    }
    /// The untyped form of watch(): `call` runs as a watch of the service named `className`;
    /// false (with a warning) for a null context, an empty call or an empty name.
    static bool watchService(const QByteArray& className, QObject* context, std::function<void()> call);

    /// The form that names the service and the receiver's slot in strings: `slot` is the slot's
    /// signature, bare ("subscribeToService()") or with the method-code digit Qt's slot macro puts
    /// in front ("1subscribeToService()"); the slot takes no arguments. False (with a warning)
    /// for a null receiver, an empty name or a slot the receiver does not have.
    /// \deprecated Kept so that hosts written for it still compile and behave as before; use
    /// watch<Service>(), whose service class and call the compiler checks, in new code.
    static bool watchForService(const QByteArray& className, QObject* receiver, const char* slot);

    /// The names with a registered service (tests).
    static QList<QByteArray> registeredNames();
    /// The number of live watches of the name (tests).
    static int watcherCount(const QByteArray& className);

    /// Forgets every service and watch (tests).
    static void reset();

private:
    ServiceFactory() = delete;
};
