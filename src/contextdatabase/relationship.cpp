#include "contextdatabase/relationship.h"

Relationship::Relationship()
    : Entity(EntityType_None)
{
}

Relationship::Relationship(qint64 id, RelationshipType kind)
    : Entity(id, EntityType_None)
{
    m_data.relationshipType = kind;
}
