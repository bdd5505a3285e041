#include "context/private/contextmanagermost_p.h"

// Sets up the call-history harvester and the favourite contact and phone type strategies. Until this library has its own, the place in the order is
// reserved, so that a strategy the host adds with the same id runs there.
void ContextManagerMostPrivate::initializeMobileOffice()
{
    reserveStrategy(ContextManager::StrategyFavoriteContact);
    reserveStrategy(ContextManager::StrategyFavoritePhoneType);
}
