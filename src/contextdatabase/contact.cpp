#include "contextdatabase/contact.h"

#include "contextdatabase/private/bluetoothaddresses_p.h"

Contact::Contact()
    : Entity(EntityType_Contact)
{
}

Contact::Contact(const Contact& other)
    : Entity(other.id(), EntityType_Contact)
    , m_data(other.m_data)
{
}

Contact& Contact::operator=(const Contact& other)
{
    Entity::operator=(other);
    m_data = other.m_data;
    return *this;
}

bool Contact::operator==(const Contact& other) const
{
    if (id() != 0 && other.id() != 0 && id() != other.id())
        return false;
    const Data& a = m_data;
    const Data& b = other.m_data;
    return a.name == b.name && a.firstName == b.firstName && a.lastName == b.lastName && a.secondName == b.secondName
        && a.suffixName == b.suffixName && a.prefixName == b.prefixName;
}

QList<QByteArray> Contact::getBluetoothAddresses() const
{
    return ContextDatabaseDetail::decodeBluetoothAddresses(m_data.sourceDevicesBluetoothAddresses);
}

void Contact::setBluetoothAddresses(const QList<QByteArray>& addresses)
{
    m_data.sourceDevicesBluetoothAddresses = ContextDatabaseDetail::encodeBluetoothAddresses(addresses);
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
