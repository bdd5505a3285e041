#pragma once

/// \file
/// The connected phones' call lists, in the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include "core/call.h"

#include <QList>

/// The connected phones' call lists, in our stand-in for libKovServices. Include as
/// "services/mobileofficecontroller.h". Built on QueryService (threading, journal, delivery,
/// lifetime). Calls are the core library's ::Call (QueryService::Call is the journal entry).
///
/// calls() may be asked from any thread and is journalled ("calls"); by default the list is
/// empty. setCalls() replaces the list and addCall() appends one call; each then delivers
/// callsUpdated(), as the phone's service does whenever its lists change.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT MobileOfficeController : public QueryService
{
    Q_OBJECT

public:
    /// No calls.
    explicit MobileOfficeController(QObject* parent = nullptr);
    ~MobileOfficeController() override;

    /// The connected phones' call list (journalled as "calls").
    QList<::Call> calls() const;
    /// The journal's calls(name) stay reachable beside the call list.
    using QueryService::calls;

    /// \name Test side
    /// What a test or a demo host sets; each setter takes effect for the calls that follow it.
    ///@{
    /// Replaces the call list and delivers callsUpdated().
    void setCalls(const QList<::Call>& calls);
    /// Appends one call and delivers callsUpdated().
    void addCall(const ::Call& call);

    ///@}
Q_SIGNALS:
    /// The call list changed.
    void callsUpdated();

private:
    QList<::Call> m_calls; // guarded by dataMutex()
};
