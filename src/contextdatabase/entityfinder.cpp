// Finds and counts, and the read transaction around a thread's finds.
#include "contextdatabase/private/entityfinder_p.h"
#include "contextdatabase/entity.h"
#include "contextdatabase/private/contextconnections_p.h"
#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/logging_p.h"
#include "contextdatabase/private/sqlquerybuilder_p.h"

#include <QDebug>
#include <QSqlError>

namespace {

using Statements = ContextStatements;

// Runs the connection's read for `key` (see ContextStatements::runKept()); false with the reason
// noted, unless there was nothing to find by.
bool runRead(ContextConnection& connection, const Statements::Key& key, const QString& text,
             const StatementValues& values, StatementResult* result, bool* prepared)
{
    *prepared = false;
    if (text.isEmpty() && !connection.statements.contains(key))
        return false; // nothing to find by
    QSqlError error;
    if (Statements::runKept(connection, key, text, values, result, &error, prepared))
        return true;
    // One that cannot be prepared is the library's fault, and logged; a lock or damage the host's.
    const QString why = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (*prepared)
        CallFailure::note(error, why);
    else
        CallFailure::refuse(Q_FUNC_INFO, error, why);
    return false;
}

} // namespace

bool EntityFinder::runFind(ContextConnection& connection, const Entity& example, const QMetaObject* wanted,
                           bool emptyStringsCount, StatementResult& result)
{
    const bool counting = !result.rows;
    const char* const what = counting ? "count" : "find";
    const auto unprepared = [&] {
        CallFailure::note(ContextDatabase::InvalidArgument, QStringLiteral("The %1 could not be prepared for %2")
                              .arg(QLatin1String(what), QLatin1String(wanted ? wanted->className() : "null")));
        return false;
    };
    if (!wanted)
        return unprepared();
    // The builder gives the statement's key (the classes, the flag and which of the example's
    // values are set), the values to bind, and the text when the connection keeps none yet.
    const SqlQueryBuilderPrivate::Statement statement = SqlQueryBuilderPrivate::statement(
        example, wanted, SqlQueryBuilder::Find, counting, emptyStringsCount, connection.statements);
    if (!statement.keyed) {
        CallFailure::note(ContextDatabase::InvalidArgument, QStringLiteral("%1 has more properties than a find can tell apart")
                              .arg(QLatin1String(example.metaObject()->className())));
        return unprepared();
    }
    bool prepared = false;
    if (runRead(connection, statement.key, statement.text,
                StatementValues{example.metaObject(), statement.values.values.constData()}, &result, &prepared))
        return true;
    return prepared ? false : unprepared();
}

QList<QMap<QString, QVariant>> EntityFinder::find(ContextConnection& connection, const Entity& example,
                                                  const QMetaObject* wanted, bool emptyStringsCount)
{
    QList<QMap<QString, QVariant>> rows;
    StatementResult result;
    result.rows = &rows;
    if (!runFind(connection, example, wanted, emptyStringsCount, result))
        rows.clear(); // a failed execution finds nothing
    return rows;
}

int EntityFinder::count(ContextConnection& connection, const Entity& example, const QMetaObject* wanted,
                        bool emptyStringsCount)
{
    StatementResult result;
    if (!runFind(connection, example, wanted, emptyStringsCount, result) || !result.found)
        return -1;
    return int(result.first);
}

EntityFinder::TableCount EntityFinder::tableCount(const QString& table)
{
    TableCount counted;
    if (table.isEmpty()) {
        CallFailure::note(ContextDatabase::InvalidArgument, QStringLiteral("The table's name is empty"));
        return counted;
    }
    const QString name = Statements::entityTable(table, &counted.meta);
    if (name.isEmpty()) {
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::InvalidArgument, QStringLiteral("Not a table of the context database: ") + table);
        return counted;
    }
    counted.text = QStringLiteral("SELECT COUNT(*) FROM %1").arg(name);
    return counted;
}

int EntityFinder::count(ContextConnection& connection, const TableCount& table)
{
    // One statement per table, kept: the table is one of the entity classes'.
    StatementResult result;
    bool prepared = false;
    if (!runRead(connection, Statements::Key{Statements::CountStatement, table.meta, nullptr, 0, 0, false}, table.text,
                 StatementValues(), &result, &prepared)
        || !result.found)
        return -1;
    return int(result.first);
}

void EntityFinder::beginRead(ContextConnection& connection)
{
    if (connection.readDepth++ > 0)
        return;
    // Inside an open transaction its reads already share one lock. A deferred BEGIN takes the
    // read lock with the first read and keeps it until endRead().
    if (!connection.autocommit())
        return;
    QSqlError error;
    connection.readOpen = Statements::runFixed(connection, Statements::BeginReadStatement, &error);
    if (!connection.readOpen)
        CallFailure::refuse(Q_FUNC_INFO, error, error.text());
}

void EntityFinder::endRead(ContextConnection& connection)
{
    // A connection closed or replaced in between has nothing left to end.
    if (!connection.database.isOpen() || connection.readDepth == 0)
        return;
    if (--connection.readDepth > 0 || !connection.readOpen)
        return;
    connection.readOpen = false;
    QSqlError error;
    if (!Statements::runFixed(connection, Statements::EndReadStatement, &error) && !connection.autocommit()) {
        CallFailure::refuse(Q_FUNC_INFO, error, error.text());
        // A transaction left open would hold the read lock and swallow later writes.
        connection.rollbackOpen();
    }
}
