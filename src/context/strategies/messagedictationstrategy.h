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

/// Hands dictated message text and the online recognizer's timed word lists to the host through
/// JSON files in the RAM file system.
///
/// It puts "dummy" into the result where the text stood, and for a message dictated together with
/// its recipient merges the online reading into the onboard one and cuts the word lists down to the
/// message body.
///
/// The word-list functions are pure: they build, locate, cut and re-time word lists (a JSON array
/// of {"Rank", "Sentence": [{"Start", "End", "Value", "nsb"?, "nsa"?}]} objects) and touch neither
/// files nor the result. Times are read saturated to +-2^53 ms and computed in 64 bits, so no input
/// can overflow them.
///
/// Created and owned by the ContextManager; not a QObject. run() executes in the manager's worker;
/// the message's subject, body, type and utterance are kept only for the intent being processed.
/// The word-list functions may be called from any thread.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT MessageDictationStrategy : public AbstractStrategy
{
public:
    /// One token of a word object's "Value" while the body is located.
    struct Word
    {
        QString value;  ///< The token.
        int index = 0;  ///< Position of the word object in the sentence.
        int score = 0;  ///< Free for the caller's scoring of a candidate; 0 when made.
    };

    /// The dictated text file, "/dev/shmem/SpeechExtendedResult.json": the utterance and body of
    /// the last dictated message. Like the other two, a fixed platform path, resolved under
    /// KOV_PLATFORM_ROOT when that is set.
    static const QString DictatedTextFile;
    /// The one-shot file, "/dev/shmem/MessageDictationOneShot.json": the word lists of the subject
    /// and the body of a message dictated together with its recipient.
    static const QString OneShotFile;
    /// The word-list file, "/dev/shmem/MessageDictationResult.json": the timed word list of the
    /// message body or of a correction.
    static const QString WordListFile;

    /// Creates the strategy without a manager.
    MessageDictationStrategy();
    /// Destroys the strategy; the files it wrote stay.
    ~MessageDictationStrategy() override;

    using AbstractStrategy::run;
    /// Processes a dictation (gen::INTENT_Mes_DictateMessageTextSlot), a message dictated with its recipient
    /// (gen::INTENT_Mes_SendMessageToContact) or a word correction (gen::INTENT_Mes_MessageWordSubstitute,
    /// gen::INTENT_Mes_MessageWordSubstituteSlot, gen::INTENT_Mes_MessageInsert,
    /// gen::INTENT_Mes_MessageInsertAtBeginningOrEnd, gen::INTENT_Mes_MessageImplicitCorrection); false for other
    /// intents.
    ///
    /// A correction's first hint, when it comes from the online recognizer, gives its word list (slot
    /// gen::RECOG_SLOT_Com_Message_Wording_Alt, taken out of the hint) to the word-list file and is the only hint
    /// kept. A dictation writes the online hint's word list, the dictated text file and puts "dummy" in place of
    /// the orthography and the body; with a recipient the files also get the subject's and the cut body's word
    /// lists (the online list as it stands in Mandarin Chinese), the onboard hints get the online message type
    /// and body, and the online hint is dropped when there are onboard ones. Word-list files of an earlier
    /// message that this one did not write are removed. False when the hint a step needs is missing, when the
    /// dictated text file or a correction's word list could not be written (logged as a warning), or when a
    /// dictation has no orthography or hints (warning).
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    /// Words and punctuation marks (an apostrophe stays inside its word); no empty tokens.
    QStringList splitMessageBody(const QString& text) const;
    /// One sentence of rank 1, 1000 ms per word, first word capitalised.
    ///
    /// The text is split at white space; the first word object has "nsb" and the last "nsa" set to
    /// "true". Empty for an empty text.
    QJsonArray generateWordlist(const QString& text);
    /// (matches, reachesEnd) of the candidate where bodyTokens[bodyIndex] met words[wordIndex].
    ///
    /// The tokens after both are compared pairwise, ignoring letter case, until either list ends;
    /// reachesEnd is true when the word list was used up.
    QPair<bool, bool> verifyBodyContent(const QList<Word>& words, int wordIndex, const QStringList& bodyTokens,
                                        int bodyIndex) const;
    /// Index of the word object where the body starts, or -1.
    ///
    /// Only the first 256 tokens of the body and of the sentence are tried as starting points. An
    /// empty sentence or no match gives -1 with a warning.
    int findBodyPosition(const QJsonArray& sentence, const QStringList& bodyTokens) const;
    /// The word objects from `index` on, re-timed to start where word `index` - 1 ended.
    ///
    /// The first word is capitalised; the first word object gets "nsb" and the last "nsa" when they
    /// lack it. Empty for an index outside the sentence.
    QJsonArray cuttedWordList(const QJsonArray& sentence, int index) const;
    /// First word object starting at or after timeMs, or -1 (with a warning).
    int findNextTimePosition(const QJsonArray& sentence, qint64 timeMs) const;
    /// The body's word list, cut out of every sentence of the online word list; empty on failure.
    /// The first form uses the body of the online reading being processed.
    ///
    /// The body is located in the first sentence; the others are cut from 50 ms before the body's
    /// first word there, and a sentence without "Rank", without a word that late or equal to one
    /// already taken is left out. Every failure is logged as a warning. Outside run() the first
    /// form has no body and gives the empty list.
    QJsonArray findBodyWordlist(const QString& wordListJson) const;
    /// The body's word list for the given body; as the first form.
    QJsonArray findBodyWordlist(const QString& wordListJson, const QString& body) const;
    /// Whether `sentences` already holds a sentence object equal to `sentence`.
    bool isDuplicated(const QJsonArray& sentences, const QJsonObject& sentence) const;

    /// Whether two tokens are the same word, ignoring letter case (simple case folding).
    static bool sameWord(const QString& a, const QString& b);

protected:
    /// Processes the online and the onboard hints of a message dictated with its recipient; true
    /// when there is either. The online hint is dropped when there are onboard ones.
    bool processOneShotMessageDictation(QList<RecognizerHint>& hints);
    /// Processes the first hint from the online recognizer; true when there is one, even when its
    /// files could not be written (logged as a warning).
    bool processOffboardOrigin(QList<RecognizerHint>& hints, bool oneShot);
    /// Keeps the online hint's subject, body and message type, takes its word list out of it and
    /// writes the word-list files; true when all were written.
    bool processOffboardResults(RecognizerHint& hint, bool oneShot);
    /// Merges the kept online reading into every onboard hint; true when there is one.
    bool processOnboardOrigin(QList<RecognizerHint>& hints);
    /// Writes the kept message type and body into the hint, each when not empty.
    void mergeOffboardResults(RecognizerHint& hint);
    /// Removes the first hint from the online recognizer.
    void removeOffboardOrigin(QList<RecognizerHint>& hints);
    /// Writes the dictated text file and puts "dummy" in place of the orthography and, when a body
    /// is kept, of the first hint's body; false, logged as a warning, without orthography or hints.
    bool processDictatedText(RecognizerIntent& intent);
    /// Writes the word list of a correction's online first hint and drops the other hints; false
    /// when the first hint is not from the online recognizer or the file was not written.
    bool processWordCorrectionResults(QList<RecognizerHint>& hints);
    /// Writes the kept utterance and body to the dictated text file; false, logged as a warning,
    /// when it cannot be opened or written.
    bool writeDictatedTextToJsonFile();
    /// Replaces the file at `path` (resolved under KOV_PLATFORM_ROOT when set) with `content`;
    /// false, logged as a warning, when it cannot be opened or written, and false for empty
    /// content, which leaves the file empty.
    bool writeWordListToJsonFile(const QString& path, const QString& content);
    /// Forgets the kept utterance, body and message type; called at the end of every run().
    void resetValue();

private:
    Q_DISABLE_COPY(MessageDictationStrategy)
    friend class MessageDictationStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    MessageDictationStrategyPrivate* const d;
};
