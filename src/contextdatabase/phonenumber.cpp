/*
 * Implements a phone number as an entity whose columns live in one private object. Each
 * constructor hands a new private object to Entity and then takes it back as d, so both work on
 * the same data. Bluetooth addresses are kept only as text and converted on each raw-address call.
 */
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/private/bluetoothaddresses_p.h"
#include "contextdatabase/private/phonenumber_p.h"

PhoneNumber::PhoneNumber()
    : Entity(*new PhoneNumberPrivate(EntityType_PhoneNumber))
    , d(static_cast<PhoneNumberPrivate*>(EntityPrivate::get(this)))
{
}

PhoneNumber::PhoneNumber(const QString& number)
    : PhoneNumber()
{
    d->phoneNumber = number;
}

PhoneNumber::PhoneNumber(const PhoneNumber& other)
    : Entity(*new PhoneNumberPrivate(*other.d))
    , d(static_cast<PhoneNumberPrivate*>(EntityPrivate::get(this)))
{
    // The copied private object brings the source's type along, which is EntityType_None for a
    // number read from a row, so it is set anew here; operator= keeps the source's type.
    d->type = EntityType_PhoneNumber;
}

PhoneNumber& PhoneNumber::operator=(const PhoneNumber& other)
{
    *d = *other.d;
    return *this;
}

PhoneNumber::PhoneNumber(const QMap<QString, QVariant>& row)
    : Entity(*new PhoneNumberPrivate(EntityType_None))
    , d(static_cast<PhoneNumberPrivate*>(EntityPrivate::get(this)))
{
    assignFromRow(this, &staticMetaObject, row);
}

bool PhoneNumber::operator==(const PhoneNumber& other) const
{
    // Because id 0 matches any id, equality is not transitive: with the same number and type, ids
    // 3 and 0 are equal, as are 0 and 4, but 3 and 4 are not.
    if (id() != 0 && other.id() != 0 && id() != other.id())
        return false;
    return d->phoneNumber == other.d->phoneNumber && d->phoneType == other.d->phoneType;
}

QList<QByteArray> PhoneNumber::getBluetoothAddresses() const
{
    return ContextDatabaseDetail::decodeBluetoothAddresses(d->sourceDevicesBluetoothAddresses);
}

void PhoneNumber::setBluetoothAddresses(const QList<QByteArray>& addresses)
{
    d->sourceDevicesBluetoothAddresses = ContextDatabaseDetail::encodeBluetoothAddresses(addresses);
}

QString PhoneNumber::sourceDevicesBluetoothAddresses() const
{
    return d->sourceDevicesBluetoothAddresses;
}

QString PhoneNumber::phoneNumber() const
{
    return d->phoneNumber;
}

int PhoneNumber::phoneType() const
{
    return d->phoneType;
}

void PhoneNumber::setSourceDevicesBluetoothAddresses(const QString& value)
{
    d->sourceDevicesBluetoothAddresses = value;
}

void PhoneNumber::setPhoneNumber(const QString& value)
{
    d->phoneNumber = value;
}

void PhoneNumber::setPhoneType(int value)
{
    d->phoneType = value;
}
