#pragma once

#include "contextdatabase/private/entity_p.h"

#include <QString>

// The columns of a Email besides id, in one object so that a copy cannot miss one.
class EmailPrivate : public EntityPrivate
{
public:
    explicit EmailPrivate(EntityType type)
        : EntityPrivate(0, type)
    {
    }

    QString email;
};
