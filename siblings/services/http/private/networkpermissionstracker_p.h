/*
 * Holds the tracker's state as two independent atomics, both zero at first. The flag is an int
 * used as 0 or 1.
 */
#pragma once

#include "services/http/networkpermissionstracker.h"

#include <QAtomicInteger>

class NetworkPermissionsTrackerPrivate
{
public:
    explicit NetworkPermissionsTrackerPrivate(NetworkPermissionsTracker* q) : q(q) {}

    static NetworkPermissionsTrackerPrivate* get(const NetworkPermissionsTracker* tracker)
    {
        return tracker->d.get();
    }

    NetworkPermissionsTracker* q;
    QAtomicInteger<quint16> capabilities{0};
    QAtomicInteger<int> thirdPartyActive{0};
};
