/*
 * Turns a host's prompt string, plain or with markup tags, into a PromptData and keeps the table
 * that maps sound ids to audio files. PromptData::parse() tries the known forms in a fixed order,
 * and the first match decides text and mode. The sound table is shared state: loadBrandSounds()
 * and soundPath() fill it, while parse() only reads it. A sound id is therefore recognised by
 * parse() only after one of those two has run; before that it comes out as text.
 */
#include "core/promptdata.h"

#include "core/applicationsettings.h"
#include "core/jsonfile.h"
#include "core/platformpath.h"
#include "core/regularfile.h"
#include "core/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

QRegularExpression markup(const QString& pattern)
{
    // Greedy, case-sensitive, unanchored; "." also crosses line breaks.
    QRegularExpression expression(pattern, QRegularExpression::DotMatchesEverythingOption);
    expression.optimize();
    return expression;
}

QRegularExpression tagPattern(const QString& tag)
{
    return markup(QStringLiteral("<%1>(.*)</%1>").arg(tag));
}

QRegularExpression tagLanguagePattern(const QString& tag)
{
    // Capture 1 is the language, which cannot hold white space, and capture 2 the content. An
    // opening tag without the attribute does not match, so parse() pairs this pattern with that of
    // tagPattern().
    return markup(QStringLiteral("<%1 language=\"(\\S+)\">(.*)</%1>").arg(tag));
}

// Compiled once; matching is const, so parsing needs no lock for them.
struct Patterns
{
    const QRegularExpression audio = markup(QStringLiteral("<audio path=\"(\\S+)\"/>"));
    const QRegularExpression audioLanguage =
        markup(QStringLiteral("<audio language=\"(\\S+)\" path=\"(\\S+)\"/>"));
    const QRegularExpression file = markup(QStringLiteral("<file path=\"(\\S+)\"/>"));
    const QRegularExpression fileLanguage =
        markup(QStringLiteral("<file language=\"(\\S+)\" path=\"(\\S+)\"/>"));
    const QRegularExpression textLanguage = tagLanguagePattern(QStringLiteral("text"));
    const QRegularExpression offboard = markup(QStringLiteral("<offboard>(.*)</offboard>"));
    const QRegularExpression offboardGenre =
        markup(QStringLiteral("<offboard genre=\"(.*)\">(.*)</offboard>"));
    // The two tags must touch: with white space between them only the plain off-board patterns
    // match, and the prompt gets Language_None.
    const QRegularExpression ttsOffboard =
        markup(QStringLiteral("<tts lang=\"(\\S+)\"/><offboard>(.*)</offboard>"));
    const QRegularExpression ttsOffboardGenre =
        markup(QStringLiteral("<tts lang=\"(\\S+)\"/><offboard genre=\"(.*)\">(.*)</offboard>"));
    // The plain tags, tried in this order; the text tag wins over the phonetic one.
    const QRegularExpression textTag = tagPattern(QStringLiteral("text"));
    const QRegularExpression phoneticTag = tagPattern(QStringLiteral("phonetic"));
    const QRegularExpression phoneticLanguage = tagLanguagePattern(QStringLiteral("phonetic"));
    // Accepts "%1" and the localised form "%L1", both of which arg() replaces.
    const QRegularExpression placeMarker = QRegularExpression(QStringLiteral("%L?\\d"));
};

const Patterns& patterns()
{
    static const Kov::NeverDestroyed<Patterns> instance;
    return *instance;
}

// Sound id -> audio file. Filled by loadBrandSounds(); used from the host's thread only.
QHash<QString, QString>& soundTable()
{
    static Kov::NeverDestroyed<QHash<QString, QString>> table;
    return *table;
}

void loadPromptData()
{
    // These two calls build the statics at load time; the sound table is still empty afterwards.
    patterns();
    soundTable();
    qRegisterMetaType<PromptData>("PromptData");
    qRegisterMetaType<PromptMode>("PromptMode");
    qRegisterMetaType<PromptContext>("PromptContext");
}

PromptData makePrompt(const QString& text, PromptMode mode, Language language = Language_None,
                      const QString& genre = QString())
{
    PromptData prompt(text, mode);
    prompt.language = language;
    prompt.genre = genre;
    return prompt;
}

