// The car maker's service hotlines, in our stand-in for libKovServices. Include as
// "services/hotlineservice.h". Built on QueryService (threading, journal, delivery, lifetime).
//
// Each hotline is a PimContact (its first name is the hotline's name, its first number the one
// to dial). Queries come from any thread and are journalled ("isValidContactId",
// "contactById"). Default answers: no hotlines; isValidContactId() is false and contactById()
// a contact with id 0 for an id that is not a hotline's. setHotlines() replaces the list and
// delivers hotlinesChanged().
#pragma once

#include "services/kovservices_export.h"
#include "services/pimcontact.h"
#include "services/queryservice.h"

#include <QList>

class KOVSERVICES_EXPORT HotlineService : public QueryService
{
    Q_OBJECT

public:
    explicit HotlineService(QObject* parent = nullptr);
    ~HotlineService() override;

    bool isValidContactId(quint16 id) const;
    PimContact contactById(quint16 id) const;

    // Test side.
    void setHotlines(const QList<PimContact>& hotlines);

Q_SIGNALS:
    void hotlinesChanged();

private:
    QList<PimContact> m_hotlines; // guarded by dataMutex()
};
