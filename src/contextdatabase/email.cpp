#include "contextdatabase/email.h"

Email::Email()
    : Entity(EntityType_Email)
{
}

Email::Email(const Email& other)
    : Entity(other.id(), EntityType_Email)
{
    m_email = other.m_email;
}

Email& Email::operator=(const Email& other)
{
    Entity::operator=(other);
    m_email = other.m_email;
    return *this;
}
