/*
 * Supplies a new ContextManagerMostPrivate as the private half of the given manager.
 */
#include "context/private/contextmanagermost_p.h"

ContextManagerPrivate* ContextManagerPrivate::create(ContextManager* manager)
{
    return new ContextManagerMostPrivate(manager);
}
