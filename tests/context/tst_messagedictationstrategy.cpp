/*
 * Checks how MessageDictationStrategy handles dictated messages: it stores the text and its timed
 * word list in files for the host and puts "dummy" in the intent in place of the text. The first
 * tests call single steps, namely splitting text, generating a word list, finding the body in a
 * sentence and cutting the sentence there. The later ones send whole intents through runIntent()
 * and compare the changed intent with the files below a temporary platform root. Intent 4281 is a
 * one-shot message, 4283 a dictated text, and five further ids are word corrections. Some tests
 * run two intents in a row, since files left by the first must not survive into the second.
 */
#include "context/strategies/messagedictationstrategy.h"

#include "context/contextmanager.h"

#include "core/language.h"
#include "core/platformpath.h"

#include "lentrun.h"
#include "logcapture.h"
#include "poolthread.h"
#include "tempplatformroot.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

namespace {

// The recognizer slots used throughout the tests. SlotWordingAlt carries the online word list as
// JSON text; the strategy moves it into a file and takes it out of the hint.
enum : int {
    SlotMessageType = 8270,
    SlotMessageBody = 8272,
    SlotMessageSubject = 8273,
    SlotWordingAlt = 8310
};

// Exposes the dispatch steps that the tests drive one by one.
class DictationUnderTest : public MessageDictationStrategy
{
public:
    using MessageDictationStrategy::writeWordListToJsonFile;
};

QJsonObject word(qint64 start, qint64 end, const QString& value)
{
    return QJsonObject{{"Start", start}, {"End", end}, {"Value", value}};
}

// A sentence of the given values, 500 ms per word from 0.
QJsonArray sentenceOf(const QStringList& values)
{
    // Word i runs from 500 * i to 500 * i + 400, so the third word spans 1000 to 1400 and a gap of
    // 100 ms follows each word.
    QJsonArray sentence;
    for (int i = 0; i < values.size(); ++i)
        sentence.append(word(500 * i, 500 * i + 400, values.at(i)));
    return sentence;
}

RecognizerHint hint(const QString& origin, const QHash<int, QString>& values)
{
    RecognizerHint h;
    h.origin = origin;
    h.values = values;
    return h;
}

QByteArray readFile(const QString& fixedPath)
{
    QFile file(Kov::platformPath(fixedPath));
    // The marker keeps a file that cannot be opened apart from an empty one.
    // dictatedTextWithEmptyWordList() relies on this, as it expects a file with no content.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

QStringList repeated(int count, const QString& value)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(value);
    return list;
}

bool exists(const QString& fixedPath)
{
    return QFile::exists(Kov::platformPath(fixedPath));
}

// The online word list of "send a message to Anna saying see you soon" in two readings; the
// second reading's times are off by 100 ms.
const char* const OnlineWordList = R"([
 {"Rank": 1, "Sentence": [
   {"Start": 0, "End": 300, "Value": "send"}, {"Start": 300, "End": 400, "Value": "a"},
   {"Start": 400, "End": 800, "Value": "message"}, {"Start": 800, "End": 900, "Value": "to"},
   {"Start": 900, "End": 1300, "Value": "Anna"}, {"Start": 1300, "End": 1700, "Value": "saying"},
   {"Start": 1800, "End": 2000, "Value": "see", "nsb": "true"}, {"Start": 2000, "End": 2200, "Value": "you"},
   {"Start": 2200, "End": 2600, "Value": "soon", "nsa": "true"}]},
 {"Rank": 2, "Sentence": [
   {"Start": 0, "End": 300, "Value": "send"}, {"Start": 900, "End": 1300, "Value": "Hanna"},
   {"Start": 1300, "End": 1700, "Value": "saying"}, {"Start": 1900, "End": 2100, "Value": "sea"},
   {"Start": 2100, "End": 2300, "Value": "you"}, {"Start": 2300, "End": 2600, "Value": "soon"}]}
])";

// Its body's word list, as the host reads it.
const char* const BodyWordList = R"([
    {
        "Rank": 1,
        "Sentence": [
            {
                "End": 300,
                "Start": 100,
                "Value": "See",
                "nsb": "true"
            },
            {
                "End": 500,
                "Start": 300,
                "Value": "you"
            },
            {
                "End": 900,
                "Start": 500,
                "Value": "soon",
                "nsa": "true"
            }
        ]
    },
    {
        "Rank": 2,
        "Sentence": [
            {
                "End": 400,
                "Start": 200,
                "Value": "Sea",
                "nsb": "true"
            },
            {
                "End": 600,
                "Start": 400,
                "Value": "you"
            },
            {
                "End": 900,
                "Start": 600,
                "Value": "soon",
                "nsa": "true"
            }
        ]
    }
]
)";

