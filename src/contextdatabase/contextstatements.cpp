// A connection's statements, from its table of kept statements down to SQLite: the table (kept by
// key, prepared on first use), the one loop that runs a kept statement, and SQLite's own steps on
// the SQL driver's handle. The other back end's steps, through Qt's SQL layer, are in
// statementrunner_qtsql.cpp; backends.cpp chooses between them as a connection opens.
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
#include "contextdatabase/private/statementrunner_p.h"
#include "contextdatabase/private/statementrunner_sqlite_p.h"
#include "core/private/qtcompat_p.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QSqlError>
#include <QVarLengthArray>

#include <sqlite3.h>

namespace {

// Prepares, keeps and runs a connection's SQL statements through its runner, and implements that
// runner for SQLite. ContextStatements finds a statement by key in the connection's table or has
// the runner prepare it; StatementRunner::run() then rewinds it, binds the values and collects
// rows through PreparedStatement's virtual methods, which SqliteStatement turns into SQLite calls.
// Kept statements belong to the table, while those from once() belong to the caller and end with
// its pointer. Errors are read from the database handle, so they have to be fetched before a
// statement is rewound.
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

// The low byte of an extended SQLite code is the primary one: 1299 & 0xff gives 19, a constraint
// failure. An error without a numeric code gives -1.
int ContextStatements::primaryErrorCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

// Drops the table's share of each statement; one that nobody else holds is destroyed at once. This
// has to happen while the database is open, since SQLite refuses a plain close with statements
// left.
void ContextStatements::finalizeAll(ContextConnection& connection)
{
    connection.statements.clear();
}

// Gives 0 both for a failure and for a table without rows.
qint64 ContextStatements::lastEntityId(ContextConnection& connection)
{
    Statement* statement = fixed(connection, LastEntityIdStatement);
    if (!statement)
        return 0;
    // The value is taken before the rewind, which discards the current row.
    const qint64 id = statement->next() == Statement::RowCode ? statement->int64Value(0) : 0;
    statement->rewind();
    return id;
}

ContextStatements::Statement* ContextStatements::fixed(ContextConnection& connection, Kind kind,
                                                       QSqlError* error)
{
    // Stands in for a missing `error`, because write() passes its pointer on.
    QSqlError ignored;
    // The kind alone makes the key; with no class in it, write() maps no parameters.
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
                     // An empty text makes once() refuse the kind and set the error.
                     default:
                         return QString();
                     }
                 },
                 error ? error : &ignored);
}

// Runs a text once without keeping it: the statement is destroyed on return, so this suits SQL
// that is not repeated.
bool ContextStatements::runText(ContextConnection& connection, const QString& text, QSqlError* error,
                                const QVariantMap& bound)
{
    const std::unique_ptr<Statement> statement = once(connection, text, error);
    if (!statement)
        return false;
    // Keys must be spelled as the parameters are in the SQL, colon included, as SQLite looks them
    // up by their full name.
    for (auto it = bound.constBegin(); it != bound.constEnd(); ++it)
        statement->bind(statement->parameterIndex(it.key().toUtf8()), storedValue(it.value()));
    return statement->run(error);
}

// Appends one column of each row to `values` without clearing the list first. After a failure
// midway the rows read so far remain in it, so the result must be checked.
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
    // The error is built before the rewind, while the handle still describes the failed step.
    if (!done && error)
        *error = statement->stepError(step);
    statement->rewind();
    return done;
}

// Runs the statement kept under `key`, preparing it from `text` on the first use. `error` must not
// be null, as it is written without a test.
bool ContextStatements::runKept(ContextConnection& connection, const Key& key, const QString& text,
                                const StatementValues& values, StatementResult* result, QSqlError* error,
                                bool* prepared)
{
    const auto it = connection.statements.constFind(key);
    // A copy of the shared pointer, null when the key is new; run() fills it in by reference.
    std::shared_ptr<PreparedStatement> kept = it != connection.statements.constEnd() ? *it : nullptr;
    bool done = false;
    if (!connection.runner)
        *error = QSqlError(QString(), QStringLiteral("No statement to prepare"), QSqlError::StatementError);
    else
        done = connection.runner->run(kept, kept ? QString() : text, values, result, error);
    // A newly prepared statement is kept even if running it failed, since the preparation still
    // holds for the next values.
    if (kept && it == connection.statements.constEnd())
        connection.statements.insert(key, kept);
    // Lets the caller tell two failures apart: false means that no statement could be prepared,
    // true that a prepared one failed to run.
    if (prepared)
        *prepared = kept != nullptr;
    return done;
}

