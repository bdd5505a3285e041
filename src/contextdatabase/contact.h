#pragma once

#include "contextdatabase/entity.h"

#include <QByteArray>
#include <QDebug>
#include <QList>

// An address-book contact as the context database keeps it.
// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
class KOVCONTEXTDATABASE_EXPORT Contact : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("partition", "Contacts")
    Q_PROPERTY(qint64 id READ id WRITE setId)
    Q_PROPERTY(QString sourceDevicesBluetoothAddresses READ sourceDevicesBluetoothAddresses WRITE setSourceDevicesBluetoothAddresses)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName)
    Q_PROPERTY(QString secondName READ secondName WRITE setSecondName)
    Q_PROPERTY(QString prefixName READ prefixName WRITE setPrefixName)
    Q_PROPERTY(QString suffixName READ suffixName WRITE setSuffixName)

public:
    Contact();
    Contact(const Contact& other);
    Contact& operator=(const Contact& other);
    // From a row of ContextDatabase::find; such a contact has type 0.
    explicit Contact(const QMap<QString, QVariant>& row)
        : Entity(EntityType_None)
    {
        assignFromRow(this, &staticMetaObject, row);
    }

    // Ids of 0 match any id; otherwise the names decide (the Bluetooth addresses do not count).
    bool operator==(const Contact& other) const;
    bool operator!=(const Contact& other) const { return !(*this == other); }

    // sourceDevicesBluetoothAddresses as raw addresses (lower-case hex texts joined by ",").
    QList<QByteArray> getBluetoothAddresses() const;
    void setBluetoothAddresses(const QList<QByteArray>& addresses);

    QString sourceDevicesBluetoothAddresses() const { return m_data.sourceDevicesBluetoothAddresses; }
    void setSourceDevicesBluetoothAddresses(const QString& value) { m_data.sourceDevicesBluetoothAddresses = value; }
    QString name() const { return m_data.name; }
    void setName(const QString& value) { m_data.name = value; }
    QString firstName() const { return m_data.firstName; }
    void setFirstName(const QString& value) { m_data.firstName = value; }
    QString lastName() const { return m_data.lastName; }
    void setLastName(const QString& value) { m_data.lastName = value; }
    QString secondName() const { return m_data.secondName; }
    void setSecondName(const QString& value) { m_data.secondName = value; }
    QString prefixName() const { return m_data.prefixName; }
    void setPrefixName(const QString& value) { m_data.prefixName = value; }
    QString suffixName() const { return m_data.suffixName; }
    void setSuffixName(const QString& value) { m_data.suffixName = value; }

private:
    // The columns besides id: one member, so that copies cannot miss one.
    struct Data {
        QString sourceDevicesBluetoothAddresses;
        QString name;
        QString firstName;
        QString lastName;
        QString secondName;
        QString prefixName;
        QString suffixName;
    };
    Data m_data;
};

KOVCONTEXTDATABASE_EXPORT QDebug operator<<(QDebug debug, const Contact& contact);