// The plain search: every starting pair of the first 256 tokens, each checked to the end.
int referenceBodyPosition(const MessageDictationStrategy& strategy, const QJsonArray& sentence,
                          const QStringList& bodyTokens)
{
    // Slow but simple counterpart of findBodyPosition(): it scores each pair of equal tokens and
    // returns the index of the sentence word where the best one starts, or -1 if no token matches.
    // It shares splitMessageBody(), sameWord() and verifyBodyContent() with the strategy, so it
    // checks the search and the scoring, not these helpers.
    if (sentence.isEmpty())
        return -1;
    QList<MessageDictationStrategy::Word> words;
    for (int k = 0; k < sentence.size(); ++k) {
        // A word's value may split into several tokens, and each of them keeps the word's index k.
        // "soon." as word 1 gives "soon" and ".", both with index 1, so the result counts words
        // and not tokens.
        for (const QString& token : strategy.splitMessageBody(sentence.at(k).toObject().value("Value").toString()))
            words.append(MessageDictationStrategy::Word{token, k, 0});
    }
    QList<MessageDictationStrategy::Word> candidates;
    // Only the starting tokens are limited to 256 on either side; verifyBodyContent() still gets
    // the full lists. A change to this limit in the strategy must be repeated here, or the
    // comparison on long input fails.
    for (int i = 0; i < qMin(256, bodyTokens.size()); ++i) {
        for (int j = 0; j < qMin(256, words.size()); ++j) {
            if (!MessageDictationStrategy::sameWord(bodyTokens.at(i), words.at(j).value))
                continue;
            MessageDictationStrategy::Word candidate = words.at(j);
            const QPair<bool, bool> check = strategy.verifyBodyContent(words, j, bodyTokens, i);
            // A verified start earns 1 point, 1 more if it begins with the body's first token and
            // 1 more if the second flag of the check is set, so 3 at most.
            if (check.first)
                candidate.score += 1 + (i == 0 ? 1 : 0) + (check.second ? 1 : 0);
            // Too few tokens left for the whole body cost remaining + 1 points, so an earlier
            // start loses more. For "send see you soon" and the body "see you soon!", four tokens,
            // the starts at "see", "you" and "soon" lose 4, 3 and 2. That is why the expected
            // position in bodyPosition_data() is 3 and not 1.
            const int remaining = words.size() - j;
            if (remaining < bodyTokens.size())
                candidate.score -= remaining + 1;
            candidates.append(candidate);
        }
    }
    int best = -1;
    int bestScore = 0;
    for (const MessageDictationStrategy::Word& candidate : candidates) {
        // The first candidate is taken whatever its score, since penalties can push all scores to
        // zero or below. After that a strictly higher score is needed, so on a tie the earlier
        // body token wins, and then the earlier word.
        if (best < 0 || candidate.score > bestScore) {
            best = candidate.index;
            bestScore = candidate.score;
        }
    }
    return best;
}

} // namespace

class TestMessageDictationStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void tokenise_data();
    void tokenise();
    void generate_data();
    void generate();
    void bodyPosition_data();
    void bodyPosition();
    void bodyPositionMatchesTheFullSearch();
    void cutAndRetime();
    void cutHostileTimes();
    void nextTimePosition();
    void bodyWordList();
    void bodyWordListFailures_data();
    void bodyWordListFailures();

    void oneShotWithBothReadings();
    void oneShotWithOnlineReadingOnly();
    void oneShotWithOnboardReadingsRemovesStaleWordLists();
    void oneShotBodyNotFoundFallsBack();
    void oneShotMandarin();
    void dictatedTextWordListByteForByte();
    void dictatedTextWithoutOnlineReading();
    void dictatedTextWithEmptyWordList();
    void dictatedTextWithEmptyOrthography();
    void wordCorrection_data();
    void wordCorrection();
    void otherIntentUntouched();
    void unwritableFiles();
    void emptyPlatformRoot();

private:
    // Runs one intent through the strategy with the test's manager and returns the intent as the
    // strategy left it. The strategy's return value goes to result, if given.
    RecognizerIntent runIntent(int intentId, const QString& orthography, const QList<RecognizerHint>& hints,
                               bool* result = nullptr);

    // Declared in the order of their dependence: the strategy holds a plain pointer to the
    // manager, so the manager must outlive it. cleanup() resets them in reverse.
    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<ContextManager> m_manager;
    std::unique_ptr<MessageDictationStrategy> m_strategy;
};

void TestMessageDictationStrategy::init()
{
    m_root.reset(new TempPlatformRoot);
    m_manager.reset(new ContextManager);
    // The language has to be set explicitly because it selects the processing: oneShotMandarin()
    // switches it and expects uncut word lists.
    m_manager->setLanguage(Language_de_DE);
    m_strategy.reset(new MessageDictationStrategy);
    m_strategy->setContextManager(m_manager.get());
}

void TestMessageDictationStrategy::cleanup()
{
    m_strategy.reset();
    m_manager.reset();
    m_root.reset();
}

RecognizerIntent TestMessageDictationStrategy::runIntent(int intentId, const QString& orthography,
                                                          const QList<RecognizerHint>& hints, bool* result)
{
    RecognizerIntent intent;
    intent.id = intentId;
    intent.orthography = orthography;
    intent.hints = hints;
    // runWith() changes the intent in place, so the copy returned below shows the replaced hints
    // and orthography.
    const bool changed = runWith(*m_manager, m_strategy.get(), intent);
    if (result)
        *result = changed;
    return intent;
}

void TestMessageDictationStrategy::tokenise_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");
    QTest::newRow("exclamation and two spaces") << "Hello!  world" << QStringList{"Hello", "!", "world"};
    QTest::newRow("apostrophe stays, comma splits")
        << "don't stop, now" << QStringList{"don't", "stop", ",", "now"};
    // White space is more than ASCII here: the no-break space U+00A0 and the control character
    // U+0085 separate words as well, and neither may turn into a token.
    QTest::newRow("runs of white space") << "  a\t\n\r b  \u00a0c\u0085" << QStringList{"a", "b", "c"};
    QTest::newRow("brackets") << "(x)y" << QStringList{"(", "x", ")", "y"};
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("only punctuation") << "?!" << QStringList{"?", "!"};
}

