#include "contextdatabase/phonenumber.h"

#include "contextdatabase/private/bluetoothaddresses_p.h"

PhoneNumber::PhoneNumber()
    : Entity(EntityType_PhoneNumber)
{
}

PhoneNumber::PhoneNumber(const QString& number)
    : Entity(EntityType_PhoneNumber)
    , m_phoneNumber(number)
{
}

PhoneNumber::PhoneNumber(const PhoneNumber& other)
    : Entity(other.id(), EntityType_PhoneNumber)
{
    m_sourceDevicesBluetoothAddresses = other.m_sourceDevicesBluetoothAddresses;
    m_phoneNumber = other.m_phoneNumber;
    m_phoneType = other.m_phoneType;
}

PhoneNumber& PhoneNumber::operator=(const PhoneNumber& other)
{
    Entity::operator=(other);
    m_sourceDevicesBluetoothAddresses = other.m_sourceDevicesBluetoothAddresses;
    m_phoneNumber = other.m_phoneNumber;
    m_phoneType = other.m_phoneType;
    return *this;
}

bool PhoneNumber::operator==(const PhoneNumber& other) const
{
    if (id() != 0 && other.id() != 0 && id() != other.id())
        return false;
    return m_phoneNumber == other.m_phoneNumber && m_phoneType == other.m_phoneType;
}

QList<QByteArray> PhoneNumber::getBluetoothAddresses() const
{
    return ContextDatabaseDetail::decodeBluetoothAddresses(m_sourceDevicesBluetoothAddresses);
}

void PhoneNumber::setBluetoothAddresses(const QList<QByteArray>& addresses)
{
    m_sourceDevicesBluetoothAddresses = ContextDatabaseDetail::encodeBluetoothAddresses(addresses);
}
