// The one place where the library's back ends are chosen and created.
#include "ipc/private/backends_p.h"

#include "ipc/most/private/mostservicemanager_p.h"
#include "ipc/vyq/most/private/mostservicemanager_vyq_p.h"

#include <QAtomicPointer>

namespace {

QAtomicPointer<void> g_mostServiceManagerFactory; // a MostServiceManagerPrivate::Factory, or null

} // namespace

MostServiceManagerPrivate::Factory MostServiceManagerPrivate::setFactory(Factory factory)
{
    return reinterpret_cast<Factory>(
        g_mostServiceManagerFactory.fetchAndStoreOrdered(reinterpret_cast<void*>(factory)));
}

MostServiceManagerPrivate* Kov::Backends::createMostServiceManager()
{
    const auto factory = reinterpret_cast<MostServiceManagerPrivate::Factory>(g_mostServiceManagerFactory.loadAcquire());
    return factory ? factory() : new MostServiceManagerVyqPrivate;
}
