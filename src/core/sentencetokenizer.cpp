/*
 * Cuts prompt text into pieces at sentence terminators, with the terminators and length limits
 * chosen by language. One list passes through the stages in turn: cut() divides the text,
 * applyWordRules() undoes false sentence ends where the language uses word rules,
 * joinShortPieces() merges what is too short, and modifyTags() repeats the control tags in force
 * at the front of later pieces. The stages share nothing but the constant tables. Text that is
 * empty or only white space gives an empty list.
 */
#include "core/sentencetokenizer.h"
#include "core/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"

#include <QDebug>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <climits>

namespace {

// Key of a tag in the map of modifyTags(), so a later tag of the same rank replaces the earlier
// one. Names without a rank share -1, so just the latest of them is carried on.
enum TagRank {
    TagRank_Other = -1,
    TagRank_Language = 0,
    TagRank_Volume = 2,
    TagRank_Rate = 3,
    TagRank_Toi = 4,
    TagRank_Domain = 6
};

struct Configuration
{
    QSet<QChar> sentenceTerminators;
    bool joinWithoutSpace = false;
    bool useWordRules = true;
    int minCharacters = 10;
    // Has an effect only together with useWordRules; see isShort().
    int minSpaces = 5;
};

QSet<QChar> charSet(std::initializer_list<ushort> codes)
{
    QSet<QChar> set;
    for (ushort code : codes)
        set.insert(QChar(code));
    return set;
}

struct Tables
{
    Configuration defaultConfiguration;
    QHash<Language, Configuration> configurations;
    // Matching on shared compiled patterns is thread-safe; each match keeps its own state.
    QRegularExpression tagPattern{QStringLiteral("\\\\!(\\\\)(\\S+)=(\\S+)(\\\\)(\\s)")};
    // Holds no "=", so a reset is found by this pattern and not by tagPattern.
    QRegularExpression resetPattern{QStringLiteral("\\\\!(\\\\)(rst)(\\\\)(\\s)")};

    Tables()
    {
        const QSet<QChar> latin = charSet({0x21, 0x2E, 0x3F, 0x2047, 0x2048, 0x2049});
        const QSet<QChar> arabic = charSet({0x21, 0x2E, 0x061F, 0x2E2E});
        const QSet<QChar> chinese =
            charSet({0x21, 0x3F, 0x2047, 0x2048, 0x2049, 0x3002, 0xFE52, 0xFE56, 0xFE57, 0xFE12,
                     0xFE15, 0xFE16, 0xFF01, 0xFF1F, 0xFF61});
        QSet<QChar> japanese = chinese;
        japanese.insert(QChar(0xFF0E));

        defaultConfiguration = make(latin, false, true, 10, 5);
        configurations.insert(Language_ar_AE, make(arabic, false, false, 10, 5));
        // Chinese puts no space after a full stop, so a terminator cuts at once and pieces are
        // joined without a space.
        const Configuration chineseConfiguration = make(chinese, true, false, 10, 0);
        for (Language l : {Language_cmn_TW, Language_cmn_CN, Language_yue_HK, Language_yue_CN})
            configurations.insert(l, chineseConfiguration);
        configurations.insert(Language_ja_JP, make(japanese, true, false, 10, 0));
        configurations.insert(Language_ko_KR, make(latin, false, false, 10, 5));

        // Compiles the pattern now, so that the first split() does not have to.
        tagPattern.optimize();
        resetPattern.optimize();
    }

    static Configuration make(const QSet<QChar>& terminators, bool joinWithoutSpace,
                              bool useWordRules, int minCharacters, int minSpaces)
    {
        Configuration c;
        c.sentenceTerminators = terminators;
        c.joinWithoutSpace = joinWithoutSpace;
        c.useWordRules = useWordRules;
        c.minCharacters = minCharacters;
        c.minSpaces = minSpaces;
        return c;
    }
};

const Kov::NeverDestroyed<Tables> tables;

int tagRank(const QString& name)
{
    if (name == QLatin1String("lang"))
        return TagRank_Language;
    if (name == QLatin1String("vol"))
        return TagRank_Volume;
    if (name == QLatin1String("rate"))
        return TagRank_Rate;
    if (name == QLatin1String("toi"))
        return TagRank_Toi;
    if (name == QLatin1String("domain"))
        return TagRank_Domain;
    return TagRank_Other;
}

// Each piece keeps its terminator. Without word rules a run such as "?!" also gives a piece
// holding just "!", which joinShortPieces() merges later.
QStringList cut(const QString& text, const Configuration& config)
{
    QStringList pieces;
    QString piece;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        piece.append(c);
        if (!config.sentenceTerminators.contains(c))
            continue;
        // A terminator inside a token (a decimal number, an abbreviation run) ends nothing.
        if (config.useWordRules && i + 1 < size && !text.at(i + 1).isSpace())
            continue;
        // "\!" opens a control tag.
        if (c == QLatin1Char('!') && i > 0 && text.at(i - 1) == QLatin1Char('\\'))
            continue;
        pieces.append(piece.trimmed());
        piece.clear();
    }
    const QString rest = piece.trimmed();
    if (!rest.isEmpty())
        pieces.append(rest);
    return pieces;
}

