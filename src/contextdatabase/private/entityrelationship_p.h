#pragma once

#include "contextdatabase/private/entity_p.h"


// The columns of a EntityRelationship besides id, in one object so that a copy cannot miss one.
class EntityRelationshipPrivate : public EntityPrivate
{
public:
    explicit EntityRelationshipPrivate(EntityType type)
        : EntityPrivate(0, type)
    {
    }

    qint64 childId = 0;
};
