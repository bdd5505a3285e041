/*
 * Notes in an intent's hints whether its result was recognised, provided the intent's definition
 * includes the status slot.
 */
#include "context/strategies/offboardresultstatusstrategy.h"

#include "context/strategies/private/hintslot_p.h"
#include "context/strategies/private/offboardresultstatusstrategy_p.h"

#include "speech/dialogspec.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"

#include <QtDebug>

OffboardResultStatusStrategy::OffboardResultStatusStrategy(ContextManager* manager)
    : AbstractStrategy(*new OffboardResultStatusStrategyPrivate(this))
    , d(static_cast<OffboardResultStatusStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
    setContextManager(manager);
}

OffboardResultStatusStrategy::~OffboardResultStatusStrategy() = default;

ContextManager::StrategyType OffboardResultStatusStrategy::id() const
{
    return ContextManager::StrategyOffboardResultStatus;
}

bool OffboardResultStatusStrategy::run(RecognizerIntent& intent, RecognizerResult::ResultType type)
{
    // Intents without the slot are left untouched, and false reports that nothing was written.
    if (!DialogSpec::intentHasSlot(intent.id, gen::RECOG_SLOT_Main_OffboardServerStatus))
        return false;
    // The slot carries text, not a boolean; each type other than Recognized becomes "false".
    const QString value = type == RecognizerResult::Recognized ? QStringLiteral("true") : QStringLiteral("false");
    // This branch just logs; setSlotOfEveryHint() below adds the hint.
    if (intent.hints.isEmpty())
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Adding hint for offboard server status slot";
    Kov::setSlotOfEveryHint(intent, gen::RECOG_SLOT_Main_OffboardServerStatus, value);
    return true;
}
