#pragma once

#include "contextdatabase/entity.h"

#include <QByteArray>
#include <QList>

class PhoneNumberPrivate;

/// A phone number (type EntityType_PhoneNumber, table PhoneNumbers), linked to its contact by an EntityRelationship.
///
/// phoneType is an id of table PhoneTypes (1 other, 2 work, 3 home, 4 mobile, 5 fax, 6 pager).
/// To be stored, a number needs a non-empty phoneNumber and a phoneType of the table: empty and 0
/// values are stored as SQL null, which the table refuses. An empty sourceDevicesBluetoothAddresses
/// (the delivering phone is not known) is stored as the empty text.
/// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
/// \ingroup kov_contextdatabase
class KOVCONTEXTDATABASE_EXPORT PhoneNumber : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("partition", "PhoneNumbers")
    /// Column Id of table PhoneNumbers: the key of the number's Entities row; 0 while not stored.
    Q_PROPERTY(qint64 id READ id WRITE setId)
    /// Column SourceDevicesBluetoothAddresses: the delivering phones' Bluetooth addresses, lower-case hex joined by ","; empty when not known (stored as the empty text).
    Q_PROPERTY(QString sourceDevicesBluetoothAddresses READ sourceDevicesBluetoothAddresses WRITE setSourceDevicesBluetoothAddresses)
    /// Column PhoneNumber: the number as the phone delivered it; must not be empty to store.
    Q_PROPERTY(QString phoneNumber READ phoneNumber WRITE setPhoneNumber)
    /// Column PhoneType: an id of table PhoneTypes (1 other, 2 work, 3 home, 4 mobile, 5 fax, 6 pager); 0 while unset.
    Q_PROPERTY(int phoneType READ phoneType WRITE setPhoneType)

public:
    /// Id 0, type EntityType_PhoneNumber, every column empty.
    PhoneNumber();
    /// As PhoneNumber() with phoneNumber set to `number`.
    explicit PhoneNumber(const QString& number);
    /// A fresh object with the id and every column of `other` and type EntityType_PhoneNumber.
    PhoneNumber(const PhoneNumber& other);
    /// Copies id, type and every column; object identity, parent and name stay.
    PhoneNumber& operator=(const PhoneNumber& other);
    /// From a row of ContextDatabase::find() (keys: lower-case column names); such a number has
    /// type 0, so storing it again writes no new Entities row.
    explicit PhoneNumber(const QMap<QString, QVariant>& row);

    /// Same number: false when both ids are non-zero and differ; otherwise number and phone type
    /// decide (an id of 0 matches any id; the Bluetooth addresses do not count).
    bool operator==(const PhoneNumber& other) const;
    /// The negation of operator==().
    bool operator!=(const PhoneNumber& other) const { return !(*this == other); }

    /// sourceDevicesBluetoothAddresses as raw addresses, one byte array per address.
    ///
    /// Decoded from the stored text (lower-case hex texts joined by ","): an empty text gives an
    /// empty list, an empty part an empty address, and hex decoding skips what is not a hex digit.
    QList<QByteArray> getBluetoothAddresses() const;
    /// Sets sourceDevicesBluetoothAddresses from raw addresses, each written as lower-case hex, joined by ",".
    void setBluetoothAddresses(const QList<QByteArray>& addresses);

    /// The Bluetooth addresses of the phones that delivered the entry, as stored: each address in lower-case hexadecimal, joined by ",".
    QString sourceDevicesBluetoothAddresses() const;
    /// Sets the stored address list text as it is (see setBluetoothAddresses() for raw addresses).
    void setSourceDevicesBluetoothAddresses(const QString& value);
    /// The number as the phone delivered it.
    QString phoneNumber() const;
    /// Sets the number.
    void setPhoneNumber(const QString& value);
    /// The number's kind, an id of table PhoneTypes (0 while unset).
    int phoneType() const;
    /// Sets the number's kind.
    void setPhoneType(int value);

private:
    friend class PhoneNumberPrivate;
    PhoneNumberPrivate* const d;
};
