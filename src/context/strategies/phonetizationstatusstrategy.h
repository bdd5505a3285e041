#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <memory>

class NluServiceManager;
class PhonetizationStatusStrategyPrivate;

// Tells the dialog, for music requests, whether the media library can already be searched by
// voice: "1" when the speech service may phonetize media now, no media device is still being
// initialised and no media phonetization waits in the queue; "0" otherwise.
//
// The speech service lives in the host's thread: its availability is asked there (queued) and
// waited for a bounded time, never read from the worker directly, and the service is never
// created from here.
class KOVCONTEXT_EXPORT PhonetizationStatusStrategy : public AbstractStrategy
{
public:
    // How long a run waits for the speech service's answer before it counts as not available.
    static constexpr int AvailabilityTimeoutMs = 2000;

    PhonetizationStatusStrategy();
    ~PhonetizationStatusStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;
    // Wakes a run that waits for the speech service's answer.
    void abort() override;

protected:
    bool addPhonetizationStatus(RecognizerIntent& intent);

private:
    Q_DISABLE_COPY(PhonetizationStatusStrategy)
    friend class PhonetizationStatusStrategyPrivate;
    std::unique_ptr<PhonetizationStatusStrategyPrivate> const d;
};
