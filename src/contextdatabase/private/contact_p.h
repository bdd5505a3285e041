#pragma once

#include "contextdatabase/private/entity_p.h"

#include <QString>

// The columns of a Contact besides id, in one object so that a copy cannot miss one.
class ContactPrivate : public EntityPrivate
{
public:
    explicit ContactPrivate(EntityType type)
        : EntityPrivate(0, type)
    {
    }

    QString sourceDevicesBluetoothAddresses;
    QString name;
    QString firstName;
    QString lastName;
    QString secondName;
    QString prefixName;
    QString suffixName;
};
