/*
 * A contact is a plain value whose number lookup compares dialled characters, while its equality
 * compares the stored texts exactly.
 */
#include "services/pimcontact.h"

PimContact::PimContact(quint16 id, const QString& firstName, const QString& lastName,
                       const QList<PimPhoneNumber>& phoneNumbers, const QStringList& addresses)
    : m_id(id)
    , m_firstName(firstName)
    , m_lastName(lastName)
    , m_phoneNumbers(phoneNumbers)
    , m_addresses(addresses)
{
}

int PimContact::phoneType(const QString& number) const
{
    // comparePhoneNumbers() with the asked number's dialled characters taken once.
    const QString dialled = PimPhoneNumber::normalized(number);
    // Without this, a text such as "n/a" would match a stored number that also has no dialled
    // characters.
    if (dialled.isEmpty())
        return -1;
    for (const PimPhoneNumber& own : m_phoneNumbers) {
        // "+49 89-123" finds a stored "+49(89)123", as both reduce to "+4989123"; "089123" does
        // not, since prefixes are not converted. With duplicates the earliest entry's type wins.
        if (PimPhoneNumber::normalized(own.number()) == dialled)
            return own.type();
    }
    return -1;
}

bool PimContact::operator==(const PimContact& other) const
{
    return m_id == other.m_id && m_firstName == other.m_firstName && m_lastName == other.m_lastName
        && m_phoneNumbers == other.m_phoneNumbers && m_addresses == other.m_addresses;
}

QDebug operator<<(QDebug debug, const PimContact& contact)
{
    // Restores the caller's stream settings on return, so nospace() does not leak into what is
    // logged next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "PimContact(" << contact.id() << ", " << contact.firstName() << ", "
                    << contact.lastName() << ", " << contact.phoneNumbers() << ", "
                    << contact.addresses() << ')';
    return debug;
}
