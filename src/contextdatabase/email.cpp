#include "contextdatabase/email.h"

Email::Email()
    : Entity(EntityType_Email)
{
}

Email::Email(const Email& other)
    : Entity(other.id(), EntityType_Email)
    , m_data(other.m_data)
{
}

Email& Email::operator=(const Email& other)
{
    Entity::operator=(other);
    m_data = other.m_data;
    return *this;
}
