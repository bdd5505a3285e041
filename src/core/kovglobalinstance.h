#pragma once

#include "core/kovcore_export.h"

#include <QAtomicPointer>
#include <QHashFunctions>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

// Base of the holders that the registry owns; deleting a holder ends its singleton's life.
// Holders are created by Singleton<T>::instance() and owned by SingletonTracker.
class KOVCORE_EXPORT AbstractSingleton
{
public:
    virtual ~AbstractSingleton();
};

class SingletonTrackerPrivate;

// Process-wide registry of singletons, torn down at process exit, the last registered first.
// Static interface over one process-wide registry that the core library owns; every function
// may be called from any thread (the registry is locked).
class KOVCORE_EXPORT SingletonTracker
{
public:
    SingletonTracker();
    virtual ~SingletonTracker();

    static void insert(const char* name, AbstractSingleton* singleton);
    static AbstractSingleton* at(const char* name);
    static void erase(const char* name);
    static void clear();
    static bool isEmpty();

private:
    Q_DISABLE_COPY(SingletonTracker)
    friend class SingletonTrackerPrivate;
    std::unique_ptr<SingletonTrackerPrivate> const d;
};

// Holder of the one object of class T. T's own static instance() is defined in T's library
// (so the static members below exist once, in that library) and reads:
//     T* T::instance() { return Singleton<T>::instance("T"); }
// The object is created on first use in the calling thread (creation is locked) and owned by
// SingletonTracker through its holder.
template <class T>
class Singleton : public AbstractSingleton
{
public:
    ~Singleton() override
    {
        T* object = s_instance.loadAcquire();
        if (object) {
            delete object;
            s_instance.storeRelease(nullptr);
        }
    }

    static T* instance(const char* name)
    {
        T* object = s_instance.loadAcquire();
        if (object)
            return object;
        QMutexLocker locker(&s_mutex);
        object = s_instance.loadAcquire();
        if (!object) {
            object = new T();
            s_instance.storeRelease(object);
            SingletonTracker::insert(name, new Singleton<T>());
        }
        return object;
    }

    // The object if it exists, without creating it.
    static T* peek() { return s_instance.loadAcquire(); }

private:
    static QAtomicPointer<T> s_instance;
    static QMutex s_mutex;
};

template <class T>
QAtomicPointer<T> Singleton<T>::s_instance;
template <class T>
QMutex Singleton<T>::s_mutex;

// std::hash<QString> (qHash with seed 0), so that QString keys the standard unordered
// containers, comes with <QHashFunctions> in Qt 5.15; including this header brings it in.
