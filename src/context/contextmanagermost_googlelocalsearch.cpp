/*
 * Adds the online local search strategy at this step's place.
 */
#include "context/private/contextmanagermost_p.h"
#include "context/strategies/googlelocalsearchstrategy.h"

void ContextManagerMostPrivate::initializeGoogleLocalSearch()
{
    addStrategy(new GoogleLocalSearchStrategy);
}
