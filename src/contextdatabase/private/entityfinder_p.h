#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "contextdatabase/private/contextstatements_p.h"

class Entity;
struct ContextConnection;
struct QMetaObject;

// Finds and counts on the calling thread's connection that the call's gate hands on, and the read
// transaction that lets a thread's finds see one state of the file. Holds nothing itself.
class EntityFinder
{
public:
    // What count(table) runs: the table's class and the text; no text, with the reason noted, for
    // a name that is none of the database's tables. Checked before the call takes its connection.
    struct TableCount
    {
        const QMetaObject* meta = nullptr;
        QString text;
    };
    static TableCount tableCount(const QString& table);

    QList<QMap<QString, QVariant>> find(ContextConnection& connection, const Entity& example,
                                        const QMetaObject* wanted, bool emptyStringsCount);
    int count(ContextConnection& connection, const Entity& example, const QMetaObject* wanted,
              bool emptyStringsCount);
    int count(ContextConnection& connection, const TableCount& table);
    void beginRead(ContextConnection& connection);
    void endRead(ContextConnection& connection);

private:
    // Runs the example's find on this connection in one call to its runner: its rows into
    // `result.rows`, or, without rows, its count (the first column of its one row); false, with
    // the reason noted, when it cannot be prepared or run.
    bool runFind(ContextConnection& connection, const Entity& example, const QMetaObject* wanted,
                 bool emptyStringsCount, StatementResult& result);
};
