// What the start-up found and did, as the host reads it afterwards.
#include "contextdatabase/private/databasestartup_p.h"
#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/contextconnections_p.h"
#include "contextdatabase/private/contextstatements_p.h"
#include "contextdatabase/private/logging_p.h"

#include <QDebug>

int DatabaseStartUp::schemaVersion(ContextConnection& connection)
{
    QStringList values;
    if (!ContextStatements::readTexts(connection, QStringLiteral("PRAGMA user_version"), 0, &values, nullptr))
        return 0;
    return values.value(0).toInt();
}

void DatabaseStartUp::noteOutcome(bool recreate, bool damaged, qint64 kept, bool opened)
{
    ContextConnections::Target target = connections.target();
    target.rowsRecovered = kept;
    target.movedAside = movedTo;
    if (recreate) {
        target.outcome = kept > 0 ? ContextDatabase::StartUpRecovered : ContextDatabase::StartUpRecreated;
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
        qCWarning(lcKovContextDatabase).noquote() << Q_FUNC_INFO << reason;
        CallFailure::note(reason);
    } else {
        target.outcome = opened ? ContextDatabase::StartUpOpened : ContextDatabase::StartUpCreated;
    }
    connections.setTarget(target);
}
