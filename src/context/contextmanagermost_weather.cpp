/*
 * Adds the weather strategy at this step's place in the order.
 */
#include "context/private/contextmanagermost_p.h"

#include "context/strategies/weatherstrategy.h"

void ContextManagerMostPrivate::initializeWeather()
{
    addStrategy(new WeatherStrategy);
}
