/*
 * Builds the set of strategies and harvesters that a context manager works with. initialize() runs
 * the base set-up and then one small method per group, and these go through addStrategy() or
 * addHarvester(), which register the object with the manager q. Strategy ids are also appended to
 * the order list, so the sequence of calls in initialize() is the sequence of that list. Moving a
 * call therefore changes the order and not just the layout of the code.
 */
#include "context/private/strategyorder_p.h"

#include "context/harvesters/abstractharvester.h"
#include "context/harvesters/entertainmentharvester.h"
#include "context/harvesters/mobileofficeharvester.h"
#include "context/strategies/abstractstrategy.h"
#include "context/strategies/contactdetailsstrategy.h"
#include "context/strategies/destinationbycontactstrategy.h"
#include "context/strategies/entertainmentstrategy.h"
#include "context/strategies/favoritecontactstrategy.h"
#include "context/strategies/favoritephonetypestrategy.h"
#include "context/strategies/googlelocalsearchstrategy.h"
#include "context/strategies/hotlinedetailsstrategy.h"
#include "context/strategies/japandestinationbypoistrategy.h"
#include "context/strategies/messagedictationstrategy.h"
#include "context/strategies/navigationstrategy.h"
#include "context/strategies/offboardresultstatusstrategy.h"
#include "context/strategies/phonetizationstatusstrategy.h"
#include "context/strategies/prefixsuffixstrategy.h"
#include "context/strategies/radiostationdatastrategy.h"
#include "context/strategies/radiostationgenrestrategy.h"
#include "context/strategies/thirdpartystrategy.h"
#include "context/strategies/weatherstrategy.h"

#include "services/systemsettings.h"

ContextManagerMostPrivate::ContextManagerMostPrivate(ContextManager* manager)
    : ContextManagerPrivate(manager)
{
}

// Meant to run once, since a second call would append the ids to order again. It belongs in the
// manager's thread, where the strategies have to be created.
void ContextManagerMostPrivate::initialize()
{
    ContextManagerPrivate::initialize();
    // Under variant 4 the hotline id comes ahead of all others added here; under any other value
    // contact details come first.
    if (SystemSettings::navigationVariant() == 4)
        initializeHotlineDetails();
    initializeContactDetails();
    initializeRadio();
    initializeMobileOffice();
    initializeEntertainment();
    initializeMessageDictation();
    initializeGoogleLocalSearch();
    initializeNavigation();
    initializeWeather();
    initializePrefixSuffix();
    initializeDestinationByContact();
    // Under variant 3 this id falls between those of destination by contact and phonetization
    // status.
    if (SystemSettings::navigationVariant() == 3)
        initializeJapanDestinationByPoi();
    initializePhonetizationStatus();
    initializeOffboardResultStatus();
    initializeThirdParty();
}

// Takes over the strategy: the manager keeps it, or it is deleted here when the manager refuses
// it. Callers must not use their pointer afterwards.
void ContextManagerMostPrivate::addStrategy(AbstractStrategy* strategy)
{
    // Read before add(), because the object may already be deleted when the id is appended.
    const int id = strategy->id();
    if (!q->add(strategy))
        delete strategy;
    order.append(id);
}

// Takes ownership in the same way as addStrategy(), but leaves order alone, which holds strategy
// ids only.
void ContextManagerMostPrivate::addHarvester(AbstractHarvester* harvester)
{
    // The harvester is initialized before the manager gets it, so the manager is never handed one
    // that is not set up.
    harvester->initialize();
    if (!q->add(harvester))
        delete harvester;
}

// The groups, in the order initialize() sets them up.

void ContextManagerMostPrivate::initializeHotlineDetails()
{
    addStrategy(new HotlineDetailsStrategy);
}

void ContextManagerMostPrivate::initializeContactDetails()
{
    addStrategy(new ContactDetailsStrategy);
}

// Station data goes before genre in order.
void ContextManagerMostPrivate::initializeRadio()
{
    addStrategy(new RadioStationDataStrategy);
    addStrategy(new RadioStationGenreStrategy);
}

// The call-history harvester and the favourite contact and phone type strategies that read it.
void ContextManagerMostPrivate::initializeMobileOffice()
{
    addHarvester(new MobileOfficeHarvester);
    addStrategy(new FavoriteContactStrategy);
    addStrategy(new FavoritePhoneTypeStrategy);
}

// The media harvester and the strategy that reads it.
void ContextManagerMostPrivate::initializeEntertainment()
{
    addHarvester(new EntertainmentHarvester);
    addStrategy(new EntertainmentStrategy);
    // Both objects are looked up again by type because the add helpers may have deleted the ones
    // created above. They are joined only when the manager has both.
    AbstractStrategy* strategy = q->strategy(ContextManager::StrategyEntertainment);
    AbstractHarvester* harvester = q->harvester(ContextManager::HarvesterEntertainment);
    if (strategy && harvester)
        strategy->attachHarvester(harvester);
}

void ContextManagerMostPrivate::initializeMessageDictation()
{
    addStrategy(new MessageDictationStrategy);
}

void ContextManagerMostPrivate::initializeGoogleLocalSearch()
{
    addStrategy(new GoogleLocalSearchStrategy);
}

void ContextManagerMostPrivate::initializeNavigation()
{
    addStrategy(new NavigationStrategy);
}

void ContextManagerMostPrivate::initializeWeather()
{
    addStrategy(new WeatherStrategy);
}

void ContextManagerMostPrivate::initializePrefixSuffix()
{
    addStrategy(new PrefixSuffixStrategy);
}

void ContextManagerMostPrivate::initializeDestinationByContact()
{
    addStrategy(new DestinationByContactStrategy);
}

void ContextManagerMostPrivate::initializeJapanDestinationByPoi()
{
    addStrategy(new JapanDestinationByPoiStrategy);
}

void ContextManagerMostPrivate::initializePhonetizationStatus()
{
    addStrategy(new PhonetizationStatusStrategy);
}

void ContextManagerMostPrivate::initializeOffboardResultStatus()
{
    addStrategy(new OffboardResultStatusStrategy(nullptr));
}

// The constructor already asks the service registry for the offboard services, whose calls are
// queued in the strategy's thread, so the thread that creates it matters.
void ContextManagerMostPrivate::initializeThirdParty()
{
    addStrategy(new ThirdPartyStrategy);
}
