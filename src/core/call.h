#pragma once

#include "core/kovcore_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>

// One entry of the phone's call lists. Fields other than the phone number, the time, the contact
// and the device are the phone service's; the core library only stores and compares them.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT Call
{
    quint16 index = 0;          // not compared
    QString name;
    QString phoneNumber;        // the number called or calling
    qint32 numberType = 0;
    QDateTime dateTime;         // time of the call; orders calls
    qint32 callType = 4;
    quint8 count = 0;
    quint16 contactId = 0;      // phone-book contact of the number, 0 when none
    quint8 status = 0;
    quint8 flags = 0;
    QByteArray deviceAddress;   // Bluetooth address of the reporting phone; not compared

    // Equal in everything but the index and the device address.
    bool operator==(const Call& other) const;
    bool operator!=(const Call& other) const { return !(*this == other); }
    // Earlier call first.
    bool operator<(const Call& other) const;
};

Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(QList<Call>)

KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const Call& call);
inline QDebug operator<<(QDebug&& debug, const Call& call)
{
    debug << call;
    return std::move(debug);
}
