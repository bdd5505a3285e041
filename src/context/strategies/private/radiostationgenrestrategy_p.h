#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/radiostationgenrestrategy.h"

#include <QMutex>

class RadioService;

class RadioStationGenreStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit RadioStationGenreStrategyPrivate(RadioStationGenreStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static RadioStationGenreStrategyPrivate* get(const RadioStationGenreStrategy* strategy) { return strategy->d; }

    // Takes the radio service registered now (for tests, which do not wait for the registry).
    void subscribeToService() { q->subscribeToService(); }

    RadioStationGenreStrategy* const q;
    // Guards the service pointer, written in the owner's thread; held for a whole lookup.
    mutable QMutex mutex;
    RadioService* service = nullptr;
    // The same object, kept as the QObject it is while it emits destroyed().
    QObject* serviceObject = nullptr;
};
