#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

class QSqlError;
struct QMetaObject;

// One statement prepared on a connection, run as often as its connection's thread likes. Its
// result codes are SQLite's, whichever way it runs: next() gives RowCode, DoneCode or the primary
// code of the failure.
class KOVCONTEXTDATABASE_AUTOTEST_EXPORT PreparedStatement
{
public:
    static constexpr int RowCode = 100;  // SQLITE_ROW
    static constexpr int DoneCode = 101; // SQLITE_DONE

    virtual ~PreparedStatement();

    // The result columns' row-map keys, their names in lower case; filled once the statement runs
    // when the runner cannot tell them before.
    QVector<QString> keys;
    // Per property index of the bound class: the statement's parameter for it (from 1), or 0.
    QVector<int> parameters;

    // The number of the named parameter (":name"), from 1; 0 when the statement has none of that name.
    virtual int parameterIndex(const QByteArray& name) const = 0;
    // Binds `value` to the parameter number `index`; a null value binds SQL null. Values are bound
    // as ContextStatements::storedValue() gives them.
    virtual void bind(int index, const QVariant& value) = 0;
    // Runs a write to its end; false with the error as the SQL driver reports a statement that
    // failed to run.
    virtual bool run(QSqlError* error) = 0;
    // Steps a read to its next row. The statement holds its read until rewind().
    virtual int next() = 0;
    // Why a step failed with `code`, in SQLite's words.
    virtual QString errorText(int code) const = 0;
    // SQLite's code of the failure of a step that gave `code`: the extended one where the way the
    // statement runs tells it.
    virtual int errorCode(int code) const { return code; }
    // The failure of a step that gave `code`, as the SQL driver reports a statement that failed
    // to run, so that the logs read alike.
    QSqlError stepError(int code) const;
    virtual void rewind() = 0;
    // A result column's value of the current row, as the SQL driver gives it.
    virtual QVariant value(int column) const = 0;
    virtual qint64 int64Value(int column) const = 0;
};

// What one run of a statement binds: the values of one class level's own properties, each bound
// to the parameter named after its property (":name"), by property index and already in the form
// they are stored in (ContextStatements::storedValue()); a null value binds SQL null.
struct StatementValues
{
    const QMetaObject* level = nullptr; // none: the statement binds nothing
    const QVariant* values = nullptr;   // at least level->propertyCount() of them
};

// What one run of a read gives back.
struct StatementResult
{
    // Every row, keyed by the lower-case column names; null: the read stops at its first row.
    QList<QMap<QString, QVariant>>* rows = nullptr;
    bool found = false; // a row was read
    qint64 first = 0;   // the first column of the first row, as an integer
};

// The way one connection's statements run, chosen when the connection opens
// (Kov::Backends::createStatementRunner()). The connection's thread uses it; it lives no longer
// than the connection's database handle.
class KOVCONTEXTDATABASE_AUTOTEST_EXPORT StatementRunner
{
public:
    virtual ~StatementRunner();

    // The way's name for the log and the tests: "SQLite" or "Qt SQL".
    virtual QString name() const = 0;
    // `text` prepared once for running many times; null, with the driver's error, when it cannot be.
    virtual std::unique_ptr<PreparedStatement> prepare(const QString& text, QSqlError* error) = 0;
    // Runs a statement to its end in one call, the one loop that steps every kept statement:
    // `statement` is prepared from `text` when it holds none yet (and stays null when that fails),
    // rewound, given `values`, and stepped: a write (no `result`) once, a read to its end with its
    // rows in `result`. False, with the error as the SQL driver reports a statement that failed,
    // when it could not be prepared or run.
    bool run(std::shared_ptr<PreparedStatement>& statement, const QString& text, const StatementValues& values,
             StatementResult* result, QSqlError* error);
    // No transaction is open on the connection (SQLite ends one itself after some failures).
    virtual bool autocommit() = 0;
    // Rolls back the connection's open transaction, if there is one.
    virtual void rollbackOpen() = 0;
};
