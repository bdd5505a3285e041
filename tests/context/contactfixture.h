#pragma once

// Small helpers shared by the tests of the contact strategies and the call-history harvester.

#include "speech/recognizerresult.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>

using SlotValues = QHash<int, QString>;

inline RecognizerHint makeHint(const SlotValues& values, quint16 confidence = 0,
                               const QString& origin = QStringLiteral("onboard"))
{
    RecognizerHint hint;
    hint.origin = origin;
    hint.confidence = confidence;
    hint.values = values;
    return hint;
}

// A readable form of hints for comparisons: "origin/confidence slot=value ..." with the slots
// in ascending order.
inline QStringList describeHints(const QList<RecognizerHint>& hints)
{
    QStringList lines;
    for (const RecognizerHint& hint : hints) {
        QList<int> slotIds = hint.values.keys();
        std::sort(slotIds.begin(), slotIds.end());
        QStringList parts{QStringLiteral("%1/%2").arg(hint.origin).arg(hint.confidence)};
        for (int slot : slotIds)
            parts.append(QStringLiteral("%1=%2").arg(slot).arg(hint.values.value(slot)));
        lines.append(parts.join(QLatin1Char(' ')));
    }
    return lines;
}

// "id:hints" for every intent of the order, in order.
inline QStringList describeResult(const RecognizerResult& result)
{
    QStringList lines;
    for (int id : result.order) {
        const RecognizerIntent intent = result.intents.value(id);
        lines.append(QStringLiteral("%1 [%2] %3").arg(id).arg(intent.id).arg(describeHints(intent.hints).join(QStringLiteral(" | "))));
    }
    return lines;
}

// Delivers the queued subscription calls that ServiceFactory posted to this thread.
inline void deliverSubscriptions()
{
    QCoreApplication::sendPostedEvents();
}
