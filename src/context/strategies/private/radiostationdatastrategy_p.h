#pragma once

#include "context/strategies/radiostationdatastrategy.h"

#include <QMutex>

class RadioService;

class RadioStationDataStrategyPrivate
{
public:
    explicit RadioStationDataStrategyPrivate(RadioStationDataStrategy* strategy)
        : q(strategy) {}

    static RadioStationDataStrategyPrivate* get(const RadioStationDataStrategy* strategy) { return strategy->d.get(); }

    RadioStationDataStrategy* const q;
    // Guards the service pointer, written in the owner's thread; held for a whole lookup.
    mutable QMutex mutex;
    RadioService* service = nullptr;
    // The same object, kept as the QObject it is while it emits destroyed().
    QObject* serviceObject = nullptr;
};
