#include "context/private/contactlookup_p.h"

#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/statistic.h"

QList<Contact> ContactLookup::contactsNamed(ContextDatabase* database, const QString& firstName,
                                            const QString& lastName)
{
    QList<Contact> contacts;
    if (!database || (firstName.isEmpty() && lastName.isEmpty()))
        return contacts;
    Contact example;
    example.setFirstName(firstName);
    example.setLastName(lastName);
    const auto rows = database->find(example, &Contact::staticMetaObject, false);
    for (const auto& row : rows) {
        Contact stored(row);
        // An empty name adds no condition to the find; the stored name must be empty as well.
        if (stored.firstName() == firstName && stored.lastName() == lastName)
            contacts.append(stored);
    }
    return contacts;
}

QList<PhoneNumber> ContactLookup::phoneNumbersOf(ContextDatabase* database, const Contact& contact)
{
    QList<PhoneNumber> numbers;
    if (!database || contact.id() == 0)
        return numbers;
    // Only the id: the link to the contact is what counts.
    Contact example;
    example.setId(contact.id());
    const auto rows = database->find(example, &PhoneNumber::staticMetaObject, false);
    for (const auto& row : rows)
        numbers.append(PhoneNumber(row));
    return numbers;
}

QList<PhoneNumber> ContactLookup::findPhoneNumbers(ContextDatabase* database, const PhoneNumber& example)
{
    QList<PhoneNumber> numbers;
    if (!database)
        return numbers;
    const auto rows = database->find(example, &PhoneNumber::staticMetaObject, false);
    for (const auto& row : rows)
        numbers.append(PhoneNumber(row));
    return numbers;
}

int ContactLookup::callCount(ContextDatabase* database, qint64 phoneNumberId)
{
    if (!database || phoneNumberId == 0)
        return 0;
    // Counted by the database: the rows themselves are not needed.
    Statistic example;
    example.setId(phoneNumberId);
    return qMax(0, database->count<Statistic>(example));
}
