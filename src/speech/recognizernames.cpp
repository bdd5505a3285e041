// What a screen reads of the recognizer by name: its state and the languages it can offer.

#include "speech/recognizer.h"

#include "speech/private/languagecodes_p.h"
#include "speech/private/recognizer_p.h"

#include <QMetaEnum>

QString Recognizer::stateName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<Recognizer::State>().valueToKey(int(state())));
}

QStringList Recognizer::availableLanguageCodes() const
{
    return Kov::languageCodes(d->availableLanguages);
}

QStringList Recognizer::availableDictationLanguageCodes() const
{
    QList<Language> languages;
    for (const QString& name : d->availableDictationLanguages)
        languages.append(Kov::languageNamed(name));
    return Kov::languageCodes(languages);
}
