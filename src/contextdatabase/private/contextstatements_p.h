#pragma once

#include "contextdatabase/private/sqlquerybuilder_p.h"
#include "contextdatabase/private/statementrunner_p.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class Entity;
class QSqlError;
struct ContextConnection;

// The statements of a connection: prepared once per connection and kept, run by the way the
// connection was given when it opened (StatementRunner), which this class never asks after. Used
// by one thread at a time, the connection's.
class ContextStatements
{
public:
    using Statement = PreparedStatement;

    // Statements of a connection besides the builder's query types (SqlQueryBuilder::QueryType).
    enum Kind {
        CountStatement = SqlQueryBuilderPrivate::CountKind,
        CascadeDeleteStatement, // a typed entity by its id, its rows removed through the cascades
        SavepointStatement, // the savepoint around an entity's write (the writer's texts)
        ReleaseStatement,
        RollbackToStatement,
        LastEntityIdStatement,
        BeginReadStatement,
        EndReadStatement,
    };

    // What a statement depends on: its kind, the classes, the flag and which values are set.
    using Key = SqlQueryBuilderPrivate::StatementKey;
    using Values = SqlQueryBuilderPrivate::Values;

    // One of the connection's fixed statements (a Kind without classes); null, with the driver's
    // error, when it cannot be prepared.
    static Statement* fixed(ContextConnection& connection, Kind kind, QSqlError* error = nullptr);
    // The connection's write statement for `key`, prepared from `text` on its first use; null, with
    // the error as the SQL driver reports it, when it cannot be prepared.
    static Statement* write(ContextConnection& connection, const Key& key, const std::function<QString()>& text,
                            QSqlError* error);
    // A statement run once and not kept (one whose text holds a value, or whose class is too large
    // for a key); null, with the driver's error, when it cannot be prepared.
    static std::unique_ptr<Statement> once(ContextConnection& connection, const QString& text, QSqlError* error);
    // Runs `text` once on the connection's runner, its values bound by name (a statement of the
    // start-up, a pragma, a batch's begin and end); false with the error as the SQL driver gives
    // it. A statement that returns rows runs to its first.
    static bool runText(ContextConnection& connection, const QString& text, QSqlError* error,
                        const QVariantMap& bound = QVariantMap());
    // The values of `column` of every row of `text`, its values bound by name, as texts; false,
    // with the error, when it could not be read to its end.
    static bool readTexts(ContextConnection& connection, const QString& text, int column, QStringList* values,
                          QSqlError* error, const QVariantMap& bound = QVariantMap());
    // Runs the connection's statement for `key` to its end in one call to its runner
    // (StatementRunner::run()), prepared from `text` on its first use and kept: a write without
    // `result`, a read with it. False with the error; `prepared` (when given) tells whether there
    // was a statement to run, kept or prepared now.
    static bool runKept(ContextConnection& connection, const Key& key, const QString& text,
                        const StatementValues& values, StatementResult* result, QSqlError* error,
                        bool* prepared = nullptr);
    // Runs one of the connection's fixed statements; false with the error as the SQL driver gives it.
    static bool runFixed(ContextConnection& connection, Kind kind, QSqlError* error);
    // The id SQLite gave the last entity row, or 0.
    static qint64 lastEntityId(ContextConnection& connection);
    // Finalizes every statement of the connection.
    static void finalizeAll(ContextConnection& connection);

    // Fills in which of the statement's parameters stand for the properties of `bound`'s own level.
    static void mapParameters(Statement& statement, const QMetaObject* bound);
    // The values bound to a statement by placeholder, as the SQL driver lists them.
    static QMap<QString, QVariant> boundValues(const Statement& statement, const QMetaObject* bound,
                                               const Values& values);
    // What is stored of a property's value, either way the statements run, so that stored texts
    // compare equal: integers as 64-bit integers, date-times as ISO text with milliseconds, other
    // values but numbers and bytes as text; null stays null.
    KOVCONTEXTDATABASE_AUTOTEST_EXPORT static QVariant storedValue(const QVariant& value);

    // SQLite's primary result code of a failure the SQL driver reports; -1 when it gives none.
    KOVCONTEXTDATABASE_AUTOTEST_EXPORT static int primaryErrorCode(const QSqlError& error);

    // The canonical table name of an entity class, or empty for any other name.
    static QString entityTable(const QString& table, const QMetaObject** meta = nullptr);
    static QString entityColumn(const QMetaObject* meta, const QString& column);
};
