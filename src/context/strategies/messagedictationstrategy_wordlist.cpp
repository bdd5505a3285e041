/*
 * Finds a dictated message body inside timed JSON word lists and cuts the lists down to it, and
 * also builds such a list from plain text. The cutting path starts in findBodyWordlist: the body
 * is split into tokens, findBodyPosition matches them against the first sentence, and
 * cuttedWordList drops the words before the match. The start time of the matched word then decides
 * where the remaining sentences are cut, so the first sentence has to succeed before the others
 * are looked at. Matching compares case-folded tokens, while the positions passed between the
 * strategy's methods are indexes of sentence entries.
 */
#include "context/strategies/messagedictationstrategy.h"

#include "context/strategies/private/messagedictationstrategy_p.h"
#include "core/private/neverdestroyed_p.h"
#include "context/private/logging_p.h"

#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QVector>
#include <QtDebug>

#include <algorithm>

namespace {

const Kov::NeverDestroyed<QRegularExpression> wordSeparator(QStringLiteral("\\s+"));

// Only the first tokens of the body and of the sentence are tried as starting points.
constexpr int MaxStartTokens = 256;
// The cut is made this long before the body's first word starts.
constexpr qint64 CutLeadMs = 50;
constexpr qint64 GeneratedWordMs = 1000;

const QString StartKey = QStringLiteral("Start");
const QString EndKey = QStringLiteral("End");
const QString ValueKey = QStringLiteral("Value");
const QString NsbKey = QStringLiteral("nsb");
const QString NsaKey = QStringLiteral("nsa");
const QString RankKey = QStringLiteral("Rank");
const QString SentenceKey = QStringLiteral("Sentence");
const QString TrueText = QStringLiteral("true");

} // namespace

// A missing key, a string or any other non-number counts as 0, so a word without times is handled
// as if it started at 0.
qint64 MessageDictationWordList::integerOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    // Beyond 2^53 a JSON number is no exact integer anyway; the bound keeps every sum and
    // difference of two times far inside 64 bits.
    constexpr double Limit = 9007199254740992.0;
    const double number = value.toDouble();
    // NaN is the one value that differs from itself. It has to be sorted out before the conversion
    // below, which is undefined for it.
    if (!(number == number))
        return 0;
    return qint64(qBound(-Limit, number, Limit));
}

// Changes the text in place and tells whether it did, so that cuttedWordList logs real changes
// only. An empty text, or one starting with a digit, a sign or a capital, stays as it is.
bool MessageDictationWordList::capitalizeFirst(QString& text)
{
    if (text.isEmpty() || !text.at(0).isLower())
        return false;
    const QChar upper = text.at(0).toUpper();
    // Some lowercase letters, such as ß, have no single-character capital and map to themselves;
    // that counts as no change.
    if (upper == text.at(0))
        return false;
    text[0] = upper;
    return true;
}