bool ContextStatements::runFixed(ContextConnection& connection, Kind kind, QSqlError* error)
{
    Statement* statement = fixed(connection, kind, error);
    return statement && statement->run(error);
}

// Returns the kept statement or prepares it; `text` is called only when the key is missing. A
// failure stores nothing, so the next call tries again.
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
    // The table owns the statement and the caller only borrows it, until the entry is removed, as
    // finalizeAll() does.
    return connection.statements.insert(key, std::shared_ptr<Statement>(std::move(prepared)))->get();
}

// Prepares a statement that the caller owns. An empty text or a connection without a runner is
// refused with an error of its own.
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

// Records, for each property that `bound` itself declares, the index of the parameter named after
// it. With offset 2 and count 5, slots 0 and 1 stay 0 and 2 to 4 are looked up.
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
    // The size test covers a statement without a mapping, which gives an empty map instead of a
    // read past the end.
    for (int i = bound->propertyOffset(); i < bound->propertyCount() && i < statement.parameters.size(); ++i) {
        if (statement.parameters.at(i) != 0)
            map.insert(QLatin1Char(':') + QLatin1String(bound->property(i).name()), values.values.at(i));
    }
    return map;
}

// Accepts a name only if it is the table of a class in EntityClasses, and returns the builder's
// spelling, not the caller's. The result can thus be put into SQL text, where a table name cannot
// be a bound parameter. An empty string means no match.
QString ContextStatements::entityTable(const QString& table, const QMetaObject** meta)
{
    SqlQueryBuilderPrivate* builder = SqlQueryBuilderPrivate::instance();
    if (!builder || table.isEmpty())
        return QString();
    for (const QMetaObject* candidate : EntityClasses) {
        const QString partition = builder->entityPartition(candidate);
        if (partition.compare(table, Qt::CaseInsensitive) == 0) {
            // Written only on a match; otherwise the caller's pointer keeps its old value.
            if (meta)
                *meta = candidate;
            return partition;
        }
    }
    return QString();
}

// Does for columns what entityTable() does for tables: case is ignored in the comparison, and the
// builder's spelling is returned.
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

// The one loop that runs a kept statement, whichever back end steps it.

static_assert(PreparedStatement::RowCode == SQLITE_ROW && PreparedStatement::DoneCode == SQLITE_DONE,
              "a statement's result codes are SQLite's");

PreparedStatement::~PreparedStatement() = default;

// Must be called right after the failed step: a back end may take the text and code from the
// connection's latest error, as SqliteStatement does.
QSqlError PreparedStatement::stepError(int code) const
{
    return QSqlError(QStringLiteral("Unable to fetch row"), errorText(code), QSqlError::StatementError,
                     QString::number(errorCode(code)));
}

StatementRunner::~StatementRunner() = default;

