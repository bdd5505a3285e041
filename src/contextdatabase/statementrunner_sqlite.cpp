// Statements stepped through SQLite's C API on the SQL driver's handle.
#include "contextdatabase/private/statementrunner_sqlite_p.h"

#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/logging_p.h"
#include "core/private/qtcompat_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaProperty>
#include <QSqlDriver>
#include <QSqlError>
#include <QVarLengthArray>

#include <cstring>

#include <sqlite3.h>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace {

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

    void bind(int index, const QVariant& value) override
    {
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
        const bool done = code == SQLITE_DONE || code == SQLITE_ROW;
        if (!done && error)
            *error = stepError(code);
        sqlite3_reset(statement);
        return done;
    }

    int next() override { return sqlite3_step(statement); }

    QString errorText(int) const override { return QString::fromUtf8(sqlite3_errmsg(handle)); }

    // The extended code of the step's failure, which the primary one alone does not tell (a NOT
    // NULL column from a key, say).
    int errorCode(int code) const override
    {
        const int extended = sqlite3_extended_errcode(handle);
        return (extended & 0xff) == (code & 0xff) ? extended : code;
    }

    void rewind() override { sqlite3_reset(statement); }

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

    qint64 int64Value(int column) const override { return sqlite3_column_int64(statement, column); }

    sqlite3* const handle;
    sqlite3_stmt* const statement;
};

} // namespace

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
    const int code = sqlite3_prepare16_v3(handle, text.utf16(), text.size() * int(sizeof(ushort)),
                                          SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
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
    return std::make_unique<SqliteStatement>(handle, statement);
}

bool StatementRunnerSqlite::autocommit()
{
    return sqlite3_get_autocommit(handle) != 0;
}

void StatementRunnerSqlite::rollbackOpen()
{
    if (!sqlite3_get_autocommit(handle))
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

sqlite3* StatementRunnerSqlite::handleOf(const QSqlDriver* driver)
{
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QString StatementRunnerSqlite::foreignSqlite(const QSqlDriver* driver)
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
