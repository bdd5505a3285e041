#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/messagedictationstrategy.h"

#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class MessageDictationStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit MessageDictationStrategyPrivate(MessageDictationStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static MessageDictationStrategyPrivate* get(const MessageDictationStrategy* strategy)
    {
        return strategy->d;
    }

    // Removes the word-list files this intent did not write, so the host never reads an
    // earlier message's word list as this one's.
    void removeStaleWordLists() const;

    MessageDictationStrategy* const q;

    // Filled while one intent is processed (worker thread only).
    QString utterance;
    QString subject;
    QString body;
    QString messageType;
    QSet<QString> writtenFiles; // fixed paths opened for writing during this intent
};

namespace MessageDictationWordList {

// A JSON number as a whole number of milliseconds, saturated to +-2^53; 0 for anything else.
qint64 integerOf(const QJsonValue& value);

// Upper-cases the first character when it is a lower-case letter; true when it changed.
bool capitalizeFirst(QString& text);

// The body search proper, on case-folded tokens: the position in `words` (token index) where
// `body` starts, or -1. Gives the same answer as trying every starting pair of the first 256
// tokens of each with a full check of the rest, but checks each diagonal's common tail once.
int findBodyStart(const QVector<QString>& words, const QVector<QString>& body);

} // namespace MessageDictationWordList
