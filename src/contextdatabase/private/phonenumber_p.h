#pragma once

#include "contextdatabase/private/entity_p.h"

#include <QString>

// The columns of a PhoneNumber besides id, in one object so that a copy cannot miss one.
class PhoneNumberPrivate : public EntityPrivate
{
public:
    explicit PhoneNumberPrivate(EntityType type)
        : EntityPrivate(0, type)
    {
    }

    QString sourceDevicesBluetoothAddresses;
    QString phoneNumber;
    int phoneType = 0;
};
