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
    // The example's find statement on this connection, its values bound; null when it has none.
    ContextStatements::Statement* prepareFind(ContextConnection& connection, const Entity& example,
                                              const QMetaObject* wanted, bool emptyStringsCount, bool counting);

    ContextConnections& connections;
};
