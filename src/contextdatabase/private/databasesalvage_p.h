#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct ContextConnection;

// Copies the rows SQLite can still read of a damaged file into the new schema on a connection,
// dropping those whose references were lost. Used by the start-up before the file is moved aside.
namespace DatabaseSalvage {
// `schemaTables` in creation order, `schemaColumns` by lower-case table name, `typedTables` with
// their EntityTypes ids; the data rows kept.
qint64 copy(ContextConnection& connection, const QString& damaged, const QStringList& schemaTables,
            const QHash<QString, QStringList>& schemaColumns, const QList<QPair<QString, int>>& typedTables);
}
