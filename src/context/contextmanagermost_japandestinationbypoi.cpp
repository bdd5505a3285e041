#include "context/private/contextmanagermost_p.h"

#include "context/strategies/japandestinationbypoistrategy.h"

// Sets up the Japanese destination by point of interest strategy.
void ContextManagerMostPrivate::initializeJapanDestinationByPoi()
{
    addStrategy(new JapanDestinationByPoiStrategy);
}
