#pragma once

#include "context/strategies/weatherstrategy.h"

class WeatherStrategyPrivate
{
public:
    explicit WeatherStrategyPrivate(WeatherStrategy* strategy)
        : q(strategy) {}

    static WeatherStrategyPrivate* get(const WeatherStrategy* strategy) { return strategy->d.get(); }

    WeatherStrategy* const q;
};
