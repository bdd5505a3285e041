// The phone's address book, in our stand-in for libKovServices. Include as
// "services/pimservice.h". Built on QueryService (threading, journal, delivery, lifetime).
//
// Queries may come from any thread and are journalled under their own names ("contactById",
// "validateId", "phoneType") with their arguments. Default answers: no contacts; contactById()
// of an unknown id is a contact with id 0; validateId() gives the id itself when a contact has
// it, else 0, unless the test mapped the recognised id to another with setValidatedId();
// phoneType() of a number no contact has is -1.
//
// setContacts() replaces the address book and then delivers deviceDataLoaded(device), as the
// phone's service does once it has loaded a phone's book.
#pragma once

#include "services/kovservices_export.h"
#include "services/pimcontact.h"
#include "services/queryservice.h"

#include <QHash>
#include <QList>

class KOVSERVICES_EXPORT PimService : public QueryService
{
    Q_OBJECT

public:
    explicit PimService(QObject* parent = nullptr);
    ~PimService() override;

    PimContact contactById(quint16 id) const;
    quint16 validateId(quint16 id) const;
    // The type of the number in the first contact (in the book's order) that has it; -1 when
    // none has.
    int phoneType(const QString& number) const;

    // Test side.
    void setContacts(const QList<PimContact>& contacts, quint64 device = 0);
    QList<PimContact> contacts() const;
    // validateId(recognised) answers `id` from now on (0 makes it unknown).
    void setValidatedId(quint16 recognised, quint16 id);

Q_SIGNALS:
    void deviceDataLoaded(quint64 device);

private:
    QList<PimContact> m_contacts;            // guarded by dataMutex()
    QHash<quint16, quint16> m_validatedIds;  // guarded by dataMutex()
};