// The forms with a tts tag must come first: the patterns are unanchored, so the plain ones would
// also match the second half of such a text and drop its language. The prompt is written only on a
// match, which x2XParse() relies on when it passes one that already holds a file path.
bool matchOffboard(const QString& text, PromptData* prompt)
{
    const Patterns& p = patterns();
    QRegularExpressionMatch match = p.ttsOffboard.match(text);
    if (match.hasMatch()) {
        *prompt = makePrompt(match.captured(2), OffboardPrompt,
                             convertIsoToLanguageId(match.captured(1).toUtf8()));
        return true;
    }
    match = p.ttsOffboardGenre.match(text);
    if (match.hasMatch()) {
        *prompt = makePrompt(match.captured(3), OffboardPrompt,
                             convertIsoToLanguageId(match.captured(1).toUtf8()), match.captured(2));
        return true;
    }
    match = p.offboard.match(text);
    if (match.hasMatch()) {
        *prompt = makePrompt(match.captured(1), OffboardPrompt);
        return true;
    }
    match = p.offboardGenre.match(text);
    if (match.hasMatch()) {
        *prompt = makePrompt(match.captured(2), OffboardPrompt, Language_None, match.captured(1));
        return true;
    }
    return false;
}

// The second form needs the language attribute in order to match but does not keep it. A path with
// white space matches neither form.
bool matchFile(const QString& text, PromptData* prompt)
{
    const Patterns& p = patterns();
    QRegularExpressionMatch match = p.file.match(text);
    if (match.hasMatch()) {
        *prompt = PromptData(match.captured(1), FilePrompt);
        return true;
    }
    match = p.fileLanguage.match(text);
    if (match.hasMatch()) {
        *prompt = PromptData(match.captured(2), FilePrompt);
        return true;
    }
    return false;
}

// The sound id a text stands for: the text itself, or the content of a text tag with language.
QString soundKey(const QString& text)
{
    const QRegularExpressionMatch match = patterns().textLanguage.match(text);
    return match.hasMatch() ? match.captured(2) : text;
}