// Needs a piece that is not empty. Letters without case count as not upper case too.
bool startsWithNonUpperLetter(const QString& piece)
{
    const QChar first = piece.at(0);
    return first.isLetter() && !first.isUpper();
}

// Skips the terminators at the end and tests the character before them: "May 15." gives true,
// while "5." gives false.
bool endsInNumber(const QString& piece, const Configuration& config)
{
    // Never looks at the first character.
    for (int i = piece.size() - 1; i >= 1; --i) {
        const QChar c = piece.at(i);
        if (config.sentenceTerminators.contains(c))
            continue;
        if (c.unicode() < 0x80)
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        return c.isNumber();
    }
    return false;
}

// Rejoins a piece that starts with a small letter, or that follows a number: "at 5 p.m." and
// "tomorrow." become one again, as do "on 13." and "May.". The test looks at the piece joined so
// far, so several cuts in a row can be undone.
QStringList applyWordRules(const QStringList& pieces, const Configuration& config)
{
    QStringList result;
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            continue;
        if (!result.isEmpty()
            && (startsWithNonUpperLetter(piece) || endsInNumber(result.last(), config))) {
            result.last() += QLatin1Char(' ') + piece;
        } else {
            result.append(piece);
        }
    }
    return result;
}

// With limits of 10 characters and 5 spaces, "Turn left." has its 10 characters but one space, and
// is short.
bool isShort(const QString& piece, const Configuration& config)
{
    if (piece.size() < config.minCharacters)
        return true;
    return config.useWordRules && piece.count(QLatin1Char(' ')) < config.minSpaces;
}

void joinShortPieces(QStringList& pieces, const Configuration& config)
{
    const QString joiner = config.joinWithoutSpace ? QString() : QStringLiteral(" ");
    // Each round removes one piece, so this bound is never reached; the loop ends when no piece is
    // short or a single one is left.
    const int rounds = 2 * pieces.size();
    for (int round = 0; round < rounds; ++round) {
        int index = -1;
        for (int i = 0; i < pieces.size(); ++i) {
            if (isShort(pieces.at(i), config)) {
                index = i;
                break;
            }
        }
        if (index < 0)
            return;
        const bool hasPrevious = index > 0;
        const bool hasNext = index + 1 < pieces.size();
        if (!hasPrevious && !hasNext)
            return;
        // A missing neighbour counts as the longest, so the other one is taken. With lengths 30, 4
        // and 12 the 4 joins the 12; on a tie it joins the previous piece.
        const int previousLength = hasPrevious ? pieces.at(index - 1).size() : INT_MAX;
        const int nextLength = hasNext ? pieces.at(index + 1).size() : INT_MAX;
        if (previousLength > nextLength)
            pieces[index + 1] = pieces.at(index) + joiner + pieces.at(index + 1);
        else
            pieces[index - 1] = pieces.at(index - 1) + joiner + pieces.at(index);
        pieces.removeAt(index);
    }
}

// Every piece starts with the control tags in force where it begins, highest rank first.
void modifyTags(QStringList& pieces)
{
    qCDebug(lcKovCore) << "void<unnamed>::modifyTags(QStringList&)";
    QMap<int, QString> tags;
    for (int i = 1; i < pieces.size(); ++i) {
        const QString& previous = pieces.at(i - 1);

        int resetPosition = -1;
        QRegularExpressionMatchIterator resets = tables->resetPattern.globalMatch(previous);
        while (resets.hasNext())
            resetPosition = resets.next().capturedStart(0);
        // A reset ends the tags carried so far; of this piece, only tags behind its last reset
        // count. Without a reset the position is -1 and all its tags count.
        if (resetPosition >= 0)
            tags.clear();

        QRegularExpressionMatchIterator found = tables->tagPattern.globalMatch(previous);
        while (found.hasNext()) {
            const QRegularExpressionMatch match = found.next();
            if (match.capturedStart(0) > resetPosition)
                tags.insert(tagRank(match.captured(2)), match.captured(0));
        }

        QString& current = pieces[i];
        // The map runs in ascending rank, so prepending leaves the highest in front: vol comes
        // before lang. Each stored tag includes its trailing white space and needs no separator.
        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
            current.prepend(it.value());
    }
}

} // namespace

QStringList SentenceTokenizer::split(const QString& text, Language language)
{
    if (text.isEmpty())
        return QStringList();
    const auto found = tables->configurations.constFind(language);
    const Configuration& config =
        found != tables->configurations.cend() ? found.value() : tables->defaultConfiguration;

    QStringList pieces = cut(text, config);
    if (config.useWordRules)
        pieces = applyWordRules(pieces, config);
    joinShortPieces(pieces, config);
    // Must come last: tags put in front earlier would count towards the lengths and spaces that
    // isShort() measures, and would end up inside joined pieces.
    modifyTags(pieces);
    return pieces;
}
