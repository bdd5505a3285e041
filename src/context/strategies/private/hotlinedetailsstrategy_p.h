#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/hotlinedetailsstrategy.h"

#include <QList>
#include <QMutex>
#include <QPointer>

class HotlineService;

class HotlineDetailsStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit HotlineDetailsStrategyPrivate(HotlineDetailsStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static HotlineDetailsStrategyPrivate* get(const HotlineDetailsStrategy* strategy) { return strategy->d; }

    // The subscribed service, read by the worker; null when none.
    HotlineService* service() const;

    // Converts every hint that names a known hotline into a dial-number hint; `matched` gets the
    // converted hints, `created` the new ones. True when at least one was converted.
    bool processHotlineResult(HotlineService* hotline, const QList<RecognizerHint>& hints,
                              QList<RecognizerHint>& matched, QList<RecognizerHint>& created) const;

    HotlineDetailsStrategy* const q;
    mutable QMutex mutex;          // guards `hotline` (written in the owner's thread)
    HotlineService* hotline = nullptr;
};
