/*
 * Converts Bluetooth addresses between raw bytes and the comma-joined hex text that is stored,
 * keeping their order.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ContextDatabaseDetail {

// "a1b2c3,0102" <-> {"\xa1\xb2\xc3", "\x01\x02"}; empty parts are kept as empty addresses.
inline QList<QByteArray> decodeBluetoothAddresses(const QString& text)
{
    QList<QByteArray> addresses;
    // Splitting an empty text gives one empty part, which would decode to a list of one empty
    // address instead of an empty list.
    if (text.isEmpty())
        return addresses;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString& part : parts)
        addresses.append(QByteArray::fromHex(part.toUtf8()));
    return addresses;
}

inline QString encodeBluetoothAddresses(const QList<QByteArray>& addresses)
{
    QStringList parts;
    for (const QByteArray& address : addresses)
        parts.append(QString::fromLatin1(address.toHex()));
    return parts.join(QLatin1Char(','));
}

} // namespace ContextDatabaseDetail
