// The prepared statements of a connection and their stepping: through SQLite's C API on the SQL
// driver's handle when the driver runs this library's SQLite, otherwise through Qt's SQL layer.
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
#include "contextdatabase/private/entityproperties_p.h"
#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/logging_p.h"
#include "contextdatabase/private/sqlquerybuilder_p.h"
#include "core/private/qtcompat_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMetaProperty>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QVarLengthArray>

#include <cstring>

#include <sqlite3.h>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace {

const char* const SavepointName = "KovContextEntityWrite";

// Forces Qt's SQL layer, whatever SQLite the driver runs.
const char* const QtSqlSwitch = "KOV_CONTEXTDATABASE_QT_SQL";

// Binds a value as the SQL driver binds it, so that stored texts compare equal.
// Binds text. The database keeps UTF-8, which SQLite would make of text bound in UTF-16 at every
// bind; names and numbers are mostly ASCII, whose UTF-8 is one byte a character and is bound as
// such. Other text goes to SQLite's own conversion, so that what is stored stays what it was.
void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const int size = text.size();
    QVarLengthArray<char, 256> ascii(size);
    const QChar* const chars = text.constData();
    for (int i = 0; i < size; ++i) {
        const ushort unit = chars[i].unicode();
        if (unit >= 0x80) {
            sqlite3_bind_text16(statement, index, text.utf16(), size * int(sizeof(ushort)), SQLITE_TRANSIENT);
            return;
        }
        ascii[i] = char(unit);
    }
    sqlite3_bind_text(statement, index, ascii.constData(), size, SQLITE_TRANSIENT);
}

// A text column: ASCII read as it is, other text through SQLite's conversion (as it was bound).
QString columnText(sqlite3_stmt* statement, int column)
{
    const char* const bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    for (int i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(statement, column)),
                           sqlite3_column_bytes16(statement, column) / int(sizeof(QChar)));
    }
    return QString::fromLatin1(bytes, size);
}

void bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime:
        bindText(statement, index, value.toDateTime().toString(Qt::ISODateWithMs));
        break;
    default: {
        bindText(statement, index, value.toString());
        break;
    }
    }
}

// A result column's value as the SQL driver gives it.
QVariant sqliteColumnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    case SQLITE_NULL:
        return Kov::QtCompat::nullVariant(QMetaType::QString);
    default:
        return QVariant(columnText(statement, column));
    }
}

// The value the direct path binds, for Qt's SQL layer, so that both store the same.
QVariant qtBindValue(const QVariant& value)
{
    if (value.isNull())
        return QVariant();
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::Double:
        return QVariant(value.toDouble());
    case QMetaType::QByteArray:
        return QVariant(value.toByteArray());
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toString(Qt::ISODateWithMs));
    default:
        return QVariant(value.toString());
    }
}

// The named parameters of a statement in SQLite's numbering: by first appearance, from 1.
QStringList parameterNames(const QString& text)
{
    QStringList names;
    const auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(':') && i + 1 < text.size() && isNameChar(text.at(i + 1))) {
            int end = i + 1;
            while (end < text.size() && isNameChar(text.at(end)))
                ++end;
            const QString name = text.mid(i, end - i);
            if (!names.contains(name))
                names.append(name);
            i = end - 1;
        }
    }
    return names;
}

// Whether the statements may be stepped through this library's SQLite on the driver's handle;
// decided by the first connection's driver, and reported once when they may not.
bool useDirectPath(const QSqlDriver* driver)
{
    QString reason;
    if (qEnvironmentVariableIntValue(QtSqlSwitch) != 0)
        reason = QStringLiteral("%1 is set").arg(QLatin1String(QtSqlSwitch));
    else
        reason = ContextStatements::foreignSqlite(driver);
    if (reason.isEmpty())
        return true;
    qCWarning(lcKovContextDatabase).noquote() << Q_FUNC_INFO << "Statements go through Qt's SQL layer:" << reason;
    return false;
}

const QMetaObject* const EntityClasses[] = {
    &Entity::staticMetaObject,      &Address::staticMetaObject,      &Contact::staticMetaObject,
    &Email::staticMetaObject,       &PhoneNumber::staticMetaObject,  &Relationship::staticMetaObject,
    &EntityRelationship::staticMetaObject, &Statistic::staticMetaObject,
};

} // namespace

