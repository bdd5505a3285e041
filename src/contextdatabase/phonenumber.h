#pragma once

#include "contextdatabase/entity.h"

#include <QByteArray>
#include <QList>

// A phone number; phoneType is an id of table PhoneTypes.
// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
class KOVCONTEXTDATABASE_EXPORT PhoneNumber : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("partition", "PhoneNumbers")
    Q_PROPERTY(qint64 id READ id WRITE setId)
    Q_PROPERTY(QString sourceDevicesBluetoothAddresses READ sourceDevicesBluetoothAddresses WRITE setSourceDevicesBluetoothAddresses)
    Q_PROPERTY(QString phoneNumber READ phoneNumber WRITE setPhoneNumber)
    Q_PROPERTY(int phoneType READ phoneType WRITE setPhoneType)

public:
    PhoneNumber();
    explicit PhoneNumber(const QString& number);
    PhoneNumber(const PhoneNumber& other);
    PhoneNumber& operator=(const PhoneNumber& other);
    // From a row of ContextDatabase::find; such a number has type 0.
    explicit PhoneNumber(const QMap<QString, QVariant>& row)
        : Entity(EntityType_None)
    {
        assignFromRow(this, &staticMetaObject, row);
    }

    // Ids of 0 match any id; otherwise number and phone type decide.
    bool operator==(const PhoneNumber& other) const;
    bool operator!=(const PhoneNumber& other) const { return !(*this == other); }

    // sourceDevicesBluetoothAddresses as raw addresses (lower-case hex texts joined by ",").
    QList<QByteArray> getBluetoothAddresses() const;
    void setBluetoothAddresses(const QList<QByteArray>& addresses);

    QString sourceDevicesBluetoothAddresses() const { return m_data.sourceDevicesBluetoothAddresses; }
    void setSourceDevicesBluetoothAddresses(const QString& value) { m_data.sourceDevicesBluetoothAddresses = value; }
    QString phoneNumber() const { return m_data.phoneNumber; }
    void setPhoneNumber(const QString& value) { m_data.phoneNumber = value; }
    int phoneType() const { return m_data.phoneType; }
    void setPhoneType(int value) { m_data.phoneType = value; }

private:
    // The columns besides id: one member, so that copies cannot miss one.
    struct Data {
        QString sourceDevicesBluetoothAddresses;
        QString phoneNumber;
        int phoneType = 0;
    };
    Data m_data;
};
