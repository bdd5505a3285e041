#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "contextdatabase/private/contextstatements_p.h"

class ContextConnections;
class Entity;
struct ContextConnection;
struct QMetaObject;

// Finds and counts on the calling thread's connection, and the read transaction that lets a
// thread's finds see one state of the file.
class EntityFinder
{
public:
    explicit EntityFinder(ContextConnections& connections);

    QList<QMap<QString, QVariant>> find(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount);
    int count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount);
    int count(const QString& table);
    void beginRead();
    void endRead();

private:
    // Runs the example's find on this connection in one call to its runner: its rows into
    // `result.rows`, or, without rows, its count (the first column of its one row); false, with
    // the reason noted, when it cannot be prepared or run.
    bool runFind(ContextConnection& connection, const Entity& example, const QMetaObject* wanted,
                 bool emptyStringsCount, StatementResult& result);

    ContextConnections& connections;
};