bool ContextStatements::stepOnce(sqlite3* handle, sqlite3_stmt*& statement, const char* text)
{
    if (!statement
        && sqlite3_prepare_v3(handle, text, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
        return false;
    }
    const int step = sqlite3_step(statement);
    sqlite3_reset(statement);
    return step == SQLITE_DONE;
}

int ContextStatements::primaryErrorCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

void ContextStatements::finalizeAll(ContextConnection& connection)
{
    for (const Statement& statement : qAsConst(connection.statements))
        sqlite3_finalize(statement.handle);
    connection.statements.clear();
    sqlite3_finalize(connection.beginReadStatement);
    sqlite3_finalize(connection.endReadStatement);
    connection.beginReadStatement = nullptr;
    connection.endReadStatement = nullptr;
}

sqlite3* ContextStatements::directHandle(const QSqlDatabase& db)
{
    // The first connection's driver decides for the process: every connection's driver comes from
    // the one plugin.
    static const bool direct = useDirectPath(db.driver());
    if (!direct)
        return nullptr;
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QString ContextStatements::foreignSqlite(const QSqlDriver* driver)
{
    if (!driver || qstrcmp(driver->metaObject()->className(), "QSQLiteDriver") != 0)
        return QStringLiteral("the SQL driver is not Qt's SQLite driver");
    if (qstrcmp(driver->handle().typeName(), "sqlite3*") != 0)
        return QStringLiteral("the SQL driver gives no SQLite handle");
#if defined(Q_OS_UNIX)
    // The driver's class lives in its plugin (or in whatever holds it); what that library resolves
    // SQLite's functions to is what the driver runs.
    Dl_info plugin;
    if (!dladdr(driver->metaObject(), &plugin) || !plugin.dli_fname || !*plugin.dli_fname)
        return QStringLiteral("the SQL driver's library cannot be found");
    const QString pluginName = QString::fromLocal8Bit(plugin.dli_fname);
#if defined(RTLD_NOLOAD)
    void* library = dlopen(plugin.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
#else
    void* library = dlopen(plugin.dli_fname, RTLD_LAZY);
#endif
    if (!library)
        return QStringLiteral("the SQL driver's library %1 cannot be opened").arg(pluginName);
    // In the program itself, the lookup would search every library of the process instead.
    void* program = dlopen(nullptr, RTLD_LAZY);
    const bool inProgram = library == program;
    if (program)
        dlclose(program);
    if (inProgram) {
        dlclose(library);
        return QStringLiteral("the SQL driver is built into the program");
    }
    using Text = const char* (*)();
    const auto version = reinterpret_cast<Text>(dlsym(library, "sqlite3_libversion"));
    const auto sourceId = reinterpret_cast<Text>(dlsym(library, "sqlite3_sourceid"));
    QString reason;
    if (!version || !sourceId) {
        // A copy of SQLite built into the plugin does not show its functions.
        reason = QStringLiteral("%1 shows no SQLite of its own or of its libraries").arg(pluginName);
    } else if (version != &sqlite3_libversion || sourceId != &sqlite3_sourceid
               || std::strcmp(sourceId(), sqlite3_sourceid()) != 0) {
        reason = QStringLiteral("%1 runs SQLite %2 (%3), this library SQLite %4 (%5)")
                     .arg(pluginName, QLatin1String(version()), QLatin1String(sourceId()),
                          QLatin1String(sqlite3_libversion()), QLatin1String(sqlite3_sourceid()));
    }
    dlclose(library);
    return reason;
#else
    return QStringLiteral("which SQLite the SQL driver runs cannot be told on this system");
#endif
}

bool ContextStatements::autocommit(ContextConnection& connection)
{
    if (connection.handle)
        return sqlite3_get_autocommit(connection.handle) != 0;
    if (!connection.database.isOpen())
        return true;
    // Qt's SQL layer does not tell. A deferred BEGIN, which takes no lock, succeeds only outside
    // a transaction, and the empty transaction it began commits without touching the file.
    QSqlQuery probe(connection.database);
    if (!probe.exec(QStringLiteral("BEGIN")))
        return false;
    probe.exec(QStringLiteral("COMMIT"));
    return true;
}

void ContextStatements::rollbackOpen(ContextConnection& connection)
{
    if (connection.handle) {
        if (!sqlite3_get_autocommit(connection.handle))
            sqlite3_exec(connection.handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    // Outside a transaction the rollback fails, and changes nothing.
    if (connection.database.isOpen())
        QSqlQuery(connection.database).exec(QStringLiteral("ROLLBACK"));
}

qint64 ContextStatements::lastEntityId(ContextConnection& connection)
{
    Statement* statement = fixed(connection, LastEntityIdStatement);
    if (!statement)
        return 0;
    const qint64 id = stepRead(*statement) == SQLITE_ROW ? columnInt64(*statement, 0) : 0;
    rewind(*statement);
    return id;
}

bool ContextStatements::stepWrite(ContextConnection& connection, Statement& statement, QSqlError* error)
{
    if (!statement.handle) {
        QSqlQuery& query = *statement.query;
        const bool done = query.exec();
        if (!done && error)
            *error = query.lastError();
        query.finish();
        return done;
    }
    const int code = sqlite3_step(statement.handle);
    const bool done = code == SQLITE_DONE || code == SQLITE_ROW;
    if (!done && error) {
        *error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                           QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(connection.handle))),
                           QSqlError::ConnectionError, QString::number(code));
    }
    sqlite3_reset(statement.handle);
    return done;
}

QString ContextStatements::errorText(Statement& statement, int code)
{
    if (statement.handle)
        return QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement.handle)));
    const QString text = statement.query->lastError().text();
    return text.trimmed().isEmpty() ? QString::fromUtf8(sqlite3_errstr(code)) : text;
}

