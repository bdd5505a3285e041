/*
 * Number texts are compared by reducing both to their dialled characters, in order.
 */
#include "services/pimphonenumber.h"

QString PimPhoneNumber::normalized(const QString& number)
{
    QString dialled;
    dialled.reserve(number.size());
    for (const QChar c : number) {
        // Filters without checking position or form: "(089) 12-3" becomes "089123", and a text
        // with none of these characters becomes empty.
        if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('*') || c == QLatin1Char('#'))
            dialled.append(c);
    }
    return dialled;
}

bool PimPhoneNumber::comparePhoneNumbers(const QString& first, const QString& second)
{
    const QString a = normalized(first);
    return !a.isEmpty() && a == normalized(second);
}

QDebug operator<<(QDebug debug, const PimPhoneNumber& number)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "PimPhoneNumber(" << number.number() << ", " << number.type() << ')';
    return debug;
}