// Returns the index in words of the best starting token, or -1 when none of the tried tokens
// agree. The comparison is exact, so the caller folds case first. Take the words "tell anna hello
// there" and the body "hello there": the pair i = 0, j = 2 scores 3, for a matching tail, the
// body's first token and an end at the sentence's end. The pair i = 1, j = 3 gets 2 points and
// loses 2, so the result is 2.
int MessageDictationWordList::findBodyStart(const QVector<QString>& words, const QVector<QString>& body)
{
    const int wordCount = words.size();
    const int bodyCount = body.size();
    const int bodyStarts = qMin(MaxStartTokens, bodyCount);
    const int wordStarts = qMin(MaxStartTokens, wordCount);
    if (bodyStarts == 0 || wordStarts == 0)
        return -1;

    // Where each of the first sentence tokens occurs, in ascending order.
    QHash<QString, QVector<int>> startsOf;
    startsOf.reserve(wordStarts);
    for (int j = 0; j < wordStarts; ++j)
        startsOf[words.at(j)].append(j);

    // A candidate (i, j) matches when every pair after it on its diagonal (d = j - i) is equal up
    // to the diagonal's end: when the diagonal's common tail begins at i + 1 or earlier. The tail
    // is found once per diagonal, walking back from its end.
    const int diagonalBase = bodyStarts - 1;
    // Diagonals run from -(bodyStarts - 1) to wordStarts - 1, and diagonalBase shifts them to
    // start at 0: with 3 body and 4 sentence starts they are -2 to 3, six cells. A tail start is
    // never negative, so -1 can mark a cell that is not computed yet.
    QVector<int> tailStart(bodyStarts + wordStarts - 1, -1);
    auto tailOf = [&](int d) {
        int& cached = tailStart[d + diagonalBase];
        if (cached < 0) {
            // The last pair on a diagonal lies where the first of the two lists runs out. With 5
            // body tokens, 8 sentence tokens and d = 6 it is i = min(4, 1) = 1 and j = 7.
            int i = qMin(bodyCount - 1, wordCount - 1 - d);
            int j = i + d;
            while (i >= 0 && j >= 0 && body.at(i) == words.at(j)) {
                --i;
                --j;
            }
            cached = i + 1;
        }
        return cached;
    };

    int best = -1;
    int bestScore = 0;
    for (int i = 0; i < bodyStarts; ++i) {
        const auto found = startsOf.constFind(body.at(i));
        if (found == startsOf.constEnd())
            continue;
        for (int j : found.value()) {
            int score = 0;
            if (tailOf(j - i) <= i + 1) {
                score += 1;
                if (i == 0)
                    score += 1;
                // The body has at least as many tokens left as the sentence, so this diagonal
                // reaches the sentence's last token and no spoken word remains after the body.
                if (wordCount - j <= bodyCount - i)
                    score += 1;
            }
            const int remaining = wordCount - j;
            // If fewer sentence tokens are left than the whole body holds, the score drops by that
            // remainder plus one and can fall below zero.
            if (remaining < bodyCount)
                score -= remaining + 1;
            // The first candidate is taken whatever its score, because that may be negative. Later
            // ones must score strictly higher, so a tie keeps the earlier body token and, for the
            // same token, the earlier sentence position.
            if (best < 0 || score > bestScore) {
                best = j;
                bestScore = score;
            }
        }
    }
    return best;
}

// Whitespace separates tokens and is dropped, while a punctuation mark becomes a token of its own.
// The apostrophe stays inside its word: "Don't stop, Al" gives "Don't", "stop", "," and "Al".
QStringList MessageDictationStrategy::splitMessageBody(const QString& text) const
{
    QStringList tokens;
    QString current;
    auto endToken = [&] {
        if (!current.isEmpty()) {
            tokens.append(current);
            current.clear();
        }
    };
    for (const QChar c : text) {
        if (c.isSpace()) {
            endToken();
        } else if (c.isPunct() && c != QLatin1Char('\'')) {
            endToken();
            tokens.append(QString(c));
        } else {
            current.append(c);
        }
    }
    // The last word may have no separator after it, so it is flushed here.
    endToken();
    return tokens;
}

// There are no real times for plain text, so each word gets one second: the third word runs from
// 2000 to 3000. The result is one sentence of Rank 1, in the same layout that findBodyWordlist
// returns.
QJsonArray MessageDictationStrategy::generateWordlist(const QString& text)
{
    if (text.isEmpty())
        return QJsonArray();
    const QStringList words = text.split(*wordSeparator);
    QJsonArray sentence;
    for (int i = 0; i < words.size(); ++i) {
        QString value = words.at(i);
        QJsonObject word;
        word.insert(StartKey, QJsonValue(GeneratedWordMs * i));
        word.insert(EndKey, QJsonValue(GeneratedWordMs * (i + qint64(1))));
        if (i == 0) {
            MessageDictationWordList::capitalizeFirst(value);
            word.insert(NsbKey, TrueText);
        }
        // This is no else branch of the test above: a single word is both first and last and needs
        // both flags.
        if (i == words.size() - 1)
            word.insert(NsaKey, TrueText);
        word.insert(ValueKey, value);
        sentence.append(word);
    }
    QJsonObject object;
    object.insert(RankKey, 1);
    object.insert(SentenceKey, sentence);
    return QJsonArray{object};
}