int ContextStatements::stepRead(Statement& statement)
{
    if (statement.handle)
        return sqlite3_step(statement.handle);
    QSqlQuery& query = *statement.query;
    // A failure as SQLite's result code, never one that reads as a row or the end.
    const auto failure = [&query] {
        const int code = primaryErrorCode(query.lastError());
        return code > SQLITE_OK && code < SQLITE_ROW ? code : SQLITE_ERROR;
    };
    if (!query.isActive()) {
        if (!query.exec())
            return failure();
        // The driver names the result columns once the statement has run.
        if (statement.keys.isEmpty()) {
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i)
                statement.keys.append(record.fieldName(i).toLower());
        }
    }
    if (query.next())
        return SQLITE_ROW;
    return query.lastError().isValid() ? failure() : SQLITE_DONE;
}

void ContextStatements::rewind(Statement& statement)
{
    if (statement.handle)
        sqlite3_reset(statement.handle);
    else
        statement.query->finish();
}

QVariant ContextStatements::columnValue(Statement& statement, int column)
{
    return statement.handle ? sqliteColumnValue(statement.handle, column) : statement.query->value(column);
}

qint64 ContextStatements::columnInt64(Statement& statement, int column)
{
    return statement.handle ? sqlite3_column_int64(statement.handle, column)
                            : statement.query->value(column).toLongLong();
}

ContextStatements::Statement* ContextStatements::fixed(ContextConnection& connection, Kind kind,
                                                       QSqlError* error)
{
    QSqlError ignored;
    return write(connection, Key{kind, nullptr, nullptr, 0, 0, false},
                 [kind] {
                     switch (kind) {
                     case SavepointStatement:
                         return QStringLiteral("SAVEPOINT %1").arg(QLatin1String(SavepointName));
                     case ReleaseStatement:
                         return QStringLiteral("RELEASE %1").arg(QLatin1String(SavepointName));
                     case RollbackToStatement:
                         return QStringLiteral("ROLLBACK TO %1").arg(QLatin1String(SavepointName));
                     case LastEntityIdStatement:
                         return SqlQueryBuilder::lastEntityRowId();
                     default:
                         return QString();
                     }
                 },
                 error ? error : &ignored);
}

bool ContextStatements::runFixed(ContextConnection& connection, Kind kind, QSqlError* error)
{
    // A statement that cannot be prepared gives the driver's error, as the log has always read.
    Statement* statement = fixed(connection, kind, error);
    return statement && stepWrite(connection, *statement, error);
}

ContextStatements::Statement* ContextStatements::write(ContextConnection& connection,
                                                       const Key& key,
                                                       const std::function<QString()>& text,
                                                       QSqlError* error)
{
    const auto it = connection.statements.find(key);
    if (it != connection.statements.end())
        return &it.value();
    const QString statement = text();
    if (Statement* prepared = statement.isEmpty() ? nullptr : cached(connection, key, statement, false))
        return prepared;
    // The driver reports why it cannot be prepared, as the log has always read.
    QSqlQuery query(connection.database);
    if (!statement.isEmpty())
        query.prepare(statement);
    *error = query.lastError();
    return nullptr;
}

