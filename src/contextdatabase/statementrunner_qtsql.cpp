// Statements run through Qt's SQL layer.
#include "contextdatabase/private/statementrunner_qtsql_p.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <sqlite3.h>

namespace {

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

// SQLite's primary result code of a failure the SQL driver reports, never one that reads as a
// row or the end.
int failureCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && code > SQLITE_OK && code < SQLITE_ROW ? code : SQLITE_ERROR;
}

class QtSqlStatement : public PreparedStatement
{
public:
    QtSqlStatement(const QSqlDatabase& database, const QString& text)
        : query(database)
        , names(parameterNames(text))
    {
        query.setForwardOnly(true);
    }
    Q_DISABLE_COPY(QtSqlStatement)

    bool prepare(const QString& text) { return query.prepare(text); }
    QSqlError lastError() const { return query.lastError(); }

    int parameterIndex(const QByteArray& name) const override
    {
        return int(names.indexOf(QString::fromLatin1(name))) + 1;
    }

    // By name: Qt's SQL layer refuses a statement given more values than it has parameters, and
    // binds by position in an order of its own.
    void bind(int index, const QVariant& value) override
    {
        if (index >= 1 && index <= names.size())
            query.bindValue(names.at(index - 1), value.isNull() ? QVariant() : value);
    }

    bool run(QSqlError* error) override
    {
        const bool done = query.exec();
        if (!done && error)
            *error = query.lastError();
        query.finish();
        return done;
    }

    int next() override
    {
        if (!query.isActive()) {
            if (!query.exec())
                return failureCode(query.lastError());
            // The driver names the result columns once the statement has run.
            if (keys.isEmpty()) {
                const QSqlRecord record = query.record();
                for (int i = 0; i < record.count(); ++i)
                    keys.append(record.fieldName(i).toLower());
            }
        }
        if (query.next())
            return SQLITE_ROW;
        return query.lastError().isValid() ? failureCode(query.lastError()) : SQLITE_DONE;
    }

    QString errorText(int code) const override
    {
        const QString text = query.lastError().text();
        return text.trimmed().isEmpty() ? QString::fromUtf8(sqlite3_errstr(code)) : text;
    }

    int errorCode(int code) const override
    {
        bool ok = false;
        const int native = query.lastError().nativeErrorCode().toInt(&ok);
        return ok && (native & 0xff) == code ? native : code;
    }

    void rewind() override { query.finish(); }

    QVariant value(int column) const override { return query.value(column); }

    qint64 int64Value(int column) const override { return query.value(column).toLongLong(); }

private:
    QSqlQuery query;
    const QStringList names;
};

} // namespace

StatementRunnerQtSql::StatementRunnerQtSql(const QSqlDatabase& database)
    : database(database)
{
}

QString StatementRunnerQtSql::name() const
{
    return QStringLiteral("Qt SQL");
}

std::unique_ptr<PreparedStatement> StatementRunnerQtSql::prepare(const QString& text, QSqlError* error)
{
    // Refused as SQLite's own calls refuse it, without the SQL layer's warning.
    if (text.trimmed().isEmpty()) {
        if (error)
            *error = QSqlError(QString(), QStringLiteral("The statement is empty"), QSqlError::StatementError);
        return nullptr;
    }
    auto statement = std::make_unique<QtSqlStatement>(database, text);
    if (!statement->prepare(text)) {
        if (error)
            *error = statement->lastError();
        return nullptr;
    }
    return statement;
}

bool StatementRunnerQtSql::autocommit()
{
    if (!database.isOpen())
        return true;
    // Qt's SQL layer does not tell. A deferred BEGIN, which takes no lock, succeeds only outside
    // a transaction, and the empty transaction it began commits without touching the file.
    QSqlQuery probe(database);
    if (!probe.exec(QStringLiteral("BEGIN")))
        return false;
    probe.exec(QStringLiteral("COMMIT"));
    return true;
}

void StatementRunnerQtSql::rollbackOpen()
{
    // Outside a transaction the rollback fails, and changes nothing.
    if (database.isOpen())
        QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
}
