#include "contextdatabase/phonenumber.h"

#include "contextdatabase/private/bluetoothaddresses_p.h"

PhoneNumber::PhoneNumber()
    : Entity(EntityType_PhoneNumber)
{
}

PhoneNumber::PhoneNumber(const QString& number)
    : Entity(EntityType_PhoneNumber)
{
    m_data.phoneNumber = number;
}

PhoneNumber::PhoneNumber(const PhoneNumber& other)
    : Entity(other.id(), EntityType_PhoneNumber)
    , m_data(other.m_data)
{
}

PhoneNumber& PhoneNumber::operator=(const PhoneNumber& other)
{
    Entity::operator=(other);
    m_data = other.m_data;
    return *this;
}

bool PhoneNumber::operator==(const PhoneNumber& other) const
{
    if (id() != 0 && other.id() != 0 && id() != other.id())
        return false;
    return m_data.phoneNumber == other.m_data.phoneNumber && m_data.phoneType == other.m_data.phoneType;
}

QList<QByteArray> PhoneNumber::getBluetoothAddresses() const
{
    return ContextDatabaseDetail::decodeBluetoothAddresses(m_data.sourceDevicesBluetoothAddresses);
}

void PhoneNumber::setBluetoothAddresses(const QList<QByteArray>& addresses)
{
    m_data.sourceDevicesBluetoothAddresses = ContextDatabaseDetail::encodeBluetoothAddresses(addresses);
}
