/*
 * Holds an address book together with two lookup tables, one from id to list position and one from
 * dialled characters to number type, so queries need no walk through the contacts. setContacts()
 * builds new tables and swaps them in with the book under the data mutex, so a query sees either
 * the old book or the new one. If phonetizing is on, the book is also written to a file and queued
 * for the speech server, in the service's thread. The loaded signal is delivered last.
 */
#include "services/pimservice.h"

#include "services/private/logging_p.h"
#include "speech/nuance/nlu/ecofileparser.h"
#include "speech/phonetizer.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

PimService::PimService(QObject* parent)
    : QueryService(parent)
{
}

PimService::~PimService()
{
    stopDeliveries();
}

PimContact PimService::contactById(quint16 id) const
{
    record("contactById", {id});
    // Id 0 stands for "unknown", so it is answered as such even if the book holds a contact with
    // that id.
    if (id == 0)
        return PimContact();
    QMutexLocker locker(&dataMutex());
    const int index = m_indexById.value(id, -1);
    return index < 0 ? PimContact() : m_contacts.at(index);
}

quint16 PimService::validateId(quint16 id) const
{
    record("validateId", {id});
    QMutexLocker locker(&dataMutex());
    // A mapping takes precedence over the book and its target is returned unchecked, so it may
    // name an id no contact has.
    const auto mapped = m_validatedIds.constFind(id);
    if (mapped != m_validatedIds.constEnd())
        return mapped.value();
    return m_indexById.contains(id) ? id : 0;
}

int PimService::phoneType(const QString& number) const
{
    record("phoneType", {number});
    // Texts without a dialled character never denote a number (comparePhoneNumbers()).
    const QString dialled = PimPhoneNumber::normalized(number);
    if (dialled.isEmpty())
        return -1;
    QMutexLocker locker(&dataMutex());
    return m_typeByNumber.value(dialled, -1);
}

void PimService::setContacts(const QList<PimContact>& contacts, quint64 device)
{
    bool upload = false;
    {
        // Built before the lock is taken: queries of other threads are not held up meanwhile.
        QHash<quint16, int> byId;
        QHash<QString, int> byNumber;
        byId.reserve(contacts.size());
        for (int i = 0; i < contacts.size(); ++i) {
            const PimContact& contact = contacts.at(i);
            // The first in the book's order answers, as a walk through the book would find it.
            if (!byId.contains(contact.id()))
                byId.insert(contact.id(), i);
            for (const PimPhoneNumber& own : contact.phoneNumbers()) {
                const QString dialled = PimPhoneNumber::normalized(own.number());
                // The first owner of a number keeps it: if "12-3" is listed as Home and later
                // "123" as Work, the answer is Home.
                if (!dialled.isEmpty() && !byNumber.contains(dialled))
                    byNumber.insert(dialled, own.type());
            }
        }
        QMutexLocker locker(&dataMutex());
        m_contacts = contacts;
        m_device = device;
        // The positions in this table are valid only for the list assigned above, so both change
        // under one lock. The old tables leave with the locals, which are freed after the locker
        // has released the mutex.
        m_indexById.swap(byId);
        m_typeByNumber.swap(byNumber);
        upload = m_phonetizing;
    }
    if (upload) {
        // The speech objects belong to the service's thread.
        if (QThread::currentThread() == thread())
            uploadToSpeech();
        else
            QMetaObject::invokeMethod(this, [this] { uploadToSpeech(); }, Qt::QueuedConnection);
    }
    deliver([this, device] { emit deviceDataLoaded(device); });
}

void PimService::setPhonetizing(bool enabled)
{
    {
        QMutexLocker locker(&dataMutex());
        if (m_phonetizing == enabled)
            return;
        m_phonetizing = enabled;
    }
    if (!enabled) {
        // The QPointer turns null with the deletion, so phonetizer() returns null and a later
        // upload creates a new object.
        delete m_phonetizer;
        return;
    }
    // Hands over the book already set, without waiting for the next setContacts().
    uploadToSpeech();
}

bool PimService::isPhonetizing() const
{
    QMutexLocker locker(&dataMutex());
    return m_phonetizing;
}

Phonetizer* PimService::phonetizer() const
{
    return m_phonetizer;
}

void PimService::uploadToSpeech()
{
    QList<EcoFileParser::Contact> entries;
    quint64 device = 0;
    {
        QMutexLocker locker(&dataMutex());
        // Checked again because an upload queued from another thread may run after phonetizing was
        // switched off.
        if (!m_phonetizing)
            return;
        entries.reserve(m_contacts.size());
        for (const PimContact& contact : qAsConst(m_contacts))
            entries.append(EcoFileParser::Contact(contact.id(), contact.firstName().toUtf8(),
                                                  contact.lastName().toUtf8(), QByteArray(), QByteArray()));
        device = m_device;
    }
    // Devices 0 to 3 get their own group and higher ones share the fourth: device 7 gives Phone1 +
    // 3. The minimum is taken in 64 bits, before the cast to int could cut off a large device
    // number.
    const auto group = EcoFileParser::Contact::Group(EcoFileParser::Contact::Phone1 + int(std::min<quint64>(device, 3)));
    const QString file = EcoFileParser::writeContactsEcoFile(group, entries);
    if (file.isEmpty()) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "The address book could not be written for the speech server:"
                                 << EcoFileParser::createContactsEcoFileName(group);
        return;
    }
    // Created only once a first book has been written, then reused for later ones.
    if (!m_phonetizer) {
        m_phonetizer = new Phonetizer(this);
        m_phonetizer->enable();
    }
    m_phonetizer->enqueue(file, PhonetizerFileType_AddressBook);
}

QList<PimContact> PimService::contacts() const
{
    QMutexLocker locker(&dataMutex());
    return m_contacts;
}

void PimService::setValidatedId(quint16 recognised, quint16 id)
{
    QMutexLocker locker(&dataMutex());
    // Mappings are kept when setContacts() replaces the book; a second one for the same recognised
    // id overwrites the first.
    m_validatedIds.insert(recognised, id);
}
