#pragma once

/// \file
/// \brief Parameters of the online connections.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QDebug>
#include <QMetaType>
#include <QString>

/// Parameters of the online connections: addresses, proxy, ports, encryption and activation.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT NetworkPermission
{
    /// A range of ports, both ends included.
    struct PortRange
    {
        quint16 first = 0; ///< First port.
        quint16 last = 0; ///< Last port.
    };

    QString url; ///< Address of the speech back end.
    QString poiUrl; ///< Address of the point-of-interest search.
    QString httsUrl; ///< Address of the online text-to-speech (HTTS) service.
    QString proxyUsername; ///< User name at the proxy.
    QString proxyPassword; ///< never printed
    QString proxyAddress; ///< Address of the proxy.
    quint16 proxyPort = 0; ///< Port of the proxy.
    PortRange outgoingPortRange; ///< Ports that outgoing connections may use.
    QString endpointAddress; ///< Endpoint address of the speech back end.
    quint16 endpointPort = 0; ///< Endpoint port of the speech back end.
    quint16 poiEndpointPort = 0; ///< Endpoint port of the point-of-interest search.
    quint16 httsEndpointPort = 0; ///< Endpoint port of the HTTS service.
    QString poiEndpointAddress; ///< Endpoint address of the point-of-interest search.
    QString httsEndpointAddress; ///< Endpoint address of the HTTS service.
    bool useSsl = false; ///< Encrypt the speech back end's connection.
    bool poiUseSsl = false; ///< Encrypt the point-of-interest search's connection.
    bool httsUseSsl = false; ///< Encrypt the HTTS service's connection.
    bool active = false; ///< Online speech allowed.
    bool poiActive = false; ///< Online point-of-interest search allowed.
    bool messageActive = false; ///< Online message dictation allowed.
    bool pttCountActive = false; ///< Push-to-talk counting active.
    bool thirdPartyActive = false; ///< Third-party dialogs allowed.

    /// Equal in every field.
    bool operator==(const NetworkPermission& other) const;
    /// Different in any field.
    bool operator!=(const NetworkPermission& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(NetworkPermission)

/// Writes every field but the proxy password, which is masked.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const NetworkPermission& permission);
/// Writes the parameters to a temporary debug stream; the password is masked.
inline QDebug operator<<(QDebug&& debug, const NetworkPermission& permission)
{
    debug << permission;
    return std::move(debug);
}
