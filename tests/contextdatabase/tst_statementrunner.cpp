// Both ways a connection's statements run give the same results for one table of cases: values
// stored and read back, names, failures and transactions.
#include "contextdatabase/private/contextstatements_p.h"
#include "contextdatabase/private/statementrunner_qtsql_p.h"
#include "contextdatabase/private/statementrunner_sqlite_p.h"
#include "logcapture.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QtTest>

#include <sqlite3.h>

#include <limits>
#include <memory>

// A class level whose properties name a statement's parameters (":value", ":name").
class Row : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant value MEMBER value)
    Q_PROPERTY(QString name MEMBER name)
public:
    // No Row is ever created: the tests use only its meta-object, to turn the parameter names into
    // property indexes. A QVariant property lets any type be bound.
    QVariant value;
    QString name;
};

// Each data row builds its own connection and runner through makeRunner() in the test body, and
// cleanup() takes them down again, so no state passes from one row to the next. A row is skipped
// when makeRunner() returns false.
class TestStatementRunner : public QObject
{
    Q_OBJECT

private:
    // This copy keeps the connection in use, so it must be cleared before the connection can be
    // removed.
    QSqlDatabase m_db;
    // Works on the connection of m_db and therefore has to go before that is closed.
    std::unique_ptr<StatementRunner> m_runner;
    // Replaced before every row; any warning it holds at the end makes the row fail in cleanup().
    QScopedPointer<LogCapture> m_log;

    // One row a runner: every test runs through both.
    static void runnerRows(const char* name)
    {
        // Fills a single column, so the calling _data function must have added "runner" and
        // nothing else. For "transactions" the two rows are called "SQLite: transactions" and "Qt
        // SQL: transactions".
        QTest::newRow(qPrintable(QStringLiteral("SQLite: %1").arg(QLatin1String(name)))) << QStringLiteral("SQLite");
        QTest::newRow(qPrintable(QStringLiteral("Qt SQL: %1").arg(QLatin1String(name)))) << QStringLiteral("Qt SQL");
    }

    // The runner of the row, on a fresh memory database with one table; false when the SQL
    // driver runs another SQLite than the library's, which only Qt's SQL layer may step.
    bool makeRunner(const QString& kind)
    {
        // The same connection name is used for every row, which works only because cleanup()
        // removes it each time. A memory database belongs to its connection, so each row begins
        // with an empty one.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("runner"));
        m_db.setDatabaseName(QStringLiteral(":memory:"));
        if (!m_db.open())
            return false;
        if (kind == QLatin1String("SQLite")) {
            if (!StatementRunnerSqlite::foreignSqlite(m_db.driver()).isEmpty())
                return false;
            // The handle comes from the driver of m_db, so the connection must stay open for as
            // long as this runner is used.
            m_runner = std::make_unique<StatementRunnerSqlite>(StatementRunnerSqlite::handleOf(m_db.driver()));
        } else {
            m_runner = std::make_unique<StatementRunnerQtSql>(m_db);
        }
        // The name check makes sure the row really tests the runner it is labelled with. Value has
        // no declared type, so SQLite stores what is bound without converting it, which the typeof
        // checks rely on. Name may be left out, thanks to its default, but an explicit NULL breaks
        // the constraint.
        return m_runner->name() == kind
            && run(QStringLiteral("CREATE TABLE T (Id INTEGER PRIMARY KEY, Value, Name TEXT NOT NULL DEFAULT 'x')"));
    }

    bool run(const QString& text, QSqlError* error = nullptr)
    {
        // Callers that only need success or failure pass no error, and the details land here. The
        // statement is null when preparing fails, and otherwise is released on return, so nothing
        // stays prepared on the connection.
        QSqlError ignored;
        const std::unique_ptr<PreparedStatement> statement = m_runner->prepare(text, error ? error : &ignored);
        return statement && statement->run(error ? error : &ignored);
    }

