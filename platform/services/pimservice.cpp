/*
 * Answers address-book queries from one contact list, scanned in book order under dataMutex(), so
 * the first matching contact decides the answer. Replacing the book stores the new list before it
 * delivers deviceDataLoaded(), so a receiver that queries back finds the new contacts.
 */
#include "services/pimservice.h"

#include <QMutexLocker>

PimService::PimService(QObject* parent)
    : QueryService(parent)
{
}

PimService::~PimService()
{
    // Pending deliveries capture this and emit a signal of this class, so they are stopped before
    // its members go away.
    stopDeliveries();
}

PimContact PimService::contactById(quint16 id) const
{
    record("contactById", {id});
    QMutexLocker locker(&dataMutex());
    for (const PimContact& contact : m_contacts) {
        if (contact.id() == id && id != 0)
            return contact;
    }
    return PimContact();
}

quint16 PimService::validateId(quint16 id) const
{
    record("validateId", {id});
    QMutexLocker locker(&dataMutex());
    // A mapping wins over the book: after setValidatedId(7, 0), id 7 answers 0 even when a contact
    // has it.
    const auto mapped = m_validatedIds.constFind(id);
    if (mapped != m_validatedIds.constEnd())
        return mapped.value();
    for (const PimContact& contact : m_contacts) {
        if (contact.id() == id)
            return id;
    }
    return 0;
}

int PimService::phoneType(const QString& number) const
{
    record("phoneType", {number});
    QMutexLocker locker(&dataMutex());
    for (const PimContact& contact : m_contacts) {
        const int type = contact.phoneType(number);
        if (type >= 0)
            return type;
    }
    return -1;
}

void PimService::setContacts(const QList<PimContact>& contacts, quint64 device)
{
    {
        QMutexLocker locker(&dataMutex());
        m_contacts = contacts;
    }
    // Runs after the inner scope has released the mutex, because a synchronous receiver may query
    // this service from inside the call.
    deliver([this, device] { emit deviceDataLoaded(device); });
}

QList<PimContact> PimService::contacts() const
{
    QMutexLocker locker(&dataMutex());
    return m_contacts;
}

void PimService::setValidatedId(quint16 recognised, quint16 id)
{
    QMutexLocker locker(&dataMutex());
    m_validatedIds.insert(recognised, id);
}
