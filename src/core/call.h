#pragma once

/// \file
/// \brief Call list entries.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>

/// One entry of the phone's call lists. Fields other than the phone number, the time, the contact
/// and the device are the phone service's; the core library only stores and compares them.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT Call
{
    quint16 index = 0;          ///< not compared
    QString name; ///< Name of the contact or number as the phone service gives it.
    QString phoneNumber;        ///< the number called or calling
    qint32 numberType = 0; ///< Kind of number (the phone service's code).
    QDateTime dateTime;         ///< time of the call; orders calls
    qint32 callType = 4; ///< Kind of call list entry (the phone service's code).
    quint8 count = 0; ///< Number of calls the entry stands for (the phone service's).
    quint16 contactId = 0;      ///< phone-book contact of the number, 0 when none
    quint8 status = 0; ///< The phone service's status code.
    quint8 flags = 0; ///< The phone service's flags.
    QByteArray deviceAddress;   ///< Bluetooth address of the reporting phone; not compared

    /// Equal in everything but the index and the device address.
    bool operator==(const Call& other) const;
    /// True when the calls differ in anything but the index and the device address.
    bool operator!=(const Call& other) const { return !(*this == other); }
    /// Earlier call first.
    bool operator<(const Call& other) const;
};

Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(QList<Call>)

/// Writes the call's fields to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const Call& call);
/// Writes the call to a temporary debug stream (`qDebug() << call`).
inline QDebug operator<<(QDebug&& debug, const Call& call)
{
    debug << call;
    return std::move(debug);
}
