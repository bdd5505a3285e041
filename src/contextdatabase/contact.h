#pragma once

#include "contextdatabase/entity.h"

#include <QByteArray>
#include <QDebug>
#include <QList>

class ContactPrivate;

/// \file
/// The context database's contact entity and its debug printer.
/// \ingroup kov_contextdatabase

/// An address-book contact as the context database keeps it (type EntityType_Contact, table Contacts).
///
/// A contact's phone numbers, addresses and e-mail addresses are entities of their own, linked
/// to it by EntityRelationship rows. Texts start as null strings; an empty text is stored as SQL
/// null, except sourceDevicesBluetoothAddresses, whose column takes no null: empty when the
/// delivering phone is not known, it is stored as the empty text.
/// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
/// \ingroup kov_contextdatabase
class KOVCONTEXTDATABASE_EXPORT Contact : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("partition", "Contacts")
    /// Column Id of table Contacts: the key of the contact's Entities row; 0 while not stored.
    Q_PROPERTY(qint64 id READ id WRITE setId)
    /// Column SourceDevicesBluetoothAddresses: the delivering phones' Bluetooth addresses, lower-case hex joined by ","; empty when not known (stored as the empty text).
    Q_PROPERTY(QString sourceDevicesBluetoothAddresses READ sourceDevicesBluetoothAddresses WRITE setSourceDevicesBluetoothAddresses)
    /// Column Name: the display name.
    Q_PROPERTY(QString name READ name WRITE setName)
    /// Column FirstName: the first name.
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName)
    /// Column LastName: the last name.
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName)
    /// Column SecondName: the second (middle) name.
    Q_PROPERTY(QString secondName READ secondName WRITE setSecondName)
    /// Column PrefixName: the name prefix (a title such as "Dr.").
    Q_PROPERTY(QString prefixName READ prefixName WRITE setPrefixName)
    /// Column SuffixName: the name suffix (such as "Jr.").
    Q_PROPERTY(QString suffixName READ suffixName WRITE setSuffixName)

public:
    /// Id 0, type EntityType_Contact, every column empty.
    Contact();
    /// A fresh object with the id and every column of `other` and type EntityType_Contact.
    Contact(const Contact& other);
    /// Copies id, type and every column; object identity, parent and name stay.
    Contact& operator=(const Contact& other);
    /// From a row of ContextDatabase::find() (keys: lower-case column names); such a contact has
    /// type 0, so storing it again writes no new Entities row.
    explicit Contact(const QMap<QString, QVariant>& row);

    /// Same contact: false when both ids are non-zero and differ; otherwise the six name columns
    /// decide (an id of 0 matches any id; the Bluetooth addresses do not count).
    bool operator==(const Contact& other) const;
    /// The negation of operator==().
    bool operator!=(const Contact& other) const { return !(*this == other); }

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
    /// The display name.
    QString name() const;
    /// Sets the display name.
    void setName(const QString& value);
    /// The first name.
    QString firstName() const;
    /// Sets the first name.
    void setFirstName(const QString& value);
    /// The last name.
    QString lastName() const;
    /// Sets the last name.
    void setLastName(const QString& value);
    /// The second (middle) name.
    QString secondName() const;
    /// Sets the second (middle) name.
    void setSecondName(const QString& value);
    /// The name prefix (a title such as "Dr.").
    QString prefixName() const;
    /// Sets the name prefix.
    void setPrefixName(const QString& value);
    /// The name suffix (such as "Jr.").
    QString suffixName() const;
    /// Sets the name suffix.
    void setSuffixName(const QString& value);

private:
    friend class ContactPrivate;
    ContactPrivate* const d;
};

/// Writes "{ id: ..., name: ..., firstName: ..., lastName: ..., suffixName: ..., prefixName: ... }"
/// (texts quoted as the logger prints strings; secondName and the Bluetooth addresses are left out).
KOVCONTEXTDATABASE_EXPORT QDebug operator<<(QDebug debug, const Contact& contact);
