// The statement cache and the stepping of statements through SQLite's C API.
#include "contextdatabase/entity.h"
#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/entityproperties_p.h"
#include "contextdatabase/private/logging_p.h"
#include "contextdatabase/private/sqlquerybuilder_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMetaProperty>
#include <QSqlError>
#include <QVarLengthArray>

#include <sqlite3.h>

namespace {

// Keeps a connection's prepared SQLite statements under a key and runs them through the C API: a
// text is prepared on the first request for its key, and later requests get the same statement.
// Values go from an entity's properties through readValues(), which marks the set ones in bit
// masks, to bindValues(), which puts them on the parameters that cachedStatement() looked up when
// preparing. The functions that step a statement here also reset it, so that it can be bound and
// stepped again. beginRead() and endRead() must be paired on one thread; they share the
// connection's depth counter and its note of a transaction they opened.
const char* const SavepointName = "KovContextEntityWrite";

// Binds a value as the SQL driver binds it, so that stored texts compare equal.
// Binds text. The database keeps UTF-8, which SQLite would make of text bound in UTF-16 at every
// bind; names and numbers are mostly ASCII, whose UTF-8 is one byte a character and is bound as
// such. Other text goes to SQLite's own conversion, so that what is stored stays what it was.
void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const int size = text.size();
    // Up to 256 characters stay on the stack; a longer text makes the array allocate.
    QVarLengthArray<char, 256> ascii(size);
    const QChar* const chars = text.constData();
    for (int i = 0; i < size; ++i) {
        const ushort unit = chars[i].unicode();
        // One unit of 0x80 or more gives up the ASCII copy: "Zoë" copies two characters, meets
        // 0xEB and is then bound whole as UTF-16, 6 bytes long.
        if (unit >= 0x80) {
            sqlite3_bind_text16(statement, index, text.utf16(), size * int(sizeof(ushort)), SQLITE_TRANSIENT);
            return;
        }
        ascii[i] = char(unit);
    }
    // SQLite must take its own copy here, because the array is gone once this returns and the
    // statement is stepped later.
    sqlite3_bind_text(statement, index, ascii.constData(), size, SQLITE_TRANSIENT);
}

// A text column: ASCII read as it is, other text through SQLite's conversion (as it was bound).
QString columnText(sqlite3_stmt* statement, int column)
{
    // The text is asked for before its size, so that the byte count is that of the UTF-8 form.
    const char* const bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    for (int i = 0; i < size; ++i) {
        // Asking for UTF-16 may invalidate `bytes`, so the loop must not go on after it; the whole
        // value is returned from the converted form.
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(statement, column)),
                           sqlite3_column_bytes16(statement, column) / int(sizeof(QChar)));
    }
    // Every byte is below 0x80 here, where Latin-1 and UTF-8 agree. The explicit size keeps zero
    // bytes inside the text.
    return QString::fromLatin1(bytes, size);
}

void bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    // Comes before the switch because a null variant still has a type: a null Int would otherwise
    // be bound as 0.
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
        // Booleans are bound as 0 or 1, so they come back from columnValue() as integers.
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
    // Date and time become ISO 8601 text with milliseconds; reading the column gives a string, not
    // a QDateTime.
    case QMetaType::QDateTime:
        bindText(statement, index, value.toDateTime().toString(Qt::ISODateWithMs));
        break;
    default: {
        bindText(statement, index, value.toString());
        break;
    }
    }
}

} // namespace

// Goes by the storage class of the value in the current row, not by the column's declared type, so
// one column may give different variant types from row to row.
QVariant ContextDatabasePrivate::columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_BLOB:
        // The byte array copies the blob, whose buffer SQLite keeps only until the statement is
        // stepped or reset.
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    case SQLITE_NULL:
        // A null of string type: isNull() holds, and toString() gives an empty text.
        return QVariant(QVariant::String);
    default:
        return QVariant(columnText(statement, column));
    }
}

