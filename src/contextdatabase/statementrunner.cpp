// What both ways of running the context database's statements share.
#include "contextdatabase/private/statementrunner_p.h"

#include <QMetaProperty>
#include <QSqlError>

#include <sqlite3.h>

static_assert(PreparedStatement::RowCode == SQLITE_ROW && PreparedStatement::DoneCode == SQLITE_DONE,
              "a statement's result codes are SQLite's");

PreparedStatement::~PreparedStatement() = default;

// Passes both the text and the number through the virtual errorText() and errorCode(), so a runner
// can report a more exact native code than the step result it is given.
QSqlError PreparedStatement::stepError(int code) const
{
    return QSqlError(QStringLiteral("Unable to fetch row"), errorText(code), QSqlError::StatementError,
                     QString::number(errorCode(code)));
}

StatementRunner::~StatementRunner() = default;

namespace {

// Which of the statement's parameters stand for the properties of `level`'s own level.
void mapParameters(PreparedStatement& statement, const QMetaObject* level)
{
    // Entries below the level's property offset stay 0, which means no parameter. With offset 3
    // and count 5, only entries 3 and 4 are looked up.
    statement.parameters.fill(0, level->propertyCount());
    for (int i = level->propertyOffset(); i < level->propertyCount(); ++i)
        statement.parameters[i] = statement.parameterIndex(QByteArray(":") + level->property(i).name());
}

} // namespace

// Prepares only when the caller's pointer is still null, so a kept statement is reused and `text`
// is then ignored. After a failure the pointer stays null and the next call tries again.
bool StatementRunner::ensurePrepared(std::shared_ptr<PreparedStatement>& statement, const QString& text,
                                     QSqlError* error)
{
    if (statement)
        return true;
    if (text.isEmpty()) {
        *error = QSqlError(QString(), QStringLiteral("No statement to prepare"), QSqlError::StatementError);
        return false;
    }
    statement = prepare(text, error);
    return statement != nullptr;
}

bool StatementRunner::run(std::shared_ptr<PreparedStatement>& statement, const QString& text,
                          const StatementValues& values, StatementResult* result, QSqlError* error)
{
    if (!ensurePrepared(statement, text, error))
        return false;
    // SQLite refuses new bindings on a statement that is in the middle of its rows.
    statement->rewind();
    if (const QMetaObject* level = values.level) {
        if (statement->parameters.size() < level->propertyCount())
            mapParameters(*statement, level);
        for (int i = level->propertyOffset(); i < level->propertyCount(); ++i) {
            // Parameter numbers start at 1, so 0 skips a property the text does not mention.
            if (const int index = statement->parameters.at(i))
                statement->bind(index, values.values[i]);
        }
    }
    if (!result)
        return statement->run(error);
    int step;
    while ((step = statement->next()) == PreparedStatement::RowCode) {
        if (!result->found) {
            result->found = true;
            // The first column of the first row, read as a number; 0 if the statement has no
            // columns.
            result->first = statement->keys.isEmpty() ? 0 : statement->int64Value(0);
        }
        // Without a row list, the first row answers the question and the rest is not fetched.
        if (!result->rows)
            break;
        QMap<QString, QVariant> row;
        for (int i = 0; i < statement->keys.size(); ++i)
            row.insert(statement->keys.at(i), statement->value(i));
        result->rows->append(row);
    }
    // No rows at all still counts as success, with `found` left as it was.
    const bool done = step == PreparedStatement::DoneCode || (step == PreparedStatement::RowCode && !result->rows);
    if (!done)
        *error = statement->stepError(step);
    // A select left on a row would keep its read transaction open.
    statement->rewind();
    return done;
}
