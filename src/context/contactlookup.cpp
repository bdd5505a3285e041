#include "context/private/contactlookup_p.h"

#include "context/private/logging_p.h"

#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/statistic.h"

#include <QtDebug>


namespace {

using Rows = ContactLookup::Rows;

// Row keys, as the entities' properties name the columns.
const QString IdKey = QStringLiteral("id");
const QString FirstNameKey = QStringLiteral("firstname");
const QString LastNameKey = QStringLiteral("lastname");

// Warns, with the database's reason, when the last call on the database failed: a find that met
// an error gives no rows, as one that matched none does, and the database logs it at debug level
// only. True when it failed.
bool warnIfFailed(ContextDatabase* database, const char* what)
{
    const QString reason = database->lastError();
    if (reason.isEmpty())
        return false;
    qCWarning(lcKovContext).noquote() << Q_FUNC_INFO << "The context database could not be read (" << what
                                      << "):" << reason << "- the stored data are not used";
    return true;
}

// A find whose failure is warned of and told to `failed` (when given).
Rows checkedFind(ContextDatabase* database, const Entity& example, const QMetaObject* wanted, const char* what,
                 bool* failed = nullptr)
{
    Rows rows = database->find(example, wanted, false);
    if (rows.isEmpty() && warnIfFailed(database, what) && failed)
        *failed = true;
    return rows;
}

// The rows of the stored contacts with both names. A contact without any name matches no stored
// contact: an example without values would match every one of them.
Rows contactRowsNamed(ContextDatabase* database, const QString& firstName, const QString& lastName,
                      bool* failed = nullptr)
{
    if (!database || (firstName.isEmpty() && lastName.isEmpty()))
        return Rows();
    Contact example;
    example.setFirstName(firstName);
    example.setLastName(lastName);
    return checkedFind(database, example, &Contact::staticMetaObject, "contacts by name", failed);
}

// An empty name adds no condition to the find; the stored name must be empty as well.
bool sameNames(const QString& storedFirstName, const QString& storedLastName, const QString& firstName,
               const QString& lastName)
{
    return storedFirstName == firstName && storedLastName == lastName;
}

Rows phoneNumberRowsOf(ContextDatabase* database, qint64 contactId)
{
    if (!database || contactId == 0)
        return Rows();
    // Only the id: the link to the contact is what counts.
    Contact example;
    example.setId(contactId);
    return checkedFind(database, example, &PhoneNumber::staticMetaObject, "a contact's phone numbers");
}

} // namespace

Rows ContactLookup::phoneNumberRowsOfContactsNamed(ContextDatabase* database, const QString& firstName,
                                                   const QString& lastName, NumbersByNames* kept)
{
    if (!database || !namesMatchedExactly(firstName, lastName))
        return Rows();
    // While the database is read in one state the rows of a name cannot change: the ranking and
    // the phone type of a candidate need the same ones.
    const QPair<QString, QString> names(firstName, lastName);
    if (kept) {
        const auto it = kept->constFind(names);
        if (it != kept->constEnd())
            return it.value();
    }
    Contact example;
    example.setFirstName(firstName);
    example.setLastName(lastName);
    const Rows rows = checkedFind(database, example, &PhoneNumber::staticMetaObject, "phone numbers by name");
    if (kept)
        kept->insert(names, rows);
    return rows;
}

QList<Contact> ContactLookup::contactsNamed(ContextDatabase* database, const QString& firstName,
                                            const QString& lastName, bool* failed)
{
    QList<Contact> contacts;
    for (const auto& row : contactRowsNamed(database, firstName, lastName, failed)) {
        Contact stored(row);
        if (sameNames(stored.firstName(), stored.lastName(), firstName, lastName))
            contacts.append(stored);
    }
    return contacts;
}

QVector<qint64> ContactLookup::contactIdsNamed(ContextDatabase* database, const QString& firstName,
                                               const QString& lastName)
{
    QVector<qint64> ids;
    for (const auto& row : contactRowsNamed(database, firstName, lastName)) {
        if (sameNames(row.value(FirstNameKey).toString(), row.value(LastNameKey).toString(), firstName, lastName))
            ids.append(row.value(IdKey).toLongLong());
    }
    return ids;
}

QList<PhoneNumber> ContactLookup::phoneNumbersOf(ContextDatabase* database, qint64 contactId)
{
    QList<PhoneNumber> numbers;
    for (const auto& row : phoneNumberRowsOf(database, contactId))
        numbers.append(PhoneNumber(row));
    return numbers;
}

QVector<qint64> ContactLookup::phoneNumberIdsOf(ContextDatabase* database, qint64 contactId)
{
    QVector<qint64> ids;
    for (const auto& row : phoneNumberRowsOf(database, contactId))
        ids.append(row.value(IdKey).toLongLong());
    return ids;
}

QVector<qint64> ContactLookup::phoneNumberIdsOfContactsNamed(ContextDatabase* database, const QString& firstName,
                                                             const QString& lastName, NumbersByNames* kept)
{
    QVector<qint64> ids;
    if (!database)
        return ids;
    // With the names matched exactly by the database, one find from the names to the numbers
    // gives the rows of the contact-by-contact walk below.
    if (namesMatchedExactly(firstName, lastName)) {
        for (const auto& row : phoneNumberRowsOfContactsNamed(database, firstName, lastName, kept))
            ids.append(row.value(IdKey).toLongLong());
        return ids;
    }
    for (qint64 contact : contactIdsNamed(database, firstName, lastName))
        ids += phoneNumberIdsOf(database, contact);
    return ids;
}

QList<PhoneNumber> ContactLookup::phoneNumbersOfContactsNamed(ContextDatabase* database, const QString& firstName,
                                                              const QString& lastName, NumbersByNames* kept)
{
    QList<PhoneNumber> numbers;
    for (const auto& row : phoneNumberRowsOfContactsNamed(database, firstName, lastName, kept))
        numbers.append(PhoneNumber(row));
    return numbers;
}

bool ContactLookup::namesMatchedExactly(const QString& firstName, const QString& lastName)
{
    return !firstName.isEmpty() && !lastName.isEmpty() && firstName.isValidUtf16() && lastName.isValidUtf16();
}

QList<PhoneNumber> ContactLookup::findPhoneNumbers(ContextDatabase* database, const PhoneNumber& example)
{
    QList<PhoneNumber> numbers;
    if (!database)
        return numbers;
    const auto rows = checkedFind(database, example, &PhoneNumber::staticMetaObject, "phone numbers");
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
    const int count = database->count<Statistic>(example);
    if (count < 0) {
        warnIfFailed(database, "call statistics");
        return 0;
    }
    return count;
}