// Runs a statement from start to end and leaves it rewound. A null `statement` is prepared from
// `text` and handed back through the reference, even when the run then fails; with a statement
// given, `text` is not looked at.
bool StatementRunner::run(std::shared_ptr<PreparedStatement>& statement, const QString& text,
                          const StatementValues& values, StatementResult* result, QSqlError* error)
{
    if (!statement) {
        if (text.isEmpty()) {
            *error = QSqlError(QString(), QStringLiteral("No statement to prepare"), QSqlError::StatementError);
            return false;
        }
        statement = prepare(text, error);
        if (!statement)
            return false;
    }
    // SQLite refuses to bind to a statement that has been stepped and not reset, so this comes
    // before the binding.
    statement->rewind();
    if (const QMetaObject* level = values.level) {
        // A new statement has no mapping yet. It is made on the first run and reused, so a kept
        // statement must be run with the class it was prepared for.
        if (statement->parameters.size() < level->propertyCount())
            ContextStatements::mapParameters(*statement, level);
        for (int i = level->propertyOffset(); i < level->propertyCount(); ++i) {
            // Index 0 marks a property that the SQL does not use. Null values are bound too,
            // because they replace what the last run left.
            if (const int index = statement->parameters.at(i))
                statement->bind(index, values.values[i]);
        }
    }
    // Without a result to fill, one step is enough, as for a write.
    if (!result)
        return statement->run(error);
    int step;
    while ((step = statement->next()) == PreparedStatement::RowCode) {
        // Only the first row sets these; `first` is its first column as an integer, which is all
        // that a count needs.
        if (!result->found) {
            result->found = true;
            result->first = statement->keys.isEmpty() ? 0 : statement->int64Value(0);
        }
        // A caller that wants no rows is served by the first one, so the rest are not stepped
        // through.
        if (!result->rows)
            break;
        // Keyed by column name, so of two columns with the same name the later one wins.
        QMap<QString, QVariant> row;
        for (int i = 0; i < statement->keys.size(); ++i)
            row.insert(statement->keys.at(i), statement->value(i));
        result->rows->append(row);
    }
    // Ending on a row is a success only when the loop stopped there by choice. Any other code is
    // an error, and rows appended before it stay in the list.
    const bool done = step == PreparedStatement::DoneCode || (step == PreparedStatement::RowCode && !result->rows);
    if (!done)
        *error = statement->stepError(step);
    // Also needed after stopping early: a statement left on a row would keep its read open.
    statement->rewind();
    return done;
}

// SQLite's own steps, on the SQL driver's handle.

namespace {

// Binds text. The database keeps UTF-8, which SQLite would make of text bound in UTF-16 at every
// bind; names and numbers are mostly ASCII, whose UTF-8 is one byte a character and is bound as
// such. Other text goes to SQLite's own conversion, so that what is stored stays what it was.
void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const int size = text.size();
    // The array has room for 256 characters before it needs the heap.
    QVarLengthArray<char, 256> ascii(size);
    const QChar* const chars = text.constData();
    for (int i = 0; i < size; ++i) {
        const ushort unit = chars[i].unicode();
        // A single non-ASCII unit sends the whole text the other way, and the characters copied so
        // far are dropped.
        if (unit >= 0x80) {
            sqlite3_bind_text16(statement, index, text.utf16(), size * int(sizeof(ushort)), SQLITE_TRANSIENT);
            return;
        }
        ascii[i] = char(unit);
    }
    // SQLite copies the bytes, as the array does not outlive this call.
    sqlite3_bind_text(statement, index, ascii.constData(), size, SQLITE_TRANSIENT);
}

// A text column: ASCII read as it is, other text through SQLite's conversion (as it was bound).
QString columnText(sqlite3_stmt* statement, int column)
{
    // Fetched before the size, which then counts UTF-8 bytes.
    const char* const bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    for (int i = 0; i < size; ++i) {
        // Returns at once, since the conversion to UTF-16 may invalidate `bytes`.
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(statement, column)),
                           sqlite3_column_bytes16(statement, column) / int(sizeof(QChar)));
    }
    return QString::fromLatin1(bytes, size);
}

// Owns one SQLite statement and finalizes it on destruction; the database handle is only borrowed,
// to read errors from. Copying is disabled because two copies would finalize the same statement.
class SqliteStatement : public PreparedStatement
{
public:
    SqliteStatement(sqlite3* handle, sqlite3_stmt* statement)
        : handle(handle)
        , statement(statement)
    {
        // Row maps are keyed by the lower-case column names.
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            keys.append(QString(reinterpret_cast<const QChar*>(sqlite3_column_name16(statement, i))).toLower());
    }
    ~SqliteStatement() override { sqlite3_finalize(statement); }
    Q_DISABLE_COPY(SqliteStatement)

