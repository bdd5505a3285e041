#pragma once

#include "context/harvesters/abstractharvester.h"
#include "context/kovcontext_export.h"

#include "core/call.h"

#include <QList>
#include <QObject>

#include <memory>

class MobileOfficeHarvesterPrivate;

// Copies the phone's call history into the context database: for every new call of an
// address-book contact one statistics row per stored number, with the numbers and contacts
// linked. Driven by the mobile office's and the address book's signals, in the thread that owns
// the harvester (the manager's).
class KOVCONTEXT_EXPORT MobileOfficeHarvester : public QObject, public AbstractHarvester
{
    Q_OBJECT

public:
    MobileOfficeHarvester();
    ~MobileOfficeHarvester() override;

    void initialize() override;
    ContextManager::HarvesterType id() const override;

public Q_SLOTS:
    void subscribeToMobileOffice();
    void unsubscribeFromMobileOffice();
    void subscribeToPim();
    void unsubscribeFromPim();
    // Writes the calls that are new since the last successful harvest.
    void checkAllCalls();
    // Stores the contacts of the calls' numbers and links them to the numbers.
    void synchronizeWithPim(QList<Call> calls);

private:
    Q_DISABLE_COPY(MobileOfficeHarvester)
    friend class MobileOfficeHarvesterPrivate;
    std::unique_ptr<MobileOfficeHarvesterPrivate> const d;
};
