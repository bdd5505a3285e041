#pragma once

#include "contextdatabase/entity.h"

// The data of an entity, one object per instance: each entity class's private object derives
// from it, is made by the class's constructors and owned by Entity, so a copy of the whole object
// copies every column and a new column changes no public layout.
class EntityPrivate
{
public:
    EntityPrivate(qint64 id, EntityType type)
        : id(id)
        , type(type)
    {
    }
    EntityPrivate(const EntityPrivate& other) = default;
    EntityPrivate& operator=(const EntityPrivate& other) = default;
    virtual ~EntityPrivate();

    // The private object of any entity; each class's constructors take their view of it here.
    static EntityPrivate* get(const Entity* entity) { return entity->d.get(); }

    qint64 id = 0;
    EntityType type = EntityType_None;
};
