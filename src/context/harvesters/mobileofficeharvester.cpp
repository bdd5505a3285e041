/*
 * Turns the phone's call list into rows of the context database: phone numbers, contacts, the
 * links between them and one statistic per call. A signal from the call list or the address book
 * leads to checkAllCalls(), which keeps the calls of known contacts, drops those already harvested
 * and writes the rest in one transaction. Within it synchronizeWithPim() stores contacts and links
 * first, then updateContextDatabase() adds the statistics. The two service pointers are shared
 * between threads under one mutex. Failed writes do not stop the batch; they set a flag that keeps
 * its calls due for the next check.
 */
#include "context/harvesters/mobileofficeharvester.h"

#include "context/harvesters/private/abstractharvester_p.h"
#include "context/harvesters/private/mobileofficeharvester_p.h"
#include "context/private/contactlookup_p.h"

#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/statistic.h"

#include "services/mobileofficecontroller.h"
#include "services/pimcontact.h"
#include "services/pimphonenumber.h"
#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "context/private/hostneeds_p.h"
#include "context/private/logging_p.h"

#include <QMap>
#include <QPair>
#include <QtDebug>

namespace {

// The phone's "no type" is kept as the database's Other.
int storedPhoneType(int pimType)
{
    // Types 0 and 1 both end up as 1, while any other value passes unchanged, so 2 stays 2. The -1
    // of a number without a type would pass through as well, which is why both callers turn it
    // away first.
    return pimType == 0 ? 1 : pimType;
}

// The address list of an entry first seen from this phone: none when the call list does not say
// which phone it was.
QList<QByteArray> addressesOf(const QByteArray& address)
{
    // An unknown address must give a list with no entries, not a list holding one empty array,
    // which would count as a device.
    return address.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{address};
}

} // namespace

void MobileOfficeHarvesterPrivate::reportHarvested() const
{
    // The callback is empty until a manager has registered the harvester, and calling an empty
    // std::function throws, hence the test.
    if (const auto& report = AbstractHarvesterPrivate::get(q)->reportHarvested)
        report();
}

ContextDatabase* MobileOfficeHarvesterPrivate::database() const
{
    // Null while no manager has lent a database, so the callers test it before use.
    return AbstractHarvesterPrivate::get(q)->database;
}

MobileOfficeController* MobileOfficeHarvesterPrivate::mobileOfficeService() const
{
    // The lock is needed because the pointer can be cleared from another thread: the slot for the
    // service's destruction runs directly in whichever thread destroys it.
    QMutexLocker locker(&mutex);
    return mobileOffice;
}

PimService* MobileOfficeHarvesterPrivate::pimService() const
{
    QMutexLocker locker(&mutex);
    return pim;
}

void MobileOfficeHarvesterPrivate::purge(ContextDatabase* db)
{
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Starting purge transaction...";
    db->transaction();
    // A negative count means the query itself failed. It then counts as a failed purge, and
    // nothing is removed.
    const int statistics = db->count<Statistic>();
    bool removed = statistics >= 0;
    if (statistics > PurgeLimit) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Purging old records...";
        // Removes all but a tenth, taken from the front: with 60000 rows, 60000 - 6000 = 54000 go
        // and 6000 stay. Integer division rounds the kept part down, so 50001 rows leave 5000.
        removed = db->removeFirst<Statistic>(statistics - statistics / 10);
    }
    if (!removed)
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not purge the call statistics:" << db->lastError();
    // commit() stands first in the condition so that it runs even after a failed removal; the
    // other way round, the short circuit would leave the transaction open for the harvest that
    // follows.
    const bool committed = db->commit() && removed;
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Done:" << committed;
    if (!committed)
        qCWarning(lcKovContext) << Q_FUNC_INFO << "An error occured while purging.";
    // Stays false after a failure, so the next checkAllCalls() tries the purge again.
    purged = committed;
}

void MobileOfficeHarvesterPrivate::writeFailed(ContextDatabase* db, const QString& what)
{
    qCWarning(lcKovContext).noquote() << Q_FUNC_INFO << what + QLatin1String(":") << db->lastError();
    // Only marks the batch and rolls nothing back. checkAllCalls() clears the flag before a batch
    // and reads it after the commit. Call this directly after the failed operation, since the
    // message takes the database's last error.
    harvestFailed = true;
}

