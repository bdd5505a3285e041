#pragma once

#include <QString>

namespace Kov {

// A failure's text as a screen shows it to a person: one sentence, begun with a capital letter and
// ended with a full stop, with single spaces. Texts are made up from parts (a server's reason, a
// file name), so the form is settled here once rather than by each caller.
inline QString sentence(const QString& text)
{
    QString result = text.simplified();
    if (result.isEmpty())
        return result;
    if (result.at(0).isLower())
        result[0] = result.at(0).toUpper();
    const QChar last = result.at(result.size() - 1);
    if (last != QLatin1Char('.') && last != QLatin1Char('!') && last != QLatin1Char('?'))
        result.append(QLatin1Char('.'));
    return result;
}

} // namespace Kov
