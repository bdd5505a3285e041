// The one place where the library creates its back ends.
#include "ipc/most/private/mostservicemanager_p.h"
#include "ipc/vyq/most/private/mostservicemanagervyq_p.h"

MostServiceManagerPrivate* createSystemMostServiceBackend()
{
    return new MostServiceManagerVyqPrivate;
}