// Apps-domain markup: off-board text, possibly kept in a prompt file.
bool x2XParse(const QString& text, PromptData* prompt)
{
    // Returning true makes the prompt final; false leaves it untouched, and parse() goes on with
    // the other forms. Off-board text in the string itself wins over a file tag.
    if (matchOffboard(text, prompt))
        return true;
    if (!matchFile(text, prompt))
        return false;

    QByteArray content;
    QString why;
    // The prompt already holds the path in FilePrompt mode. If reading fails it stays that way,
    // and true still ends the parse.
    if (Kov::readRegularFile(prompt->text, PromptData::MaxFileSize, &content, &why) != Kov::RegularFileStatus::Read) {
        qCWarning(lcKovCore) << Q_FUNC_INFO << "Failed to open" << prompt->text << why;
        return true;
    }
    // Carriage returns go, as they always have (the file was read in text mode).
    content.truncate(int(std::remove(content.begin(), content.end(), '\r') - content.begin()));
    // The text ends at the first NUL byte; without one indexOf() gives -1 and everything is kept.
    const int end = content.indexOf('\0');
    if (end >= 0)
        content.truncate(end);
    // The result is not needed: off-board content overwrites the prompt, and other content leaves
    // it a FilePrompt with its path.
    matchOffboard(QString::fromUtf8(content), prompt);
    return true;
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(loadPromptData)

PromptData::PromptData(const QString& text, PromptMode mode)
    : text(text)
    , mode(mode)
{
}

PromptData PromptData::parse(const QString& text, PromptContext context)
{
    const Patterns& p = patterns();

    // This context never reaches the tag patterns below; an unknown id is returned as text to be
    // spoken.
    if (context == PromptContext_BrandSound) {
        const QString key = soundKey(text);
        const auto it = soundTable().constFind(key);
        if (it != soundTable().constEnd())
            return PromptData(it.value(), AudioPrompt);
        return PromptData(key, TextPrompt);
    }

    PromptData prompt(text, TextPrompt);
    if (context == PromptContext_AppsMarkup && x2XParse(text, &prompt))
        return prompt;

    // Every form below needs a tag, so plain text ends here without a warning. A bare sound id is
    // thus looked up only in the brand sound context.
    if (!text.contains(QLatin1Char('<')))
        return prompt;

    QRegularExpressionMatch match = p.audio.match(text);
    if (match.hasMatch())
        return PromptData(match.captured(1), AudioPrompt);
    match = p.audioLanguage.match(text);
    if (match.hasMatch())
        return PromptData(match.captured(2), AudioPrompt);

    // Must precede the tag loop: with "chime" in the table, a text tag with a language around
    // "chime" gives the audio file, where the loop would return the word itself.
    const auto sound = soundTable().constFind(soundKey(text));
    if (sound != soundTable().constEnd())
        return PromptData(sound.value(), AudioPrompt);

    // Serves the contexts other than apps markup, whose file tags x2XParse() has already handled.
    // The file is not opened here.
    if (matchFile(text, &prompt))
        return prompt;

    // In each row the first pattern has the content in capture 1, the second in capture 2, after
    // the language.
    const QRegularExpression* tags[][2] = {
        {&p.textTag, &p.textLanguage},
        {&p.phoneticTag, &p.phoneticLanguage},
    };
    for (const auto& tag : tags) {
        match = tag[0]->match(text);
        if (match.hasMatch())
            return PromptData(match.captured(1), TextPrompt);
        match = tag[1]->match(text);
        if (match.hasMatch())
            return PromptData(match.captured(2), TextPrompt);
    }

    qCWarning(lcKovCore) << Q_FUNC_INFO << "Unable to parse given string:" << text;
    return PromptData(text, TextPrompt);
}

bool PromptData::isMp3ToWavConversionNeeded() const
{
    // Tested first, so that prompts of other modes do not touch the file system.
    if (mode != AudioPrompt)
        return false;
    const QFileInfo info(text);
    return info.exists() && info.suffix().toLower() == QLatin1String("mp3");
}

bool PromptData::operator==(const PromptData& other) const
{
    return text == other.text && mode == other.mode && language == other.language
        && genre == other.genre && isDeleteNeeded == other.isDeleteNeeded;
}

QHash<QString, QString> loadBrandSounds(const QString& brand)
{
    // The table is emptied before anything can fail, so no entry of an earlier brand outlives a
    // failed load.
    QHash<QString, QString>& table = soundTable();
    table.clear();

    // Below the platform root like every fixed path: a host run on a PC with KOV_PLATFORM_ROOT finds
    // the table it installed there, not the one of the machine's own installation.
    const QString path =
        Kov::platformPath(QDir::cleanPath(Kov::applicationDirPath() + QStringLiteral("/../share/tts/common.json")));
    // A host without a sound table is a host without brand sounds: its sound ids play as text. Only
    // a table that is there and cannot be read is worth a warning (the loader's).
    if (!QFileInfo::exists(path)) {
        qCDebug(lcKovCore) << Q_FUNC_INFO << "No prompt sound table:" << path << "(sound ids play as text)";
        return table;
    }
    const QJsonDocument document = JsonFile::loadDocument(path);
    if (document.isNull())
        return table;

    const QString marker = brand.toLower();
    // A document whose root is an object gives an empty array here, and so an empty table.
    const QJsonArray entries = document.array();
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        if (!object.contains(QLatin1String("id")) || !object.contains(QLatin1String("value")))
            continue;
        const QString id = object.value(QLatin1String("id")).toString();
        QString value = object.value(QLatin1String("value")).toString();
        // Only substitute where there is a place marker: arg() complains about its absence.
        if (value.contains(patterns().placeMarker))
            value = value.arg(marker);
        // For brand "ZOK", the value "%1/hello.wav" of id "hello" is stored as "zok/hello.wav"
        // under both "hello" and "hello.". Since insert() replaces, the last of several entries
        // with the same id counts.
        table.insert(id, value);
        table.insert(id + QLatin1Char('.'), value);
    }
    return table;
}

QString soundPath(const QString& id)
{
    // Only an empty table triggers loading, so a brand loaded earlier is kept. While the file is
    // missing, each call looks for it again.
    if (soundTable().isEmpty())
        loadBrandSounds(QStringLiteral("ZOK"));
    return soundTable().value(id);
}

QDebug& operator<<(QDebug& debug, const PromptData& prompt)
{
    debug.nospace() << "PromptData { text: " << prompt.text << ", mode: " << int(prompt.mode)
                    << ", language: " << int(prompt.language) << ", genre: " << prompt.genre
                    << ", isDeleteNeeded: " << prompt.isDeleteNeeded << " }";
    debug.space();
    return debug;
}
