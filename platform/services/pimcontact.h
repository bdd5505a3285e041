// One address-book contact, in our stand-in for libKovServices. Include as
// "services/pimcontact.h". A plain value; safe to copy between threads.
//
// A default-constructed contact has id 0, which is how the services answer for an id they do
// not know.
#pragma once

#include "services/kovservices_export.h"
#include "services/pimphonenumber.h"

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class KOVSERVICES_EXPORT PimContact
{
public:
    PimContact() = default;
    PimContact(quint16 id, const QString& firstName, const QString& lastName,
               const QList<PimPhoneNumber>& phoneNumbers = QList<PimPhoneNumber>(),
               const QStringList& addresses = QStringList());

    quint16 id() const { return m_id; }
    void setId(quint16 id) { m_id = id; }
    QString firstName() const { return m_firstName; }
    void setFirstName(const QString& name) { m_firstName = name; }
    QString lastName() const { return m_lastName; }
    void setLastName(const QString& name) { m_lastName = name; }
    QList<PimPhoneNumber> phoneNumbers() const { return m_phoneNumbers; }
    void setPhoneNumbers(const QList<PimPhoneNumber>& numbers) { m_phoneNumbers = numbers; }
    // Postal addresses, each one formatted text.
    QStringList addresses() const { return m_addresses; }
    void setAddresses(const QStringList& addresses) { m_addresses = addresses; }

    // The type of this contact's first number that denotes the same number
    // (PimPhoneNumber::comparePhoneNumbers); -1 when the contact has no such number.
    int phoneType(const QString& number) const;

    bool operator==(const PimContact& other) const;
    bool operator!=(const PimContact& other) const { return !(*this == other); }

private:
    quint16 m_id = 0;
    QString m_firstName;
    QString m_lastName;
    QList<PimPhoneNumber> m_phoneNumbers;
    QStringList m_addresses;
};

Q_DECLARE_METATYPE(PimContact)

KOVSERVICES_EXPORT QDebug operator<<(QDebug debug, const PimContact& contact);
