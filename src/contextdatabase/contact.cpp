#include "contextdatabase/contact.h"

#include "contextdatabase/private/bluetoothaddresses_p.h"

Contact::Contact()
    : Entity(EntityType_Contact)
{
}

Contact::Contact(const Contact& other)
    : Entity(other.id(), EntityType_Contact)
{
    m_sourceDevicesBluetoothAddresses = other.m_sourceDevicesBluetoothAddresses;
    m_name = other.m_name;
    m_firstName = other.m_firstName;
    m_lastName = other.m_lastName;
    m_secondName = other.m_secondName;
    m_prefixName = other.m_prefixName;
    m_suffixName = other.m_suffixName;
}

Contact& Contact::operator=(const Contact& other)
{
    Entity::operator=(other);
    m_sourceDevicesBluetoothAddresses = other.m_sourceDevicesBluetoothAddresses;
    m_name = other.m_name;
    m_firstName = other.m_firstName;
    m_lastName = other.m_lastName;
    m_secondName = other.m_secondName;
    m_prefixName = other.m_prefixName;
    m_suffixName = other.m_suffixName;
    return *this;
}

bool Contact::operator==(const Contact& other) const
{
    if (id() != 0 && other.id() != 0 && id() != other.id())
        return false;
    return m_name == other.m_name && m_firstName == other.m_firstName && m_lastName == other.m_lastName
        && m_secondName == other.m_secondName && m_suffixName == other.m_suffixName
        && m_prefixName == other.m_prefixName;
}

QList<QByteArray> Contact::getBluetoothAddresses() const
{
    return ContextDatabaseDetail::decodeBluetoothAddresses(m_sourceDevicesBluetoothAddresses);
}

void Contact::setBluetoothAddresses(const QList<QByteArray>& addresses)
{
    m_sourceDevicesBluetoothAddresses = ContextDatabaseDetail::encodeBluetoothAddresses(addresses);
}

QDebug operator<<(QDebug debug, const Contact& contact)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "{ id: " << contact.id() << ", name: " << contact.name()
                    << ", firstName: " << contact.firstName() << ", lastName: " << contact.lastName()
                    << ", suffixName: " << contact.suffixName() << ", prefixName: " << contact.prefixName()
                    << " }";
    return debug;
}
