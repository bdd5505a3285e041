/*
 * Opens a second SQLite connection to a database file and runs plain SQL on it, so that a test can
 * check or alter the stored rows without going through the code under test. Each inspector keeps
 * one named Qt connection from construction to destruction, and its methods fetch that connection
 * by name for a short-lived query. Reads come back as a single value, as joined text rows or as a
 * dump of the data tables. Writes go through a single statement or a batch of statistics.
 */
#pragma once

// Reads and changes a context database file through a connection of its own, as another
// program would (tests of the harvester and the ranking strategies).

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

class DatabaseInspector
{
public:
    // The counter gives every inspector its own name ("inspector-1", "inspector-2"), because
    // addDatabase() replaces an existing connection of the same name.
    explicit DatabaseInspector(const QString& path)
        : m_name(QStringLiteral("inspector-%1").arg(++serial()))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Waits up to 5 s for a lock held by another connection instead of failing at once.
        // Options take effect on open(), so they are set before it.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~DatabaseInspector()
    {
        // The handle is a temporary that is gone before removeDatabase(), which expects no copy or
        // query of the connection to be left in use.
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    QSqlDatabase database() const { return QSqlDatabase::database(m_name); }

    // First column of the first row. A failed statement and an empty result both give a null
    // QVariant, so count() returns 0 for either.
    QVariant value(const QString& sql) const
    {
        QSqlQuery query(database());
        if (!query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }
    int count(const QString& table) const { return value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }
    // Every row of the query, its columns joined by "|".
    QStringList rows(const QString& sql) const
    {
        QStringList lines;
        QSqlQuery query(database());
        // The error takes the place of the rows, so a failed comparison shows its text.
        if (!query.exec(sql))
            return {QStringLiteral("error: ") + query.lastError().text()};
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i)
                columns.append(query.value(i).toString());
            lines.append(columns.join(QLatin1Char('|')));
        }
        return lines;
    }
    // Every data table, for "nothing changed" comparisons.
    QStringList dump() const
    {
        QStringList all;
        // Sorting by the first two columns keeps two dumps comparable whatever order SQLite
        // returns the rows in.
        for (const char* table : {"Entities", "Contacts", "PhoneNumbers", "EntitiesRelationships", "Statistics"})
            all += rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table)));
        return all;
    }
    bool exec(const QString& sql) const
    {
        QSqlQuery query(database());
        return query.exec(sql);
    }

    // `count` statistics of one phone number (created when missing), one second apart from
    // `first`.
    bool addStatistics(qint64 phoneNumberId, int count, const QDateTime& first) const
    {
        QSqlDatabase db = database();
        if (!db.transaction())
            return false;
        QSqlQuery query(db);
        query.exec(QStringLiteral("INSERT OR IGNORE INTO Entities (Id, Type) VALUES (%1, 4)").arg(phoneNumberId));
        // Both markers take the id, so a missing number 7 is stored as 'n7'; an existing row stays
        // as it is.
        query.exec(QStringLiteral("INSERT OR IGNORE INTO PhoneNumbers (Id, SourceDevicesBluetoothAddresses, PhoneNumber, PhoneType) "
                                  "VALUES (%1, '', 'n%1', 1)").arg(phoneNumberId));
        if (!query.prepare(QStringLiteral("INSERT INTO Statistics (Id, Rejected, LastAccess) VALUES (?, 0, ?)")))
            return false;
        for (int i = 0; i < count; ++i) {
            query.bindValue(0, phoneNumberId);
            query.bindValue(1, first.addSecs(i));
            if (!query.exec())
                return false;
        }
        return db.commit();
    }

private:
    static int& serial()
    {
        static int value = 0;
        return value;
    }
    QString m_name;
};
