/*
 * Adds the third party strategy, the last step of the order.
 */
#include "context/private/contextmanagermost_p.h"
#include "context/strategies/thirdpartystrategy.h"

void ContextManagerMostPrivate::initializeThirdParty()
{
    addStrategy(new ThirdPartyStrategy);
}
