#pragma once

/// \file
/// The service hotlines, in the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"
#include "services/pimcontact.h"
#include "services/queryservice.h"

#include <QList>

/// The car maker's service hotlines, in our stand-in for libKovServices. Include as
/// "services/hotlineservice.h". Built on QueryService (threading, journal, delivery, lifetime).
///
/// Each hotline is a PimContact (its first name is the hotline's name, its first number the one
/// to dial). Queries come from any thread and are journalled ("isValidContactId",
/// "contactById"). Default answers: no hotlines; isValidContactId() is false and contactById()
/// a contact with id 0 for an id that is not a hotline's. setHotlines() replaces the list and
/// delivers hotlinesChanged().
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT HotlineService : public QueryService
{
    Q_OBJECT

public:
    /// No hotlines.
    explicit HotlineService(QObject* parent = nullptr);
    ~HotlineService() override;

    /// Whether a hotline has that id.
    bool isValidContactId(quint16 id) const;
    /// The hotline of that id; a contact with id 0 when none has it.
    PimContact contactById(quint16 id) const;

    /// Test side: replaces the hotlines and delivers hotlinesChanged().
    void setHotlines(const QList<PimContact>& hotlines);

Q_SIGNALS:
    /// The hotlines were replaced.
    void hotlinesChanged();

private:
    QList<PimContact> m_hotlines; // guarded by dataMutex()
};
