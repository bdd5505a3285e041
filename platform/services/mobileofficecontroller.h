// The connected phones' call lists, in our stand-in for libKovServices. Include as
// "services/mobileofficecontroller.h". Built on QueryService (threading, journal, delivery,
// lifetime). Calls are the core library's ::Call (QueryService::Call is the journal entry).
//
// calls() may be asked from any thread and is journalled ("calls"); by default the list is
// empty. setCalls() replaces the list and addCall() appends one call; each then delivers
// callsUpdated(), as the phone's service does whenever its lists change.
#pragma once

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include "core/call.h"

#include <QList>

class KOVSERVICES_EXPORT MobileOfficeController : public QueryService
{
    Q_OBJECT

public:
    explicit MobileOfficeController(QObject* parent = nullptr);
    ~MobileOfficeController() override;

    QList<::Call> calls() const;
    // The journal's calls(name) stay reachable beside the call list.
    using QueryService::calls;

    // Test side.
    void setCalls(const QList<::Call>& calls);
    void addCall(const ::Call& call);

Q_SIGNALS:
    void callsUpdated();

private:
    QList<::Call> m_calls; // guarded by dataMutex()
};
