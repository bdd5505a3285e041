/*
 * Keeps the two permission values as atomics in the private object, so getters and setters work
 * from several threads without a lock. Each setter swaps the value first and emits afterwards, so
 * a slot that asks the getter sees the new state.
 */
#include "services/http/networkpermissionstracker.h"

#include "services/http/private/networkpermissionstracker_p.h"

NetworkPermissionsTracker::NetworkPermissionsTracker(QObject* parent)
    : QObject(parent), d(new NetworkPermissionsTrackerPrivate(this))
{
}

NetworkPermissionsTracker::~NetworkPermissionsTracker() = default;

quint16 NetworkPermissionsTracker::currentCapabilities() const
{
    return d->capabilities.loadAcquire();
}

bool NetworkPermissionsTracker::isThirdPartyActive() const
{
    return d->thirdPartyActive.loadAcquire() != 0;
}

void NetworkPermissionsTracker::setCapabilities(quint16 capabilities)
{
    // The swap returns the previous value: 1 replaced by 3 emits, 3 set again stays silent.
    if (d->capabilities.fetchAndStoreOrdered(capabilities) != capabilities)
        Q_EMIT capabilitiesChanged(capabilities);
}

void NetworkPermissionsTracker::setThirdPartyActive(bool active)
{
    if ((d->thirdPartyActive.fetchAndStoreOrdered(active ? 1 : 0) != 0) != active)
        Q_EMIT thirdPartyActiveChanged(active);
}
