#pragma once

#include "context/strategies/entertainmentstrategy.h"

#include <QString>

#include <atomic>

class EntertainmentHarvester;

class EntertainmentStrategyPrivate
{
public:
    explicit EntertainmentStrategyPrivate(EntertainmentStrategy* strategy)
        : q(strategy) {}

    static EntertainmentStrategyPrivate* get(const EntertainmentStrategy* strategy) { return strategy->d.get(); }

    // A media id of a slot: decimal text, signed or unsigned 32-bit; anything else is 0.
    static quint32 mediaId(const QString& text);

    EntertainmentStrategy* const q;
    // Attached in the manager's thread, read in the worker.
    std::atomic<EntertainmentHarvester*> harvester{nullptr};
};
