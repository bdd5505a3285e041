#include "context/strategies/offboardresultstatusstrategy.h"

#include "context/strategies/private/hintslot_p.h"
#include "context/strategies/private/offboardresultstatusstrategy_p.h"

#include "speech/dialogspec.h"

#include <QtDebug>

#include <atomic>

namespace {

enum : int {
    SlotOffboardServerStatus = 8350
};

// Whether the intent's definition lists the offboard status slot. The catalogue is compiled in
// and never changes, so the answer for an id of the intents' range is looked up once and kept.
bool definesOffboardStatus(int intentId)
{
    constexpr int FirstIntent = 4097;
    constexpr int IntentRange = 4096;
    enum : char { Unknown = 0, No, Yes };
    static std::atomic<char> known[IntentRange] = {};
    const int index = intentId - FirstIntent;
    if (index < 0 || index >= IntentRange)
        return DialogSpec::contains(DialogSpec::intentById(intentId), SlotOffboardServerStatus);
    char answer = known[index].load(std::memory_order_relaxed);
    if (answer == Unknown) {
        answer = DialogSpec::contains(DialogSpec::intentById(intentId), SlotOffboardServerStatus) ? Yes : No;
        known[index].store(answer, std::memory_order_relaxed);
    }
    return answer == Yes;
}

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
    if (!definesOffboardStatus(intent.id))
        return false;
    const QString value = type == RecognizerResult::Recognized ? QStringLiteral("true") : QStringLiteral("false");
    if (intent.hints.isEmpty())
        qDebug() << Q_FUNC_INFO << "Adding hint for offboard server status slot";
    Kov::setSlotOfEveryHint(intent, SlotOffboardServerStatus, value);
    return true;
}
