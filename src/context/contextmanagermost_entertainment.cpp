/*
 * Registers the entertainment harvester and strategy, then attaches one to the other.
 */
#include "context/private/contextmanagermost_p.h"

#include "context/harvesters/entertainmentharvester.h"
#include "context/strategies/entertainmentstrategy.h"

// Sets up the entertainment harvester and the strategy that reads it.
void ContextManagerMostPrivate::initializeEntertainment()
{
    addHarvester(new EntertainmentHarvester);
    addStrategy(new EntertainmentStrategy);
    // Looked up by id because an object the manager refuses has been deleted by now; only what is
    // registered gets linked.
    AbstractStrategy* strategy = q->strategy(ContextManager::StrategyEntertainment);
    AbstractHarvester* harvester = q->harvester(ContextManager::HarvesterEntertainment);
    if (strategy && harvester)
        strategy->attachHarvester(harvester);
}
