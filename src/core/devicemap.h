#pragma once

#include "core/kovcore_export.h"

#include <QByteArray>
#include <QDebug>
#include <QMetaType>

// A device known to the connectivity service: its address, a number and a kind, whose meaning is
// the service's.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT DeviceMap
{
    QByteArray address;
    qint32 id = 0;
    quint8 kind = 0;

    bool operator==(const DeviceMap& other) const;
    bool operator!=(const DeviceMap& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(DeviceMap)

KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const DeviceMap& device);
inline QDebug operator<<(QDebug&& debug, const DeviceMap& device)
{
    debug << device;
    return std::move(debug);
}