bool MessageDictationStrategy::sameWord(const QString& a, const QString& b)
{
    return a == b || a.toCaseFolded() == b.toCaseFolded();
}

// The pair at the two given indexes is taken as matching already; comparing begins with the pair
// after it and ends when either list runs out. The first result tells whether the compared pairs
// agree, the second whether the sentence's last word was reached. With nothing left to compare,
// the first is true.
QPair<bool, bool> MessageDictationStrategy::verifyBodyContent(const QList<Word>& words, int wordIndex,
                                                              const QStringList& bodyTokens, int bodyIndex) const
{
    int j = wordIndex;
    int i = bodyIndex;
    while (i + 1 < bodyTokens.size() && j + 1 < words.size()) {
        ++i;
        ++j;
        if (!sameWord(bodyTokens.at(i), words.at(j).value))
            return qMakePair(false, false);
    }
    return qMakePair(true, j == words.size() - 1);
}

int MessageDictationStrategy::findBodyPosition(const QJsonArray& sentence, const QStringList& bodyTokens) const
{
    if (sentence.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Invalid wordlist.";
        return -1;
    }
    QVector<QString> words;
    // One sentence entry can yield several tokens, "hello," for instance two, or none at all. This
    // list runs parallel to words and leads from a token back to its entry, since callers cut by
    // entry.
    QVector<int> wordIndex;
    for (int k = 0; k < sentence.size(); ++k) {
        const QStringList tokens = splitMessageBody(sentence.at(k).toObject().value(ValueKey).toString());
        for (const QString& token : tokens) {
            words.append(token.toCaseFolded());
            wordIndex.append(k);
        }
    }
    QVector<QString> body;
    body.reserve(bodyTokens.size());
    for (const QString& token : bodyTokens)
        body.append(token.toCaseFolded());

    const int start = MessageDictationWordList::findBodyStart(words, body);
    if (start < 0) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "The words in message body does not match the wordlist.";
        return -1;
    }
    return wordIndex.at(start);
}

// Copies the entries from index on, with times made relative to the cut. An index equal to the
// size is accepted and gives an empty array, just as an index out of range does.
QJsonArray MessageDictationStrategy::cuttedWordList(const QJsonArray& sentence, int index) const
{
    using MessageDictationWordList::integerOf;
    if (index < 0 || index > sentence.size())
        return QJsonArray();
    // Times are counted from the end of the last dropped word, which keeps the pause before the
    // body. If that word ends at 1200, a word from 1250 to 1600 becomes 50 to 400.
    const qint64 offset = index == 0 ? 0 : integerOf(sentence.at(index - 1).toObject().value(EndKey));

    QJsonArray cut;
    for (int k = index; k < sentence.size(); ++k) {
        const QJsonObject word = sentence.at(k).toObject();
        QJsonObject out;
        out.insert(StartKey, QJsonValue(integerOf(word.value(StartKey)) - offset));
        out.insert(EndKey, QJsonValue(integerOf(word.value(EndKey)) - offset));
        QString value = word.value(ValueKey).toString();
        if (k == index && MessageDictationWordList::capitalizeFirst(value))
            qCDebug(lcKovContext) << Q_FUNC_INFO << "first word has been changed into" << value;
        out.insert(ValueKey, value);
        for (const QString& key : {NsbKey, NsaKey}) {
            // A flag that is absent or not a string reads as empty and is left out, so the checks
            // after the loop can still add it at the two ends.
            const QString flag = word.value(key).toString();
            if (!flag.isEmpty())
                out.insert(key, flag);
        }
        cut.append(out);
    }
    if (!cut.isEmpty()) {
        QJsonObject first = cut.first().toObject();
        if (!first.contains(NsbKey)) {
            first.insert(NsbKey, TrueText);
            cut.replace(0, first);
        }
        // Read only after the first entry has been written back: in a cut of one word both are the
        // same entry, and an earlier copy would overwrite the new flag. The array hands out
        // copies, hence the replace calls.
        QJsonObject last = cut.last().toObject();
        if (!last.contains(NsaKey)) {
            last.insert(NsaKey, TrueText);
            cut.replace(cut.size() - 1, last);
        }
    }
    return cut;
}