    int parameterIndex(const QByteArray& name) const override
    {
        return sqlite3_bind_parameter_index(statement, name.constData());
    }

    // Knows three types besides null, and binds the rest as text: a plain Int 5 would go in as
    // "5". That is why runText() and readTexts() pass their values through storedValue() first.
    void bind(int index, const QVariant& value) override
    {
        // Tested before the type, since a null LongLong would otherwise be bound as 0.
        if (value.isNull()) {
            sqlite3_bind_null(statement, index);
            return;
        }
        switch (value.userType()) {
        case QMetaType::LongLong:
            sqlite3_bind_int64(statement, index, value.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(statement, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // Copied by SQLite, because `bytes` ends with this block.
            sqlite3_bind_blob(statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default:
            bindText(statement, index, value.toString());
            break;
        }
    }

    bool run(QSqlError* error) override
    {
        const int code = sqlite3_step(statement);
        // A row is a success too, though its content is not read.
        const bool done = code == SQLITE_DONE || code == SQLITE_ROW;
        if (!done && error)
            *error = stepError(code);
        sqlite3_reset(statement);
        return done;
    }

    // Hands on SQLite's own code, which the assertion above ties to RowCode and DoneCode; any
    // other value is a failure.
    int next() override { return sqlite3_step(statement); }

    // Ignores the code and gives the handle's latest message, so no other call on the connection
    // may come in between.
    QString errorText(int) const override { return QString::fromUtf8(sqlite3_errmsg(handle)); }

    // The extended code of the step's failure, which the primary one alone does not tell (a NOT
    // NULL column from a key, say).
    int errorCode(int code) const override
    {
        // The handle's code is used only if it belongs to the same failure: for a step that gave
        // 19, 1299 is returned as 1299 & 0xff is 19, while a handle at 5 leaves 19.
        const int extended = sqlite3_extended_errcode(handle);
        return (extended & 0xff) == (code & 0xff) ? extended : code;
    }

    // Ends the execution but keeps the bound values.
    void rewind() override { sqlite3_reset(statement); }

    // Follows the stored value's own class, so integers come as qlonglong whatever the column was
    // declared as.
    QVariant value(int column) const override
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

    // Relies on SQLite's conversion: NULL reads as 0, and so does text that does not start with a
    // number.
    qint64 int64Value(int column) const override { return sqlite3_column_int64(statement, column); }

    sqlite3* const handle;
    sqlite3_stmt* const statement;
};

} // namespace

// Stores the handle without opening anything; it has to stay open as long as the runner or its
// statements are used.
StatementRunnerSqlite::StatementRunnerSqlite(sqlite3* handle)
    : handle(handle)
{
}

QString StatementRunnerSqlite::name() const
{
    return QStringLiteral("SQLite");
}

std::unique_ptr<PreparedStatement> StatementRunnerSqlite::prepare(const QString& text, QSqlError* error)
{
    sqlite3_stmt* statement = nullptr;
    // The length is given in bytes, twice the number of UTF-16 units.
    const int code = sqlite3_prepare16_v3(handle, text.utf16(), text.size() * int(sizeof(ushort)),
                                          SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    // Both are tested because a text of only blanks or comments succeeds but yields no statement.
    if (code != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        // An empty text prepares to no statement, and SQLite says nothing went wrong.
        const QString reason = code != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(handle))
                                                 : QStringLiteral("The statement is empty");
        if (error) {
            *error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to execute statement"), reason,
                               QSqlError::StatementError, QString::number(sqlite3_extended_errcode(handle)));
        }
        return nullptr;
    }
    // Passes the statement to an object that will finalize it, so nothing is left to release here.
    return std::make_unique<SqliteStatement>(handle, statement);
}

// False while a transaction is open, whether begun by BEGIN or by a savepoint.
bool StatementRunnerSqlite::autocommit()
{
    return sqlite3_get_autocommit(handle) != 0;
}

void StatementRunnerSqlite::rollbackOpen()
{
    // Outside a transaction ROLLBACK is an error in SQLite, hence the test. The outcome is not
    // reported.
    if (!sqlite3_get_autocommit(handle))
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
}