    // Every value of a one-column read.
    QVariantList column(const QString& text)
    {
        // A statement that can't be prepared gives an empty list, just like a read without rows,
        // so the callers compare with a list that has a value in it.
        QVariantList values;
        QSqlError error;
        const std::unique_ptr<PreparedStatement> statement = m_runner->prepare(text, &error);
        if (!statement)
            return values;
        while (statement->next() == PreparedStatement::RowCode)
            values.append(statement->value(0));
        statement->rewind();
        return values;
    }

private slots:
    // A correct run, and a refusal the caller is told of, are quiet.
    void init() { m_log.reset(new LogCapture); }
    void cleanup()
    {
        // The messages are copied out first, since the capture is destroyed on the next line.
        const QStringList warnings = m_log->messages(QtWarningMsg);
        m_log.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        // The order matters: the runner uses the connection, so it goes first; then the connection
        // is closed and the member's copy dropped, and only then may removeDatabase() run without
        // Qt warning that the connection is still in use.
        m_runner.reset();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("runner"));
    }

    void valueIsStoredAndReadBackAlike_data()
    {
        QTest::addColumn<QString>("runner");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("typeof"); // SQLite's type of what is stored
        // What comes back can differ in type from what went in: an int 42 or a bool true is read
        // as a qlonglong, 42 or 1, and a date-time as ISO text with milliseconds.
        QTest::addColumn<QVariant>("read");
        // The empty text is built so that it is not null, and must be stored as text rather than
        // NULL. The byte array gives its length, 3, because otherwise it would end at the zero
        // byte.
        const struct
        {
            const char* name;
            QVariant value;
            const char* type;
            QVariant read;
        } cases[] = {
            {"ASCII text", QStringLiteral("+49 30 1234"), "text", QStringLiteral("+49 30 1234")},
            {"text beyond ASCII", QStringLiteral("M\u00fcller \u5c71\u7530 \U0001F600"), "text",
             QStringLiteral("M\u00fcller \u5c71\u7530 \U0001F600")},
            {"empty text", QString(QLatin1String("")), "text", QString(QLatin1String(""))},
            {"null", QVariant(), "null", QVariant()},
            {"int", 42, "integer", qlonglong(42)},
            {"bool", true, "integer", qlonglong(1)},
            {"largest 64-bit integer", std::numeric_limits<qint64>::max(), "integer", std::numeric_limits<qint64>::max()},
            {"double", 2.5, "real", 2.5},
            {"bytes with a zero", QByteArray("a\0b", 3), "blob", QByteArray("a\0b", 3)},
            {"date-time", QDateTime(QDate(2026, 12, 16), QTime(20, 1, 2, 345), Qt::UTC), "text",
             QStringLiteral("2026-12-16T20:01:02.345Z")},
        };
        // Ten cases for two runners make 20 rows, with names such as "SQLite: int". A new case is
        // added to the table once and reaches both runners.
        for (const auto& row : cases) {
            for (const char* runner : {"SQLite", "Qt SQL"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(runner), QLatin1String(row.name))))
                    << QString::fromLatin1(runner) << row.value << QString::fromLatin1(row.type) << row.read;
            }
        }
    }
    void valueIsStoredAndReadBackAlike()
    {
        QFETCH(QString, runner);
        QFETCH(QVariant, value);
        QFETCH(QString, typeof);
        QFETCH(QVariant, read);
        if (!makeRunner(runner))
            QSKIP("The SQL driver runs another SQLite than the library's");
        QSqlError error;
        const std::unique_ptr<PreparedStatement> insert =
            m_runner->prepare(QStringLiteral("INSERT INTO T (Value) VALUES (:value)"), &error);
        QVERIFY2(insert, qPrintable(error.text()));
        // Parameter indexes start at 1; 0 is the answer for an unknown name.
        QCOMPARE(insert->parameterIndex(":value"), 1);
        // The value passes through storedValue() before it is bound, so the expected results
        // describe the two steps together.
        insert->bind(1, ContextStatements::storedValue(value));
        QVERIFY2(insert->run(&error), qPrintable(error.text()));

        // SQLite itself is asked for the type, so a conversion on the way back into a QVariant
        // can't hide a wrong one.
        QCOMPARE(column(QStringLiteral("SELECT typeof(Value) FROM T")), QVariantList{typeof});
        const std::unique_ptr<PreparedStatement> select =
            m_runner->prepare(QStringLiteral("SELECT Value AS StoredValue FROM T"), &error);
        QVERIFY(select);
        QCOMPARE(select->next(), PreparedStatement::RowCode);
        // Keys are the column names in lower case, so the alias StoredValue is found as
        // "storedvalue".
        QCOMPARE(select->keys, QVector<QString>{QStringLiteral("storedvalue")});
        const QVariant got = select->value(0);
        QCOMPARE(got.isNull(), read.isNull());
        if (!read.isNull()) {
            // The type is checked on its own, because comparing two QVariants can treat an int 42
            // and a qlonglong 42 as equal.
            QCOMPARE(got.userType(), read.userType());
            QCOMPARE(got, read);
        }
        QCOMPARE(select->next(), PreparedStatement::DoneCode);
        // The read has reached its end; rewinding puts the statement back to its start so that it
        // can be stepped again.
        select->rewind();
        // Run again, the statement reads the same row.
        QCOMPARE(select->next(), PreparedStatement::RowCode);
        QCOMPARE(select->value(0).isNull(), read.isNull());
        select->rewind();
    }

    // Parameters are numbered by first appearance; a name inside quotes is no parameter.
    void parametersAreNumberedAlike_data()
    {
        QTest::addColumn<QString>("runner");
        runnerRows("parameters");
    }
    void parametersAreNumberedAlike()
    {
        QFETCH(QString, runner);
        if (!makeRunner(runner))
            QSKIP("The SQL driver runs another SQLite than the library's");
        QSqlError error;
        const std::unique_ptr<PreparedStatement> statement = m_runner->prepare(
            QStringLiteral("SELECT ':quoted', :b, :a, :b || 'x' WHERE :a IS NOT NULL"), &error);
        QVERIFY2(statement, qPrintable(error.text()));
        // In the text :b comes before :a, so they get 1 and 2 against the alphabet. The later uses
        // share those numbers: one bind of "B" fills column 1 and also makes "Bx" in column 3.
        QCOMPARE(statement->parameterIndex(":b"), 1);
        QCOMPARE(statement->parameterIndex(":a"), 2);
        QCOMPARE(statement->parameterIndex(":quoted"), 0);
        QCOMPARE(statement->parameterIndex(":missing"), 0);
        statement->bind(1, QStringLiteral("B"));
        statement->bind(2, QStringLiteral("A"));
        // A row appears only if the bound "A" also reached the second :a, in the WHERE clause.
        QCOMPARE(statement->next(), PreparedStatement::RowCode);
        QCOMPARE(statement->value(1).toString(), QStringLiteral("B"));
        QCOMPARE(statement->value(2).toString(), QStringLiteral("A"));
        QCOMPARE(statement->value(3).toString(), QStringLiteral("Bx"));
        statement->rewind();
    }

    // A failure says why, with SQLite's code, and never reads as a row or the end.
    void failuresAreReportedAlike_data()
    {
        QTest::addColumn<QString>("runner");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        // Only a fragment of the message, looked for with contains(), so the text around it is
        // free to differ.
        QTest::addColumn<QString>("words");
        for (const char* runner : {"SQLite", "Qt SQL"}) {
            const QString r = QString::fromLatin1(runner);
            QTest::newRow(qPrintable(r + ": constraint")) << r << "write" << SQLITE_CONSTRAINT << "NOT NULL";
            QTest::newRow(qPrintable(r + ": read that fails as it runs"))
                << r << "read" << SQLITE_ERROR << "integer overflow";
            QTest::newRow(qPrintable(r + ": missing table")) << r << "prepare" << SQLITE_ERROR << "no such table";
        }
    }
    void failuresAreReportedAlike()
    {
        QFETCH(QString, runner);
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, words);
        if (!makeRunner(runner))
            QSKIP("The SQL driver runs another SQLite than the library's");
        QSqlError error;
        if (kind == QLatin1String("write")) {
            // An explicit NULL does not take the column's default 'x', so NOT NULL refuses it.
            QVERIFY(!run(QStringLiteral("INSERT INTO T (Name) VALUES (NULL)"), &error));
            QCOMPARE(ContextStatements::primaryErrorCode(error), code);
            QVERIFY2(error.text().contains(words), qPrintable(error.text()));
            // The refused insert must not have left a row behind.
            QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM T")), QVariantList{qlonglong(0)});
        } else if (kind == QLatin1String("read")) {
            // The first number is the largest signed 64-bit integer, so adding 1 overflows. That
            // happens only while sum() runs, so preparing succeeds and the failure shows in
            // next().
            const std::unique_ptr<PreparedStatement> statement =
                m_runner->prepare(QStringLiteral("SELECT sum(v) FROM (SELECT 9223372036854775807 AS v UNION ALL SELECT 1)"), &error);
            QVERIFY2(statement, qPrintable(error.text()));
            const int step = statement->next();
            // A failed step returns the SQLite code itself, neither RowCode nor DoneCode, and
            // errorText() takes that code to find the message.
            QCOMPARE(step, code);
            QVERIFY2(statement->errorText(step).contains(words), qPrintable(statement->errorText(step)));
            statement->rewind();
        } else {
            // SQLite looks up tables while it compiles a statement, so a missing one already fails
            // here and no statement is returned.
            QVERIFY(!m_runner->prepare(QStringLiteral("SELECT * FROM Missing"), &error));
            QVERIFY2(error.text().contains(words), qPrintable(error.text()));
            // No statement at all is refused in the same words, without a warning.
            QVERIFY(!m_runner->prepare(QStringLiteral(" "), &error));
            QCOMPARE(error.databaseText(), QStringLiteral("The statement is empty"));
        }
    }

    // Whether a transaction is open, and its rollback, read alike; a rollback outside one is harmless.
    void transactionsAreToldAlike_data()
    {
        QTest::addColumn<QString>("runner");
        runnerRows("transactions");
    }
    void transactionsAreToldAlike()
    {
        QFETCH(QString, runner);
        if (!makeRunner(runner))
            QSKIP("The SQL driver runs another SQLite than the library's");
        // Autocommit is on exactly while no transaction is open: true at the start, false after
        // BEGIN, and true again after the rollback.
        QVERIFY(m_runner->autocommit());
        m_runner->rollbackOpen();
        QVERIFY(m_runner->autocommit());
        // The transaction is opened by plain statement text and not through
        // QSqlDatabase::transaction(), so autocommit() must notice it all the same.
        QVERIFY(run(QStringLiteral("BEGIN")));
        QVERIFY(run(QStringLiteral("INSERT INTO T (Value) VALUES (1)")));
        QVERIFY(!m_runner->autocommit());
        m_runner->rollbackOpen();
        QVERIFY(m_runner->autocommit());
        // The insert itself succeeded, so a count of 0 shows that the rollback undid it.
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM T")), QVariantList{qlonglong(0)});
    }

    // One call prepares a statement once, binds a class level's values by their names, and runs a
    // write, a read to its end or a read of its first row; a failure says why and leaves nothing
    // prepared or half read behind.
    void statementsRunInOneCallAlike_data()
    {
        QTest::addColumn<QString>("runner");
        QTest::addColumn<QString>("kind");
        for (const char* runner : {"SQLite", "Qt SQL"}) {
            const QString r = QString::fromLatin1(runner);
            // Each kind is picked by name in the test's if chain; a kind not named there runs the
            // last branch, as "no statement" does.
            for (const char* kind : {"write and read", "first row", "constraint", "read that fails", "no statement"})
                QTest::newRow(qPrintable(r + QStringLiteral(": ") + QLatin1String(kind))) << r << QString::fromLatin1(kind);
        }
    }
    void statementsRunInOneCallAlike()
    {
        QFETCH(QString, runner);
        QFETCH(QString, kind);
        if (!makeRunner(runner))
            QSKIP("The SQL driver runs another SQLite than the library's");
        const QMetaObject* level = &Row::staticMetaObject;
        const int value = level->indexOfProperty("value");
        const int name = level->indexOfProperty("name");
        // Values are placed by property index, and the count includes QObject's own objectName:
        // three slots, with value at 1 and name at 2.
        QVector<QVariant> values(level->propertyCount());
        // Holds a raw pointer into the vector, so later writes to values are seen by the next run
        // without rebuilding it. That holds only while the vector is neither resized nor copied,
        // since a write to a shared vector detaches it from this pointer.
        const StatementValues bound{level, values.constData()};
        // Starts out null; the first successful run() prepares the statement into it, and later
        // runs use it again.
        std::shared_ptr<PreparedStatement> insert;
        QSqlError error;
        const QString insertText = QStringLiteral("INSERT INTO T (Value, Name) VALUES (:value, :name)");
        if (kind == QLatin1String("write and read") || kind == QLatin1String("first row")) {
            for (int i = 1; i <= 3; ++i) {
                values[value] = qlonglong(i);
                values[name] = QStringLiteral("n%1").arg(i);
                // Only the first round passes the text. Rounds 2 and 3 pass an empty string and so
                // succeed only if the kept statement is reused. A null result marks a write.
                QVERIFY2(m_runner->run(insert, insert ? QString() : insertText, bound, nullptr, &error),
                         qPrintable(error.text()));
            }
            // Watches the insert without owning it, so the later check can tell that this very
            // statement outlived the select.
            const std::weak_ptr<PreparedStatement> prepared = insert;
            // The same slot now serves as the lower bound of the select: of the values 1 to 3, the
            // rows 2 and 3 remain.
            values[value] = qlonglong(2);
            std::shared_ptr<PreparedStatement> select;
            const QString selectText = QStringLiteral("SELECT Value, Name AS RowName FROM T WHERE Value >= :value ORDER BY Value");
            QList<QMap<QString, QVariant>> rows;
            StatementResult result;
            // With a list, the read goes to its end and collects both rows; without one, only the
            // first row is wanted. Found and first are filled either way.
            if (kind == QLatin1String("write and read"))
                result.rows = &rows;
            QVERIFY2(m_runner->run(select, selectText, bound, &result, &error), qPrintable(error.text()));
            QVERIFY(insert && !prepared.expired());
            QVERIFY(result.found);
            QCOMPARE(result.first, qlonglong(2));
            if (result.rows) {
                QCOMPARE(rows.size(), 2);
                QCOMPARE(rows.at(1).value(QStringLiteral("rowname")).toString(), QStringLiteral("n3"));
                QCOMPARE(rows.at(0).value(QStringLiteral("value")).toLongLong(), qlonglong(2));
            }
            // Run again, the kept statement reads from its start.
            StatementResult again;
            QVERIFY2(m_runner->run(select, QString(), bound, &again, &error), qPrintable(error.text()));
            // In the "first row" case the earlier read stopped with a row still to come, so a
            // statement that merely went on would give 3 here.
            QCOMPARE(again.first, qlonglong(2));
        } else if (kind == QLatin1String("constraint")) {
            // The name slot still holds an invalid QVariant, which is bound as NULL and breaks the
            // constraint.
            values[value] = qlonglong(1);
            QVERIFY(!m_runner->run(insert, insertText, bound, nullptr, &error)); // Name NOT NULL
            QCOMPARE(ContextStatements::primaryErrorCode(error), SQLITE_CONSTRAINT);
            QVERIFY2(error.text().contains(QLatin1String("NOT NULL")), qPrintable(error.text()));
            values[name] = QStringLiteral("n");
            // The statement that has just failed is run again without its text, so a failed run
            // must leave it prepared and ready for new values. The count of 1 comes from this run
            // alone.
            QVERIFY2(m_runner->run(insert, QString(), bound, nullptr, &error), qPrintable(error.text()));
            QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM T")), QVariantList{qlonglong(1)});
        } else if (kind == QLatin1String("read that fails")) {
            std::shared_ptr<PreparedStatement> select;
            QList<QMap<QString, QVariant>> rows;
            StatementResult result;
            result.rows = &rows;
            QVERIFY(!m_runner->run(select,
                                   QStringLiteral("SELECT sum(v) FROM (SELECT 9223372036854775807 AS v UNION ALL SELECT 1)"),
                                   StatementValues(), &result, &error));
            QCOMPARE(ContextStatements::primaryErrorCode(error), SQLITE_ERROR);
            QVERIFY2(error.databaseText().contains(QLatin1String("integer overflow")), qPrintable(error.databaseText()));
            QVERIFY(select); // prepared, and kept for the next run
        } else {
            QVERIFY(!m_runner->run(insert, QStringLiteral("INSERT INTO Missing VALUES (:value)"), bound, nullptr, &error));
            QVERIFY2(error.text().contains(QLatin1String("no such table")), qPrintable(error.text()));
            QVERIFY(!insert);
            // The failed prepare left nothing in insert, so an empty text now has no statement to
            // fall back on and is refused, again without leaving one behind.
            QVERIFY(!m_runner->run(insert, QString(), bound, nullptr, &error));
            QVERIFY(!insert);
        }
    }
};

QTEST_GUILESS_MAIN(TestStatementRunner)
#include "tst_statementrunner.moc"