void MobileOfficeHarvesterPrivate::link(ContextDatabase* db, qint64 contactId, qint64 numberId)
{
    // The contact is the parent and the number the child. The same object serves as the search
    // pattern for the count and as the row to insert.
    EntityRelationship link;
    link.setId(contactId);
    link.setChildId(numberId);
    // A link there already is no failure; any other refusal is.
    const int existing = db->count<EntityRelationship>(link);
    // Three outcomes: a negative count is a failed query, 0 means the link has to be inserted, and
    // anything above leaves the database as it is.
    if (existing < 0)
        writeFailed(db, QStringLiteral("Could not look up the link of contact %1 to phone number %2").arg(contactId).arg(numberId));
    else if (existing == 0 && !db->insert(link, &EntityRelationship::staticMetaObject))
        writeFailed(db, QStringLiteral("Could not insert reletionship of contact %1 to phone number %2").arg(contactId).arg(numberId));
}

void MobileOfficeHarvesterPrivate::addBluetoothAddress(ContextDatabase* db, const PhoneNumber& stored,
                                                       const QByteArray& address)
{
    QList<QByteArray> addresses = stored.getBluetoothAddresses();
    // Stopping here for a known address spares a write for each further call over the same phone.
    if (address.isEmpty() || addresses.contains(address))
        return;
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Add new bluetooth address" << address.toHex() << "to phone number"
             << stored.phoneNumber();
    PhoneNumber copy(stored);
    addresses.append(address);
    copy.setBluetoothAddresses(addresses);
    if (!db->update(copy, &PhoneNumber::staticMetaObject))
        writeFailed(db, QStringLiteral("Could not update phone number %1 to add bluetooth address %2")
                            .arg(stored.phoneNumber(), QString::fromLatin1(address.toHex())));
}

void MobileOfficeHarvesterPrivate::createEntityRelationship(Contact const& contact, PhoneNumber const& phoneNumber,
                                                            QByteArray address)
{
    ContextDatabase* db = database();
    // A contact with id 0 has no row to link to, for instance one whose insert gave it no id.
    if (!db || contact.id() == 0)
        return;
    const QList<PhoneNumber> stored = ContactLookup::findPhoneNumbers(db, phoneNumber);
    if (stored.isEmpty()) {
        PhoneNumber copy(phoneNumber);
        // The new number starts with this call's device as its only address, so
        // addBluetoothAddress() is not needed on this path.
        copy.setBluetoothAddresses(addressesOf(address));
        if (!db->insert(copy, &PhoneNumber::staticMetaObject)) {
            writeFailed(db, QStringLiteral("Could not insert phone number ") + phoneNumber.phoneNumber());
            return;
        }
        // Uses the id of the copy, because the copy is what was inserted; the caller's phoneNumber
        // is const and does not receive the new id.
        link(db, contact.id(), copy.id());
        return;
    }
    for (const PhoneNumber& number : stored) {
        // The lookup's results are checked once more with the address book's own comparison, so
        // that a contact is linked only to numbers which that comparison takes as equal.
        if (!PimPhoneNumber::comparePhoneNumbers(number.phoneNumber(), phoneNumber.phoneNumber()))
            continue;
        link(db, contact.id(), number.id());
        addBluetoothAddress(db, number, address);
    }
}

