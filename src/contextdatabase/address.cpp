#include "contextdatabase/address.h"

Address::Address()
    : Entity(EntityType_Address)
{
}

Address::Address(const Address& other)
    : Entity(other.id(), EntityType_Address)
    , m_data(other.m_data)
{
}

Address& Address::operator=(const Address& other)
{
    Entity::operator=(other);
    m_data = other.m_data;
    return *this;
}
