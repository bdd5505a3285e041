/*
 * Builds relationship rows whose columns live in one private object handed to the Entity base, so
 * copying and assigning go through that object as a whole, and a column added there needs no
 * change here.
 */
#include "contextdatabase/relationship.h"
#include "contextdatabase/private/relationship_p.h"

Relationship::Relationship()
    : Entity(*new RelationshipPrivate(EntityType_None))
    , d(static_cast<RelationshipPrivate*>(EntityPrivate::get(this)))
{
}

Relationship::Relationship(const Relationship& other)
    : Entity(*new RelationshipPrivate(*other.d))
    , d(static_cast<RelationshipPrivate*>(EntityPrivate::get(this)))
{
}

Relationship& Relationship::operator=(const Relationship& other)
{
    *d = *other.d;
    return *this;
}

Relationship::Relationship(qint64 id, RelationshipType kind)
    : Relationship()
{
    d->id = id;
    d->relationshipType = kind;
}

int Relationship::relationshipType() const
{
    return d->relationshipType;
}

void Relationship::setRelationshipType(int value)
{
    d->relationshipType = value;
}
