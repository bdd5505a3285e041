#pragma once

#include "speech/kovspeech_export.h"

#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

// One reading of an intent's slots: slot values keyed by dialog-catalogue slot id. Enumeration
// slots hold the decimal position of the member in its enumeration.
// A value: copied freely, owned by whoever holds it, usable from any thread.
class RecognizerHint
{
public:
    // True when confidence, origin and every slot value agree (the order of the values does not
    // matter).
    bool operator==(const RecognizerHint& other) const
    {
        return confidence == other.confidence && origin == other.origin && values == other.values;
    }
    bool operator!=(const RecognizerHint& other) const { return !(*this == other); }

    QString origin; // e.g. "onboard" or "offboard"
    quint16 confidence = 0;
    QHash<int, QString> values;
};

// One recognised intent, identified by its dialog-catalogue id, with its alternative readings
// in the server's order.
// A value: copied freely, owned by whoever holds it, usable from any thread.
class RecognizerIntent
{
public:
    int id = 0;
    int confidence = 0;
    QString orthography;
    QList<RecognizerHint> hints;
};

// All intents of one recognition. `order` keeps the server's ranking and may name an id twice;
// `intents` then holds the intent appended last under that id.
// A value: copied freely, owned by whoever holds it, usable from any thread.
class RecognizerResult
{
public:
    enum ResultType {
        Recognized = 1, // the intents that were recognised (possibly none)
        TimedOut = 2, // nothing was said in time; the result is empty
        NotRecognized = 3 // rejected, aborted or failed, or a failed audio recording; empty
    };

    // Stores the intent under its id (replacing one stored before) and appends the id to `order`.
    KOVSPEECH_EXPORT RecognizerResult& append(const RecognizerIntent& intent);

    // The intent whose id stands at position i of `order` (0 <= i < order.size(), which callers
    // keep by walking the positions of `order`); a missing entry is created empty.
    RecognizerIntent& at(int i) { return intents[order.at(i)]; }

    QHash<int, RecognizerIntent> intents;
    QList<int> order;
};

KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, const RecognizerHint& hint);
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, const RecognizerIntent& intent);
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, const RecognizerResult& result);
// Temporaries (qDebug() << result) bind here.
inline QDebug operator<<(QDebug&& debug, const RecognizerHint& hint) { return debug << hint; }
inline QDebug operator<<(QDebug&& debug, const RecognizerIntent& intent) { return debug << intent; }
inline QDebug operator<<(QDebug&& debug, const RecognizerResult& result) { return debug << result; }

Q_DECLARE_METATYPE(RecognizerHint)
Q_DECLARE_METATYPE(RecognizerIntent)
Q_DECLARE_METATYPE(RecognizerResult)
Q_DECLARE_METATYPE(RecognizerResult::ResultType)
