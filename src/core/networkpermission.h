#pragma once

#include "core/kovcore_export.h"

#include <QDebug>
#include <QMetaType>
#include <QString>

// Parameters of the online connections: addresses, proxy, ports, encryption and activation.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT NetworkPermission
{
    struct PortRange
    {
        quint16 first = 0;
        quint16 last = 0;
    };

    QString url;
    QString poiUrl;
    QString httsUrl;
    QString proxyUsername;
    QString proxyPassword; // never printed
    QString proxyAddress;
    quint16 proxyPort = 0;
    PortRange outgoingPortRange;
    QString endpointAddress;
    quint16 endpointPort = 0;
    quint16 poiEndpointPort = 0;
    quint16 httsEndpointPort = 0;
    QString poiEndpointAddress;
    QString httsEndpointAddress;
    bool useSsl = false;
    bool poiUseSsl = false;
    bool httsUseSsl = false;
    bool active = false;
    bool poiActive = false;
    bool messageActive = false;
    bool pttCountActive = false;
    bool thirdPartyActive = false;

    bool operator==(const NetworkPermission& other) const;
    bool operator!=(const NetworkPermission& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(NetworkPermission)

// Writes every field but the proxy password, which is masked.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const NetworkPermission& permission);
inline QDebug operator<<(QDebug&& debug, const NetworkPermission& permission)
{
    debug << permission;
    return std::move(debug);
}
