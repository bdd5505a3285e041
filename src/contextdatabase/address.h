#pragma once

#include "contextdatabase/entity.h"

class AddressPrivate;

/// A postal address (type EntityType_Address, table Addresses).
///
/// Every column is text except addressType, an id of table AddressTypes (1 home, 2 work,
/// 3 other). Texts start as null strings; an empty text is stored as SQL null.
/// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
/// \ingroup kov_contextdatabase
class KOVCONTEXTDATABASE_EXPORT Address : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("partition", "Addresses")
    /// Column Id of table Addresses: the key of the address's Entities row; 0 while not stored.
    Q_PROPERTY(qint64 id READ id WRITE setId)
    /// Column Longitude: the longitude as text.
    Q_PROPERTY(QString longitude READ longitude WRITE setLongitude)
    /// Column Latitude: the latitude as text.
    Q_PROPERTY(QString latitude READ latitude WRITE setLatitude)
    /// Column Address: the whole address as one text.
    Q_PROPERTY(QString address READ address WRITE setAddress)
    /// Column Street: the street.
    Q_PROPERTY(QString street READ street WRITE setStreet)
    /// Column HouseNumber: the house number.
    Q_PROPERTY(QString houseNumber READ houseNumber WRITE setHouseNumber)
    /// Column Crossing: the crossing street.
    Q_PROPERTY(QString crossing READ crossing WRITE setCrossing)
    /// Column City: the city.
    Q_PROPERTY(QString city READ city WRITE setCity)
    /// Column Zip: the postal code.
    Q_PROPERTY(QString zip READ zip WRITE setZip)
    /// Column State: the state or province.
    Q_PROPERTY(QString state READ state WRITE setState)
    /// Column Country: the country.
    Q_PROPERTY(QString country READ country WRITE setCountry)
    /// Column AddressType: an id of table AddressTypes (1 home, 2 work, 3 other); 0 while unset.
    Q_PROPERTY(int addressType READ addressType WRITE setAddressType)

public:
    /// Id 0, type EntityType_Address, every column empty.
    Address();
    /// A fresh object with the id and every column of `other` and type EntityType_Address.
    Address(const Address& other);
    /// Copies id, type and every column; object identity, parent and name stay.
    Address& operator=(const Address& other);

    /// The longitude, as text.
    QString longitude() const;
    /// Sets the longitude.
    void setLongitude(const QString& value);
    /// The latitude, as text.
    QString latitude() const;
    /// Sets the latitude.
    void setLatitude(const QString& value);
    /// The whole address as one text.
    QString address() const;
    /// Sets the whole address text.
    void setAddress(const QString& value);
    /// The street.
    QString street() const;
    /// Sets the street.
    void setStreet(const QString& value);
    /// The house number.
    QString houseNumber() const;
    /// Sets the house number.
    void setHouseNumber(const QString& value);
    /// The crossing street.
    QString crossing() const;
    /// Sets the crossing street.
    void setCrossing(const QString& value);
    /// The city.
    QString city() const;
    /// Sets the city.
    void setCity(const QString& value);
    /// The postal code.
    QString zip() const;
    /// Sets the postal code.
    void setZip(const QString& value);
    /// The state or province.
    QString state() const;
    /// Sets the state or province.
    void setState(const QString& value);
    /// The country.
    QString country() const;
    /// Sets the country.
    void setCountry(const QString& value);
    /// The address kind, an id of table AddressTypes (0 while unset).
    int addressType() const;
    /// Sets the address kind; a stored address needs one of the table's ids.
    void setAddressType(int value);

private:
    friend class AddressPrivate;
    AddressPrivate* const d;
};
