#pragma once

#include "contextdatabase/private/entity_p.h"


// The columns of a Relationship besides id, in one object so that a copy cannot miss one.
class RelationshipPrivate : public EntityPrivate
{
public:
    explicit RelationshipPrivate(EntityType type)
        : EntityPrivate(0, type)
    {
    }

    int relationshipType = 0;
};
