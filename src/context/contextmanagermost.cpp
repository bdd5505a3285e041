/*
 * Builds the run order of the strategies. initialize() calls one set-up step after another, and
 * addStrategy() appends the id of what a step creates to the order, so moving a call here moves
 * that strategy within a run.
 */
#include "context/private/contextmanagermost_p.h"

#include "context/harvesters/abstractharvester.h"
#include "context/strategies/abstractstrategy.h"

#include "services/systemsettings.h"

ContextManagerMostPrivate::ContextManagerMostPrivate(ContextManager* manager)
    : ContextManagerPrivate(manager)
{
}

void ContextManagerMostPrivate::initialize()
{
    ContextManagerPrivate::initialize();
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
    if (SystemSettings::navigationVariant() == 3)
        initializeJapanDestinationByPoi();
    initializePhonetizationStatus();
    initializeOffboardResultStatus();
    initializeThirdParty();
}

void ContextManagerMostPrivate::addStrategy(AbstractStrategy* strategy)
{
    // Read before add(), because a refused strategy is deleted before its id goes into the order.
    const int id = strategy->id();
    if (!q->add(strategy))
        delete strategy;
    order.append(id);
}

void ContextManagerMostPrivate::reserveStrategy(ContextManager::StrategyType type)
{
    // Holds a place without a strategy; one added later under this id runs there.
    order.append(type);
}

void ContextManagerMostPrivate::addHarvester(AbstractHarvester* harvester)
{
    harvester->initialize();
    if (!q->add(harvester))
        delete harvester;
}
