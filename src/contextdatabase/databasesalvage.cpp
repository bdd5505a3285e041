// Salvage of a damaged database file: what SQLite can still read of it, copied into a new one.
#include "contextdatabase/private/databasesalvage_p.h"
#include "contextdatabase/private/contextconnections_p.h"
#include "contextdatabase/private/contextstatements_p.h"
#include "contextdatabase/private/logging_p.h"

#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

using Statements = ContextStatements;

namespace {

QVariant salvagedValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return QVariant();
    }
}

// The tables whose rows are the driver's data, not the schema's seeds.
const char* const SalvagedTables[] = {
    "Entities", "Relationships", "PhoneNumbers", "Contacts", "Addresses", "Emails", "Statistics", "EntitiesRelationships",
};

} // namespace

qint64 DatabaseSalvage::copy(ContextConnection& connection, const QString& damaged, const QStringList& schemaTables,
                            const QHash<QString, QStringList>& schemaColumns, const QList<QPair<QString, int>>& typedTables)
{
    // Read by this library's own SQLite: nothing else has the moved file open. Its log went
    // with it and is read too.
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(damaged).constData(), &source, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The file moved aside cannot be read:" << damaged
                                        << (source ? sqlite3_errmsg(source) : "");
        sqlite3_close(source);
        return 0;
    }
    QSqlError ignored; // a row refused is left out; the counts at the end tell what was kept
    ContextConnections::setForeignKeyConstraintOn(connection, false);
    bool ok = Statements::runText(connection, QStringLiteral("BEGIN IMMEDIATE"), &ignored);
    for (const QString& tableName : schemaTables) {
        if (!ok)
            break;
        const QByteArray tableBytes = tableName.toLatin1();
        const char* const table = tableBytes.constData();
        // The columns of ours the old table still has.
        QStringList columns;
        sqlite3_stmt* info = nullptr;
        const QByteArray infoText = QByteArray("PRAGMA table_info(\"") + table + "\")";
        if (sqlite3_prepare_v2(source, infoText.constData(), -1, &info, nullptr) == SQLITE_OK) {
            const QStringList ours = schemaColumns.value(QString::fromLatin1(table).toLower());
            while (sqlite3_step(info) == SQLITE_ROW) {
                const QString column = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1))).toLower();
                if (ours.contains(column))
                    columns.append(column);
            }
        }
        sqlite3_finalize(info);
        if (columns.isEmpty())
            continue;
        QStringList placeholders;
        for (int i = 0; i < columns.size(); ++i)
            placeholders.append(QStringLiteral(":c%1").arg(i));
        const QString insert = QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                   .arg(QLatin1String(table), columns.join(QLatin1String(", ")), placeholders.join(QLatin1String(", ")));
        // From the first row up to a damaged page, then from the last row back to it.
        for (const char* order : {"ASC", "DESC"}) {
            const QByteArray select = QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid %3")
                                          .arg(columns.join(QLatin1String(", ")), QLatin1String(table), QLatin1String(order))
                                          .toUtf8();
            sqlite3_stmt* rows = nullptr;
            int rc = sqlite3_prepare_v2(source, select.constData(), -1, &rows, nullptr);
            if (rc == SQLITE_OK) {
                while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
                    QVariantMap bound;
                    for (int i = 0; i < columns.size(); ++i)
                        bound.insert(placeholders[i], salvagedValue(rows, i));
                    // A row the new schema refuses (a null where one is not allowed) is left out.
                    Statements::runText(connection, insert, &ignored, bound);
                }
            }
            sqlite3_finalize(rows);
            if (rc == SQLITE_DONE)
                break;
        }
    }
    sqlite3_close(source);
    if (ok) {
        // Typed rows whose Entities row was lost get it back, an Entities row whose typed row was
        // lost goes (every entity is written with both), and then rows whose references are gone.
        for (const auto& typed : typedTables) {
            Statements::runText(connection,
                                QStringLiteral("INSERT OR IGNORE INTO Entities (Id, Type) SELECT Id, %1 FROM %2")
                                    .arg(typed.second)
                                    .arg(typed.first),
                                &ignored);
            Statements::runText(connection,
                                QStringLiteral("DELETE FROM Entities WHERE Type=%1 AND Id NOT IN (SELECT Id FROM %2)")
                                    .arg(typed.second)
                                    .arg(typed.first),
                                &ignored);
        }
        for (int round = 0; round < 8; ++round) {
            QStringList tables;
            QStringList rowIds;
            if (!Statements::readTexts(connection, QStringLiteral("PRAGMA foreign_key_check"), 0, &tables, &ignored)
                || !Statements::readTexts(connection, QStringLiteral("PRAGMA foreign_key_check"), 1, &rowIds, &ignored)
                || tables.isEmpty() || tables.size() != rowIds.size())
                break;
            for (int i = 0; i < tables.size(); ++i)
                Statements::runText(connection, QStringLiteral("DELETE FROM \"%1\" WHERE rowid=:rowid").arg(tables[i]), &ignored,
                                    {{QStringLiteral(":rowid"), rowIds[i].toLongLong()}});
        }
        ok = Statements::runText(connection, QStringLiteral("COMMIT"), &ignored);
    }
    if (!ok)
        connection.rollbackOpen();
    ContextConnections::setForeignKeyConstraintOn(connection, true);
    qint64 kept = 0;
    if (ok) {
        for (const char* table : SalvagedTables) {
            QStringList count;
            if (Statements::readTexts(connection, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)), 0, &count,
                                      &ignored))
                kept += count.value(0).toLongLong();
        }
    }
    return kept;
}
