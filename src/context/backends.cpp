// The one place where the context library's back ends are chosen and created.
#include "context/private/backends_p.h"

#include "context/private/strategyorder_p.h"
#include "context/strategies/private/navigationstrategy_most_p.h"
#include "context/strategies/private/navigationstrategy_vyq_p.h"

#include "services/systemsettings.h"

// The ContextManager constructor calls this in its initializer list, so the manager is not fully
// built yet.
ContextManagerPrivate* Kov::Backends::createContextManager(ContextManager* manager)
{
    return new ContextManagerMostPrivate(manager);
}

// Variant 2 gives the Vyq back end and 3 the Most one; outside 1 to 7 the result is null, which
// callers must expect.
NavigationStrategyAbstractPrivate* Kov::Backends::createNavigationStrategy(NavigationStrategy* strategy)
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
