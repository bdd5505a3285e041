#pragma once

#include "core/language.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Kov {

// Languages as a screen offers them: their codes, in the order given, without the placeholder
// and without languages that have no code.
inline QStringList languageCodes(const QList<Language>& languages)
{
    QStringList codes;
    for (Language language : languages) {
        const QByteArray iso = convertLanguageIdToIso(language);
        if (language != Language_00_00 && !iso.isEmpty())
            codes.append(QString::fromLatin1(iso));
    }
    return codes;
}

// A language as a host names it: a code ("en_US") or a text it set with
// updateLanguageIdToStringHash(); Language_00_00 for a name of none.
inline Language languageNamed(const QString& name)
{
    const Language byCode = convertIsoToLanguageId(name.toLatin1());
    if (byCode != Language_None && byCode != Language_00_00 && !name.isEmpty())
        return byCode;
    return convertStringToLanguageId(name.toUtf8());
}

} // namespace Kov
