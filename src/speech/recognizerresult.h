#pragma once

#include "speech/kovspeech_export.h"

#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

/// \file
/// The result model of a recognition: results, intents, readings (hints), and their debug printers.
/// \ingroup kov_speech

/// One reading of an intent's slots: slot values keyed by dialog-catalogue slot id. Enumeration
/// slots hold the decimal position of the member in its enumeration.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_speech
class RecognizerHint
{
public:
    /// True when confidence, origin and every slot value agree (the order of the values does not
    /// matter).
    bool operator==(const RecognizerHint& other) const
    {
        return confidence == other.confidence && origin == other.origin && values == other.values;
    }
    /// The negation of operator==().
    bool operator!=(const RecognizerHint& other) const { return !(*this == other); }

    QString origin; ///< Where the reading comes from, e.g. "onboard" or "offboard"; empty when the server named none.
    quint16 confidence = 0; ///< The server's confidence in the reading (its "slot_conf"); 0 when none was given.
    QHash<int, QString> values; ///< Slot values as text, keyed by dialog-catalogue slot id.
};

/// One recognised intent, identified by its dialog-catalogue id, with its alternative readings
/// in the server's order.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_speech
class RecognizerIntent
{
public:
    int id = 0; ///< The dialog-catalogue intent id.
    int confidence = 0; ///< The server's confidence in the intent (its "tconf"); 0 when missing or not a number.
    QString orthography; ///< The recognised words, as the server wrote them.
    QList<RecognizerHint> hints; ///< The alternative readings, best first.
};

/// All intents of one recognition. `order` keeps the server's ranking and may name an id twice;
/// `intents` then holds the intent appended last under that id.
/// A value: copied freely, owned by whoever holds it, usable from any thread. QML reads it as a
/// value with the property `intents` (as in resultToVariantMap()), for instance as the argument
/// of a handler of Recognizer::finished().
/// \ingroup kov_speech
class KOVSPEECH_EXPORT RecognizerResult
{
    Q_GADGET
    /// The intents in the server's ranking, each a map as resultToVariantMap() gives it: what QML
    /// reads as `result.intents`.
    Q_PROPERTY(QVariantList intents READ intentList)

public:
    /// The kind of outcome Recognizer::finished() reports.
    enum ResultType {
        Recognized = 1, ///< The intents that were recognised (possibly none), or a finished audio recording.
        TimedOut = 2, ///< Nothing was said in time; the result is empty.
        NotRecognized = 3 ///< Rejected, aborted or failed, or a failed audio recording; empty.
    };

    /// Stores the intent under its id (replacing one stored before) and appends the id to `order`.
    RecognizerResult& append(const RecognizerIntent& intent);
    /// The intents in the server's ranking as maps (the property `intents`).
    QVariantList intentList() const;

    /// The intent whose id stands at position i of `order` (0 <= i < order.size(), which callers
    /// keep by walking the positions of `order`); a missing entry is created empty.
    RecognizerIntent& at(int i) { return intents[order.at(i)]; }

    QHash<int, RecognizerIntent> intents; ///< The intents by id.
    QList<int> order; ///< The intent ids in the server's ranking, best first.
};

/// The result as QML and scripts read it: a map with "type" (the ResultType number) and "intents",
/// a list in the server's ranking of maps with "id", "name" (the catalogue's), "confidence",
/// "orthography" and "readings"; each reading a map with "confidence", "origin" and "slots", a map
/// from slot name to value (an enumeration slot's value as its member name).
KOVSPEECH_EXPORT QVariantMap resultToVariantMap(RecognizerResult::ResultType type, const RecognizerResult& result);

/// Writes the hint on indented lines: origin, confidence and each slot by its catalogue name,
/// an enumeration value as its member name.
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, const RecognizerHint& hint);
/// Writes the intent on indented lines: orthography, catalogue name, confidence and its hints.
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, const RecognizerIntent& intent);
/// Writes "RecognizerResult {", the intents in `order`, and "}".
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, const RecognizerResult& result);
/// Temporaries (qDebug() << hint) bind here.
inline QDebug operator<<(QDebug&& debug, const RecognizerHint& hint) { return debug << hint; }
/// Temporaries (qDebug() << intent) bind here.
inline QDebug operator<<(QDebug&& debug, const RecognizerIntent& intent) { return debug << intent; }
/// Temporaries (qDebug() << result) bind here.
inline QDebug operator<<(QDebug&& debug, const RecognizerResult& result) { return debug << result; }

Q_DECLARE_METATYPE(RecognizerHint)
Q_DECLARE_METATYPE(RecognizerIntent)
Q_DECLARE_METATYPE(RecognizerResult)
Q_DECLARE_METATYPE(RecognizerResult::ResultType)