void MobileOfficeHarvesterPrivate::updateContextDatabase(Call const& call)
{
    ContextDatabase* db = database();
    PimService* service = pimService();
    // Both are needed: the database to write to and the address book for the number's type.
    if (!db || !service)
        return;
    PhoneNumber phoneNumber(call.phoneNumber);
    const int type = service->phoneType(call.phoneNumber);
    // A number without a type gets neither a row nor a statistic. This does not count as a failed
    // write, so the call is not harvested again because of it.
    if (type == -1) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "No phone type found for phone number:" << call.phoneNumber;
        return;
    }
    phoneNumber.setPhoneType(storedPhoneType(type));

    const QList<PhoneNumber> stored = ContactLookup::findPhoneNumbers(db, phoneNumber);
    // Numbers that synchronizeWithPim() has just stored are found here. This branch takes the ones
    // it left out, such as the number of a contact without names.
    if (stored.isEmpty()) {
        phoneNumber.setBluetoothAddresses(addressesOf(call.deviceAddress));
        if (!db->insert(phoneNumber, &PhoneNumber::staticMetaObject)) {
            writeFailed(db, QStringLiteral("Could not insert phone number ") + phoneNumber.phoneNumber());
            return;
        }
        // The statistic refers to the number by the id the insert has set on the object. No search
        // for an earlier statistic is needed, as the number's row is new; a second call of the
        // same number in this batch takes the loop below.
        if (phoneNumber.id() != 0) {
            Statistic statistic;
            statistic.setId(phoneNumber.id());
            statistic.setLastAccess(call.dateTime);
            statistic.setRejected(false);
            if (!db->insert(statistic, &Statistic::staticMetaObject))
                writeFailed(db, QStringLiteral("Could not insert statistic for phone number ") + phoneNumber.phoneNumber());
        }
        return;
    }
    for (const PhoneNumber& number : stored) {
        Statistic statistic;
        statistic.setId(number.id());
        statistic.setLastAccess(call.dateTime);
        statistic.setRejected(false);
        // The same call seen again finds its row.
        const int seen = db->count<Statistic>(statistic);
        // This check makes a repeated harvest harmless: after a batch that committed with some
        // writes failed, the statistics already stored are found and not doubled. A failed count
        // is reported like a failed insert, and the loop goes on to the address.
        if (seen < 0 || (seen == 0 && !db->insert(statistic, &Statistic::staticMetaObject)))
            writeFailed(db, QStringLiteral("Could not insert statistic for phone number ") + number.phoneNumber());
        // Done for each call, because synchronizeWithPim() keeps only the last device per number.
        // If a number was called over phone A and then phone B, A is added to the number here.
        addBluetoothAddress(db, number, call.deviceAddress);
    }
}

// The base takes over the private object and has to be built before d, which reads it back from
// there. The cast holds because the object handed over is of exactly that type.
MobileOfficeHarvester::MobileOfficeHarvester()
    : QObject(nullptr)
    , AbstractHarvester(*new MobileOfficeHarvesterPrivate(this))
    , d(static_cast<MobileOfficeHarvesterPrivate*>(AbstractHarvesterPrivate::get(this)))
{
}

MobileOfficeHarvester::~MobileOfficeHarvester()
{
    // The private object and its mutex are still alive here, since the base that owns them is
    // destroyed after this body.
    unsubscribeFromMobileOffice();
    unsubscribeFromPim();
}

void MobileOfficeHarvester::initialize()
{
    // The address book is watched first. subscribeToPim() relies on that: it leaves the first
    // check to subscribeToMobileOffice() when the call lists are registered but not yet taken.
    ServiceFactory::watch<PimService>(this, [this] { subscribeToPim(); });
    ServiceFactory::watch<MobileOfficeController>(this, [this] { subscribeToMobileOffice(); });
}

ContextManager::HarvesterType MobileOfficeHarvester::id() const
{
    return ContextManager::HarvesterMobileOffice;
}

void MobileOfficeHarvester::subscribeToMobileOffice()
{
    qCDebug(lcKovContext) << Q_FUNC_INFO;
    auto* service = qobject_cast<MobileOfficeController*>(
        ServiceFactory::instanceOf(MobileOfficeController::staticMetaObject.className()));
    {
        QMutexLocker locker(&d->mutex);
        // Without this, taking the same service twice would double its connections, and each
        // update of the calls would run the check twice.
        if (d->mobileOffice)
            disconnect(d->mobileOffice, nullptr, this, nullptr);
        d->mobileOffice = service;
        if (!service)
            return;
        connect(service, &MobileOfficeController::callsUpdated, this, &MobileOfficeHarvester::checkAllCalls);
        // Direct: the pointer is cleared in whichever thread destroys the service.
        connect(service, &QObject::destroyed, this, &MobileOfficeHarvester::unsubscribeFromMobileOffice,
                Qt::DirectConnection);
    }
    // Runs outside the block above because checkAllCalls() takes the same mutex through
    // mobileOfficeService(); a non-recursive mutex still held here would deadlock.
    checkAllCalls();
}

void MobileOfficeHarvester::unsubscribeFromMobileOffice()
{
    QMutexLocker locker(&d->mutex);
    // The pointer can still be used while the service is being destroyed, because QObject emits
    // destroyed() before its own part is gone.
    if (d->mobileOffice)
        disconnect(d->mobileOffice, nullptr, this, nullptr);
    d->mobileOffice = nullptr;
}

