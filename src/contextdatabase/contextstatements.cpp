// The prepared statements of a connection, kept per connection and run by its statement runner.
#include "contextdatabase/entity.h"
#include "contextdatabase/private/contextstatements_p.h"

#include "contextdatabase/address.h"
#include "contextdatabase/contact.h"
#include "contextdatabase/email.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/relationship.h"
#include "contextdatabase/statistic.h"
#include "contextdatabase/private/contextconnection_p.h"
#include "contextdatabase/private/sqlquerybuilder_p.h"

#include <QMetaProperty>
#include <QSqlError>

namespace {

const QMetaObject* const EntityClasses[] = {
    &Entity::staticMetaObject,      &Address::staticMetaObject,      &Contact::staticMetaObject,
    &Email::staticMetaObject,       &PhoneNumber::staticMetaObject,  &Relationship::staticMetaObject,
    &EntityRelationship::staticMetaObject, &Statistic::staticMetaObject,
};

} // namespace

QVariant ContextStatements::storedValue(const QVariant& value)
{
    return SqlQueryBuilderPrivate::storedValue(value);
}

int ContextStatements::primaryErrorCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

void ContextStatements::finalizeAll(ContextConnection& connection)
{
    connection.statements.clear();
}

qint64 ContextStatements::lastEntityId(ContextConnection& connection)
{
    Statement* statement = fixed(connection, LastEntityIdStatement);
    if (!statement)
        return 0;
    const qint64 id = statement->next() == Statement::RowCode ? statement->int64Value(0) : 0;
    statement->rewind();
    return id;
}

ContextStatements::Statement* ContextStatements::fixed(ContextConnection& connection, Kind kind,
                                                       QSqlError* error)
{
    QSqlError ignored;
    return write(connection, Key{kind, nullptr, nullptr, 0, 0, false},
                 [kind] {
                     switch (kind) {
                     case LastEntityIdStatement:
                         return SqlQueryBuilder::lastEntityRowId();
                     case BeginReadStatement:
                         // Deferred: takes the read lock with the first read and keeps it to the end.
                         return QStringLiteral("BEGIN");
                     case EndReadStatement:
                         return QStringLiteral("COMMIT");
                     default:
                         return QString();
                     }
                 },
                 error ? error : &ignored);
}

bool ContextStatements::runText(ContextConnection& connection, const QString& text, QSqlError* error,
                                const QVariantMap& bound)
{
    const std::unique_ptr<Statement> statement = once(connection, text, error);
    if (!statement)
        return false;
    for (auto it = bound.constBegin(); it != bound.constEnd(); ++it)
        statement->bind(statement->parameterIndex(it.key().toUtf8()), storedValue(it.value()));
    return statement->run(error);
}

bool ContextStatements::readTexts(ContextConnection& connection, const QString& text, int column,
                                  QStringList* values, QSqlError* error, const QVariantMap& bound)
{
    const std::unique_ptr<Statement> statement = once(connection, text, error);
    if (!statement)
        return false;
    for (auto it = bound.constBegin(); it != bound.constEnd(); ++it)
        statement->bind(statement->parameterIndex(it.key().toUtf8()), storedValue(it.value()));
    int step;
    while ((step = statement->next()) == Statement::RowCode)
        values->append(statement->value(column).toString());
    const bool done = step == Statement::DoneCode;
    if (!done && error)
        *error = statement->stepError(step);
    statement->rewind();
    return done;
}

bool ContextStatements::runKept(ContextConnection& connection, const Key& key, const QString& text,
                                const StatementValues& values, StatementResult* result, QSqlError* error,
                                bool* prepared)
{
    const auto it = connection.statements.constFind(key);
    std::shared_ptr<PreparedStatement> kept = it != connection.statements.constEnd() ? *it : nullptr;
    bool done = false;
    if (!connection.runner)
        *error = QSqlError(QString(), QStringLiteral("No statement to prepare"), QSqlError::StatementError);
    else
        done = connection.runner->run(kept, kept ? QString() : text, values, result, error);
    if (kept && it == connection.statements.constEnd())
        connection.statements.insert(key, kept);
    if (prepared)
        *prepared = kept != nullptr;
    return done;
}

bool ContextStatements::runFixed(ContextConnection& connection, Kind kind, QSqlError* error)
{
    Statement* statement = fixed(connection, kind, error);
    return statement && statement->run(error);
}

ContextStatements::Statement* ContextStatements::write(ContextConnection& connection,
                                                       const Key& key,
                                                       const std::function<QString()>& text,
                                                       QSqlError* error)
{
    const auto it = connection.statements.find(key);
    if (it != connection.statements.end())
        return it->get();
    const QString statement = text();
    std::unique_ptr<Statement> prepared = once(connection, statement, error);
    if (!prepared)
        return nullptr;
    mapParameters(*prepared, key.example);
    return connection.statements.insert(key, std::shared_ptr<Statement>(std::move(prepared)))->get();
}

std::unique_ptr<ContextStatements::Statement> ContextStatements::once(ContextConnection& connection,
                                                                      const QString& text, QSqlError* error)
{
    if (!connection.runner || text.isEmpty()) {
        if (error)
            *error = QSqlError(QString(), QStringLiteral("No statement to prepare"), QSqlError::StatementError);
        return nullptr;
    }
    return connection.runner->prepare(text, error);
}

void ContextStatements::mapParameters(Statement& statement, const QMetaObject* bound)
{
    statement.parameters.clear();
    if (!bound)
        return;
    // The bound class's own level is bound, as the builder binds it.
    statement.parameters.fill(0, bound->propertyCount());
    for (int i = bound->propertyOffset(); i < bound->propertyCount(); ++i)
        statement.parameters[i] = statement.parameterIndex(QByteArray(":") + bound->property(i).name());
}

QMap<QString, QVariant> ContextStatements::boundValues(const Statement& statement, const QMetaObject* bound,
                                                       const Values& values)
{
    QMap<QString, QVariant> map;
    for (int i = bound->propertyOffset(); i < bound->propertyCount() && i < statement.parameters.size(); ++i) {
        if (statement.parameters.at(i) != 0)
            map.insert(QLatin1Char(':') + QLatin1String(bound->property(i).name()), values.values.at(i));
    }
    return map;
}

QString ContextStatements::entityTable(const QString& table, const QMetaObject** meta)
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

QString ContextStatements::entityColumn(const QMetaObject* meta, const QString& column)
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
