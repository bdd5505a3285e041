#pragma once

#include "contextdatabase/private/entity_p.h"

#include <QDateTime>

// The columns of a Statistic besides id, in one object so that a copy cannot miss one.
class StatisticPrivate : public EntityPrivate
{
public:
    explicit StatisticPrivate(EntityType type)
        : EntityPrivate(0, type)
    {
    }

    QDateTime lastAccess;
    bool rejected = false;
};
