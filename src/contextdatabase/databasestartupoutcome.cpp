// What the start-up found and did, as the host reads it afterwards.
#include "contextdatabase/private/databasestartup_p.h"
#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/contextconnections_p.h"
#include "contextdatabase/private/contextstatements_p.h"
#include "contextdatabase/private/logging_p.h"

#include <QDebug>
#include <QSqlError>

// Returns 0 both for a file whose version was never set, which is SQLite's default, and for a
// failed read: then the list is empty, value(0) gives an empty text and toInt() makes it 0. A
// caller cannot tell the two apart.
int DatabaseStartUp::schemaVersion(ContextConnection& connection)
{
    QStringList values;
    if (!ContextStatements::readTexts(connection, QStringLiteral("PRAGMA user_version"), 0, &values, nullptr))
        return 0;
    return values.value(0).toInt();
}

// Returns false only when the keys or indexes fail; the failure is noted with the file's path.
bool DatabaseStartUp::upgrade(ContextConnection& connection, int version)
{
    // The steps from the schema of 1.0.0 and 2.0.0 (which named none): typed cascade keys, then
    // the indexes. Each is idempotent, so that a step cut short is done again.
    if (!typeCascadeKeys(connection) || !createIndexes(connection)) {
        CallFailure::note(ContextDatabase::StatementError,
                          QStringLiteral("The context database's keys or indexes could not be brought up to date: ") + path);
        return false;
    }
    QSqlError error;
    if (version != SchemaVersion && !inMemory
        && !ContextStatements::runText(connection, QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion), &error))
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The schema's version could not be written:" << error.text();
    return true;
}

// `opened` counts only when nothing was recreated. With `recreate` set, `kept` decides: 12 rows
// give StartUpRecovered, 0 rows give StartUpRecreated.
void DatabaseStartUp::noteOutcome(bool recreate, bool damaged, qint64 kept, bool opened)
{
    // A local copy is changed and handed back whole at the end, so the fields not set here keep
    // their values.
    ContextConnections::Target target = connections.target();
    target.rowsRecovered = kept;
    target.movedAside = movedTo;
    if (recreate) {
        target.outcome = kept > 0 ? ContextDatabase::StartUpRecovered : ContextDatabase::StartUpRecreated;
        // The paths go in together through one multi-argument arg(), which replaces in a single
        // pass; a "%1" inside a path is therefore not taken for a place marker.
        const QString reason = kept > 0
            ? QStringLiteral("The context database was %1; %2 rows that could still be read were kept in a new file, "
                             "and the old one was moved aside: %3 -> %4")
                  .arg(damaged ? QStringLiteral("damaged") : QStringLiteral("of another program's schema"))
                  .arg(kept)
                  .arg(path, movedTo)
            : QStringLiteral("The context database was %1; no row could be kept, a new file was created, and the "
                             "old one was moved aside: %2 -> %3")
                  .arg(damaged ? QStringLiteral("damaged") : QStringLiteral("of another program's schema"), path,
                       movedTo.isEmpty() ? QStringLiteral("(not moved)") : movedTo);
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::FileReplaced, reason);
    } else {
        target.outcome = opened ? ContextDatabase::StartUpOpened : ContextDatabase::StartUpCreated;
    }
    connections.setTarget(target);
}
