#include "contextdatabase/entity.h"

Entity::Entity(EntityType type)
    : QObject(nullptr)
    , m_type(type)
{
}

Entity::Entity(qint64 id, EntityType type)
    : QObject(nullptr)
    , m_id(id)
    , m_type(type)
{
}

Entity::Entity(const Entity& other)
    : QObject(nullptr)
    , m_id(other.m_id)
    , m_type(other.m_type)
{
}

Entity& Entity::operator=(const Entity& other)
{
    m_id = other.m_id;
    m_type = other.m_type;
    return *this;
}

Entity::~Entity() = default;
