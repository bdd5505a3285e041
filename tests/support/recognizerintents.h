#pragma once

#include "speech/recognizerresult.h"

#include <QHash>
#include <QList>
#include <QString>

// An intent of confidence 4000 with one onboard hint of confidence 5000 per set of slot values.
inline RecognizerIntent intentWith(int id, const QList<QHash<int, QString>>& hints)
{
    RecognizerIntent intent;
    intent.id = id;
    intent.confidence = 4000;
    intent.orthography = QStringLiteral("spoken");
    for (const QHash<int, QString>& values : hints) {
        RecognizerHint hint;
        hint.origin = QStringLiteral("onboard");
        hint.confidence = 5000;
        hint.values = values;
        intent.hints.append(hint);
    }
    return intent;
}
