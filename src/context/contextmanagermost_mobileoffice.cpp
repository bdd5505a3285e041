#include "context/private/contextmanagermost_p.h"

#include "context/harvesters/mobileofficeharvester.h"
#include "context/strategies/favoritecontactstrategy.h"
#include "context/strategies/favoritephonetypestrategy.h"

// Sets up the call-history harvester and the favourite contact and phone type strategies.
void ContextManagerMostPrivate::initializeMobileOffice()
{
    addHarvester(new MobileOfficeHarvester);
    addStrategy(new FavoriteContactStrategy);
    addStrategy(new FavoritePhoneTypeStrategy);
}
