#pragma once

#include "context/harvesters/abstractharvester.h"
#include "context/kovcontext_export.h"

#include "core/call.h"

#include <QList>
#include <QObject>

#include <memory>

class MobileOfficeHarvesterPrivate;

/// Copies the phone's call history into the context database.
///
/// For every new call of an address-book contact it writes one statistics row per stored number,
/// with the numbers and contacts linked, through the manager's ContextDatabase. Driven by the
/// mobile office's and the address book's signals, in the thread that owns the harvester (the
/// manager's); the services are not owned. Created and owned by the ContextManager.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT MobileOfficeHarvester final : public QObject, public AbstractHarvester
{
    Q_OBJECT

public:
    /// Creates the harvester without a parent, a manager or services.
    MobileOfficeHarvester();
    /// Disconnects from both services.
    ~MobileOfficeHarvester() override;

    /// Asks the service registry to call subscribeToPim() and subscribeToMobileOffice() (queued, in
    /// the harvester's thread) for the services present now and for each one registered later.
    void initialize() override;
    /// Always ContextManager::HarvesterMobileOffice.
    ContextManager::HarvesterType id() const override;

public Q_SLOTS:
    /// Takes the mobile office registered now (or none), forgetting the one held before, follows
    /// its call list and its destruction, and checks the calls at once when there is one.
    void subscribeToMobileOffice();
    /// Forgets the mobile office and disconnects from it; also called, in the destroying thread,
    /// when the service is destroyed.
    void unsubscribeFromMobileOffice();
    /// Takes the address book registered now (or none), forgetting the one held before, follows its
    /// loaded device data and its destruction, and checks the calls at once when there is one.
    void subscribeToPim();
    /// Forgets the address book and disconnects from it; also called, in the destroying thread,
    /// when the service is destroyed.
    void unsubscribeFromPim();
    /// Writes the calls that are new since the last successful harvest.
    ///
    /// Only calls whose contact id names a contact of the address book count. The calls are written
    /// in one transaction; when it does not commit, or a write of it failed (each logged as a
    /// warning with the database's reason), the harvest is not reported as in and the calls are
    /// harvested again at the next check. Without the mobile office it logs a warning and does nothing; without a
    /// manager it does nothing. The first check with a database purges the statistics down to the
    /// newest tenth when there are more than 50000. Keeps the list of calls last written between
    /// calls.
    void checkAllCalls();
    /// Stores the contacts of the calls' numbers and links them to the numbers.
    ///
    /// The last call of a number decides its contact and phone; contacts are matched by first and
    /// last name, and a contact without names is not stored; a number the contact has no phone type
    /// for is skipped with a warning. Each phone's Bluetooth address is added to the contacts and
    /// numbers it used (an empty device address adds none). Does nothing without a manager or the
    /// address book; a failed write is a warning with the database's reason, and the harvest under
    /// way is then not reported as in.
    void synchronizeWithPim(QList<Call> calls);

private:
    Q_DISABLE_COPY(MobileOfficeHarvester)
    friend class MobileOfficeHarvesterPrivate;
    // The one private object, which the base owns, as this class's own type.
    MobileOfficeHarvesterPrivate* const d;
};
