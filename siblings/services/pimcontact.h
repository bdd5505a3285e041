#pragma once

/// \file
/// One address-book contact of the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"
#include "services/pimphonenumber.h"

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

/// One address-book contact, in our stand-in for libKovServices. Include as
/// "services/pimcontact.h". A plain value; safe to copy between threads.
///
/// A default-constructed contact has id 0, which is how the services answer for an id they do
/// not know.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT PimContact
{
public:
    /// Id 0 (how the services answer for an unknown id), no names, numbers or addresses.
    PimContact() = default;
    /// A contact with the given id, names, numbers and addresses.
    PimContact(quint16 id, const QString& firstName, const QString& lastName,
               const QList<PimPhoneNumber>& phoneNumbers = QList<PimPhoneNumber>(),
               const QStringList& addresses = QStringList());

    /// The contact's id in the address book.
    quint16 id() const { return m_id; }
    /// Sets the id.
    void setId(quint16 id) { m_id = id; }
    /// The first name.
    QString firstName() const { return m_firstName; }
    /// Sets the first name.
    void setFirstName(const QString& name) { m_firstName = name; }
    /// The last name.
    QString lastName() const { return m_lastName; }
    /// Sets the last name.
    void setLastName(const QString& name) { m_lastName = name; }
    /// The phone numbers, in the book's order.
    QList<PimPhoneNumber> phoneNumbers() const { return m_phoneNumbers; }
    /// Sets the phone numbers.
    void setPhoneNumbers(const QList<PimPhoneNumber>& numbers) { m_phoneNumbers = numbers; }
    /// Postal addresses, each one formatted text.
    QStringList addresses() const { return m_addresses; }
    /// Sets the postal addresses.
    void setAddresses(const QStringList& addresses) { m_addresses = addresses; }

    /// The type of this contact's first number that denotes the same number
    /// (PimPhoneNumber::comparePhoneNumbers); -1 when the contact has no such number.
    int phoneType(const QString& number) const;

    /// Equal when id, names, numbers and addresses are.
    bool operator==(const PimContact& other) const;
    /// The negation of operator==().
    bool operator!=(const PimContact& other) const { return !(*this == other); }

private:
    quint16 m_id = 0;
    QString m_firstName;
    QString m_lastName;
    QList<PimPhoneNumber> m_phoneNumbers;
    QStringList m_addresses;
};

Q_DECLARE_METATYPE(PimContact)

/// Writes the contact's id, names and numbers for the log.
KOVSERVICES_EXPORT QDebug operator<<(QDebug debug, const PimContact& contact);
