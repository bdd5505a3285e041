#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"

#include <QDebug>
#include <QString>

class Entity;
class QSqlQuery;
struct QMetaObject;

// Turns an entity class's meta-object into SQL text with named placeholders and binds an
// entity's property values to them. Table names come from the class information "partition",
// column names from the class's own properties; every value is bound, never written into the text.
// Safe to use from several threads.
class KOVCONTEXTDATABASE_EXPORT SqlQueryBuilder
{
public:
    enum QueryType { Select = 0, Insert = 1, Replace = 2, Update = 3, Delete = 4, Find = 5 };

    // Select, Insert, Replace and Update depend on `meta` only; Delete on the entity's set values
    // and `meta`'s table; Find on the example entity, the wanted class `meta` and the flag.
    // An empty text when the class has no table or the type is not supported.
    static QString build(const Entity& entity, const QMetaObject* meta, QueryType type, bool emptyStringsCount);
    static QString build(const Entity& entity, QueryType type);
    static QString build(const QMetaObject* meta, QueryType type);

    // The query for the last id handed out for the Entities table.
    static QString lastEntityRowId();

    // Binds the entity's values of `meta`'s own properties to ":" + property name; values that do
    // not count as set bind as SQL null. With `emptyStringsCount` an empty, non-null text binds as
    // an empty text (the matching find condition also treats a null column as empty).
    static void bindProperties(QSqlQuery& query, const Entity& entity, const QMetaObject* meta,
                               bool emptyStringsCount = false);
    static void bindProperties(QSqlQuery& query, const Entity& entity);
};

KOVCONTEXTDATABASE_EXPORT QDebug operator<<(QDebug debug, SqlQueryBuilder::QueryType type);
