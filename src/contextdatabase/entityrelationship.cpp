#include "contextdatabase/entityrelationship.h"

EntityRelationship::EntityRelationship()
    : Entity(EntityType_None)
{
}
