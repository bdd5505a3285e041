#pragma once

#include "contextdatabase/entity.h"

// A postal address; addressType is an id of table AddressTypes.
class KOVCONTEXTDATABASE_EXPORT Address : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("partition", "Addresses")
    Q_PROPERTY(qint64 id READ id WRITE setId)
    Q_PROPERTY(QString longitude READ longitude WRITE setLongitude)
    Q_PROPERTY(QString latitude READ latitude WRITE setLatitude)
    Q_PROPERTY(QString address READ address WRITE setAddress)
    Q_PROPERTY(QString street READ street WRITE setStreet)
    Q_PROPERTY(QString houseNumber READ houseNumber WRITE setHouseNumber)
    Q_PROPERTY(QString crossing READ crossing WRITE setCrossing)
    Q_PROPERTY(QString city READ city WRITE setCity)
    Q_PROPERTY(QString zip READ zip WRITE setZip)
    Q_PROPERTY(QString state READ state WRITE setState)
    Q_PROPERTY(QString country READ country WRITE setCountry)
    Q_PROPERTY(int addressType READ addressType WRITE setAddressType)

public:
    Address();
    Address(const Address& other);
    Address& operator=(const Address& other);

    QString longitude() const { return m_longitude; }
    void setLongitude(const QString& value) { m_longitude = value; }
    QString latitude() const { return m_latitude; }
    void setLatitude(const QString& value) { m_latitude = value; }
    QString address() const { return m_address; }
    void setAddress(const QString& value) { m_address = value; }
    QString street() const { return m_street; }
    void setStreet(const QString& value) { m_street = value; }
    QString houseNumber() const { return m_houseNumber; }
    void setHouseNumber(const QString& value) { m_houseNumber = value; }
    QString crossing() const { return m_crossing; }
    void setCrossing(const QString& value) { m_crossing = value; }
    QString city() const { return m_city; }
    void setCity(const QString& value) { m_city = value; }
    QString zip() const { return m_zip; }
    void setZip(const QString& value) { m_zip = value; }
    QString state() const { return m_state; }
    void setState(const QString& value) { m_state = value; }
    QString country() const { return m_country; }
    void setCountry(const QString& value) { m_country = value; }
    int addressType() const { return m_addressType; }
    void setAddressType(int value) { m_addressType = value; }

private:
    QString m_longitude;
    QString m_latitude;
    QString m_address;
    QString m_street;
    QString m_houseNumber;
    QString m_crossing;
    QString m_city;
    QString m_zip;
    QString m_state;
    QString m_country;
    int m_addressType = 0;
};
