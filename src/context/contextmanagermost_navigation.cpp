/*
 * Adds the navigation strategy at this step's place in the order.
 */
#include "context/private/contextmanagermost_p.h"

#include "context/strategies/navigationstrategy.h"

void ContextManagerMostPrivate::initializeNavigation()
{
    addStrategy(new NavigationStrategy);
}
