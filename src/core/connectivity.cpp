/*
 * Gives three connectivity value types their comparison and debug text, registers them with Qt's
 * meta-type system and defines one application code. Registration runs as the binary loads, so
 * queued signals can carry the types without further set-up by the caller. Each debug operator
 * turns automatic spacing off for its own text and ends with space(), so that what the caller
 * streams next is spaced again.
 */
#include "core/appcode.h"
#include "core/devicemap.h"
#include "core/networkpermission.h"
#include "core/signalquality.h"

// The character '1', not the number 1: used as an integer it is 49.
const char AppCode::HYBRID_SPEECH_APPCODE = '1';

namespace {

void registerConnectivityMetaTypes()
{
    qRegisterMetaType<NetworkPermission>("NetworkPermission");
    qRegisterMetaType<SignalQuality>("SignalQuality");
    qRegisterMetaType<DeviceMap>("DeviceMap");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerConnectivityMetaTypes)

bool NetworkPermission::operator==(const NetworkPermission& o) const
{
    // A field added to the struct has to be added here by hand, or a change in it alone goes
    // unnoticed. The proxy password counts, so two permissions can differ though their debug text
    // is the same.
    return url == o.url && poiUrl == o.poiUrl && httsUrl == o.httsUrl
        && proxyUsername == o.proxyUsername && proxyPassword == o.proxyPassword
        && proxyAddress == o.proxyAddress && proxyPort == o.proxyPort
        && outgoingPortRange.first == o.outgoingPortRange.first
        && outgoingPortRange.last == o.outgoingPortRange.last
        && endpointAddress == o.endpointAddress && endpointPort == o.endpointPort
        && poiEndpointPort == o.poiEndpointPort && httsEndpointPort == o.httsEndpointPort
        && poiEndpointAddress == o.poiEndpointAddress
        && httsEndpointAddress == o.httsEndpointAddress && useSsl == o.useSsl
        && poiUseSsl == o.poiUseSsl && httsUseSsl == o.httsUseSsl && active == o.active
        && poiActive == o.poiActive && messageActive == o.messageActive
        && pttCountActive == o.pttCountActive && thirdPartyActive == o.thirdPartyActive;
}

QDebug& operator<<(QDebug& debug, const NetworkPermission& p)
{
    debug.nospace() << "NetworkPermission {"
                    << " url: " << p.url
                    << " poiUrl: " << p.poiUrl
                    << " httsUrl: " << p.httsUrl
                    << " proxyUsername: " << p.proxyUsername
                    // A secret: never written to the log, whatever its value.
                    << " proxyPassword: " << "********"
                    << " proxyAddress: " << p.proxyAddress
                    << " proxyPort: " << p.proxyPort
                    << " outgoingPortRange: " << p.outgoingPortRange.first << "-"
                    << p.outgoingPortRange.last
                    << " endpointAddress: " << p.endpointAddress
                    << " endpointPort: " << p.endpointPort
                    << " poiEndpointPort: " << p.poiEndpointPort
                    << " httsEndpointPort: " << p.httsEndpointPort
                    << " poiEndpointAddress: " << p.poiEndpointAddress
                    << " httsEndpointAddress: " << p.httsEndpointAddress
                    << " useSsl: " << p.useSsl
                    << " poiUseSsl: " << p.poiUseSsl
                    << " httsUseSsl: " << p.httsUseSsl
                    << " active: " << p.active
                    << " poiActive: " << p.poiActive
                    << " messageActive: " << p.messageActive
                    << " pttCountActive: " << p.pttCountActive
                    << " thirdPartyActive: " << p.thirdPartyActive
                    << " }";
    debug.space();
    return debug;
}

SignalQuality::SignalQuality(SignalStrength strength, int errorRate)
    : m_strength(strength)
    , m_errorRate(errorRate)
{
}

bool SignalQuality::isInvalid() const
{
    // Looks at the strength alone: a high error rate doesn't make a quality invalid, though
    // isTooLowOrUnknown() then returns true.
    return m_strength == SignalStrengthNone;
}

bool SignalQuality::isTooLowOrUnknown() const
{
    // An error rate above 0 is enough on its own: the best strength with a rate of 1 still gives
    // true. The <= relies on the numeric order of the enumerators, while
    // SignalStrengthNotDetectable is tested by name and so counts wherever it stands in that
    // order.
    return m_strength <= SignalStrengthLowest || m_errorRate > 0
        || m_strength == SignalStrengthNotDetectable;
}

bool SignalQuality::operator==(const SignalQuality& other) const
{
    return m_strength == other.m_strength && m_errorRate == other.m_errorRate;
}

QDebug& operator<<(QDebug& debug, const SignalQuality& quality)
{
    debug.nospace() << "SignalQuality { strength: " << int(quality.strength())
                    << ", errorRate: " << quality.errorRate() << " }";
    debug.space();
    return debug;
}

bool DeviceMap::operator==(const DeviceMap& other) const
{
    return address == other.address && id == other.id && kind == other.kind;
}

QDebug& operator<<(QDebug& debug, const DeviceMap& device)
{
    // An empty address leaves nothing after its label. constData() points into a temporary that
    // lives until the end of this statement, so the pointer must not be kept beyond it.
    debug.nospace() << "DeviceMap { address: " << device.address.toHex(':').constData()
                    << ", id: " << device.id << ", kind: " << int(device.kind) << " }";
    debug.space();
    return debug;
}
