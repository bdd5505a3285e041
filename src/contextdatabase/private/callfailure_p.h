#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"

#include <QString>

// Why the calling thread's call on the context database failed, as the part that met the failure
// notes it beside its log line; the facade hands it to the host as the call's last error. The
// first note of a call is kept: later ones are its consequences. Per thread, so that calls of
// other threads never mix in.
class KOVCONTEXTDATABASE_AUTOTEST_EXPORT CallFailure
{
public:
    // Forgets what an earlier call noted: a call begins.
    static void begin();
    // Notes the reason, unless one was noted since begin().
    static void note(const QString& reason);
    // Something was noted since begin().
    static bool pending();
    // What was noted since begin(), and forgets it.
    static QString take();
};
