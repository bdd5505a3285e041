// Writes of entities and of whole tables.
#include "contextdatabase/entity.h"
#include "contextdatabase/private/entitywriter_p.h"
#include "contextdatabase/private/contextconnections_p.h"
#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/logging_p.h"
#include "contextdatabase/private/sqlquerybuilder_p.h"

#include <QDebug>
#include <QMetaProperty>
#include <QSqlError>
#include <QVarLengthArray>

namespace {

using Statements = ContextStatements;

// Every write of an entity of more than one statement runs under this savepoint.
const QString SavepointText = QStringLiteral("SAVEPOINT KovContextEntityWrite");
const QString ReleaseText = QStringLiteral("RELEASE KovContextEntityWrite");
const QString RollbackToText = QStringLiteral("ROLLBACK TO KovContextEntityWrite");

// Runs one of the savepoint's statements.
bool runSavepoint(ContextConnection& connection, Statements::Kind kind, const QString& text, QSqlError* error)
{
    return Statements::runKept(connection, Statements::Key{kind, nullptr, nullptr, 0, 0, false}, text, StatementValues(),
                               nullptr, error);
}

// One of the entity's class levels that has a table: Entity or a class derived from it (QObject's
// level would write nothing, and report success).
bool isEntityLevel(const Entity& entity, const QMetaObject* meta)
{
    return meta && meta->inherits(&Entity::staticMetaObject) && entity.metaObject()->inherits(meta);
}

// Texts that may be unknown and whose NOT NULL column takes the empty text for that, as the file
// has always held it: the phones that delivered an entry (a call list's device address is
// optional). Written as null, the whole entity would be refused.
void storeUnknownTextsEmpty(const QMetaObject* level, Statements::Values& values)
{
    static const char* const OptionalTexts[] = {"sourceDevicesBluetoothAddresses"};
    for (const char* name : OptionalTexts) {
        const int index = level->indexOfProperty(name);
        if (index >= level->propertyOffset() && index < values.values.size() && values.values.at(index).isNull())
            values.values[index] = QVariant(QString(QLatin1String("")));
    }
}

} // namespace

bool EntityWriter::insertOrReplace(ContextConnection& connection, Entity& entity, const QMetaObject* meta,
                                   SqlQueryBuilder::QueryType type)
{
    if (!isEntityLevel(entity, meta)) {
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::InvalidArgument,
                            QStringLiteral("Cannot store %1 as %2: not one of its entity classes")
                              .arg(QLatin1String(entity.metaObject()->className()),
                                   QLatin1String(meta ? meta->className() : "null")));
        return false;
    }

    const bool newEntity = entity.type() != EntityType_None && entity.id() == 0;
    QVarLengthArray<const QMetaObject*, 4> levels;
    for (const QMetaObject* level = meta; level && level != &QObject::staticMetaObject; level = level->superClass()) {
        if (!newEntity && level == &Entity::staticMetaObject)
            break;
        levels.insert(levels.begin(), level);
    }

    // One entity is written all or nothing, also inside the caller's transaction. A single
    // statement is that by itself; more (levels, or the id read back) are guarded by a savepoint.
    const bool guarded = levels.size() > 1 || entity.id() == 0;
    QSqlError error;
    if (guarded && !runSavepoint(connection, Statements::SavepointStatement, SavepointText, &error)) {
        CallFailure::refuse(Q_FUNC_INFO, error, error.text());
        ContextConnections::writeFailed(connection, error);
        return false;
    }
    const qint64 originalId = entity.id();
    auto undo = [&](const QSqlError& error) {
        ContextConnections::writeFailed(connection, error);
        QSqlError rollback;
        if (guarded
            && (!runSavepoint(connection, Statements::RollbackToStatement, RollbackToText, &rollback)
                || !runSavepoint(connection, Statements::ReleaseStatement, ReleaseText, &rollback)))
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << rollback.text();
        entity.setId(originalId);
        return false;
    };

    for (const QMetaObject* level : qAsConst(levels)) {
        // Each level's statement is prepared once per connection and its values bound directly:
        // the builder gives its key and values, and its text when the connection keeps none yet.
        SqlQueryBuilderPrivate::Statement statement =
            SqlQueryBuilderPrivate::statement(entity, level, type, false, false, connection.statements);
        Statements::Values& values = statement.values;
        storeUnknownTextsEmpty(level, values);
        const Statements::Key& key = statement.key;
        if (!Statements::runKept(connection, key, statement.text, StatementValues{level, values.values.constData()},
                                 nullptr, &error)) {
            // The values as the entity gave them.
            const auto kept = connection.statements.value(key);
            SqlQueryBuilderPrivate::readValues(entity, level->propertyOffset(), level->propertyCount(), false, values,
                                               false);
            storeUnknownTextsEmpty(level, values);
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << error.text() << "with the values"
                                            << (kept ? Statements::boundValues(*kept, level, values)
                                                          : QMap<QString, QVariant>());
            CallFailure::note(error, error.text());
            return undo(error);
        }
        if (entity.id() == 0)
            entity.setId(Statements::lastEntityId(connection));
    }

    if (guarded && !runSavepoint(connection, Statements::ReleaseStatement, ReleaseText, &error)) {
        CallFailure::refuse(Q_FUNC_INFO, error, error.text());
        return undo(error);
    }
    return true;
}

