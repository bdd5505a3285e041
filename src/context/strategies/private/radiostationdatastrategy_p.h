#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/radiostationdatastrategy.h"

#include <QMutex>

class RadioService;

class RadioStationDataStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit RadioStationDataStrategyPrivate(RadioStationDataStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static RadioStationDataStrategyPrivate* get(const RadioStationDataStrategy* strategy) { return strategy->d; }

    // Takes the radio service registered now (for tests, which do not wait for the registry).
    void subscribeToService() { q->subscribeToService(); }

    RadioStationDataStrategy* const q;
    // Guards the service pointer, written in the owner's thread; held for a whole lookup.
    mutable QMutex mutex;
    RadioService* service = nullptr;
    // The same object, kept as the QObject it is while it emits destroyed().
    QObject* serviceObject = nullptr;
};
