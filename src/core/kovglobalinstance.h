#pragma once

/// \file
/// \brief The process-wide singleton registry.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QAtomicPointer>
#include <QHashFunctions>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

/// Base of the holders that the registry owns; deleting a holder ends its singleton's life.
/// Holders are created by Singleton<T>::instance() and owned by SingletonTracker.
/// \ingroup kov_core
class KOVCORE_EXPORT AbstractSingleton
{
public:
    /// Ends the singleton's life (the holder deletes its object).
    virtual ~AbstractSingleton();

protected:
    /// Reserved for later additions without a new virtual function (hosts' holders are compiled
    /// from Singleton<T> in their own code): a call the library adds is made with its own `id`, and
    /// `data` points to its arguments and result. The default does nothing; an override passes ids
    /// it does not know on to its base class.
    virtual void virtual_hook(int id, void* data);
};

class SingletonTrackerPrivate;

/// Process-wide registry of singletons, torn down at process exit, the last registered first.
/// Static interface over one process-wide registry that the core library owns; every function
/// may be called from any thread (the registry is locked).
/// \ingroup kov_core
class KOVCORE_EXPORT SingletonTracker
{
public:
    /// The registry object itself; hosts use the static functions.
    SingletonTracker();
    /// Deletes every holder still registered, the last registered first.
    virtual ~SingletonTracker();

    /// Takes ownership of `singleton` under `name` (the text is copied).
    static void insert(const char* name, AbstractSingleton* singleton);
    /// The holder registered under `name`, or null; still owned by the registry.
    static AbstractSingleton* at(const char* name);
    /// Deletes the holder registered under `name` (ending its singleton), if any. A singleton's
    /// destructor must not call the registry: that is reported as a deadlock (fatal).
    static void erase(const char* name);
    /// Deletes every holder, the last registered first.
    static void clear();
    /// True when no holder is registered.
    static bool isEmpty();

private:
    Q_DISABLE_COPY(SingletonTracker)
    friend class SingletonTrackerPrivate;
    std::unique_ptr<SingletonTrackerPrivate> const d;
};

/// Holder of the one object of class T. T's own static instance() is defined in T's library
/// (so the static members below exist once, in that library) and reads:
/// \code
///     T* T::instance() { return Singleton<T>::instance("T"); }
/// \endcode
/// The object is created on first use in the calling thread (creation is locked) and owned by
/// SingletonTracker through its holder.
/// \ingroup kov_core
template <class T>
class Singleton : public AbstractSingleton
{
public:
    /// Deletes the object, so that the next instance() call creates a new one.
    ~Singleton() override
    {
        T* object = s_instance.loadAcquire();
        if (object) {
            delete object;
            s_instance.storeRelease(nullptr);
        }
    }

    /// The object, created on first use and registered with SingletonTracker under `name`. Any
    /// thread; the object is never deleted by the caller.
    static T* instance(const char* name)
    {
        T* object = s_instance.loadAcquire();
        if (object)
            return object;
        std::lock_guard<std::mutex> locker(s_mutex);
        object = s_instance.loadAcquire();
        if (!object) {
            object = new T();
            s_instance.storeRelease(object);
            SingletonTracker::insert(name, new Singleton<T>());
        }
        return object;
    }

    /// The object if it exists, without creating it.
    static T* peek() { return s_instance.loadAcquire(); }

private:
    static QAtomicPointer<T> s_instance;
    // Standard, not Qt's: a Qt mutex keeps a contended wait's state in a pool that Qt frees at
    // exit, and a thread may still ask for the object then.
    static std::mutex s_mutex;
};

template <class T>
QAtomicPointer<T> Singleton<T>::s_instance;
template <class T>
std::mutex Singleton<T>::s_mutex;

// std::hash<QString> (qHash with seed 0), so that QString keys the standard unordered
// containers, comes with <QHashFunctions> in Qt 5.15; including this header brings it in.
