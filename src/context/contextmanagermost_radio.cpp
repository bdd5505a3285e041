#include "context/private/contextmanagermost_p.h"

#include "context/strategies/radiostationdatastrategy.h"
#include "context/strategies/radiostationgenrestrategy.h"

// Sets up the radio station data and genre strategies.
void ContextManagerMostPrivate::initializeRadio()
{
    addStrategy(new RadioStationDataStrategy);
    addStrategy(new RadioStationGenreStrategy);
}
