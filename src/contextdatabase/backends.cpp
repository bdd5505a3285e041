// The one place where the context database library's back ends are chosen and created.
#include "contextdatabase/private/backends_p.h"

#include "contextdatabase/private/logging_p.h"
#include "contextdatabase/private/statementrunner_qtsql_p.h"
#include "contextdatabase/private/statementrunner_sqlite_p.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlDriver>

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
