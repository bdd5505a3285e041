/*
 * Links WeatherStrategy with its private half and adds no state of its own beyond the pointer back
 * to the public object.
 */
#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/weatherstrategy.h"

class WeatherStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit WeatherStrategyPrivate(WeatherStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static WeatherStrategyPrivate* get(const WeatherStrategy* strategy) { return strategy->d; }

    WeatherStrategy* const q;
};
