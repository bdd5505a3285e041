/*
 * Formats the host's output and recognition results as text. Everything for standard output passes
 * through the one stream behind out(), which errorLine() flushes before it writes to standard
 * error. printResult() walks intents, readings and slots, and turns their ids into names through
 * the DialogSpec lookups, falling back to the plain number where the catalogue has no name.
 */
#include "resultprinter.h"

#include "speech/dialogspec.h"

#include <algorithm>
#include <cstdio>

QTextStream& out()
{
    // Created on the first call and shared from then on, so all callers write into one buffer and
    // their text keeps its order.
    static QTextStream stream(stdout);
    return stream;
}

void errorLine(const QString& line)
{
    // The stream buffers its text; unflushed, earlier output could appear after the error.
    out().flush();
    // Passed as an argument and not as the format, so a percent sign in the line is printed as it
    // is.
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

QString slotName(int slotId)
{
    const DialogSpec::Slot slot = DialogSpec::slotById(slotId);
    return slot.name.empty() ? QStringLiteral("slot %1").arg(slotId) : QString::fromStdString(slot.name);
}

QString slotValueText(int slotId, const QString& value)
{
    const DialogSpec::Slot slot = DialogSpec::slotById(slotId);
    if (slot.type.compare(0, 5, "ENUM_") == 0) {
        bool ok = false;
        // Positions count from zero: "1" selects the second member and prints as its name followed
        // by "(1)". Text that is no unsigned number, or a position past the end, falls through to
        // the quoted form.
        const uint position = value.toUInt(&ok);
        if (ok && position < slot.values.size())
            return QStringLiteral("%1 (%2)").arg(QString::fromStdString(slot.values.at(position)), value);
    }
    // The quotes keep an empty value visible.
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString intentName(int intentId)
{
    const DialogSpec::Intent intent = DialogSpec::intentById(intentId);
    return intent.name.empty() ? QStringLiteral("intent %1").arg(intentId) : QString::fromStdString(intent.name);
}

QString resultTypeName(RecognizerResult::ResultType type)
{
    switch (type) {
    case RecognizerResult::Recognized:
        return QStringLiteral("Recognized");
    case RecognizerResult::TimedOut:
        return QStringLiteral("TimedOut");
    case RecognizerResult::NotRecognized:
        return QStringLiteral("NotRecognized");
    }
    // Reached by a value outside the named cases, which is shown as its number.
    return QString::number(int(type));
}

void printResult(const QString& title, RecognizerResult::ResultType type, const RecognizerResult& result)
{
    out() << title << ": " << resultTypeName(type) << ", " << result.order.size()
          << (result.order.size() == 1 ? " intent" : " intents") << "\n";
    for (int i = 0; i < result.order.size(); ++i) {
        // The order list gives the sequence and the intents are looked up by its ids; value()
        // yields a default-constructed intent if an id has no entry.
        const RecognizerIntent intent = result.intents.value(result.order.at(i));
        out() << "  " << i + 1 << ". " << intentName(intent.id) << " (id " << intent.id << "), confidence "
              << intent.confidence << "\n";
        out() << "     words: \"" << intent.orthography << "\"\n";
        for (int h = 0; h < intent.hints.size(); ++h) {
            const RecognizerHint& hint = intent.hints.at(h);
            out() << "     reading " << h + 1 << ": origin " << (hint.origin.isEmpty() ? QStringLiteral("-") : hint.origin)
                  << ", confidence " << hint.confidence << "\n";
            // Slot ids in ascending order, so the output does not depend on hash order.
            QList<int> slotIds = hint.values.keys();
            std::sort(slotIds.begin(), slotIds.end());
            for (const int slotId : slotIds)
                out() << "       " << slotName(slotId) << " (id " << slotId
                      << ") = " << slotValueText(slotId, hint.values.value(slotId)) << "\n";
        }
    }
    out().flush();
}