bool ContextStatements::readValues(const Entity& entity, int begin, int end, bool emptyStringsCount,
                                   Values& values)
{
    if (end > 64)
        return false; // not an entity class
    const EntityProperties& properties = EntityProperties::of(entity.metaObject());
    values.values.resize(end);
    values.set = 0;
    values.empty = 0;
    for (int i = begin; i < end; ++i) {
        QVariant& value = values.values[i];
        value = properties.read(&entity, i);
        if (SqlQueryBuilderPrivate::isValueSet(value, emptyStringsCount)) {
            values.set |= quint64(1) << i;
            if (value.userType() == QMetaType::QString && value.toString().isEmpty())
                values.empty |= quint64(1) << i;
        }
    }
    return true;
}

void ContextStatements::bindValues(const Statement& statement, const QMetaObject* bound, const Values& values)
{
    sqlite3_stmt* handle = statement.handle;
    if (!handle) {
        // By name, only the statement's own parameters: Qt's SQL layer refuses a statement given
        // more values than it has parameters.
        for (int i = bound->propertyOffset(); i < bound->propertyCount(); ++i) {
            if (statement.parameters.at(i) == 0)
                continue;
            const bool set = values.set & (quint64(1) << i);
            statement.query->bindValue(QLatin1Char(':') + QLatin1String(bound->property(i).name()),
                                       set ? qtBindValue(values.values.at(i)) : QVariant());
        }
        return;
    }
    for (int i = bound->propertyOffset(); i < bound->propertyCount(); ++i) {
        const int index = statement.parameters.at(i);
        if (index == 0)
            continue;
        if (values.set & (quint64(1) << i))
            bindValue(handle, index, values.values.at(i));
        else
            sqlite3_bind_null(handle, index);
    }
}

QMap<QString, QVariant> ContextStatements::boundValues(const Statement& statement, const QMetaObject* bound,
                                                       const Values& values)
{
    QMap<QString, QVariant> map;
    for (int i = bound->propertyOffset(); i < bound->propertyCount(); ++i) {
        const int index = statement.parameters.at(i);
        if (index == 0)
            continue;
        const bool set = values.set & (quint64(1) << i);
        map.insert(QLatin1Char(':') + QLatin1String(bound->property(i).name()), set ? values.values.at(i) : QVariant());
    }
    return map;
}

ContextStatements::Statement* ContextStatements::cached(ContextConnection& connection,
                                                        const Key& key,
                                                        const QString& text, bool logFailure)
{
    auto it = connection.statements.find(key);
    if (it != connection.statements.end())
        return &it.value();
    if (text.isEmpty())
        return nullptr;
    Statement statement;
    if (!connection.handle) {
        if (!connection.database.isOpen())
            return nullptr;
        statement.query = std::make_shared<QSqlQuery>(connection.database);
        statement.query->setForwardOnly(true);
        if (!statement.query->prepare(text)) {
            if (logFailure)
                qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << statement.query->lastError().databaseText();
            CallFailure::note(statement.query->lastError().text());
            return nullptr;
        }
        // The result columns' keys come with the first run.
        if (const QMetaObject* own = key.example) {
            const QStringList names = parameterNames(text);
            statement.parameters.fill(0, own->propertyCount());
            for (int i = own->propertyOffset(); i < own->propertyCount(); ++i)
                statement.parameters[i] = names.indexOf(QLatin1Char(':') + QLatin1String(own->property(i).name())) + 1;
        }
        return &connection.statements.insert(key, statement).value();
    }
    if (sqlite3_prepare16_v3(connection.handle, text.utf16(), text.size() * int(sizeof(ushort)),
                             SQLITE_PREPARE_PERSISTENT, &statement.handle, nullptr)
        != SQLITE_OK) {
        if (logFailure)
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << sqlite3_errmsg(connection.handle);
        CallFailure::note(QString::fromUtf8(sqlite3_errmsg(connection.handle)));
        sqlite3_finalize(statement.handle);
        return nullptr;
    }
    // Row maps are keyed by the lower-case column names.
    for (int i = 0; i < sqlite3_column_count(statement.handle); ++i) {
        statement.keys.append(QString(reinterpret_cast<const QChar*>(sqlite3_column_name16(statement.handle, i)))
                                  .toLower());
    }
    // The bound class's own level is bound, as the builder binds it.
    if (const QMetaObject* own = key.example) {
        statement.parameters.fill(0, own->propertyCount());
        for (int i = own->propertyOffset(); i < own->propertyCount(); ++i) {
            const QByteArray name = QByteArray(":") + own->property(i).name();
            statement.parameters[i] = sqlite3_bind_parameter_index(statement.handle, name.constData());
        }
    }
    return &connection.statements.insert(key, statement).value();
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
