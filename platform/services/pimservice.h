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
// phone's service does once it has loaded a phone's book. It also indexes the book (by id, and by
// each number's dialled characters), so that every query answers in constant time however large
// the book is: a harvest asks once or twice per call of the phone's list.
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
    // All guarded by dataMutex().
    QList<PimContact> m_contacts;
    QHash<quint16, int> m_indexById;           // id -> first contact with it, in the book's order
    QHash<QString, int> m_typeByNumber;        // PimPhoneNumber::normalized() -> the first type
    QHash<quint16, quint16> m_validatedIds;
};
