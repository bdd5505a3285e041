#pragma once

#include "speech/recognizerresult.h"

#include <QString>

namespace Kov {

// Writes `value` into slot `slotId` of every hint of the intent; an intent without hints gets one
// onboard hint of confidence 0 that carries only this slot.
inline void setSlotOfEveryHint(RecognizerIntent& intent, int slotId, const QString& value)
{
    if (!intent.hints.isEmpty()) {
        for (RecognizerHint& hint : intent.hints)
            hint.values.insert(slotId, value);
        return;
    }
    RecognizerHint hint;
    hint.origin = QStringLiteral("onboard");
    hint.confidence = 0;
    hint.values.insert(slotId, value);
    intent.hints.append(hint);
}

} // namespace Kov
