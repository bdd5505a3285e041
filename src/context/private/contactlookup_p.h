#pragma once

#include "contextdatabase/contact.h"
#include "contextdatabase/phonenumber.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

class ContextDatabase;

// The context-database lookups that the call-history harvester and the contact strategies
// share, each on the calling thread's connection.
class ContactLookup
{
public:
    using Rows = QList<QMap<QString, QVariant>>;
    // The rows of the numbers found for each pair of names, kept for as long as the database is
    // read in one state (a ContextRun).
    using NumbersByNames = QHash<QPair<QString, QString>, Rows>;

    // The stored contacts whose first and last name both equal the given ones, in row order. A
    // contact without any name matches no stored contact: an example without values would match
    // every one of them. A find that fails is warned of (as every find here is) and sets `failed`.
    static QList<Contact> contactsNamed(ContextDatabase* database, const QString& firstName,
                                        const QString& lastName, bool* failed = nullptr);
    // Their ids only, in row order; no entity is built for a row.
    static QVector<qint64> contactIdsNamed(ContextDatabase* database, const QString& firstName,
                                           const QString& lastName);
    // The stored phone numbers linked to the stored contact, in row order.
    static QList<PhoneNumber> phoneNumbersOf(ContextDatabase* database, qint64 contactId);
    // Their ids only, in row order.
    static QVector<qint64> phoneNumberIdsOf(ContextDatabase* database, qint64 contactId);
    // The ids of the numbers linked to each of contactsNamed(), contact after contact: a number
    // appears once per stored contact and link that joins them.
    // With `kept`, the rows found for a name are kept there and found there again.
    static QVector<qint64> phoneNumberIdsOfContactsNamed(ContextDatabase* database, const QString& firstName,
                                                         const QString& lastName, NumbersByNames* kept = nullptr);
    // The same rows in one find from the names to the numbers; only where the database matches
    // the names exactly as contactsNamed() does (namesMatchedExactly()), else nothing.
    static QList<PhoneNumber> phoneNumbersOfContactsNamed(ContextDatabase* database, const QString& firstName,
                                                          const QString& lastName, NumbersByNames* kept = nullptr);
    // Both names given, so that each is a condition of the find, and valid text, so that the
    // database compares them as they are.
    static bool namesMatchedExactly(const QString& firstName, const QString& lastName);
    // The stored phone numbers that match the example's set values, in row order.
    static QList<PhoneNumber> findPhoneNumbers(ContextDatabase* database, const PhoneNumber& example);
    // The number of calls (statistics rows not marked rejected) of the stored phone number.
    static int callCount(ContextDatabase* database, qint64 phoneNumberId);

private:
    ContactLookup() = delete;
    // The rows of the numbers linked to the stored contacts with both names, in one find.
    static Rows phoneNumberRowsOfContactsNamed(ContextDatabase* database, const QString& firstName,
                                               const QString& lastName, NumbersByNames* kept);
};
