#pragma once

#include "speech/recognizerresult.h"

#include <QString>
#include <QStringList>

// Where two recognition results differ, as text (empty when they are the same), for tests and
// fuzz harnesses that compare two ways of parsing one answer. Stricter than the value's own
// comparisons: the iteration order of the hash tables and null against empty texts count too.
// Header-only, so that the fuzz harnesses can use it without the test library.
namespace KovTest {

inline QString textDifference(const QString& what, const QString& a, const QString& b)
{
    if (a == b && a.isNull() == b.isNull())
        return QString();
    const auto shown = [](const QString& text) {
        return text.isNull() ? QStringLiteral("(null)") : QLatin1Char('"') + text + QLatin1Char('"');
    };
    return what + ": " + shown(a) + " / " + shown(b);
}

inline QString hintDifference(const QString& where, const RecognizerHint& a, const RecognizerHint& b)
{
    QStringList found;
    found << textDifference(where + " origin", a.origin, b.origin);
    if (a.confidence != b.confidence)
        found << where + QStringLiteral(" confidence: %1 / %2").arg(a.confidence).arg(b.confidence);
    const QList<int> slotIds = a.values.keys();
    if (slotIds != b.values.keys())
        found << where + " slots or their order differ";
    for (int slot : slotIds)
        found << textDifference(where + " slot " + QString::number(slot), a.values.value(slot), b.values.value(slot));
    found.removeAll(QString());
    return found.join('\n');
}

inline QString intentDifference(const QString& where, const RecognizerIntent& a, const RecognizerIntent& b)
{
    QStringList found;
    if (a.id != b.id || a.confidence != b.confidence)
        found << where + QStringLiteral(" id, confidence: %1, %2 / %3, %4").arg(a.id).arg(a.confidence).arg(b.id).arg(b.confidence);
    found << textDifference(where + " orthography", a.orthography, b.orthography);
    if (a.hints.size() != b.hints.size())
        found << where + QStringLiteral(" hints: %1 / %2").arg(a.hints.size()).arg(b.hints.size());
    for (int i = 0; i < qMin(a.hints.size(), b.hints.size()); ++i)
        found << hintDifference(where + " hint " + QString::number(i), a.hints.at(i), b.hints.at(i));
    found.removeAll(QString());
    return found.join('\n');
}

inline QString resultDifference(const RecognizerResult& a, const RecognizerResult& b)
{
    QStringList found;
    if (a.order != b.order)
        found << "order differs";
    const QList<int> ids = a.intents.keys();
    if (ids != b.intents.keys())
        found << "intent ids or their order differ";
    for (int id : ids)
        found << intentDifference("intent " + QString::number(id), a.intents.value(id), b.intents.value(id));
    found.removeAll(QString());
    return found.join('\n');
}

} // namespace KovTest
