#pragma once

#include "contextdatabase/private/statementrunner_p.h"

struct sqlite3;
class QSqlDriver;

// Statements stepped through SQLite's C API on the handle the SQL driver opened, which spares
// Qt's SQL layer its work at every row. Only for a driver that runs this library's own SQLite.
class KOVCONTEXTDATABASE_AUTOTEST_EXPORT StatementRunnerSqlite : public StatementRunner
{
public:
    explicit StatementRunnerSqlite(sqlite3* handle);

    QString name() const override;
    std::unique_ptr<PreparedStatement> prepare(const QString& text, QSqlError* error) override;
    bool autocommit() override;
    void rollbackOpen() override;

    // The driver's SQLite handle; null when it gives none.
    static sqlite3* handleOf(const QSqlDriver* driver);
    // Why the driver may not run this library's SQLite; empty when it surely does.
    static QString foreignSqlite(const QSqlDriver* driver);

private:
    sqlite3* const handle;
};
