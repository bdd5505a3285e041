#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class MessageDictationStrategyPrivate;

// Hands dictated message text and the online recognizer's timed word lists to the host through
// JSON files in the RAM file system, puts "dummy" into the result where the text stood, and for a
// message dictated together with its recipient merges the online reading into the onboard one and
// cuts the word lists down to the message body.
//
// The word-list functions are pure: they build, locate, cut and re-time word lists (a JSON array
// of {"Rank", "Sentence": [{"Start", "End", "Value", "nsb"?, "nsa"?}]} objects) and touch neither
// files nor the result. Times are read saturated to +-2^53 ms and computed in 64 bits, so no
// input can overflow them.
class KOVCONTEXT_EXPORT MessageDictationStrategy : public AbstractStrategy
{
public:
    // One token of a word object's "Value" while the body is located.
    struct Word
    {
        QString value;
        int index = 0; // position of the word object in the sentence
        int score = 0;
    };

    // Where the dictation files are written (fixed platform paths).
    static const QString DictatedTextFile;  // "/dev/shmem/SpeechExtendedResult.json"
    static const QString OneShotFile;       // "/dev/shmem/MessageDictationOneShot.json"
    static const QString WordListFile;      // "/dev/shmem/MessageDictationResult.json"

    MessageDictationStrategy();
    ~MessageDictationStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    // Words and punctuation marks (an apostrophe stays inside its word); no empty tokens.
    QStringList splitMessageBody(const QString& text) const;
    // One sentence of rank 1, 1000 ms per word, first word capitalised.
    QJsonArray generateWordlist(const QString& text);
    // (matches, reachesEnd) of the candidate where bodyTokens[bodyIndex] met words[wordIndex].
    QPair<bool, bool> verifyBodyContent(const QList<Word>& words, int wordIndex, const QStringList& bodyTokens,
                                        int bodyIndex) const;
    // Index of the word object where the body starts, or -1.
    int findBodyPosition(const QJsonArray& sentence, const QStringList& bodyTokens) const;
    // The word objects from `index` on, re-timed to start where word `index` - 1 ended.
    QJsonArray cuttedWordList(const QJsonArray& sentence, int index) const;
    // First word object starting at or after timeMs, or -1.
    int findNextTimePosition(const QJsonArray& sentence, qint64 timeMs) const;
    // The body's word list, cut out of every sentence of the online word list; empty on failure.
    // The first form uses the body of the online reading being processed.
    QJsonArray findBodyWordlist(const QString& wordListJson) const;
    QJsonArray findBodyWordlist(const QString& wordListJson, const QString& body) const;
    bool isDuplicated(const QJsonArray& sentences, const QJsonObject& sentence) const;

    // Whether two tokens are the same word, ignoring letter case (simple case folding).
    static bool sameWord(const QString& a, const QString& b);

protected:
    bool processOneShotMessageDictation(QList<RecognizerHint>& hints);
    bool processOffboardOrigin(QList<RecognizerHint>& hints, bool oneShot);
    bool processOffboardResults(RecognizerHint& hint, bool oneShot);
    bool processOnboardOrigin(QList<RecognizerHint>& hints);
    void mergeOffboardResults(RecognizerHint& hint);
    void removeOffboardOrigin(QList<RecognizerHint>& hints);
    bool processDictatedText(RecognizerIntent& intent);
    bool processWordCorrectionResults(QList<RecognizerHint>& hints);
    bool writeDictatedTextToJsonFile();
    bool writeWordListToJsonFile(const QString& path, const QString& content);
    void resetValue();

private:
    Q_DISABLE_COPY(MessageDictationStrategy)
    friend class MessageDictationStrategyPrivate;
    std::unique_ptr<MessageDictationStrategyPrivate> const d;
};
