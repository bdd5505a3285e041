#pragma once

#include "context/harvesters/private/abstractharvester_p.h"

#include "context/harvesters/mobileofficeharvester.h"

#include "contextdatabase/contact.h"
#include "contextdatabase/phonenumber.h"

#include <QByteArray>
#include <QList>
#include <QMutex>

class ContextDatabase;
class MobileOfficeController;
class PimService;

class MobileOfficeHarvesterPrivate : public AbstractHarvesterPrivate
{
public:
    explicit MobileOfficeHarvesterPrivate(MobileOfficeHarvester* harvester)
        : AbstractHarvesterPrivate(harvester, nullptr)
        , q(harvester) {}

    static MobileOfficeHarvesterPrivate* get(const MobileOfficeHarvester* harvester) { return harvester->d; }

    // More statistics than this are purged down to the newest tenth.
    static const int PurgeLimit = 50000;

    ContextDatabase* database() const;
    // Tells the manager that the call history is in the context database.
    void reportHarvested() const;
    MobileOfficeController* mobileOfficeService() const;
    PimService* pimService() const;

    void purge(ContextDatabase* database);
    void createEntityRelationship(Contact const& contact, PhoneNumber const& phoneNumber, QByteArray address);
    void updateContextDatabase(Call const& call);
    // Adds the address to the stored number's list unless it is there already or unknown (empty).
    void addBluetoothAddress(ContextDatabase* database, const PhoneNumber& stored, const QByteArray& address);
    // Inserts the link of a contact to a number unless it is there already.
    void link(ContextDatabase* database, qint64 contactId, qint64 numberId);
    // A write of the harvest failed: warns with what was written and the database's reason, and
    // keeps the harvest from counting as done.
    void writeFailed(ContextDatabase* database, const QString& what);

    MobileOfficeHarvester* const q;
    // Guards the two service pointers: a service may be destroyed in another thread.
    mutable QMutex mutex;
    MobileOfficeController* mobileOffice = nullptr;
    PimService* pim = nullptr;
    // The valid calls of the last list that was written.
    QList<Call> calls;
    bool purged = false;
    // A write of the harvest under way failed: its calls are harvested again at the next check.
    bool harvestFailed = false;
};
