#pragma once

#include "contextdatabase/private/statementrunner_p.h"

#include <QSqlDatabase>

// Statements run through Qt's SQL layer: for a driver that runs another SQLite than this
// library's, or any other driver.
class KOVCONTEXTDATABASE_AUTOTEST_EXPORT StatementRunnerQtSql : public StatementRunner
{
public:
    explicit StatementRunnerQtSql(const QSqlDatabase& database);

    QString name() const override;
    std::unique_ptr<PreparedStatement> prepare(const QString& text, QSqlError* error) override;
    bool autocommit() override;
    void rollbackOpen() override;

private:
    QSqlDatabase database;
};
