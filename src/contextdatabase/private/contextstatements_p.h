#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"

#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVarLengthArray>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class Entity;
class QSqlDriver;
class QSqlError;
struct ContextConnection;

// The statements of a connection: prepared once per connection and kept, stepped through SQLite's
// C API on the handle the SQL driver opened when the driver runs this library's own SQLite
// (decided once per process), otherwise through Qt's SQL layer. Used by one thread at a time,
// the connection's.
class ContextStatements
{
public:
    // A statement prepared once per connection, with its result columns' row-map keys.
    struct Statement
    {
        sqlite3_stmt* handle = nullptr;
        std::shared_ptr<QSqlQuery> query; // in its place when the connection has no handle
        QVector<QString> keys;
        QVector<int> parameters; // per property of the bound class: its parameter, or 0
    };

    // Statements of a connection besides the builder's query types (SqlQueryBuilder::QueryType).
    enum Kind {
        CountStatement = 100,
        CascadeDeleteStatement, // a typed entity by its id, its rows removed through the cascades
        SavepointStatement,
        ReleaseStatement,
        RollbackToStatement,
        LastEntityIdStatement,
        BeginReadStatement, // Qt's SQL layer only: the direct path keeps its own
        EndReadStatement,
    };

    // What a statement depends on: its kind, the classes, the flag and which values are set.
    struct Key
    {
        int kind;                   // a query type or a Kind
        const QMetaObject* example; // the class whose values are bound, or null
        const QMetaObject* wanted;  // the class found or written, or null
        quint64 set;
        quint64 empty;
        bool emptyStringsCount;
        bool operator==(const Key& other) const
        {
            return kind == other.kind && example == other.example && wanted == other.wanted && set == other.set
                && empty == other.empty && emptyStringsCount == other.emptyStringsCount;
        }
    };
    friend uint qHash(const Key& key, uint seed)
    {
        return ::qHash(quintptr(key.example), seed) ^ ::qHash(quintptr(key.wanted), seed) ^ ::qHash(key.set, seed)
            ^ ::qHash(key.empty, seed) ^ uint(key.emptyStringsCount) ^ (uint(key.kind) << 1);
    }

    // An entity's values of a range of its properties, and which of them count as set.
    struct Values
    {
        QVarLengthArray<QVariant, 16> values; // by property index
        quint64 set = 0;
        quint64 empty = 0; // set, and an empty text
    };

    // The connection's statement for `key`, prepared from `text` on its first use; null when it
    // cannot be prepared.
    static Statement* cached(ContextConnection& connection, const Key& key, const QString& text,
                             bool logFailure = true);
    // One of the connection's fixed statements (a Kind without classes); null when it cannot be
    // prepared.
    static Statement* fixed(ContextConnection& connection, Kind kind, QSqlError* error = nullptr);
    // The connection's write statement for `key`, prepared from `text` on its first use; null, with
    // the error as the SQL driver reports it, when it cannot be prepared.
    static Statement* write(ContextConnection& connection, const Key& key, const std::function<QString()>& text,
                            QSqlError* error);
    // Steps one of the connection's fixed statements; false with the error as the SQL driver gives it.
    static bool runFixed(ContextConnection& connection, Kind kind, QSqlError* error);
    // The id SQLite gave the last entity row, or 0.
    static qint64 lastEntityId(ContextConnection& connection);
    // Finalizes every statement of the connection.
    static void finalizeAll(ContextConnection& connection);

    // Reads the entity's properties [begin, end); false when they are too many to track.
    static bool readValues(const Entity& entity, int begin, int end, bool emptyStringsCount, Values& values);
    // Binds the values of the statement's bound class, unset ones as null, as the builder binds them.
    static void bindValues(const Statement& statement, const QMetaObject* bound, const Values& values);
    // The values bound to a statement by placeholder, as the SQL driver lists them.
    static QMap<QString, QVariant> boundValues(const Statement& statement, const QMetaObject* bound,
                                               const Values& values);

    // Steps a write to its end. A failure gives the error as the SQL driver reports a statement that
    // failed to run, so that the logs read as they do through the driver.
    static bool stepWrite(ContextConnection& connection, Statement& statement, QSqlError* error);
    // Steps a read to its next row: SQLITE_ROW, SQLITE_DONE or the failure's result code. The
    // statement holds its read until rewind().
    static int stepRead(Statement& statement);
    // Why a step failed with `code`, in SQLite's words.
    static QString errorText(Statement& statement, int code);
    static void rewind(Statement& statement);
    // A result column's value of the current row as the SQL driver gives it.
    static QVariant columnValue(Statement& statement, int column);
    static qint64 columnInt64(Statement& statement, int column);
    // Steps SQLite's own statement `text`, prepared into `statement` on first use; true when done.
    static bool stepOnce(sqlite3* handle, sqlite3_stmt*& statement, const char* text);

    // SQLite's primary result code of a failure the SQL driver reports; -1 when it gives none.
    static int primaryErrorCode(const QSqlError& error);
    // No transaction is open on the connection (SQLite ends one itself after some failures).
    static bool autocommit(ContextConnection& connection);
    // Rolls back the connection's open transaction, if there is one.
    static void rollbackOpen(ContextConnection& connection);

    // The canonical table name of an entity class, or empty for any other name.
    static QString entityTable(const QString& table, const QMetaObject** meta = nullptr);
    static QString entityColumn(const QMetaObject* meta, const QString& column);

    // The connection's handle for the direct path; null for Qt's SQL layer.
    KOVCONTEXTDATABASE_AUTOTEST_EXPORT static sqlite3* directHandle(const QSqlDatabase& db);
    // Why the driver may not run this library's SQLite; empty when it surely does.
    KOVCONTEXTDATABASE_AUTOTEST_EXPORT static QString foreignSqlite(const QSqlDriver* driver);
};