void TestMessageDictationStrategy::tokenise()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    QCOMPARE(m_strategy->splitMessageBody(text), tokens);
}

void TestMessageDictationStrategy::generate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json");
    // Generated times are made up: each word gets 1000 ms, so the second runs from 1000 to 2000.
    // The first letter is raised to upper case, the first word is marked with nsb and the last
    // with nsa.
    QTest::newRow("two words")
        << "hello world"
        << QByteArray(R"([{"Rank":1,"Sentence":[{"End":1000,"Start":0,"Value":"Hello","nsb":"true"},)"
                      R"({"End":2000,"Start":1000,"Value":"world","nsa":"true"}]}])");
    // A single word is first and last at once and gets both marks.
    QTest::newRow("one word")
        << "ok" << QByteArray(R"([{"Rank":1,"Sentence":[{"End":1000,"Start":0,"Value":"Ok","nsa":"true","nsb":"true"}]}])");
    QTest::newRow("non-ASCII lower-case first letter")
        << "über" << QByteArray(R"([{"Rank":1,"Sentence":[{"End":1000,"Start":0,"Value":"Über","nsa":"true","nsb":"true"}]}])");
    // The text is cut at spaces without dropping empty parts, unlike in splitMessageBody(). The
    // empty part counts as the first word: it takes the first second and the nsb mark, and "a"
    // stays in lower case.
    QTest::newRow("leading space gives an empty first word")
        << " a"
        << QByteArray(R"([{"Rank":1,"Sentence":[{"End":1000,"Start":0,"Value":"","nsb":"true"},)"
                      R"({"End":2000,"Start":1000,"Value":"a","nsa":"true"}]}])");
    QTest::newRow("empty") << "" << QByteArray("[]");
}

void TestMessageDictationStrategy::generate()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, json);
    // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared byte by
    // byte.
    QCOMPARE(QJsonDocument(m_strategy->generateWordlist(text)).toJson(QJsonDocument::Compact), json);
}

void TestMessageDictationStrategy::bodyPosition_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("position");
    QTest::newRow("body at the end")
        << QStringList{"send", "a", "message", "to", "Anna", "saying", "see", "you", "soon"} << "see you soon" << 6;
    // The "see" at 0 is followed by "Anna" and fails the check against the body, while the one at
    // 4 is followed by "you soon". A search that stops at the first equal word would return 0.
    QTest::newRow("first token twice: the one followed by the body wins")
        << QStringList{"see", "Anna", "and", "tell", "see", "you", "soon"} << "see you soon" << 4;
    // Both "hi" at 0 and "hi" at 2 begin the whole body.
    QTest::newRow("equal scores: the earlier wins")
        << QStringList{"hi", "there", "hi", "there", "friend"} << "hi there" << 0;
    QTest::newRow("letter case ignored") << QStringList{"Say", "HELLO", "World"} << "hello world" << 1;
    QTest::newRow("punctuation inside a word's value")
        << QStringList{"write", "soon.", "bye"} << "soon. Bye" << 1;
    QTest::newRow("body longer than what follows") << QStringList{"a", "b", "c"} << "c d e" << 2;
    // Punctuation the recognizer did not hear costs the real start its place.
    QTest::newRow("body longer than the sentence's rest")
        << QStringList{"send", "see", "you", "soon"} << "see you soon!" << 3;
    QTest::newRow("no common word") << QStringList{"a", "b"} << "goodbye" << -1;
    QTest::newRow("empty sentence") << QStringList() << "a" << -1;
}

void TestMessageDictationStrategy::bodyPosition()
{
    QFETCH(QStringList, values);
    QFETCH(QString, body);
    QFETCH(int, position);
    LogCapture log;
    const QJsonArray sentence = sentenceOf(values);
    const QStringList tokens = m_strategy->splitMessageBody(body);
    QCOMPARE(m_strategy->findBodyPosition(sentence, tokens), position);
    // The reference is held to the same hand-written positions, so that the random comparison
    // below rests on a search that is itself tested.
    QCOMPARE(referenceBodyPosition(*m_strategy, sentence, tokens), position);
    if (values.isEmpty())
        QVERIFY(log.containsPart(QtWarningMsg, "Invalid wordlist."));
    else if (position < 0)
        QVERIFY(log.containsPart(QtWarningMsg, "The words in message body does not match the wordlist."));
}

