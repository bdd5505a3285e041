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

// The number a count statement reads; -1, with the reason noted, when it fails.
int readCount(Statements::Statement& statement)
{
    const int step = statement.next();
    const int result = step == Statements::Statement::RowCode ? int(statement.int64Value(0)) : -1;
    if (step != Statements::Statement::RowCode)
        CallFailure::note(statement.errorText(step));
    statement.rewind();
    return result;
}

} // namespace

EntityFinder::EntityFinder(ContextConnections& connections)
    : connections(connections)
{
}

Statements::Statement* EntityFinder::prepareFind(ContextConnection& connection, const Entity& example,
                                                 const QMetaObject* wanted, bool emptyStringsCount, bool counting)
{
    if (!wanted)
        return nullptr;
    // The statement depends on the classes, the flag and which of the example's values are set, so
    // that is its key; the values themselves are bound.
    const QMetaObject* own = example.metaObject();
    // A find of the example's own class compares the columns of its table, which are its own
    // level's properties, and binds that level alone: the base levels' values decide nothing, so
    // they are not read (the QObject level's name goes through Qt's generic property call).
    const int first = wanted == own ? own->propertyOffset() : 0;
    Statements::Values values;
    if (!Statements::readValues(example, first, own->propertyCount(), emptyStringsCount, values)) {
        CallFailure::note(QStringLiteral("%1 has more properties than a find can tell apart").arg(QLatin1String(own->className())));
        return nullptr;
    }
    const Statements::Key key{counting ? int(Statements::CountStatement) : int(SqlQueryBuilder::Find),
                              own,
                              wanted,
                              values.set,
                              values.empty,
                              emptyStringsCount};
    Statements::Statement* statement = nullptr;
    auto it = connection.statements.find(key);
    if (it != connection.statements.end()) {
        statement = it->get();
    } else {
        const QString find = SqlQueryBuilder::build(example, wanted, SqlQueryBuilder::Find, emptyStringsCount);
        if (find.isEmpty())
            return nullptr;
        // Counting keeps find's exact conditions; SQLite flattens the inner query onto its indexes.
        statement = Statements::cached(connection, key,
                                       counting ? QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(find) : find);
    }
    if (!statement)
        return nullptr;
    statement->rewind();
    Statements::bindValues(*statement, own, values);
    return statement;
}

QList<QMap<QString, QVariant>> EntityFinder::find(const Entity& example, const QMetaObject* wanted,
                                                  bool emptyStringsCount)
{
    QList<QMap<QString, QVariant>> rows;
    const ContextConnections::ConnectionPtr connection = connections.current();
    if (!connection)
        return rows;
    Statements::Statement* statement = prepareFind(*connection, example, wanted, emptyStringsCount, false);
    if (!statement) {
        CallFailure::note(QStringLiteral("The find could not be prepared for %1").arg(QLatin1String(wanted ? wanted->className() : "null")));
        return rows;
    }
    int step;
    while ((step = statement->next()) == Statements::Statement::RowCode) {
        QMap<QString, QVariant> row;
        for (int i = 0; i < statement->keys.size(); ++i)
            row.insert(statement->keys.at(i), statement->value(i));
        rows.append(row);
    }
    if (step != Statements::Statement::DoneCode) {
        rows.clear(); // a failed execution finds nothing
        CallFailure::note(statement->errorText(step));
    }
    statement->rewind();
    return rows;
}

int EntityFinder::count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount)
{
    const ContextConnections::ConnectionPtr connection = connections.current();
    if (!connection)
        return -1;
    Statements::Statement* statement = prepareFind(*connection, example, wanted, emptyStringsCount, true);
    if (!statement) {
        CallFailure::note(QStringLiteral("The count could not be prepared for %1").arg(QLatin1String(wanted ? wanted->className() : "null")));
        return -1;
    }
    return readCount(*statement);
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
    QSqlError error;
    Statements::Statement* statement =
        Statements::write(*connection, Statements::Key{Statements::CountStatement, meta, nullptr, 0, 0, false},
                          [&name] { return QStringLiteral("SELECT COUNT(*) FROM %1").arg(name); }, &error);
    if (!statement) {
        CallFailure::note(error.text());
        return -1;
    }
    return readCount(*statement);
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
