#pragma once

#include "contextdatabase/entity.h"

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
    QString longitude() const { return m_data.longitude; }
    /// Sets the longitude.
    void setLongitude(const QString& value) { m_data.longitude = value; }
    /// The latitude, as text.
    QString latitude() const { return m_data.latitude; }
    /// Sets the latitude.
    void setLatitude(const QString& value) { m_data.latitude = value; }
    /// The whole address as one text.
    QString address() const { return m_data.address; }
    /// Sets the whole address text.
    void setAddress(const QString& value) { m_data.address = value; }
    /// The street.
    QString street() const { return m_data.street; }
    /// Sets the street.
    void setStreet(const QString& value) { m_data.street = value; }
    /// The house number.
    QString houseNumber() const { return m_data.houseNumber; }
    /// Sets the house number.
    void setHouseNumber(const QString& value) { m_data.houseNumber = value; }
    /// The crossing street.
    QString crossing() const { return m_data.crossing; }
    /// Sets the crossing street.
    void setCrossing(const QString& value) { m_data.crossing = value; }
    /// The city.
    QString city() const { return m_data.city; }
    /// Sets the city.
    void setCity(const QString& value) { m_data.city = value; }
    /// The postal code.
    QString zip() const { return m_data.zip; }
    /// Sets the postal code.
    void setZip(const QString& value) { m_data.zip = value; }
    /// The state or province.
    QString state() const { return m_data.state; }
    /// Sets the state or province.
    void setState(const QString& value) { m_data.state = value; }
    /// The country.
    QString country() const { return m_data.country; }
    /// Sets the country.
    void setCountry(const QString& value) { m_data.country = value; }
    /// The address kind, an id of table AddressTypes (0 while unset).
    int addressType() const { return m_data.addressType; }
    /// Sets the address kind; a stored address needs one of the table's ids.
    void setAddressType(int value) { m_data.addressType = value; }

private:
    // The columns besides id: one member, so that copies cannot miss one.
    struct Data {
        QString longitude;
        QString latitude;
        QString address;
        QString street;
        QString houseNumber;
        QString crossing;
        QString city;
        QString zip;
        QString state;
        QString country;
        int addressType = 0;
    };
    Data m_data;
};
