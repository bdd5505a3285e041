// The one place where the navigation back ends are chosen and created.
#include "context/strategies/private/most/navigationstrategymost_p.h"
#include "context/strategies/private/vyq/navigationstrategyvyq_p.h"

#include "services/systemsettings.h"

NavigationStrategyAbstractPrivate* NavigationStrategyAbstractPrivate::create(NavigationStrategy* strategy)
{
    switch (SystemSettings::navigationVariant()) {
    case 1:
    case 2:
        return new NavigationStrategyVyqPrivate(strategy);
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        return new NavigationStrategyMostPrivate(strategy);
    default:
        return nullptr;
    }
}
