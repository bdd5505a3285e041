#pragma once

#include "contextdatabase/entity.h"

// A postal address; addressType is an id of table AddressTypes.
// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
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

    QString longitude() const { return m_data.longitude; }
    void setLongitude(const QString& value) { m_data.longitude = value; }
    QString latitude() const { return m_data.latitude; }
    void setLatitude(const QString& value) { m_data.latitude = value; }
    QString address() const { return m_data.address; }
    void setAddress(const QString& value) { m_data.address = value; }
    QString street() const { return m_data.street; }
    void setStreet(const QString& value) { m_data.street = value; }
    QString houseNumber() const { return m_data.houseNumber; }
    void setHouseNumber(const QString& value) { m_data.houseNumber = value; }
    QString crossing() const { return m_data.crossing; }
    void setCrossing(const QString& value) { m_data.crossing = value; }
    QString city() const { return m_data.city; }
    void setCity(const QString& value) { m_data.city = value; }
    QString zip() const { return m_data.zip; }
    void setZip(const QString& value) { m_data.zip = value; }
    QString state() const { return m_data.state; }
    void setState(const QString& value) { m_data.state = value; }
    QString country() const { return m_data.country; }
    void setCountry(const QString& value) { m_data.country = value; }
    int addressType() const { return m_data.addressType; }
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