void TestMessageDictationStrategy::bodyPositionMatchesTheFullSearch()
{
    LogCapture log;
    // The fixed seed makes each run produce the same rounds, so a failure can be repeated.
    QRandomGenerator random(20161);
    // "a" and "A" are equal once letter case is ignored, and "d," and "e f" give two tokens each,
    // so token positions and word positions drift apart.
    const QStringList vocabulary{"a", "A", "b", "c", "d,", "e f"};
    for (int round = 0; round < 160; ++round) {
        // Few distinct words, so that many pairs are equal and long common tails occur.
        const int distinct = 1 + random.bounded(vocabulary.size());
        // bounded(n) yields 0 to n - 1, so sentences may be empty. Every eighth round allows up to
        // 299 words, beyond the 256 starting tokens; the next line does the same for bodies in
        // other rounds.
        const int wordCount = random.bounded(round % 8 == 0 ? 300 : 40);
        const int bodyCount = 1 + random.bounded(round % 8 == 1 ? 300 : 40);
        QStringList values;
        for (int i = 0; i < wordCount; ++i)
            values.append(vocabulary.at(random.bounded(distinct)));
        QStringList body;
        // The test for wordCount keeps bounded() from being called with 0 below, and from stays
        // smaller than wordCount.
        if (random.bounded(2) && wordCount > 0) {
            // The body as a tail of the sentence, perhaps with a changed word.
            const int from = random.bounded(wordCount);
            body = values.mid(from);
            if (!body.isEmpty() && random.bounded(3) == 0)
                body[random.bounded(body.size())] = vocabulary.at(random.bounded(vocabulary.size()));
        } else {
            for (int i = 0; i < bodyCount; ++i)
                body.append(vocabulary.at(random.bounded(distinct)));
        }
        const QJsonArray sentence = sentenceOf(values);
        const QStringList tokens = m_strategy->splitMessageBody(body.join(' '));
        QCOMPARE(m_strategy->findBodyPosition(sentence, tokens), referenceBodyPosition(*m_strategy, sentence, tokens));
    }
    // All words equal, longer than the 256 starting tokens.
    const QJsonArray same = sentenceOf(repeated(300, "la"));
    // The counts lie around both limits, the 256 starting tokens and the 300 words of the
    // sentence. With 300 tokens only the start at word 0 leaves enough room; with 301 or 400 no
    // start does, and every candidate carries the penalty. "LA" against "la" also needs letter
    // case to be ignored.
    for (int bodyCount : {1, 255, 256, 257, 299, 300, 301, 400}) {
        const QStringList tokens = repeated(bodyCount, "LA");
        QCOMPARE(m_strategy->findBodyPosition(same, tokens), referenceBodyPosition(*m_strategy, same, tokens));
    }
}

void TestMessageDictationStrategy::cutAndRetime()
{
    // The cut at word 3 moves times by the end of word 2, 2400: "see" goes from 2500 to 100 and
    // from 2900 to 500, and the last word's end from 3500 to 1100. The pause before the body is
    // kept, which is why it does not start at 0.
    QJsonArray sentence{word(0, 500, "x"), word(500, 1000, "y"), word(1100, 2400, "z"),
                        QJsonObject{{"Start", 2500}, {"End", 2900}, {"Value", "see"}, {"nsa", ""}},
                        QJsonObject{{"Start", 3000}, {"End", 3500}, {"Value", 7}, {"nsa", "false"}}};
    const QJsonArray cut = m_strategy->cuttedWordList(sentence, 3);
    // The empty nsa mark of the first word disappears, while the last word keeps its own "false"
    // instead of gaining "true". The value 7 is no string and becomes empty.
    const QByteArray expected = R"([{"End":500,"Start":100,"Value":"See","nsb":"true"},)"
                                R"({"End":1100,"Start":600,"Value":"","nsa":"false"}])";
    QCOMPARE(QJsonDocument(cut).toJson(QJsonDocument::Compact), expected);

    // From the start nothing moves; the ends gain their marks.
    const QJsonArray whole = m_strategy->cuttedWordList(sentenceOf({"a", "b"}), 0);
    QCOMPARE(QJsonDocument(whole).toJson(QJsonDocument::Compact),
             QByteArray(R"([{"End":400,"Start":0,"Value":"A","nsb":"true"},)"
                        R"({"End":900,"Start":500,"Value":"b","nsa":"true"}])"));
    // Positions at the end, past it and below zero give an empty list. The -1 matters because it
    // is what the position searches return on failure.
    QVERIFY(m_strategy->cuttedWordList(sentence, 5).isEmpty());
    QVERIFY(m_strategy->cuttedWordList(sentence, 6).isEmpty());
    QVERIFY(m_strategy->cuttedWordList(sentence, -1).isEmpty());
}

void TestMessageDictationStrategy::cutHostileTimes()
{
    // Times far outside any integer type: read saturated, subtracted without overflow.
    const QJsonArray sentence{word(0, 0, "a"),
                              QJsonObject{{"Start", 0}, {"End", -1e300}, {"Value", "b"}},
                              QJsonObject{{"Start", 1e300}, {"End", "x"}, {"Value", "c"}}};
    // The time to subtract is the end of "b", read as -2^53. The start of "c" is read as 2^53,
    // which gives 2^53 + 2^53; its end is no number, counts as 0 and gives 2^53.
    const QJsonArray cut = m_strategy->cuttedWordList(sentence, 2);
    QCOMPARE(cut.size(), 1);
    // 2^53, up to which a double holds every integer exactly. The doubled value is a power of two
    // and is exact as well.
    const qint64 limit = Q_INT64_C(9007199254740992);
    QCOMPARE(qint64(cut.at(0).toObject().value("Start").toDouble()), 2 * limit);
    QCOMPARE(qint64(cut.at(0).toObject().value("End").toDouble()), limit);
    LogCapture log;
    QCOMPARE(m_strategy->findNextTimePosition(sentence, std::numeric_limits<qint64>::max()), -1);
}

