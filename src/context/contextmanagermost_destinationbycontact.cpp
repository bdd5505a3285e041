#include "context/private/contextmanagermost_p.h"

#include "context/strategies/destinationbycontactstrategy.h"

// Sets up the destination by contact strategy.
void ContextManagerMostPrivate::initializeDestinationByContact()
{
    addStrategy(new DestinationByContactStrategy);
}
