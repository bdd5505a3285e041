#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/phonetizationstatusstrategy.h"

#include <QMutex>
#include <QWaitCondition>

#include <memory>

class PhonetizationStatusStrategyPrivate : public AbstractStrategyPrivate
{
public:
    // The speech service's answer, shared with the call queued to its thread (which may run
    // after the run has given up, or after the strategy is gone).
    struct Answer
    {
        QMutex mutex;
        QWaitCondition answered;
        quint64 asked = 0; // number of the latest question
        quint64 answeredFor = 0; // number of the question answered last
        bool available = false;
    };

    explicit PhonetizationStatusStrategyPrivate(PhonetizationStatusStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static PhonetizationStatusStrategyPrivate* get(const PhonetizationStatusStrategy* strategy)
    {
        return strategy->d;
    }

    // Whether the service may phonetize the media library now, asked in the service's thread;
    // false when it does not answer in time or the run is cancelled.
    bool isMediaPhonetizationAvailable(NluServiceManager* service) const;

    PhonetizationStatusStrategy* const q;
    const std::shared_ptr<Answer> answer = std::make_shared<Answer>();
};
