// The reason a call failed, kept per thread until its facade takes it.
#include "contextdatabase/private/callfailure_p.h"

#include "contextdatabase/private/logging_p.h"

#include <QDebug>
#include <QSqlError>

#include <sqlite3.h>

namespace {

// Empty unless the thread's call in progress failed.
thread_local CallError t_noted;

} // namespace

// Drops a reason that an earlier call on this thread left untaken; note() would otherwise keep it
// in place of the new call's own.
void CallFailure::begin()
{
    t_noted = CallError();
}

void CallFailure::note(ContextDatabase::ErrorKind kind, const QString& text, int nativeCode)
{
    // The first reason wins, as it lies closest to the cause: when ContextConnections::open()
    // refuses with ForeignProcess, the NotOpen that current() notes afterwards is dropped.
    if (t_noted.kind != ContextDatabase::NoError)
        return;
    // NoError marks the empty slot, so a failure stored under it would be invisible to pending()
    // and overwritten by the next note.
    t_noted.kind = kind == ContextDatabase::NoError ? ContextDatabase::StatementError : kind;
    t_noted.nativeCode = nativeCode;
    t_noted.text = text;
}

void CallFailure::note(const QSqlError& error, const QString& text)
{
    const int code = nativeCode(error);
    note(kindOf(code), text, code);
}

// The warning is logged even when note() drops the reason because an earlier one is pending.
void CallFailure::refuse(const char* where, ContextDatabase::ErrorKind kind, const QString& text, int nativeCode)
{
    qCWarning(lcKovContextDatabase).noquote() << where << text;
    note(kind, text, nativeCode);
}

void CallFailure::refuse(const char* where, const QSqlError& error, const QString& text)
{
    qCWarning(lcKovContextDatabase).noquote() << where << text;
    note(error, text);
}

bool CallFailure::pending()
{
    return t_noted.kind != ContextDatabase::NoError;
}

CallError CallFailure::take()
{
    CallError noted;
    std::swap(noted, t_noted);
    return noted;
}

// Gives 0 for a code that is empty, not a number, zero or negative; kindOf() turns that 0 into
// StatementError.
int CallFailure::nativeCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && code > SQLITE_OK ? code : 0;
}

ContextDatabase::ErrorKind CallFailure::kindOf(int nativeCode)
{
    // SQLite's extended codes carry the primary code in the low byte: 2067 (a unique constraint) &
    // 0xff is 19, SQLITE_CONSTRAINT.
    switch (nativeCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ContextDatabase::Busy;
    case SQLITE_CONSTRAINT:
        return ContextDatabase::ConstraintViolation;
    case SQLITE_READONLY:
        return ContextDatabase::ReadOnly;
    case SQLITE_FULL:
        return ContextDatabase::StorageFull;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ContextDatabase::Corrupt;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_NOLFS:
        return ContextDatabase::IoError;
    default:
        return ContextDatabase::StatementError;
    }
}
