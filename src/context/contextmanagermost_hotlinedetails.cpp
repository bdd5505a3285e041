#include "context/private/contextmanagermost_p.h"

#include "context/strategies/hotlinedetailsstrategy.h"

// Sets up the hotline details strategy.
void ContextManagerMostPrivate::initializeHotlineDetails()
{
    addStrategy(new HotlineDetailsStrategy);
}
