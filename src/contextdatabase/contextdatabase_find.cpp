// Finds and counts.
#include "contextdatabase/address.h"
#include "contextdatabase/contact.h"
#include "contextdatabase/email.h"
#include "contextdatabase/entity.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/logging_p.h"
#include "contextdatabase/private/sqlquerybuilder_p.h"

#include <QDebug>

#include <sqlite3.h>

namespace {

const QMetaObject* const EntityClasses[] = {
    &Entity::staticMetaObject,      &Address::staticMetaObject,      &Contact::staticMetaObject,
    &Email::staticMetaObject,       &PhoneNumber::staticMetaObject,  &Relationship::staticMetaObject,
    &EntityRelationship::staticMetaObject, &Statistic::staticMetaObject,
};

} // namespace

ContextDatabasePrivate::Statement* ContextDatabasePrivate::prepareFind(Connection& connection, const Entity& example,
                                                                       const QMetaObject* wanted,
                                                                       bool emptyStringsCount, bool counting)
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
    Values values;
    if (!readValues(example, first, own->propertyCount(), emptyStringsCount, values))
        return nullptr;
    const StatementKey key{counting ? int(CountStatement) : int(SqlQueryBuilder::Find), own, wanted, values.set,
                           values.empty, emptyStringsCount};
    Statement* statement = nullptr;
    auto it = connection.statements.find(key);
    if (it != connection.statements.end()) {
        statement = &it.value();
    } else {
        const QString find = SqlQueryBuilder::build(example, wanted, SqlQueryBuilder::Find, emptyStringsCount);
        if (find.isEmpty())
            return nullptr;
        // Counting keeps find's exact conditions; SQLite flattens the inner query onto its indexes.
        statement = cachedStatement(connection, key,
                                    counting ? QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(find) : find);
    }
    if (!statement)
        return nullptr;
    reset(*statement);
    bindValues(*statement, own, values);
    return statement;
}

QList<QMap<QString, QVariant>> ContextDatabasePrivate::find(const Entity& example, const QMetaObject* wanted,
                                                            bool emptyStringsCount)
{
    QList<QMap<QString, QVariant>> rows;
    const ConnectionPtr connection = connectionState();
    if (!connection)
        return rows;
    Statement* statement = prepareFind(*connection, example, wanted, emptyStringsCount, false);
    if (!statement)
        return rows;
    int step;
    while ((step = stepRead(*statement)) == SQLITE_ROW) {
        QMap<QString, QVariant> row;
        for (int i = 0; i < statement->keys.size(); ++i)
            row.insert(statement->keys.at(i), columnValue(*statement, i));
        rows.append(row);
    }
    if (step != SQLITE_DONE)
        rows.clear(); // a failed execution finds nothing
    reset(*statement);
    return rows;
}

int ContextDatabasePrivate::count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount)
{
    const ConnectionPtr connection = connectionState();
    if (!connection)
        return -1;
    Statement* statement = prepareFind(*connection, example, wanted, emptyStringsCount, true);
    if (!statement)
        return -1;
    const int result = stepRead(*statement) == SQLITE_ROW ? int(columnInt64(*statement, 0)) : -1;
    reset(*statement);
    return result;
}

QString ContextDatabasePrivate::entityTable(const QString& table, const QMetaObject** meta)
{
    SqlQueryBuilderPrivate* builder = SqlQueryBuilderPrivate::instance();
    if (!builder || table.isEmpty())
        return QString();
    for (const QMetaObject* candidate : EntityClasses) {
        const QString partition = builder->entityPartition(candidate);
        if (partition.compare(table, Qt::CaseInsensitive) == 0) {
            if (meta)
                *meta = candidate;
            return partition;
        }
    }
    return QString();
}

QString ContextDatabasePrivate::entityColumn(const QMetaObject* meta, const QString& column)
{
    SqlQueryBuilderPrivate* builder = SqlQueryBuilderPrivate::instance();
    if (!builder || column.isEmpty())
        return QString();
    for (const QString& candidate : builder->entityColumns(meta)) {
        if (candidate.compare(column, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return QString();
}

int ContextDatabasePrivate::count(const QString& table)
{
    if (table.isEmpty())
        return -1;
    const QString name = entityTable(table);
    if (name.isEmpty()) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Not a table of the context database:" << table;
        return -1;
    }
    // Nothing of the SQL module is touched on a closed database: it may be exiting with it.
    const ConnectionPtr connection = connectionState();
    if (!connection)
        return -1;
    QSqlQuery query(connection->database);
    if (!query.prepare(QStringLiteral("SELECT COUNT(*) FROM %1").arg(name)) || !query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}