void MobileOfficeHarvester::subscribeToPim()
{
    qCDebug(lcKovContext) << Q_FUNC_INFO;
    auto* service = qobject_cast<PimService*>(ServiceFactory::instanceOf(PimService::staticMetaObject.className()));
    {
        QMutexLocker locker(&d->mutex);
        if (d->pim)
            disconnect(d->pim, nullptr, this, nullptr);
        d->pim = service;
        if (!service)
            return;
        connect(service, &PimService::deviceDataLoaded, this, &MobileOfficeHarvester::checkAllCalls);
        // Direct for the same reason as with the mobile office: a queued call would leave the
        // pointer set after the object is gone.
        connect(service, &QObject::destroyed, this, &MobileOfficeHarvester::unsubscribeFromPim,
                Qt::DirectConnection);
    }
    // The address book comes first at start-up. Call lists that are registered but not yet
    // subscribed to are checked when the subscription comes; only where there are none does the
    // check go ahead now, and say what is missing.
    if (!d->mobileOfficeService()
        && ServiceFactory::instanceOf(MobileOfficeController::staticMetaObject.className()))
        return;
    checkAllCalls();
}

void MobileOfficeHarvester::unsubscribeFromPim()
{
    QMutexLocker locker(&d->mutex);
    if (d->pim)
        disconnect(d->pim, nullptr, this, nullptr);
    d->pim = nullptr;
}

void MobileOfficeHarvester::checkAllCalls()
{
    qCDebug(lcKovContext) << Q_FUNC_INFO << d->purged;
    MobileOfficeController* office = d->mobileOfficeService();
    if (!office) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "MobileOfficeController not initialized here.";
        Kov::warnMissing(Kov::HostNeed::CallLists, Q_FUNC_INFO);
        return;
    }
    ContextDatabase* db = d->database();
    if (!db)
        return;
    // The purge runs its own transaction and so has to finish before the one for the batch begins.
    // It comes before the calls are looked at, so it also happens when there is nothing new.
    if (!d->purged)
        d->purge(db);

    qCDebug(lcKovContext) << Q_FUNC_INFO << "Fetching calls...";
    const QList<Call> fetched = office->calls();
    qCDebug(lcKovContext) << Q_FUNC_INFO << fetched.size() << "calls fetched";

    PimService* service = d->pimService();
    QList<Call> valid;
    if (service) {
        for (const Call& call : fetched) {
            // Looking the contact up and comparing ids drops calls whose contact the address book
            // does not return. Without an address book the list stays empty, and the check ends
            // below without a report.
            if (call.contactId != 0 && service->contactById(call.contactId).id() == call.contactId)
                valid.append(call);
        }
    }
    qCDebug(lcKovContext) << Q_FUNC_INFO << valid.size() << "valid calls";
    // With three calls fetched and none of them known, nothing is reported; with no calls fetched
    // at all, the empty history is reported as in.
    if (valid == d->calls || valid.isEmpty()) {
        // With the address book there, nothing new means the call history is in; calls of which the
        // address book knows none may still wait for its data.
        if (service && (!valid.isEmpty() || fetched.isEmpty()))
            d->reportHarvested();
        return;
    }

    QList<Call> toProcess = valid;
    // Removes one entry per harvested call. With A and B done and B and C valid, only C is left.
    // If calls have merely vanished from the list, nothing is left, and the empty batch still
    // commits and updates the kept list.
    for (const Call& done : qAsConst(d->calls))
        toProcess.removeOne(done);
    qCDebug(lcKovContext) << Q_FUNC_INFO << toProcess.size() << "calls to process";

    // Cleared before the first write, or a failure in an earlier batch would keep this one from
    // being accepted.
    d->harvestFailed = false;
    db->transaction();
    // Has to come before the loop, so that the numbers of named contacts already exist with their
    // links when the statistics are added.
    synchronizeWithPim(toProcess);
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Entering updateContextDatabase loop";
    for (const Call& call : qAsConst(toProcess))
        d->updateContextDatabase(call);
    // A batch that did not commit is not kept: its calls are harvested again at the next check.
    if (!db->commit()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not store the calls; they are harvested again at the next check:"
                                << db->lastError();
        return;
    }
    // What was written stays (each entity whole); the calls whose rows are missing are harvested
    // again, and the harvest is not reported as in.
    if (d->harvestFailed) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Writes of the calls failed; they are harvested again at the next check.";
        return;
    }
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Done";
    // Reached only when the commit and all writes succeeded; the returns above leave the old list,
    // which makes the same calls due again. The whole valid list is kept, not just the new calls,
    // as the next check compares against it.
    d->calls = valid;
    d->reportHarvested();
}

