#pragma once

#include "context/strategies/radiostationgenrestrategy.h"

#include <QMutex>

class RadioService;

class RadioStationGenreStrategyPrivate
{
public:
    explicit RadioStationGenreStrategyPrivate(RadioStationGenreStrategy* strategy)
        : q(strategy) {}

    static RadioStationGenreStrategyPrivate* get(const RadioStationGenreStrategy* strategy) { return strategy->d.get(); }

    RadioStationGenreStrategy* const q;
    // Guards the service pointer, written in the owner's thread; held for a whole lookup.
    mutable QMutex mutex;
    RadioService* service = nullptr;
    // The same object, kept as the QObject it is while it emits destroyed().
    QObject* serviceObject = nullptr;
};
