#pragma once

/// \file
/// \brief Devices known to the connectivity service.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QByteArray>
#include <QDebug>
#include <QMetaType>

/// A device known to the connectivity service: its address, a number and a kind, whose meaning is
/// the service's.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT DeviceMap
{
    QByteArray address; ///< Device address (the connectivity service's bytes).
    qint32 id = 0; ///< The connectivity service's number of the device.
    quint8 kind = 0; ///< The connectivity service's kind code.

    /// Equal in address, number and kind.
    bool operator==(const DeviceMap& other) const;
    /// Different in address, number or kind.
    bool operator!=(const DeviceMap& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(DeviceMap)

/// Writes the device's fields to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const DeviceMap& device);
/// Writes the device to a temporary debug stream (`qDebug() << device`).
inline QDebug operator<<(QDebug&& debug, const DeviceMap& device)
{
    debug << device;
    return std::move(debug);
}