// Returns the first entry, in list order, that starts at or after the given time.
int MessageDictationStrategy::findNextTimePosition(const QJsonArray& sentence, qint64 timeMs) const
{
    if (sentence.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Invalid wordlist.";
        return -1;
    }
    for (int k = 0; k < sentence.size(); ++k) {
        if (MessageDictationWordList::integerOf(sentence.at(k).toObject().value(StartKey)) >= timeMs)
            return k;
    }
    qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not find any part of sentence that is later than" << timeMs << "ms";
    return -1;
}

QJsonArray MessageDictationStrategy::findBodyWordlist(const QString& wordListJson) const
{
    return findBodyWordlist(wordListJson, d->body);
}

// Any failure up to the cut of the first sentence gives an empty result; from the second sentence
// on, a failure skips just that sentence.
QJsonArray MessageDictationStrategy::findBodyWordlist(const QString& wordListJson, const QString& body) const
{
    using MessageDictationWordList::integerOf;
    if (body.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Message body is empty.";
        return QJsonArray();
    }
    const QStringList bodyTokens = splitMessageBody(body);
    if (bodyTokens.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Message body failed to be parsed.";
        return QJsonArray();
    }
    const QJsonDocument document = QJsonDocument::fromJson(wordListJson.toUtf8());
    const QJsonArray sentences = document.array();
    if (!document.isArray() || sentences.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Empty wordlist.";
        return QJsonArray();
    }
    const QJsonObject first = sentences.at(0).toObject();
    if (first.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "First sentence object is empty.";
        return QJsonArray();
    }
    const QJsonArray firstWords = first.value(SentenceKey).toArray();
    const int position = findBodyPosition(firstWords, bodyTokens);
    if (position < 0) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not find body in the first sentence";
        return QJsonArray();
    }
    // With the matched word starting at 1250 the cut time is 1200; a start of 30 gives 0 instead
    // of a negative time.
    const qint64 cutTime = qMax<qint64>(0, integerOf(firstWords.at(position).toObject().value(StartKey)) - CutLeadMs);

    const QJsonArray firstCut = cuttedWordList(firstWords, position);
    if (firstCut.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Cutted word list is empty for first sentence";
        return QJsonArray();
    }
    QJsonArray output;
    // The first sentence gets Rank 1 whatever it carried before, while the others keep their own.
    output.append(QJsonObject{{RankKey, 1}, {SentenceKey, firstCut}});

    for (int n = 1; n < sentences.size(); ++n) {
        const QJsonObject sentence = sentences.at(n).toObject();
        if (!sentence.contains(RankKey)) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Sentence does not have Rank assigned";
            continue;
        }
        const QJsonArray words = sentence.value(SentenceKey).toArray();
        // The other sentences may word the body differently, so they are cut by time and not by
        // matching tokens.
        const int p = findNextTimePosition(words, cutTime);
        if (p < 0) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not find matching time in one of sentences";
            continue;
        }
        const QJsonArray cut = cuttedWordList(words, p);
        if (cut.isEmpty()) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Cutted word list is empty for sentence with rank" << n;
            continue;
        }
        const QJsonObject out{{RankKey, QJsonValue(integerOf(sentence.value(RankKey)))}, {SentenceKey, cut}};
        if (!isDuplicated(output, out))
            output.append(out);
    }
    return output;
}

// Whole objects are compared, Rank included, so equal words under another Rank are no duplicate.
bool MessageDictationStrategy::isDuplicated(const QJsonArray& sentences, const QJsonObject& sentence) const
{
    for (const QJsonValue& value : sentences) {
        if (value.toObject() == sentence)
            return true;
    }
    return false;
}
