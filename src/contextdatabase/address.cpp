/*
 * Stores a postal address as plain values in a private object that the Entity base holds and d
 * points to with its own type. Getters and setters read and write that object directly, without
 * checking or converting. Copying and assigning work on the private data alone, so each Address
 * keeps its own QObject identity.
 */
#include "contextdatabase/address.h"
#include "contextdatabase/private/address_p.h"

// The base is constructed first and receives the new private object; d then fetches the same
// object back, so there is one allocation and nothing to delete here.
Address::Address()
    : Entity(*new AddressPrivate(EntityType_Address))
    , d(static_cast<AddressPrivate*>(EntityPrivate::get(this)))
{
}

Address::Address(const Address& other)
    : Entity(*new AddressPrivate(*other.d))
    , d(static_cast<AddressPrivate*>(EntityPrivate::get(this)))
{
    // The copied data brings the source's type along, so it is set again to make a new copy an
    // address in any case.
    d->type = EntityType_Address;
}

// Copies the contents and not the pointer, so the two objects stay independent afterwards.
Address& Address::operator=(const Address& other)
{
    *d = *other.d;
    return *this;
}

QString Address::longitude() const
{
    return d->longitude;
}

QString Address::latitude() const
{
    return d->latitude;
}

QString Address::address() const
{
    return d->address;
}

QString Address::street() const
{
    return d->street;
}

QString Address::houseNumber() const
{
    return d->houseNumber;
}

QString Address::crossing() const
{
    return d->crossing;
}

QString Address::city() const
{
    return d->city;
}

QString Address::zip() const
{
    return d->zip;
}

QString Address::state() const
{
    return d->state;
}

QString Address::country() const
{
    return d->country;
}

int Address::addressType() const
{
    return d->addressType;
}

void Address::setLongitude(const QString& value)
{
    d->longitude = value;
}

void Address::setLatitude(const QString& value)
{
    d->latitude = value;
}

void Address::setAddress(const QString& value)
{
    d->address = value;
}

void Address::setStreet(const QString& value)
{
    d->street = value;
}

void Address::setHouseNumber(const QString& value)
{
    d->houseNumber = value;
}

void Address::setCrossing(const QString& value)
{
    d->crossing = value;
}

void Address::setCity(const QString& value)
{
    d->city = value;
}

void Address::setZip(const QString& value)
{
    d->zip = value;
}

void Address::setState(const QString& value)
{
    d->state = value;
}

void Address::setCountry(const QString& value)
{
    d->country = value;
}

void Address::setAddressType(int value)
{
    d->addressType = value;
}
