#pragma once

#include "contextdatabase/entity.h"

#include <QByteArray>
#include <QDebug>
#include <QList>

// An address-book contact as the context database keeps it.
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

    QString sourceDevicesBluetoothAddresses() const { return m_sourceDevicesBluetoothAddresses; }
    void setSourceDevicesBluetoothAddresses(const QString& value) { m_sourceDevicesBluetoothAddresses = value; }
    QString name() const { return m_name; }
    void setName(const QString& value) { m_name = value; }
    QString firstName() const { return m_firstName; }
    void setFirstName(const QString& value) { m_firstName = value; }
    QString lastName() const { return m_lastName; }
    void setLastName(const QString& value) { m_lastName = value; }
    QString secondName() const { return m_secondName; }
    void setSecondName(const QString& value) { m_secondName = value; }
    QString prefixName() const { return m_prefixName; }
    void setPrefixName(const QString& value) { m_prefixName = value; }
    QString suffixName() const { return m_suffixName; }
    void setSuffixName(const QString& value) { m_suffixName = value; }

private:
    QString m_sourceDevicesBluetoothAddresses;
    QString m_name;
    QString m_firstName;
    QString m_lastName;
    QString m_secondName;
    QString m_prefixName;
    QString m_suffixName;
};

KOVCONTEXTDATABASE_EXPORT QDebug operator<<(QDebug debug, const Contact& contact);
