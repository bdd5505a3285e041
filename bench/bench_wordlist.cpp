// Locating a dictated message's body in a 2,000-word list, against one pass per diagonal that
// finds the longest run of equal words.
#include "benchsupport.h"

#include "context/strategies/messagedictationstrategy.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>
#include <QVector>

namespace {

constexpr int WordCount = 2000;
constexpr int Window = 256;

struct Input
{
    QJsonArray sentence;
    QStringList body;
};

// "send a message to Anna saying ..." with a long body drawn from a 500-word vocabulary.
Input typical()
{
    QRandomGenerator random(7);
    QStringList values{"send", "a", "message", "to", "Anna", "saying"};
    while (values.size() < WordCount)
        values.append(QStringLiteral("w%1").arg(random.bounded(500)));
    Input input;
    for (int i = 0; i < values.size(); ++i)
        input.sentence.append(QJsonObject{{"Start", 300 * i}, {"End", 300 * i + 250}, {"Value", values.at(i)}});
    input.body = values.mid(6);
    return input;
}

// Every word the same: each starting pair's check runs to the end of the list.
Input allEqual()
{
    Input input;
    for (int i = 0; i < WordCount; ++i)
        input.sentence.append(QJsonObject{{"Start", 300 * i}, {"End", 300 * i + 250}, {"Value", "la"}});
    for (int i = 0; i < WordCount - 6; ++i)
        input.body.append(QStringLiteral("la"));
    return input;
}

// The plain way: fold both lists once, then one pass along each diagonal that can hold a start,
// keeping the longest run of equal words.
int longestRunStart(const QJsonArray& sentence, const QStringList& bodyTokens)
{
    QVector<QString> words;
    words.reserve(sentence.size());
    for (const QJsonValue& value : sentence)
        words.append(value.toObject().value("Value").toString().toCaseFolded());
    QVector<QString> body;
    body.reserve(bodyTokens.size());
    for (const QString& token : bodyTokens)
        body.append(token.toCaseFolded());
    const int nw = words.size();
    const int nb = body.size();
    int best = -1;
    int bestLength = 0;
    for (int d = -(qMin(Window, nb) - 1); d < qMin(Window, nw); ++d) {
        int i = qMax(0, -d);
        int run = 0;
        for (; i < nb && i + d < nw; ++i) {
            if (body.at(i) == words.at(i + d)) {
                ++run;
                if (run > bestLength) {
                    bestLength = run;
                    best = i + d - run + 1;
                }
            } else {
                run = 0;
            }
        }
    }
    return best;
}

void registerCase(const std::string& name, Input (*make)())
{
    KovBench::registerPair(
        name, 1.5,
        [make](benchmark::State& state) {
            const Input input = make();
            MessageDictationStrategy strategy;
            for (auto _ : state)
                KovBench::keep(strategy.findBodyPosition(input.sentence, input.body));
        },
        [make](benchmark::State& state) {
            const Input input = make();
            for (auto _ : state)
                KovBench::keep(longestRunStart(input.sentence, input.body));
        });
}

const bool registered = [] {
    registerCase("wordlist_body_search_2000_typical", typical);
    registerCase("wordlist_body_search_2000_all_equal", allEqual);
    return true;
}();

} // namespace
