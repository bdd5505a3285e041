#pragma once

#include "speech/recognizerresult.h"

#include <QString>

namespace Kov {

// The slot's decimal text as QString::toInt() reads it: 0 when the hint has no such slot or its
// text is no number. Slot texts are mostly short runs of digits, read here without the
// locale-aware parser; any other text goes to it.
inline int slotNumber(const RecognizerHint& hint, int slot)
{
    const auto it = hint.values.constFind(slot);
    if (it == hint.values.constEnd())
        return 0;
    const QString& text = *it;
    const int size = text.size();
    if (size == 0 || size > 9) // nine digits cannot overflow
        return text.toInt();
    const QChar* const chars = text.constData();
    int value = 0;
    for (int i = 0; i < size; ++i) {
        const unsigned digit = unsigned(chars[i].unicode()) - '0';
        if (digit > 9)
            return text.toInt();
        value = value * 10 + int(digit);
    }
    return value;
}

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
