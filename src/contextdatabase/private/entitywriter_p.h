#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"
#include "contextdatabase/sqlquerybuilder.h"

#include <QString>

class ContextConnections;
class Entity;
struct QMetaObject;

// Writes of entities and of whole tables, on the calling thread's connection (under the turn the
// call's gate took, or the thread's batch's).
class KOVCONTEXTDATABASE_AUTOTEST_EXPORT EntityWriter
{
public:
    explicit EntityWriter(ContextConnections& connections);

    // Stores the entity level by level, base first, all or nothing.
    bool insertOrReplace(Entity& entity, const QMetaObject* meta, SqlQueryBuilder::QueryType type);
    // Updates or deletes the entity's row at `meta`; a typed entity's delete goes through the cascades.
    bool queryDatabase(const Entity& entity, const QMetaObject* meta, SqlQueryBuilder::QueryType type);
    bool removeAll(const QString& table);
    bool removeFirst(const QString& table, const QString& column, int n);

private:
    ContextConnections& connections;
};
