#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/entertainmentstrategy.h"

#include <QString>

#include <atomic>

class EntertainmentHarvester;

class EntertainmentStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit EntertainmentStrategyPrivate(EntertainmentStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static EntertainmentStrategyPrivate* get(const EntertainmentStrategy* strategy) { return strategy->d; }

    // A media id of a slot: decimal text, signed or unsigned 32-bit; anything else is 0.
    static quint32 mediaId(const QString& text);

    EntertainmentStrategy* const q;
    // Attached in the manager's thread, read in the worker.
    std::atomic<EntertainmentHarvester*> harvester{nullptr};
};
