#pragma once

#include "contextdatabase/contact.h"
#include "contextdatabase/phonenumber.h"

#include "services/pimcontact.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

class ContextDatabase;
class PimService;

// The context-database lookups that the call-history harvester and the contact strategies
// share, each on the calling thread's connection.
class ContactLookup
{
public:
    // The stored contacts whose first and last name both equal the given ones, in row order. A
    // contact without any name matches no stored contact: an example without values would match
    // every one of them.
    static QList<Contact> contactsNamed(ContextDatabase* database, const QString& firstName,
                                        const QString& lastName);
    // Their ids only, in row order; no entity is built for a row.
    static QVector<qint64> contactIdsNamed(ContextDatabase* database, const QString& firstName,
                                           const QString& lastName);
    // The stored phone numbers linked to the stored contact, in row order.
    static QList<PhoneNumber> phoneNumbersOf(ContextDatabase* database, const Contact& contact);
    static QList<PhoneNumber> phoneNumbersOf(ContextDatabase* database, qint64 contactId);
    // Their ids only, in row order.
    static QVector<qint64> phoneNumberIdsOf(ContextDatabase* database, qint64 contactId);
    // The ids of the numbers linked to each of contactsNamed(), contact after contact: a number
    // appears once per stored contact and link that joins them.
    static QVector<qint64> phoneNumberIdsOfContactsNamed(ContextDatabase* database, const QString& firstName,
                                                         const QString& lastName);
    // The same rows in one find from the names to the numbers; only where the database matches
    // the names exactly as contactsNamed() does (namesMatchedExactly()), else nothing.
    static QList<PhoneNumber> phoneNumbersOfContactsNamed(ContextDatabase* database, const QString& firstName,
                                                          const QString& lastName);
    // Both names given, so that each is a condition of the find, and valid text, so that the
    // database compares them as they are.
    static bool namesMatchedExactly(const QString& firstName, const QString& lastName);
    // The stored phone numbers that match the example's set values, in row order.
    static QList<PhoneNumber> findPhoneNumbers(ContextDatabase* database, const PhoneNumber& example);
    // The number of calls (statistics rows not marked rejected) of the stored phone number.
    static int callCount(ContextDatabase* database, qint64 phoneNumberId);
    // The address book's contact with the id (PimService::contactById()). Within a RunScope of the
    // calling thread the book is asked once per id, and the strategies of the run that need the
    // same contact share its answer, a contact the book does not have included.
    static PimContact addressBookContact(const PimService* book, quint16 id);

    // One run of the strategies on the calling thread: the address book's answers of its lifetime
    // are kept until it ends, so that nothing learnt in one run serves the next. Only the
    // thread's outermost scope keeps them.
    class RunScope
    {
    public:
        RunScope();
        ~RunScope();

    private:
        Q_DISABLE_COPY(RunScope)
        friend class ContactLookup;
        const bool m_outermost;
        QHash<QPair<const PimService*, quint16>, PimContact> m_contacts;
    };

    // Keeps the lookups of its lifetime on one read of the database (ContextDatabase::beginRead()).
    // Since they all see one state, the thread's outermost scope also keeps the numbers found for
    // a name, so that a later lookup of the same name in it does not run the find again. Not
    // around writes of the same thread.
    class ReadScope
    {
    public:
        explicit ReadScope(ContextDatabase* database);
        ~ReadScope();

    private:
        Q_DISABLE_COPY(ReadScope)
        friend class ContactLookup;
        using Rows = QList<QMap<QString, QVariant>>;
        // The numbers kept by the calling thread's outermost scope on that database, or null.
        static QHash<QPair<QString, QString>, Rows>* numbersByNames(ContextDatabase* database);

        ContextDatabase* const m_database;
        const bool m_outermost;
        QHash<QPair<QString, QString>, Rows> m_numbersByNames;
    };

private:
    ContactLookup() = delete;
    // The rows of the numbers linked to the stored contacts with both names, in one find.
    static QList<QMap<QString, QVariant>> phoneNumberRowsOfContactsNamed(ContextDatabase* database,
                                                                       const QString& firstName,
                                                                       const QString& lastName);
};
