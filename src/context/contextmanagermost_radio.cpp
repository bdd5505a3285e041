#include "context/private/contextmanagermost_p.h"

// Sets up the radio station data and genre strategies. Until this library has its own, the place in the order is
// reserved, so that a strategy the host adds with the same id runs there.
void ContextManagerMostPrivate::initializeRadio()
{
    reserveStrategy(ContextManager::StrategyRadioStationData);
    reserveStrategy(ContextManager::StrategyRadioStationGenre);
}
