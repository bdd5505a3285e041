// The context database and its entity classes, as a host uses them.
#include "hostcalls.h"

#include <contextdatabase/contact.h>
#include <contextdatabase/contextdatabase.h>
#include <contextdatabase/phonenumber.h>
#include <contextdatabase/statistic.h>

#include <QDateTime>
#include <QDebug>

// Exercises the database in the order a caller follows: open, write inside a transaction, read
// inside a read block, then remove.
void contextDatabaseCalls()
{
    ContextDatabase database;
    qInfo() << database.path() << ContextDatabase::defaultPath();

    Contact contact;
    contact.setFirstName(QStringLiteral("Anna"));
    contact.setLastName(QStringLiteral("Berg"));
    PhoneNumber number(QStringLiteral("+49 170 1111111"));
    Statistic statistic;
    statistic.setLastAccess(QDateTime::currentDateTimeUtc());

    database.transaction();
    // The inserts are chained with &&, so the first one that fails skips those after it.
    const bool stored = database.insert(contact, &Contact::staticMetaObject)
        && database.insert(number, &PhoneNumber::staticMetaObject)
        && database.insert(statistic, &Statistic::staticMetaObject);
    // commit() stands left of ||, so it runs whether or not the inserts succeeded, and the
    // transaction doesn't stay open after a failed one.
    if (!database.commit() || !stored)
        qWarning() << "not stored";

    database.beginRead();
    for (const QMap<QString, QVariant>& row : database.find(Contact(), &Contact::staticMetaObject, false))
        qInfo() << Contact(row).firstName() << Contact(row).id();
    // Three ways to count: by template argument, by meta object and by table name.
    qInfo() << database.count<Contact>(Contact()) << database.count(Contact(), &Contact::staticMetaObject, false)
            << database.count(QStringLiteral("Contacts"));
    database.endRead();
    const Contact copy = contact;
    qInfo() << (copy == contact) << contact.getBluetoothAddresses();
    database.remove(contact, &Contact::staticMetaObject);
}
