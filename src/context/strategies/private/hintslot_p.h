#pragma once

#include "speech/recognizerresult.h"

#include <QDebug>
#include <QList>
#include <QString>

#include <algorithm>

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

// The hint's slot ids in ascending order: walks over a hint's values that reach a result or a log
// take this order, not the hash's, which differs between runs and Qt versions.
inline QList<int> sortedSlots(const RecognizerHint& hint)
{
    QList<int> slotIds = hint.values.keys();
    std::sort(slotIds.begin(), slotIds.end());
    return slotIds;
}

// A hint's values in a log line, written as QDebug writes a hash but in slot order.
struct SlotValuesInOrder
{
    const RecognizerHint& hint;
};

inline QDebug operator<<(QDebug debug, const SlotValuesInOrder& table)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "QHash(";
    for (int slot : sortedSlots(table.hint))
        debug << '(' << slot << ", " << table.hint.values.value(slot) << ')';
    debug << ')';
    return debug;
}

} // namespace Kov