void TestMessageDictationStrategy::nextTimePosition()
{
    LogCapture log;
    const QJsonArray sentence = sentenceOf({"a", "b", "c"}); // starts 0, 500, 1000
    QCOMPARE(m_strategy->findNextTimePosition(sentence, 0), 0);
    // The first word that starts at or after the given time is wanted: 500 still finds the word at
    // 500, while 501 moves on to the one at 1000.
    QCOMPARE(m_strategy->findNextTimePosition(sentence, 500), 1);
    QCOMPARE(m_strategy->findNextTimePosition(sentence, 501), 2);
    // Checked before the failing calls below, so a warning from a successful search cannot hide
    // among theirs.
    QCOMPARE(log.count(QtWarningMsg), 0);
    QCOMPARE(m_strategy->findNextTimePosition(sentence, 1001), -1);
    QVERIFY(log.containsPart(QtWarningMsg, "Could not find any part of sentence that is later than 1001 ms"));
    QCOMPARE(m_strategy->findNextTimePosition(QJsonArray(), 0), -1);
    QVERIFY(log.containsPart(QtWarningMsg, "Invalid wordlist."));
}

void TestMessageDictationStrategy::bodyWordList()
{
    LogCapture log;
    // A third reading all before the cut, a fourth without rank, a fifth equal to the second.
    QJsonArray sentences = QJsonDocument::fromJson(OnlineWordList).array();
    sentences.append(QJsonObject{{"Rank", 3}, {"Sentence", sentenceOf({"send", "it"})}});
    sentences.append(QJsonObject{{"Sentence", sentenceOf({"x"})}});
    // The duplicate, the reading without a rank and the one that ends too early must all be left
    // out, so the result equals the two readings of BodyWordList.
    sentences.append(sentences.at(1));
    const QString json = QString::fromUtf8(QJsonDocument(sentences).toJson());
    // In the first reading the body starts with "see" at 1800 after a word ending at 1700, so it
    // is moved to 100. In the second the cut falls before "sea" at 1900, which becomes 200. Each
    // reading is moved by the end of its own preceding word.
    const QJsonArray body = m_strategy->findBodyWordlist(json, QStringLiteral("See you soon"));
    QCOMPARE(QJsonDocument(body).toJson(QJsonDocument::Indented), QByteArray(BodyWordList));
    QVERIFY(log.containsPart(QtWarningMsg, "Could not find matching time in one of sentences"));
    QVERIFY(log.containsPart(QtWarningMsg, "Sentence does not have Rank assigned"));
    // Without stored body (no online reading processed) there is nothing to find.
    QVERIFY(m_strategy->findBodyWordlist(json).isEmpty());
    QVERIFY(log.containsPart(QtWarningMsg, "Message body is empty."));
}

void TestMessageDictationStrategy::bodyWordListFailures_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("warning");
    QTest::newRow("not JSON") << "see you" << "see" << "Empty wordlist.";
    QTest::newRow("an object") << R"({"Rank":1})" << "see" << "Empty wordlist.";
    QTest::newRow("empty array") << "[]" << "see" << "Empty wordlist.";
    // The first 120 characters end inside the first sentence, so the text is no valid JSON and
    // counts as empty.
    QTest::newRow("truncated") << QString(OnlineWordList).left(120) << "see" << "Empty wordlist.";
    QTest::newRow("first sentence empty") << "[{}, {\"Rank\":2}]" << "see" << "First sentence object is empty.";
    QTest::newRow("first sentence without words") << R"([{"Rank":1}])" << "see" << "Invalid wordlist.";
    QTest::newRow("body not in the first sentence")
        << QString(OnlineWordList) << "goodbye" << "Could not find body in the first sentence";
    // This body is not empty but yields no tokens, and it has its own warning, apart from the one
    // in the next row.
    QTest::newRow("body of white space") << QString(OnlineWordList) << " \t " << "Message body failed to be parsed.";
    QTest::newRow("no body") << QString(OnlineWordList) << "" << "Message body is empty.";
    // Qt's parser recurses once per level and stops past 1024 of them.
    QTest::newRow("nested too deeply") << QString(1025, QLatin1Char('[')) + QString(1025, QLatin1Char(']')) << "see" << "Empty wordlist.";
    // The outer array, the object and 1022 inner arrays make 1024 levels, the most the parser
    // accepts. The text is parsed, and the search then meets a word that is an array instead of an
    // object.
    QTest::newRow("first sentence nested as deeply as allowed")
        << "[{\"Rank\":1,\"Sentence\":" + QString(1022, QLatin1Char('[')) + QString(1022, QLatin1Char(']')) + "}]" << "see"
        << "Could not find body in the first sentence";
}

void TestMessageDictationStrategy::bodyWordListFailures()
{
    QFETCH(QString, json);
    QFETCH(QString, body);
    QFETCH(QString, warning);
    LogCapture log;
    // Starts with one element, so the check for an empty list fails if the call assigns nothing.
    QJsonArray found{1};
    QVERIFY(runOnPoolThread([&] { found = m_strategy->findBodyWordlist(json, body); }));
    QVERIFY(found.isEmpty());
    // Prints the captured messages on failure, since the warning is what tells the rows apart.
    QVERIFY2(log.containsPart(QtWarningMsg, warning), qPrintable(log.messages().join('\n')));
}

