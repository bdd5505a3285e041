/*
 * Turns recognizer hints into compact text and back, so that table tests can state input and
 * expected output as strings. Only the slot values survive the round trip: the parser sets origin
 * and confidence from its arguments, and the printer leaves them out. The list forms apply the
 * single forms in order, and the intent builders wrap parsed or numbered hints.
 */
#pragma once

#include "speech/recognizerresult.h"

#include <QStringList>

#include <algorithm>

// Hints written as text for table tests: "8201=3000001;8208=Radio Eins", slots in ascending
// order (values hold neither ';' nor a leading '=').
inline RecognizerHint hintFromText(const QString& text, const QString& origin = QStringLiteral("onboard"),
                                   quint16 confidence = 50)
{
    RecognizerHint hint;
    hint.origin = origin;
    hint.confidence = confidence;
    const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // Only the first '=' separates, so "8208=a=b" stores "a=b" in slot 8208. When a slot is
        // repeated, the last value wins.
        const int equals = part.indexOf(QLatin1Char('='));
        hint.values.insert(part.left(equals).toInt(), part.mid(equals + 1));
    }
    return hint;
}

inline QString hintToText(const RecognizerHint& hint)
{
    QList<int> slotIds = hint.values.keys();
    // QHash returns its keys in no fixed order; sorting by number makes equal hints give equal
    // text.
    std::sort(slotIds.begin(), slotIds.end());
    QStringList parts;
    for (int slotId : qAsConst(slotIds))
        parts.append(QString::number(slotId) + QLatin1Char('=') + hint.values.value(slotId));
    return parts.join(QLatin1Char(';'));
}

inline QList<RecognizerHint> hintsFromText(const QStringList& texts)
{
    QList<RecognizerHint> hints;
    for (const QString& text : texts)
        hints.append(hintFromText(text));
    return hints;
}

inline QStringList hintsToText(const QList<RecognizerHint>& hints)
{
    QStringList texts;
    for (const RecognizerHint& hint : hints)
        texts.append(hintToText(hint));
    return texts;
}

inline RecognizerIntent intentWithHints(int id, const QStringList& hints)
{
    RecognizerIntent intent;
    intent.id = id;
    intent.confidence = 70;
    intent.hints = hintsFromText(hints);
    return intent;
}

// An intent with `count` offboard hints; hint i carries the text of i in slot `slotId`.
inline RecognizerIntent intentWithNumberedHints(int id, int count, int slotId)
{
    RecognizerIntent intent;
    intent.id = id;
    // A count of 3 gives the texts "0", "1" and "2", which show later which hints were kept and in
    // what order.
    for (int i = 0; i < count; ++i) {
        RecognizerHint hint;
        hint.origin = QStringLiteral("offboard");
        hint.values.insert(slotId, QString::number(i));
        intent.hints.append(hint);
    }
    return intent;
}
