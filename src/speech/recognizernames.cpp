// What a screen reads of the recognizer by name: its state and the languages it can offer.

#include "speech/recognizer.h"

#include "speech/private/languagecodes_p.h"
#include "speech/private/recognizer_p.h"

#include <QMetaEnum>

QString Recognizer::stateName() const
{
    // valueToKey() gives a null pointer for a number that names no member, which fromLatin1()
    // turns into a null string.
    return QString::fromLatin1(QMetaEnum::fromType<Recognizer::State>().valueToKey(int(state())));
}

QStringList Recognizer::availableLanguageCodes() const
{
    return Kov::languageCodes(d->availableLanguages);
}

QStringList Recognizer::availableDictationLanguageCodes() const
{
    // Dictation languages are held by name, so each is turned into a Language first and both lists
    // pass through the same code conversion.
    QList<Language> languages;
    for (const QString& name : d->availableDictationLanguages)
        languages.append(Kov::languageNamed(name));
    return Kov::languageCodes(languages);
}

QString Recognizer::dictationLanguageCode() const
{
    // value(0) yields an empty string when the list is empty, where a subscript would be out of
    // range; setDictationLanguageCode() relies on that to report "none".
    return Kov::languageCodes({dictationLanguage()}).value(0);
}

void Recognizer::setDictationLanguageCode(const QString& code)
{
    d->clearErrorString();
    const Language language = convertIsoToLanguageId(code.toLatin1());
    const QString kept = dictationLanguageCode().isEmpty() ? QStringLiteral("none") : dictationLanguageCode();
    if (code.isEmpty() || language == Language_None || language == Language_00_00) {
        // The two-string arg() fills both places in one pass, so a "%2" inside the given code is
        // left as it is.
        d->reportError(Q_FUNC_INFO, LanguageChangeFailed,
                       QStringLiteral("The code \"%1\" names no dictation language (codes look like \"en_US\"); the dictation "
                                      "language stays %2")
                           .arg(code, kept));
        return;
    }
    // Dictation runs on the server's recognizer data: a language it lacks cannot be dictated in.
    if (!d->availableLanguages.isEmpty() && !d->availableLanguages.contains(language)) {
        d->reportError(Q_FUNC_INFO, LanguageChangeFailed,
                       QStringLiteral("The speech server cannot dictate in %1 (it offers %2); the dictation language "
                                      "stays %3")
                           .arg(code, availableLanguageCodes().join(QStringLiteral(", ")), kept));
        return;
    }
    // Reached with an empty list of available languages too: the membership check is then skipped
    // and the language is set without it.
    setDictationLanguage(language);
}
