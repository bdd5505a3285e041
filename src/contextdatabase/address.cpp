#include "contextdatabase/address.h"

Address::Address()
    : Entity(EntityType_Address)
{
}

Address::Address(const Address& other)
    : Entity(other.id(), EntityType_Address)
{
    m_longitude = other.m_longitude;
    m_latitude = other.m_latitude;
    m_address = other.m_address;
    m_street = other.m_street;
    m_houseNumber = other.m_houseNumber;
    m_crossing = other.m_crossing;
    m_city = other.m_city;
    m_zip = other.m_zip;
    m_state = other.m_state;
    m_country = other.m_country;
    m_addressType = other.m_addressType;
}

Address& Address::operator=(const Address& other)
{
    Entity::operator=(other);
    m_longitude = other.m_longitude;
    m_latitude = other.m_latitude;
    m_address = other.m_address;
    m_street = other.m_street;
    m_houseNumber = other.m_houseNumber;
    m_crossing = other.m_crossing;
    m_city = other.m_city;
    m_zip = other.m_zip;
    m_state = other.m_state;
    m_country = other.m_country;
    m_addressType = other.m_addressType;
    return *this;
}
