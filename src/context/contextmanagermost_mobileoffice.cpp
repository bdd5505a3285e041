#include "context/private/contextmanagermost_p.h"

#include "context/harvesters/mobileofficeharvester.h"

// Sets up the call-history harvester and the favourite contact and phone type strategies. Until
// this library has its own strategies, their places in the order are reserved, so that one the
// host adds with the same id runs there.
void ContextManagerMostPrivate::initializeMobileOffice()
{
    addHarvester(new MobileOfficeHarvester);
    reserveStrategy(ContextManager::StrategyFavoriteContact);
    reserveStrategy(ContextManager::StrategyFavoritePhoneType);
}
