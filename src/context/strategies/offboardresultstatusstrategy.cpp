#include "context/strategies/offboardresultstatusstrategy.h"

#include "context/strategies/private/hintslot_p.h"
#include "context/strategies/private/offboardresultstatusstrategy_p.h"

#include "speech/dialogspec.h"
#include "context/private/logging_p.h"

#include <QtDebug>

namespace {

enum : int {
    SlotOffboardServerStatus = 8350
};

} // namespace

OffboardResultStatusStrategy::OffboardResultStatusStrategy(ContextManager* manager)
    : AbstractStrategy(manager, true)
    , d(new OffboardResultStatusStrategyPrivate(this))
{
}

OffboardResultStatusStrategy::~OffboardResultStatusStrategy() = default;

ContextManager::StrategyType OffboardResultStatusStrategy::id() const
{
    return ContextManager::StrategyOffboardResultStatus;
}

bool OffboardResultStatusStrategy::run(RecognizerIntent& intent, RecognizerResult::ResultType type)
{
    if (!DialogSpec::intentHasSlot(intent.id, SlotOffboardServerStatus))
        return false;
    const QString value = type == RecognizerResult::Recognized ? QStringLiteral("true") : QStringLiteral("false");
    if (intent.hints.isEmpty())
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Adding hint for offboard server status slot";
    Kov::setSlotOfEveryHint(intent, SlotOffboardServerStatus, value);
    return true;
}