void TestMessageDictationStrategy::oneShotWithBothReadings()
{
    LogCapture log;
    bool result = false;
    // The two hints are merged into the onboard one: it keeps its own slot 8193 and gains the
    // message type and the body, the latter as "dummy". Subject and word list do not appear in the
    // hint; they go into the files.
    const RecognizerIntent intent = runIntent(
        4281, "send a message to Anna saying see you soon",
        {hint("onboard", {{8193, "12"}}),
         hint("offboard", {{SlotMessageBody, "see you soon"}, {SlotMessageType, "1"}, {SlotMessageSubject, "Hi there"},
                           {SlotWordingAlt, OnlineWordList}})},
        &result);
    QVERIFY(result);
    QCOMPARE(intent.orthography, QStringLiteral("dummy"));
    QCOMPARE(intent.hints.size(), 1);
    QCOMPARE(intent.hints.at(0).origin, QStringLiteral("onboard"));
    QCOMPARE(intent.hints.at(0).values,
             (QHash<int, QString>{{8193, "12"}, {SlotMessageType, "1"}, {SlotMessageBody, "dummy"}}));

    // The files hold the real text: the body from the online reading, and the utterance as it was
    // before the intent's orthography became "dummy".
    QCOMPARE(readFile(MessageDictationStrategy::DictatedTextFile),
             QByteArray("{\n"
                        "    \"RECOG_SLOT_Com_MessageBody\": \"see you soon\",\n"
                        "    \"Utterance\": \"send a message to Anna saying see you soon\"\n"
                        "}\n"));
    QCOMPARE(readFile(MessageDictationStrategy::WordListFile), QByteArray(BodyWordList));
    QByteArray oneShot = "{\n    \"Body\": ";
    // The body's list sits one level deeper in this file, so each of its lines after the first
    // moves in by four spaces. The final newline is trimmed because a comma must follow directly.
    oneShot += QByteArray(BodyWordList).trimmed().replace("\n", "\n    ");
    oneShot += ",\n"
               "    \"Subject\": [\n"
               "        {\n"
               "            \"Rank\": 1,\n"
               "            \"Sentence\": [\n"
               "                {\n"
               "                    \"End\": 1000,\n"
               "                    \"Start\": 0,\n"
               "                    \"Value\": \"Hi\",\n"
               "                    \"nsb\": \"true\"\n"
               "                },\n"
               "                {\n"
               "                    \"End\": 2000,\n"
               "                    \"Start\": 1000,\n"
               "                    \"Value\": \"there\",\n"
               "                    \"nsa\": \"true\"\n"
               "                }\n"
               "            ]\n"
               "        }\n"
               "    ]\n"
               "}\n";
    QCOMPARE(readFile(MessageDictationStrategy::OneShotFile), oneShot);

    // The next intent starts from nothing but the subject.
    const RecognizerIntent next = runIntent(4283, "", {hint("onboard", {})});
    QVERIFY(next.hints.at(0).values.isEmpty());
}

void TestMessageDictationStrategy::oneShotWithOnlineReadingOnly()
{
    bool result = false;
    // With no onboard hint to merge into, the offboard hint stays and keeps its origin. Its body
    // is replaced and its word list slot removed.
    const RecognizerIntent intent = runIntent(
        4281, "see you soon",
        {hint("offboard", {{SlotMessageBody, "see you soon"}, {SlotWordingAlt, OnlineWordList}})}, &result);
    QVERIFY(result);
    QCOMPARE(intent.hints.size(), 1);
    QCOMPARE(intent.hints.at(0).origin, QStringLiteral("offboard"));
    QCOMPARE(intent.hints.at(0).values, (QHash<int, QString>{{SlotMessageBody, "dummy"}}));
    QCOMPARE(readFile(MessageDictationStrategy::WordListFile), QByteArray(BodyWordList));
    QVERIFY(exists(MessageDictationStrategy::OneShotFile));
    QVERIFY(exists(MessageDictationStrategy::DictatedTextFile));
}

void TestMessageDictationStrategy::oneShotWithOnboardReadingsRemovesStaleWordLists()
{
    // Leaves both word list files behind for the second run, which has no online reading and must
    // remove them.
    runIntent(4281, "see you soon",
              {hint("onboard", {}), hint("offboard", {{SlotMessageBody, "see you soon"}, {SlotWordingAlt, OnlineWordList}})});
    QVERIFY(exists(MessageDictationStrategy::WordListFile));
    QVERIFY(exists(MessageDictationStrategy::OneShotFile));

    bool result = false;
    const RecognizerIntent intent =
        runIntent(4281, "tell Anna hello", {hint("onboard", {{SlotMessageBody, "hello"}})}, &result);
    QVERIFY(result);
    // An empty body replaces nothing.
    QCOMPARE(intent.hints.at(0).values, (QHash<int, QString>{{SlotMessageBody, "hello"}}));
    QCOMPARE(intent.orthography, QStringLiteral("dummy"));
    QVERIFY(!exists(MessageDictationStrategy::WordListFile));
    QVERIFY(!exists(MessageDictationStrategy::OneShotFile));
    // The stored body comes from the online reading, so it is empty here although the onboard hint
    // has one. The file is still written, with the utterance.
    QCOMPARE(readFile(MessageDictationStrategy::DictatedTextFile),
             QByteArray("{\n    \"RECOG_SLOT_Com_MessageBody\": \"\",\n    \"Utterance\": \"tell Anna hello\"\n}\n"));
}

