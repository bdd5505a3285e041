/*
 * Holds a contact's values in a ContactPrivate that each constructor creates and hands to the
 * Entity base; d is a typed pointer to that same object, so base and subclass work on one set of
 * data. The accessors read and write its fields directly and touch no database. Bluetooth
 * addresses are kept only as encoded text, converted on each call that takes or returns raw
 * addresses.
 */
#include "contextdatabase/contact.h"
#include "contextdatabase/private/bluetoothaddresses_p.h"
#include "contextdatabase/private/contact_p.h"

Contact::Contact()
    : Entity(*new ContactPrivate(EntityType_Contact))
    , d(static_cast<ContactPrivate*>(EntityPrivate::get(this)))
{
}

Contact::Contact(const Contact& other)
    : Entity(*new ContactPrivate(*other.d))
    , d(static_cast<ContactPrivate*>(EntityPrivate::get(this)))
{
    // A source built from a row has type EntityType_None, which the copied private data brings
    // along; the copy is made a full contact again. Assignment has no such step and takes over the
    // source's type.
    d->type = EntityType_Contact;
}

Contact& Contact::operator=(const Contact& other)
{
    *d = *other.d;
    return *this;
}

Contact::Contact(const QMap<QString, QVariant>& row)
    : Entity(*new ContactPrivate(EntityType_None))
    , d(static_cast<ContactPrivate*>(EntityPrivate::get(this)))
{
    assignFromRow(this, &staticMetaObject, row);
}

// Not transitive, because an id of 0 matches any id: with equal names, ids 3 and 0 match and 0 and
// 7 match, yet 3 and 7 do not. Containers that rely on a consistent equality can therefore give
// surprising results.
bool Contact::operator==(const Contact& other) const
{
    if (id() != 0 && other.id() != 0 && id() != other.id())
        return false;
    // QString compares null and empty texts as equal, so a name never set matches one set to an
    // empty text.
    const ContactPrivate& a = *d;
    const ContactPrivate& b = *other.d;
    return a.name == b.name && a.firstName == b.firstName && a.lastName == b.lastName && a.secondName == b.secondName
        && a.suffixName == b.suffixName && a.prefixName == b.prefixName;
}

QList<QByteArray> Contact::getBluetoothAddresses() const
{
    return ContextDatabaseDetail::decodeBluetoothAddresses(d->sourceDevicesBluetoothAddresses);
}

void Contact::setBluetoothAddresses(const QList<QByteArray>& addresses)
{
    d->sourceDevicesBluetoothAddresses = ContextDatabaseDetail::encodeBluetoothAddresses(addresses);
}

QDebug operator<<(QDebug debug, const Contact& contact)
{
    // Puts the caller's spacing and quoting settings back on return, so nospace() does not affect
    // what is streamed next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "{ id: " << contact.id() << ", name: " << contact.name()
                    << ", firstName: " << contact.firstName() << ", lastName: " << contact.lastName()
                    << ", suffixName: " << contact.suffixName() << ", prefixName: " << contact.prefixName()
                    << " }";
    return debug;
}

QString Contact::sourceDevicesBluetoothAddresses() const
{
    return d->sourceDevicesBluetoothAddresses;
}

QString Contact::name() const
{
    return d->name;
}

QString Contact::firstName() const
{
    return d->firstName;
}

QString Contact::lastName() const
{
    return d->lastName;
}

QString Contact::secondName() const
{
    return d->secondName;
}

QString Contact::prefixName() const
{
    return d->prefixName;
}

QString Contact::suffixName() const
{
    return d->suffixName;
}

// Nothing is checked here; malformed text only shows when getBluetoothAddresses() decodes it.
void Contact::setSourceDevicesBluetoothAddresses(const QString& value)
{
    d->sourceDevicesBluetoothAddresses = value;
}

void Contact::setName(const QString& value)
{
    d->name = value;
}

void Contact::setFirstName(const QString& value)
{
    d->firstName = value;
}

void Contact::setLastName(const QString& value)
{
    d->lastName = value;
}

// Counts in operator==() but is not printed by operator<<, so two contacts that print alike may
// still differ.
void Contact::setSecondName(const QString& value)
{
    d->secondName = value;
}

void Contact::setPrefixName(const QString& value)
{
    d->prefixName = value;
}

void Contact::setSuffixName(const QString& value)
{
    d->suffixName = value;
}
