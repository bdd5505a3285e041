#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"
#include "contextdatabase/sqlquerybuilder.h"

#include <QString>

class Entity;
struct ContextConnection;
struct QMetaObject;

// Writes of entities and of whole tables, on the calling thread's connection that the call's gate
// hands on (under the turn the gate took, or the thread's batch's). Holds nothing itself.
class KOVCONTEXTDATABASE_AUTOTEST_EXPORT EntityWriter
{
public:
    // Stores the entity level by level, base first, all or nothing.
    bool insertOrReplace(ContextConnection& connection, Entity& entity, const QMetaObject* meta,
                         SqlQueryBuilder::QueryType type);
    // Updates or deletes the entity's row at `meta`; a typed entity's delete goes through the cascades.
    bool queryDatabase(ContextConnection& connection, const Entity& entity, const QMetaObject* meta,
                       SqlQueryBuilder::QueryType type);
    // The text of removeAll() and removeFirst(); empty, with the reason noted, for a table, column
    // or number that is none of the database's. Checked before the call takes its connection.
    static QString removeAllText(const QString& table);
    static QString removeFirstText(const QString& table, const QString& column, int n);
    // Runs a write of a whole table, whose text holds its names and numbers, and is not kept.
    bool runOnce(ContextConnection& connection, const QString& text);
};