namespace {

// Adds the address to the stored contact's list unless it is there already or unknown (empty);
// false when the update failed.
bool addBluetoothAddress(ContextDatabase* db, const Contact& existing, const QByteArray& address)
{
    QList<QByteArray> addresses = existing.getBluetoothAddresses();
    // Nothing to add counts as success, so the callers report only a failed update.
    if (address.isEmpty() || addresses.contains(address))
        return true;
    Contact copy(existing);
    addresses.append(address);
    copy.setBluetoothAddresses(addresses);
    return db->update(copy, &Contact::staticMetaObject);
}

QString contactForLog(const Contact& contact)
{
    QString text;
    // The temporary stream is destroyed at the end of this statement, which completes the text
    // before it is returned.
    QDebug(&text).nospace() << contact;
    return text;
}

} // namespace

void MobileOfficeHarvester::synchronizeWithPim(QList<Call> calls)
{
    qCDebug(lcKovContext) << Q_FUNC_INFO;
    ContextDatabase* db = d->database();
    PimService* service = d->pimService();
    if (!db || !service)
        return;

    // The last call of a number decides its device and contact.
    QMap<QString, QPair<QByteArray, PimContact>> numbersToContacts;
    // Inserting an existing key replaces its value, so a number called over phone A and then phone
    // B keeps B and the contact of the later call.
    for (const Call& call : qAsConst(calls))
        numbersToContacts.insert(call.phoneNumber, qMakePair(call.deviceAddress, service->contactById(call.contactId)));
    qCDebug(lcKovContext) << Q_FUNC_INFO << "|numbersToContacts| =" << numbersToContacts.size();

    for (auto it = numbersToContacts.constBegin(); it != numbersToContacts.constEnd(); ++it) {
        const QString& number = it.key();
        const QByteArray& address = it.value().first;
        const PimContact& pimContact = it.value().second;

        PhoneNumber phoneNumber(number);
        const int type = pimContact.phoneType(number);
        // The number is only left without a contact here; updateContextDatabase() asks the address
        // book itself for a type and may still store it.
        if (type == -1) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "No phone type found for phone number:" << number;
            continue;
        }
        phoneNumber.setPhoneType(storedPhoneType(type));

        // A contact without names cannot be told from any other; its number is still counted.
        if (pimContact.firstName().isEmpty() && pimContact.lastName().isEmpty()) {
            qCDebug(lcKovContext) << Q_FUNC_INFO << "Contact without names is not linked:" << pimContact.id();
            continue;
        }

        Contact contact;
        contact.setFirstName(pimContact.firstName());
        contact.setLastName(pimContact.lastName());

        bool linked = false;
        // Looks first among the contacts already linked to this number, which settles the usual
        // case of a known caller without a search by name.
        const auto linkedRows = db->find(phoneNumber, &Contact::staticMetaObject, false);
        for (const auto& row : linkedRows) {
            const Contact existing(row);
            if (existing == contact) {
                // Linked already; a phone seen for the first time is still recorded.
                if (!addBluetoothAddress(db, existing, address))
                    d->writeFailed(db, QStringLiteral("Could not add bluetooth address %1 to contact %2")
                                           .arg(QString::fromLatin1(address.toHex()), contactForLog(existing)));
                linked = true;
                break;
            }
        }
        // The link exists, so only the number's own address may be missing, and
        // updateContextDatabase() adds that.
        if (linked)
            continue;

        const QList<Contact> stored = ContactLookup::contactsNamed(db, contact.firstName(), contact.lastName());
        if (stored.isEmpty()) {
            contact.setBluetoothAddresses(addressesOf(address));
            // The contact needs its row before it can be linked: createEntityRelationship() uses
            // the id the insert has set and does nothing when it is 0.
            if (db->insert(contact, &Contact::staticMetaObject))
                d->createEntityRelationship(contact, phoneNumber, address);
            else
                d->writeFailed(db, QStringLiteral("Could not insert contact ") + contactForLog(contact));
            continue;
        }
        // Names need not be unique. If two stored contacts share both names, each gets the address
        // and a link to the number, since nothing here tells them apart.
        for (const Contact& existing : stored) {
            if (!addBluetoothAddress(db, existing, address))
                d->writeFailed(db, QStringLiteral("Could not add bluetooth address %1 to contact %2")
                                       .arg(QString::fromLatin1(address.toHex()), contactForLog(existing)));
            d->createEntityRelationship(existing, phoneNumber, address);
        }
    }
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Done";
}
