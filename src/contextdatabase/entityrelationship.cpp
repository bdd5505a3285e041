/*
 * Stores a link's child id beside the inherited id and type, in one private object that the Entity
 * base owns.
 */
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/private/entityrelationship_p.h"

EntityRelationship::EntityRelationship()
    : Entity(*new EntityRelationshipPrivate(EntityType_None))
    , d(static_cast<EntityRelationshipPrivate*>(EntityPrivate::get(this)))
{
}

// Clones the whole private object, type included, whereas Email's copy constructor sets the type
// anew.
EntityRelationship::EntityRelationship(const EntityRelationship& other)
    : Entity(*new EntityRelationshipPrivate(*other.d))
    , d(static_cast<EntityRelationshipPrivate*>(EntityPrivate::get(this)))
{
}

EntityRelationship& EntityRelationship::operator=(const EntityRelationship& other)
{
    *d = *other.d;
    return *this;
}

qint64 EntityRelationship::childId() const
{
    return d->childId;
}

void EntityRelationship::setChildId(qint64 value)
{
    d->childId = value;
}