namespace {

// Prepares into the caller's slot on the first call and reuses it afterwards; `text` matters only
// while the slot is null, so a slot must stay with one text.
bool stepOnce(sqlite3* handle, sqlite3_stmt*& statement, const char* text)
{
    if (!statement
        && sqlite3_prepare_v3(handle, text, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        // Leaves the slot null, so that the next call tries to prepare again. Finalizing a null
        // statement does nothing.
        sqlite3_finalize(statement);
        statement = nullptr;
        return false;
    }
    const int step = sqlite3_step(statement);
    // The step's code is kept first; the reset lets the next call run the statement from its
    // start.
    sqlite3_reset(statement);
    return step == SQLITE_DONE;
}

} // namespace

void ContextDatabasePrivate::beginRead()
{
    const ConnectionPtr connection = connectionState();
    if (!connection || !connection->handle)
        return;
    // Only the outermost call goes on: the first takes the depth from 0 to 1, a nested one from 1
    // to 2 and returns. The depth is raised even if BEGIN then fails, so endRead() is still owed.
    if (connection->readDepth++ > 0)
        return;
    // Inside an open transaction its reads already share one lock. A deferred BEGIN takes the
    // read lock with the first read and keeps it until endRead().
    if (sqlite3_get_autocommit(connection->handle)) {
        // Notes that the transaction is this function's own. In a transaction opened elsewhere the
        // flag stays false, and endRead() leaves that transaction alone.
        connection->readOpen = stepOnce(connection->handle, connection->beginReadStatement, "BEGIN");
        if (!connection->readOpen)
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << sqlite3_errmsg(connection->handle);
    }
}

void ContextDatabasePrivate::endRead()
{
    ConnectionPtr connection;
    {
        // Looks the connection up directly, so that a thread without one just gets a null pointer.
        // The lock covers the lookup only; the pointer copied out is used after it.
        QMutexLocker locker(&connectionsMutex);
        connection = connections.value(QThread::currentThread());
    }
    // A connection closed or replaced in between has nothing left to end.
    if (!connection || !connection->handle || connection->readDepth == 0)
        return;
    // With two nested reads the first call here goes from 2 to 1 and returns; the second reaches 0
    // and ends the transaction.
    if (--connection->readDepth > 0 || !connection->readOpen)
        return;
    connection->readOpen = false;
    // Autocommit is on again if the transaction has already ended, as when SQLite rolled it back
    // after an error; a COMMIT would then fail.
    if (sqlite3_get_autocommit(connection->handle))
        return;
    if (!stepOnce(connection->handle, connection->endReadStatement, "COMMIT")) {
        // Logged before the rollback, which would replace the handle's message.
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << sqlite3_errmsg(connection->handle);
        // A transaction left open would hold the read lock and swallow later writes.
        sqlite3_exec(connection->handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// Gives 0 when the statement cannot be prepared, fails or has no row; callers cannot tell these
// apart.
qint64 ContextDatabasePrivate::lastEntityId(Connection& connection)
{
    Statement* statement = fixedStatement(connection, LastEntityIdStatement);
    if (!statement)
        return 0;
    const qint64 id = sqlite3_step(statement->handle) == SQLITE_ROW ? sqlite3_column_int64(statement->handle, 0) : 0;
    // Without the reset the statement would stay active on its row and keep its read open.
    sqlite3_reset(statement->handle);
    return id;
}

// Steps a statement once and resets it. The bound values survive the reset, so the next user must
// bind every parameter anew.
bool ContextDatabasePrivate::stepWrite(sqlite3* handle, sqlite3_stmt* statement, QSqlError* error)
{
    const int code = sqlite3_step(statement);
    // A row counts as success as well; the rows after it are not fetched.
    const bool done = code == SQLITE_DONE || code == SQLITE_ROW;
    if (!done && error) {
        *error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                           QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(handle))),
                           QSqlError::ConnectionError, QString::number(code));
    }
    sqlite3_reset(statement);
    return done;
}

ContextDatabasePrivate::Statement* ContextDatabasePrivate::fixedStatement(Connection& connection, StatementKind kind)
{
    // The kind alone tells these statements apart. The null class makes cachedStatement() skip the
    // parameter lookup.
    const StatementKey key{kind, nullptr, nullptr, 0, 0, false};
    auto it = connection.statements.find(key);
    if (it != connection.statements.end())
        return &it.value();
    QString text;
    switch (kind) {
    case SavepointStatement:
        text = QStringLiteral("SAVEPOINT %1").arg(QLatin1String(SavepointName));
        break;
    case ReleaseStatement:
        text = QStringLiteral("RELEASE %1").arg(QLatin1String(SavepointName));
        break;
    // ROLLBACK TO undoes the changes but leaves the savepoint in place; it takes a RELEASE to
    // remove it.
    case RollbackToStatement:
        text = QStringLiteral("ROLLBACK TO %1").arg(QLatin1String(SavepointName));
        break;
    case LastEntityIdStatement:
        text = SqlQueryBuilder::lastEntityRowId();
        break;
    // Any other kind leaves the text empty, for which cachedStatement() returns null.
    default:
        break;
    }
    return cachedStatement(connection, key, text, false);
}

// `error` must not be null: a failed preparation writes to it without a test.
bool ContextDatabasePrivate::runFixed(Connection& connection, StatementKind kind, QSqlError* error)
{
    Statement* statement = fixedStatement(connection, kind);
    if (!statement) {
        // What the driver reports when it cannot prepare a statement.
        *error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to execute statement"),
                           QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(connection.handle))),
                           QSqlError::StatementError, QString::number(sqlite3_errcode(connection.handle)));
        return false;
    }
    return stepWrite(connection.handle, statement->handle, error);
}

