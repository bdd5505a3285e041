/*
 * Adds the phonetization status strategy at this step's place.
 */
#include "context/private/contextmanagermost_p.h"

#include "context/strategies/phonetizationstatusstrategy.h"

void ContextManagerMostPrivate::initializePhonetizationStatus()
{
    addStrategy(new PhonetizationStatusStrategy);
}
