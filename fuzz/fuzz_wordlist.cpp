// The online word-list reader: a body text (up to the first line feed) located and cut out of a
// word list (the rest). The body search is also checked against trying every starting pair.
#include "fuzzsupport.h"

#include "context/strategies/messagedictationstrategy.h"

#include <QJsonDocument>

namespace {

// Reference answer for findBodyPosition(): tries each pair of one of the first 256 body tokens and
// one of the first 256 list words, and returns the sentence index of the best pair, or -1 when no
// words match.
int fullSearch(const MessageDictationStrategy& strategy, const QJsonArray& sentence, const QStringList& body)
{
    QList<MessageDictationStrategy::Word> words;
    for (int k = 0; k < sentence.size(); ++k) {
        // One entry may split into several words. They all carry its index k, so the result points
        // into the sentence and not into this flattened list.
        for (const QString& token : strategy.splitMessageBody(sentence.at(k).toObject().value("Value").toString()))
            words.append(MessageDictationStrategy::Word{token, k, 0});
    }
    int best = -1;
    int bestScore = 0;
    for (int i = 0; i < qMin(256, body.size()); ++i) {
        for (int j = 0; j < qMin(256, words.size()); ++j) {
            if (!MessageDictationStrategy::sameWord(body.at(i), words.at(j).value))
                continue;
            int score = 0;
            const QPair<bool, bool> check = strategy.verifyBodyContent(words, j, body, i);
            // A confirmed match at the first body token with the second flag set scores 3, the
            // most a pair can get.
            if (check.first)
                score += 1 + (i == 0 ? 1 : 0) + (check.second ? 1 : 0);
            // Too few words are left to hold the body: with 4 left for 10 tokens, the score drops
            // by 5.
            const int remaining = words.size() - j;
            if (remaining < body.size())
                score -= remaining + 1;
            // The first match is taken even with a negative score; after that only a strictly
            // better one wins, so ties keep the earliest pair.
            if (best < 0 || score > bestScore) {
                best = words.at(j).index;
                bestScore = score;
            }
        }
    }
    return best;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const int split = input.indexOf('\n');
    // Without a line feed the whole input is the body and the word list is empty.
    const QString body = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString json = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

    MessageDictationStrategy strategy;
    const QJsonArray result = strategy.findBodyWordlist(json, body);
    for (int n = 0; n < result.size(); ++n) {
        const QJsonObject sentence = result.at(n).toObject();
        KOV_FUZZ_CHECK(sentence.contains("Rank"));
        const QJsonArray words = sentence.value("Sentence").toArray();
        KOV_FUZZ_CHECK(!words.isEmpty());
        KOV_FUZZ_CHECK(!words.first().toObject().value("nsb").toString().isEmpty());
        KOV_FUZZ_CHECK(!words.last().toObject().value("nsa").toString().isEmpty());
        for (const QJsonValue& word : words)
            KOV_FUZZ_CHECK(word.toObject().value("Start").isDouble() && word.toObject().value("End").isDouble());
        for (int m = 0; m < n; ++m)
            KOV_FUZZ_CHECK(result.at(m).toObject() != sentence);
    }

    const QJsonArray sentences = QJsonDocument::fromJson(json.toUtf8()).array();
    const QJsonArray first = sentences.isEmpty() ? QJsonArray() : sentences.at(0).toObject().value("Sentence").toArray();
    const QStringList tokens = strategy.splitMessageBody(body);
    // The reference grows with the product of both sizes, hence the bound; 300 lies above the 256
    // cap, so inputs that reach the cap are compared too.
    if (first.size() <= 300 && tokens.size() <= 300)
        KOV_FUZZ_CHECK(strategy.findBodyPosition(first, tokens) == fullSearch(strategy, first, tokens));
    return 0;
}
