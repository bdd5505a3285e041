// The one place where the context database library's back ends are chosen and created.
#include "contextdatabase/private/backends_p.h"

#include "contextdatabase/private/logging_p.h"
#include "contextdatabase/private/statementrunner_qtsql_p.h"
#include "contextdatabase/private/statementrunner_sqlite_p.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <cstring>

#include <sqlite3.h>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace {

// Forces Qt's SQL layer, whatever SQLite the driver runs.
const char* const QtSqlSwitch = "KOV_CONTEXTDATABASE_QT_SQL";

// Whether statements may be stepped through this library's SQLite on the driver's handle; decided
// by the first connection's driver (every connection's driver comes from the one plugin), and
// reported once when they may not.
bool sqliteCallsAllowed(const QSqlDriver* driver)
{
    static const bool allowed = [driver] {
        QString reason;
        if (qEnvironmentVariableIntValue(QtSqlSwitch) != 0)
            reason = QStringLiteral("%1 is set").arg(QLatin1String(QtSqlSwitch));
        else
            reason = StatementRunnerSqlite::foreignSqlite(driver);
        if (reason.isEmpty())
            return true;
        qCWarning(lcKovContextDatabase).noquote() << Q_FUNC_INFO << "Statements go through Qt's SQL layer:" << reason;
        return false;
    }();
    return allowed;
}

} // namespace

// What tells whether the driver runs this library's SQLite, so that its handle may be stepped.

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

namespace Kov::Backends {

std::unique_ptr<StatementRunner> createStatementRunner(const QSqlDatabase& database)
{
    if (sqliteCallsAllowed(database.driver())) {
        if (sqlite3* handle = StatementRunnerSqlite::handleOf(database.driver()))
            return std::make_unique<StatementRunnerSqlite>(handle);
    }
    return std::make_unique<StatementRunnerQtSql>(database);
}

} // namespace Kov::Backends
