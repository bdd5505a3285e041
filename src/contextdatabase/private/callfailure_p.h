#pragma once

#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/kovcontextdatabase_export.h"

#include <QString>

class QSqlError;

// A failure as the host learns it: its kind, SQLite's code where SQLite failed (else 0), and
// the text that the log line says too.
struct CallError
{
    ContextDatabase::ErrorKind kind = ContextDatabase::NoError;
    int nativeCode = 0;
    QString text;
};

// Why the calling thread's call on the context database failed, as the part that met the failure
// notes it; the facade hands it to the host as the call's last error. The first note of a call is
// kept: later ones are its consequences. Per thread, so that calls of other threads never mix in.
// refuse() is the one way to log a failure and note it from the same text.
class KOVCONTEXTDATABASE_AUTOTEST_EXPORT CallFailure
{
public:
    // Forgets what an earlier call noted: a call begins.
    static void begin();
    // Notes the reason, unless one was noted since begin().
    static void note(ContextDatabase::ErrorKind kind, const QString& text, int nativeCode = 0);
    // Notes a failure that the SQL layer or SQLite reported: its kind and code from the error's.
    static void note(const QSqlError& error, const QString& text);
    // Logs `text` as a warning after `where` (the caller's Q_FUNC_INFO, which every message of the
    // library begins with) and notes it.
    static void refuse(const char* where, ContextDatabase::ErrorKind kind, const QString& text, int nativeCode = 0);
    static void refuse(const char* where, const QSqlError& error, const QString& text);
    // Something was noted since begin().
    static bool pending();
    // What was noted since begin(), and forgets it.
    static CallError take();

    // SQLite's result code of the error (extended where the runner gives it); 0 when it has none.
    static int nativeCode(const QSqlError& error);
    // The kind of a failure of SQLite's result code (primary or extended).
    static ContextDatabase::ErrorKind kindOf(int nativeCode);
};