bool EntityWriter::queryDatabase(ContextConnection& connection, const Entity& entity, const QMetaObject* meta,
                                 SqlQueryBuilder::QueryType type)
{
    if (entity.id() == 0) {
        QString name;
        QDebug(&name).noquote().nospace() << type;
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::InvalidArgument,
                            QStringLiteral("Cannot execute database query %1 for entity with id 0").arg(name));
        return false;
    }
    if (!isEntityLevel(entity, meta)) {
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::InvalidArgument,
                            QStringLiteral("Cannot act on %1 as %2: not one of its entity classes")
                              .arg(QLatin1String(entity.metaObject()->className()),
                                   QLatin1String(meta ? meta->className() : "null")));
        return false;
    }

    // The statement depends on the query type, the classes and, for a delete by values, which
    // values are set; it is prepared once per connection and the values bound directly.
    const QMetaObject* bindLevel = meta;
    Statements::Key key{type, meta, meta, 0, 0, false};
    Statements::Values values;
    if (type == SqlQueryBuilder::Delete && entity.type() != EntityType_None) {
        // The schema's cascades remove every row that refers to the entity.
        key = Statements::Key{Statements::CascadeDeleteStatement, meta, &Entity::staticMetaObject, 0, 0, false};
    } else if (type == SqlQueryBuilder::Delete) {
        // A delete's conditions are the entity's own columns, so bind those.
        bindLevel = entity.metaObject();
        key.example = bindLevel;
    }
    const bool keyed =
        SqlQueryBuilderPrivate::readValues(entity, bindLevel->propertyOffset(), bindLevel->propertyCount(), false, values);
    if (key.kind == SqlQueryBuilder::Delete)
        key.set = values.set;
    else if (key.kind == SqlQueryBuilder::Update)
        storeUnknownTextsEmpty(bindLevel, values);

    const auto text = [&] {
        if (key.kind != Statements::CascadeDeleteStatement)
            return SqlQueryBuilder::build(entity, meta, type, false);
        const Entity entityKey(entity.id(), EntityType_None);
        return SqlQueryBuilder::build(entityKey, &Entity::staticMetaObject, SqlQueryBuilder::Delete, false);
    };
    QSqlError error;
    const StatementValues bound{bindLevel, values.values.constData()};
    bool done = false;
    if (keyed) {
        done = Statements::runKept(connection, key, connection.statements.contains(key) ? QString() : text(), bound,
                                   nullptr, &error);
    } else if (connection.runner) {
        // A class with more properties than a key tracks gets a statement of its own each time.
        std::shared_ptr<PreparedStatement> unkept;
        done = connection.runner->run(unkept, text(), bound, nullptr, &error);
    }
    if (!done) {
        CallFailure::refuse(Q_FUNC_INFO, error, error.text());
        ContextConnections::writeFailed(connection, error);
        return false;
    }
    return true;
}

QString EntityWriter::removeAllText(const QString& table)
{
    if (table.isEmpty()) {
        CallFailure::note(ContextDatabase::InvalidArgument, QStringLiteral("The table's name is empty"));
        return QString();
    }
    const QString name = Statements::entityTable(table);
    if (name.isEmpty()) {
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::InvalidArgument, QStringLiteral("Not a table of the context database: ") + table);
        return QString();
    }
    return QStringLiteral("DELETE FROM %1").arg(name);
}

QString EntityWriter::removeFirstText(const QString& table, const QString& column, int n)
{
    if (table.isEmpty() || column.isEmpty() || n <= 0) {
        CallFailure::note(ContextDatabase::InvalidArgument,
                          QStringLiteral("Nothing to purge: a table, a column and a number above 0 are needed"));
        return QString();
    }
    const QMetaObject* meta = nullptr;
    const QString name = Statements::entityTable(table, &meta);
    const QString columnName = name.isEmpty() ? QString() : Statements::entityColumn(meta, column);
    if (columnName.isEmpty()) {
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::InvalidArgument,
                            QStringLiteral("Not a column of the context database: %1 %2").arg(table, column));
        return QString();
    }
    // Date-times are stored as written: local times without a suffix, others with "Z" or their
    // offset. Their text order is not time order, so they are ordered by the instant they name.
    QString value = columnName;
    const int property = meta->indexOfProperty(SqlQueryBuilderPrivate::lowerFirst(columnName).toLatin1().constData());
    if (property >= 0 && meta->property(property).userType() == QMetaType::QDateTime) {
        value = QStringLiteral("(CASE WHEN %1 GLOB '*Z' OR %1 GLOB '*[+-][0-9][0-9]:[0-9][0-9]' "
                               "THEN julianday(%1) ELSE julianday(%1, 'utc') END)")
                    .arg(columnName);
    }
    return QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %2 FROM %1 ORDER BY %2 ASC LIMIT 0, %3)")
        .arg(name, value, QString::number(n));
}

bool EntityWriter::runOnce(ContextConnection& connection, const QString& text)
{
    QSqlError error;
    const std::unique_ptr<Statements::Statement> statement = Statements::once(connection, text, &error);
    if (statement && statement->run(&error))
        return true;
    CallFailure::note(error, error.text());
    ContextConnections::writeFailed(connection, error);
    return false;
}