void TestMessageDictationStrategy::oneShotBodyNotFoundFallsBack()
{
    runIntent(4281, "x",
              {hint("onboard", {}), hint("offboard", {{SlotMessageBody, "call me"}, {SlotWordingAlt, "not json"}})});
    // The body could not be found in the alternatives' word lists: the word list is made from the
    // body itself.
    const QJsonArray written = QJsonDocument::fromJson(readFile(MessageDictationStrategy::WordListFile)).array();
    QCOMPARE(QJsonDocument(written).toJson(QJsonDocument::Compact),
             QByteArray(R"([{"Rank":1,"Sentence":[{"End":1000,"Start":0,"Value":"Call","nsb":"true"},)"
                        R"({"End":2000,"Start":1000,"Value":"me","nsa":"true"}]}])"));
    const QJsonObject oneShot = QJsonDocument::fromJson(readFile(MessageDictationStrategy::OneShotFile)).object();
    // The one-shot file must carry the same generated list as the word list file, and an empty
    // array for the absent subject.
    QCOMPARE(oneShot.value("Body").toArray(), written);
    QCOMPARE(oneShot.value("Subject").toArray(), QJsonArray());
}

void TestMessageDictationStrategy::oneShotMandarin()
{
    m_manager->setLanguage(Language_cmn_CN);
    runIntent(4281, "x",
              {hint("onboard", {}),
               hint("offboard", {{SlotMessageBody, "see you soon"}, {SlotMessageSubject, "Hi"}, {SlotWordingAlt, OnlineWordList}})});
    // In this language the online list is passed on whole: no cut at the body, no moved times, and
    // the same bytes as received. The subject "Hi" is not turned into a word list either, so its
    // array is empty.
    QCOMPARE(readFile(MessageDictationStrategy::WordListFile), QByteArray(OnlineWordList));
    const QJsonObject oneShot = QJsonDocument::fromJson(readFile(MessageDictationStrategy::OneShotFile)).object();
    QCOMPARE(oneShot.keys(), (QStringList{"Body", "Subject"}));
    QCOMPARE(oneShot.value("Subject").toArray(), QJsonArray());
    QCOMPARE(oneShot.value("Body").toArray(), QJsonDocument::fromJson(OnlineWordList).array());

    // A word list that is no JSON array gives an empty body there, the text as it came here.
    runIntent(4281, "x", {hint("offboard", {{SlotWordingAlt, "{\"a\":1}"}})});
    QCOMPARE(readFile(MessageDictationStrategy::OneShotFile),
             QByteArray("{\n    \"Body\": [\n    ],\n    \"Subject\": [\n    ]\n}\n"));
    QCOMPARE(readFile(MessageDictationStrategy::WordListFile), QByteArray("{\"a\":1}"));
}

void TestMessageDictationStrategy::dictatedTextWordListByteForByte()
{
    // Written before: a one-shot file that belongs to an earlier message.
    runIntent(4281, "x", {hint("offboard", {{SlotMessageBody, "see you soon"}, {SlotWordingAlt, OnlineWordList}})});
    QVERIFY(exists(MessageDictationStrategy::OneShotFile));

    // The doubled and trailing spaces and the non-ASCII letters would change if the list were
    // parsed and written again, so the comparison shows that the text is passed through.
    const QString online = QStringLiteral("[{\"Rank\":1,  \"Sentence\":[{\"Value\":\"Grüße\"}]}]  ");
    bool result = false;
    const RecognizerIntent intent = runIntent(
        4283, "Grüße", {hint("offboard", {{SlotMessageBody, "Grüße"}, {SlotWordingAlt, online}}), hint("onboard", {})},
        &result);
    QVERIFY(result);
    QCOMPARE(readFile(MessageDictationStrategy::WordListFile), online.toUtf8());
    QVERIFY(!exists(MessageDictationStrategy::OneShotFile));
    // Unlike in the one-shot case, both hints stay and keep their order.
    QCOMPARE(intent.hints.size(), 2);
    QCOMPARE(intent.hints.at(0).values, (QHash<int, QString>{{SlotMessageBody, "dummy"}}));
    QVERIFY(intent.hints.at(1).values.isEmpty());
    QCOMPARE(readFile(MessageDictationStrategy::DictatedTextFile),
             QString("{\n    \"RECOG_SLOT_Com_MessageBody\": \"Grüße\",\n    \"Utterance\": \"Grüße\"\n}\n").toUtf8());
}

void TestMessageDictationStrategy::dictatedTextWithoutOnlineReading()
{
    // Writes a word list first, so that its absence after the second run shows a removal.
    runIntent(4283, "x", {hint("offboard", {{SlotWordingAlt, "[1]"}})});
    QVERIFY(exists(MessageDictationStrategy::WordListFile));
    // Set to the opposite of the expected value, so that the check below depends on runIntent()
    // having stored the strategy's answer.
    bool result = true;
    const RecognizerIntent intent = runIntent(4283, "hello", {hint("onboard", {})}, &result);
    QVERIFY(!result);
    QCOMPARE(intent.orthography, QStringLiteral("hello"));
    QVERIFY(!exists(MessageDictationStrategy::WordListFile));
}

void TestMessageDictationStrategy::dictatedTextWithEmptyWordList()
{
    LogCapture log;
    bool result = false;
    const RecognizerIntent intent =
        runIntent(4283, "hello", {hint("offboard", {{SlotMessageBody, "hello"}, {SlotWordingAlt, ""}})}, &result);
    QVERIFY(result);
    QVERIFY(log.containsPart(QtWarningMsg, "fail to process Offboard Result"));
    // The file must exist and be empty; a missing one would read as "<missing>". The empty list
    // causes a warning, yet the intent still counts as processed and its orthography is replaced.
    QCOMPARE(readFile(MessageDictationStrategy::WordListFile), QByteArray());
    QCOMPARE(intent.orthography, QStringLiteral("dummy"));
}