ContextDatabasePrivate::Statement* ContextDatabasePrivate::writeStatement(Connection& connection,
                                                                          const StatementKey& key,
                                                                          const std::function<QString()>& text,
                                                                          QSqlError* error)
{
    // The text comes as a function so that the SQL is built only when the key is not yet in the
    // table.
    const auto it = connection.statements.find(key);
    if (it != connection.statements.end())
        return &it.value();
    const QString statement = text();
    if (Statement* prepared = statement.isEmpty() ? nullptr : cachedStatement(connection, key, statement, false))
        return prepared;
    // The driver reports why it cannot be prepared, as the log has always read.
    QSqlQuery query(connection.database);
    // Prepares the failed text a second time, through the driver, only to obtain its error.
    if (!statement.isEmpty())
        query.prepare(statement);
    *error = query.lastError();
    return nullptr;
}

// Reads the properties from `begin` up to but not including `end`, and marks the set ones. The
// masks have 64 bits, one for each property index, so `end` may be 64 at most.
bool ContextDatabasePrivate::readValues(const Entity& entity, int begin, int end, bool emptyStringsCount,
                                        Values& values)
{
    if (end > 64)
        return false; // not an entity class
    const EntityProperties& properties = EntityProperties::of(entity.metaObject());
    // Sized by `end`, not by the length of the range, so that a property's own index finds its
    // value. Slots below `begin` are not filled, and their bits stay 0.
    values.values.resize(end);
    values.set = 0;
    values.empty = 0;
    for (int i = begin; i < end; ++i) {
        QVariant& value = values.values[i];
        value = properties.read(&entity, i);
        if (SqlQueryBuilderPrivate::isValueSet(value, emptyStringsCount)) {
            // With properties 1 and 3 set, the mask becomes 2 + 8 = 10.
            values.set |= quint64(1) << i;
            if (value.userType() == QMetaType::QString && value.toString().isEmpty())
                values.empty |= quint64(1) << i;
        }
    }
    return true;
}

// Binds the properties that `bound` itself declares, not the inherited ones. The statement must
// have been cached under the same class, or its parameter list does not fit these indexes.
void ContextDatabasePrivate::bindValues(const Statement& statement, const QMetaObject* bound, const Values& values)
{
    sqlite3_stmt* handle = statement.handle;
    for (int i = bound->propertyOffset(); i < bound->propertyCount(); ++i) {
        // SQLite numbers parameters from 1, so 0 means that the statement does not use this
        // property.
        const int index = statement.parameters.at(i);
        if (index == 0)
            continue;
        // An unset property is bound to NULL explicitly, since a reset keeps old bindings and the
        // previous entity's value would otherwise be used again.
        if (values.set & (quint64(1) << i))
            bindValue(handle, index, values.values.at(i));
        else
            sqlite3_bind_null(handle, index);
    }
}

// Follows bindValues() step by step, but collects the values under the parameter names, colon
// included; an unset property gives an invalid variant.
QMap<QString, QVariant> ContextDatabasePrivate::boundValues(const Statement& statement, const QMetaObject* bound,
                                                            const Values& values)
{
    QMap<QString, QVariant> map;
    for (int i = bound->propertyOffset(); i < bound->propertyCount(); ++i) {
        const int index = statement.parameters.at(i);
        if (index == 0)
            continue;
        const bool set = values.set & (quint64(1) << i);
        map.insert(QString::fromUtf8(sqlite3_bind_parameter_name(statement.handle, index)),
                   set ? values.values.at(i) : QVariant());
    }
    return map;
}

ContextDatabasePrivate::Statement* ContextDatabasePrivate::cachedStatement(Connection& connection,
                                                                           const StatementKey& key,
                                                                           const QString& text, bool logFailure)
{
    auto it = connection.statements.find(key);
    if (it != connection.statements.end())
        return &it.value();
    if (!connection.handle || text.isEmpty())
        return nullptr;
    Statement statement;
    // SQLite takes the length in bytes, two for each UTF-16 unit.
    if (sqlite3_prepare16_v3(connection.handle, text.utf16(), text.size() * int(sizeof(ushort)),
                             SQLITE_PREPARE_PERSISTENT, &statement.handle, nullptr)
        != SQLITE_OK) {
        if (logFailure)
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << sqlite3_errmsg(connection.handle);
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
        // One slot for each property index, inherited ones included: with offset 3 and count 5
        // there are five slots, and 0 to 2 stay 0.
        statement.parameters.fill(0, own->propertyCount());
        for (int i = own->propertyOffset(); i < own->propertyCount(); ++i) {
            const QByteArray name = QByteArray(":") + own->property(i).name();
            // Gives 0 for a name the text does not contain, which bindValues() takes as a sign to
            // skip it.
            statement.parameters[i] = sqlite3_bind_parameter_index(statement.handle, name.constData());
        }
    }
    // Points to the table's entry, not to the local copy, so it is good only as long as that entry
    // is.
    return &connection.statements.insert(key, statement).value();
}
