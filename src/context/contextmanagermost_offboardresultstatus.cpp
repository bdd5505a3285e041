/*
 * Adds the offboard result status strategy, constructed with a null argument.
 */
#include "context/private/contextmanagermost_p.h"

#include "context/strategies/offboardresultstatusstrategy.h"

void ContextManagerMostPrivate::initializeOffboardResultStatus()
{
    addStrategy(new OffboardResultStatusStrategy(nullptr));
}
