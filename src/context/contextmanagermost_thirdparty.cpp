#include "context/private/contextmanagermost_p.h"

// Sets up the third party dialog strategy. Until this library has its own, the place in the order is
// reserved, so that a strategy the host adds with the same id runs there.
void ContextManagerMostPrivate::initializeThirdParty()
{
    reserveStrategy(ContextManager::StrategyThirdParty);
}
