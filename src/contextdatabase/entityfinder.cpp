// Finds and counts, and the read transaction around a thread's finds.
#include "contextdatabase/private/entityfinder_p.h"
#include "contextdatabase/entity.h"
#include "contextdatabase/private/contextconnections_p.h"
#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/logging_p.h"
#include "contextdatabase/private/sqlquerybuilder_p.h"

#include <QDebug>
#include <QSqlError>

#include <functional>

namespace {

using Statements = ContextStatements;

// Runs the connection's read for `key` to its end in one call to the connection's runner, which
// prepares it from `text()` on its first use and keeps it; false with the reason noted.
bool runKept(ContextConnection& connection, const Statements::Key& key, const std::function<QString()>& text,
             const StatementValues& values, StatementResult* result, bool* prepared)
{
    QSqlError error;
    *prepared = false;
    if (!connection.runner)
        return false;
    const auto it = connection.statements.constFind(key);
    std::shared_ptr<PreparedStatement> kept = it != connection.statements.constEnd() ? *it : nullptr;
    const QString sql = kept ? QString() : text();
    if (!kept && sql.isEmpty())
        return false; // nothing to find by
    const bool done = connection.runner->run(kept, sql, values, result, &error);
    *prepared = kept != nullptr;
    if (!kept)
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << error.databaseText();
    else if (it == connection.statements.constEnd())
        connection.statements.insert(key, kept);
    if (!done)
        CallFailure::note(error.databaseText().isEmpty() ? error.text() : error.databaseText());
    return done;
}

} // namespace

EntityFinder::EntityFinder(ContextConnections& connections)
    : connections(connections)
{
}

bool EntityFinder::runFind(ContextConnection& connection, const Entity& example, const QMetaObject* wanted,
                           bool emptyStringsCount, StatementResult& result)
{
    const bool counting = !result.rows;
    const char* const what = counting ? "count" : "find";
    const auto unprepared = [&] {
        CallFailure::note(QStringLiteral("The %1 could not be prepared for %2")
                              .arg(QLatin1String(what), QLatin1String(wanted ? wanted->className() : "null")));
        return false;
    };
    if (!wanted)
        return unprepared();
    // The statement depends on the classes, the flag and which of the example's values are set, so
    // that is its key; the values themselves are bound.
    const QMetaObject* own = example.metaObject();
    // A find of the example's own class compares the columns of its table, which are its own
    // level's properties, and binds that level alone: the base levels' values decide nothing, so
    // they are not read (the QObject level's name goes through Qt's generic property call).
    const int first = wanted == own ? own->propertyOffset() : 0;
    Statements::Values values;
    if (!SqlQueryBuilderPrivate::readValues(example, first, own->propertyCount(), emptyStringsCount, values)) {
        CallFailure::note(QStringLiteral("%1 has more properties than a find can tell apart").arg(QLatin1String(own->className())));
        return unprepared();
    }
    const Statements::Key key{counting ? int(Statements::CountStatement) : int(SqlQueryBuilder::Find),
                              own,
                              wanted,
                              values.set,
                              values.empty,
                              emptyStringsCount};
    const auto text = [&] {
        const QString find = SqlQueryBuilder::build(example, wanted, SqlQueryBuilder::Find, emptyStringsCount);
        // Counting keeps find's exact conditions; SQLite flattens the inner query onto its indexes.
        return counting && !find.isEmpty() ? QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(find) : find;
    };
    bool prepared = false;
    if (runKept(connection, key, text, StatementValues{own, values.values.constData()}, &result, &prepared))
        return true;
    return prepared ? false : unprepared();
}

QList<QMap<QString, QVariant>> EntityFinder::find(const Entity& example, const QMetaObject* wanted,
                                                  bool emptyStringsCount)
{
    QList<QMap<QString, QVariant>> rows;
    const ContextConnections::ConnectionPtr connection = connections.current();
    if (!connection)
        return rows;
    StatementResult result;
    result.rows = &rows;
    if (!runFind(*connection, example, wanted, emptyStringsCount, result))
        rows.clear(); // a failed execution finds nothing
    return rows;
}

int EntityFinder::count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount)
{
    const ContextConnections::ConnectionPtr connection = connections.current();
    if (!connection)
        return -1;
    StatementResult result;
    if (!runFind(*connection, example, wanted, emptyStringsCount, result) || !result.found)
        return -1;
    return int(result.first);
}

int EntityFinder::count(const QString& table)
{
    if (table.isEmpty()) {
        CallFailure::note(QStringLiteral("The table's name is empty"));
        return -1;
    }
    const QMetaObject* meta = nullptr;
    const QString name = Statements::entityTable(table, &meta);
    if (name.isEmpty()) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Not a table of the context database:" << table;
        CallFailure::note(QStringLiteral("Not a table of the context database: ") + table);
        return -1;
    }
    // Nothing of the SQL module is touched on a closed database: it may be exiting with it.
    const ContextConnections::ConnectionPtr connection = connections.current();
    if (!connection)
        return -1;
    // One statement per table, kept: the table is one of the entity classes'.
    StatementResult result;
    bool prepared = false;
    if (!runKept(*connection, Statements::Key{Statements::CountStatement, meta, nullptr, 0, 0, false},
                 [&name] { return QStringLiteral("SELECT COUNT(*) FROM %1").arg(name); }, StatementValues(), &result,
                 &prepared)
        || !result.found)
        return -1;
    return int(result.first);
}

void EntityFinder::beginRead()
{
    const ContextConnections::ConnectionPtr connection = connections.current();
    if (!connection)
        return;
    if (connection->readDepth++ > 0)
        return;
    // Inside an open transaction its reads already share one lock. A deferred BEGIN takes the
    // read lock with the first read and keeps it until endRead().
    if (!connection->autocommit())
        return;
    QSqlError error;
    connection->readOpen = Statements::runFixed(*connection, Statements::BeginReadStatement, &error);
    if (!connection->readOpen) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
        CallFailure::note(error.text());
    }
}

void EntityFinder::endRead()
{
    const ContextConnections::ConnectionPtr connection = connections.existing();
    // A connection closed or replaced in between has nothing left to end.
    if (!connection || !connection->database.isOpen() || connection->readDepth == 0)
        return;
    if (--connection->readDepth > 0 || !connection->readOpen)
        return;
    connection->readOpen = false;
    QSqlError error;
    if (!Statements::runFixed(*connection, Statements::EndReadStatement, &error) && !connection->autocommit()) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
        CallFailure::note(error.text());
        // A transaction left open would hold the read lock and swallow later writes.
        connection->rollbackOpen();
    }
}