void TestMessageDictationStrategy::dictatedTextWithEmptyOrthography()
{
    LogCapture log;
    bool result = true;
    const RecognizerIntent intent =
        runIntent(4283, "", {hint("offboard", {{SlotMessageBody, "hello"}, {SlotWordingAlt, "[]"}})}, &result);
    QVERIFY(!result);
    QVERIFY(log.contains(QtWarningMsg, "invalid recognizer result, failed to process the dictated text"));
    // The word list is written before the orthography is found to be empty, so it stays, while the
    // text file is not written and the hint keeps the real body.
    QCOMPARE(readFile(MessageDictationStrategy::WordListFile), QByteArray("[]"));
    QVERIFY(!exists(MessageDictationStrategy::DictatedTextFile));
    QCOMPARE(intent.hints.at(0).values.value(SlotMessageBody), QStringLiteral("hello"));
}

void TestMessageDictationStrategy::wordCorrection_data()
{
    QTest::addColumn<int>("intentId");
    // All five ids must behave alike, so each becomes a row named after its id.
    for (int id : {4286, 4713, 4772, 4773, 4774})
        QTest::addRow("%d", id) << id;
}

void TestMessageDictationStrategy::wordCorrection()
{
    QFETCH(int, intentId);
    bool result = true;
    // Only the first hint counts for a correction. With an onboard hint in front, the offboard
    // list behind it is ignored, nothing is written and the hints stay as they were.
    const QList<RecognizerHint> onboardFirst{hint("onboard", {{SlotWordingAlt, "[2]"}}), hint("offboard", {{SlotWordingAlt, "[3]"}})};
    RecognizerIntent intent = runIntent(intentId, "fix", onboardFirst, &result);
    QVERIFY(!result);
    QCOMPARE(intent.hints, onboardFirst);
    QVERIFY(!exists(MessageDictationStrategy::WordListFile));

    // The origin is compared without regard to letter case. The first hint loses its word list but
    // keeps slot 8274, the other two hints are dropped, and the orthography stays, as no text is
    // hidden for a correction.
    intent = runIntent(intentId, "fix",
                       {hint("OffBoard", {{SlotWordingAlt, "[1]"}, {8274, "x"}}), hint("onboard", {}), hint("offboard", {})},
                       &result);
    QVERIFY(result);
    QCOMPARE(intent.hints.size(), 1);
    QCOMPARE(intent.hints.at(0).values, (QHash<int, QString>{{8274, "x"}}));
    QCOMPARE(intent.orthography, QStringLiteral("fix"));
    QCOMPARE(readFile(MessageDictationStrategy::WordListFile), QByteArray("[1]"));
}

void TestMessageDictationStrategy::otherIntentUntouched()
{
    bool result = true;
    const QList<RecognizerHint> hints{hint("offboard", {{SlotWordingAlt, "[1]"}})};
    const RecognizerIntent intent = runIntent(4180, "call", hints, &result);
    QVERIFY(!result);
    QCOMPARE(intent.hints, hints);
    // The files for the host lie in this folder below the root; an intent that is not handled must
    // not create one there.
    QCOMPARE(QDir(m_root->path("/dev/shmem")).entryList(QDir::Files), QStringList());
}

void TestMessageDictationStrategy::unwritableFiles()
{
    // A folder where each file should be: nothing can be opened for writing.
    for (const QString& path : {MessageDictationStrategy::DictatedTextFile, MessageDictationStrategy::WordListFile,
                                MessageDictationStrategy::OneShotFile})
        QVERIFY(QDir().mkpath(Kov::platformPath(path)));
    // Started after the folders are made, so it holds the strategy's messages alone. Both write
    // failures must be reported, which shows that the failed word list does not keep the text from
    // being tried.
    LogCapture log;
    bool result = true;
    runIntent(4283, "hello", {hint("offboard", {{SlotMessageBody, "hello"}, {SlotWordingAlt, "[]"}})}, &result);
    QVERIFY(!result);
    QVERIFY(log.containsPart(QtWarningMsg, "Unable to open file for writing the message dictation work list:"));
    QVERIFY(log.containsPart(QtWarningMsg, "Unable to open file for writing the dictated text:"));
    QVERIFY(log.containsPart(QtWarningMsg, "fail to process Offboard Result"));

    // Calls the writing step by itself, on a strategy without a context manager, to see that it
    // returns the failure and does not just log it.
    DictationUnderTest direct;
    QVERIFY(!direct.writeWordListToJsonFile(MessageDictationStrategy::WordListFile, "[]"));
}

// Below a root prepared in no way the strategy makes the folder of the files it writes.
void TestMessageDictationStrategy::emptyPlatformRoot()
{
    // Replaces the root made by init(); manager and strategy stay. The paths must therefore be
    // resolved when the files are written, not when the strategy is created.
    m_root.reset(new TempPlatformRoot(TempPlatformRoot::Empty));
    bool result = false;
    runIntent(4283, "hello", {hint("offboard", {{SlotMessageBody, "hello"}, {SlotWordingAlt, "[2]"}})}, &result);
    QVERIFY(result);
    QVERIFY(exists(MessageDictationStrategy::DictatedTextFile));
    QCOMPARE(readFile(MessageDictationStrategy::WordListFile), QByteArray("[2]"));
}

QTEST_GUILESS_MAIN(TestMessageDictationStrategy)
#include "tst_messagedictationstrategy.moc"
