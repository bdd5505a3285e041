#pragma once

#include "contextdatabase/private/entity_p.h"

#include <QString>

// The columns of a Address besides id, in one object so that a copy cannot miss one.
class AddressPrivate : public EntityPrivate
{
public:
    explicit AddressPrivate(EntityType type)
        : EntityPrivate(0, type)
    {
    }

    QString longitude;
    QString latitude;
    QString address;
    QString street;
    QString houseNumber;
    QString crossing;
    QString city;
    QString zip;
    QString state;
    QString country;
    int addressType = 0;
};
