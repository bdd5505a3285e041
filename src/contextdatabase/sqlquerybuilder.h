#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"

#include <QDebug>
#include <QString>

class Entity;
class QSqlQuery;
struct QMetaObject;

/// \file
/// The SQL statement builder of the context database's entity classes.
/// \ingroup kov_contextdatabase

/// Turns an entity class's meta-object into SQL text with named placeholders and binds an
/// entity's property values to them.
///
/// Table names come from the class information "partition" (a class's own entry only), column
/// names from the class's own properties with the first letter upper-cased, placeholders from the
/// property names (":phoneNumber"); every value is bound, never written into the text. A value
/// counts as set when it is a bool, a non-zero number, a non-empty text (with `emptyStringsCount`:
/// a non-null text), a non-empty byte array or a valid date-time; other property types count as
/// unset (logged at debug level). Statement texts other than Delete and Find are computed once
/// per class and kept for the life of the process.
/// Static functions only; safe to call from any thread.
/// \ingroup kov_contextdatabase
class KOVCONTEXTDATABASE_EXPORT SqlQueryBuilder
{
public:
    /// The kind of statement to build.
    enum QueryType {
        Select = 0, ///< "SELECT" of every column of the class's own level from its table.
        Insert = 1, ///< "INSERT INTO" the class's table, every column of its own level bound.
        Replace = 2, ///< "REPLACE INTO" the class's table, every column of its own level bound.
        Update = 3, ///< "UPDATE" of every column of the class's own level of the row with the entity's id.
        Delete = 4, ///< "DELETE FROM" the class's table where the entity's set own values match (by id when none is set).
        Find = 5 ///< "SELECT" of the wanted class's rows that match the example's set values or are linked to the example.
    };

    /// Select, Insert, Replace and Update depend on `meta` only; Delete on the entity's set values
    /// and `meta`'s table; Find on the example entity, the wanted class `meta` and the flag.
    ///
    /// A find in the example's own table matches its set values; a find between two typed classes
    /// goes through EntitiesRelationships in either direction; a find that involves a data-only
    /// class matches its rows by id. With `emptyStringsCount` an empty text of the example asks
    /// for an empty or null column. Returns an empty text when a class has no table or the type is
    /// not supported (the latter logged at debug level).
    static QString build(const Entity& entity, const QMetaObject* meta, QueryType type, bool emptyStringsCount);
    /// build(entity, entity.metaObject(), type, false).
    static QString build(const Entity& entity, QueryType type);
    /// build() for an empty Entity; for the types that depend on `meta` only.
    static QString build(const QMetaObject* meta, QueryType type);

    /// The query for the last id handed out for the Entities table (from sqlite_sequence).
    static QString lastEntityRowId();

    /// Binds the entity's values of `meta`'s own properties to ":" + property name.
    ///
    /// Values that do not count as set bind as SQL null. With `emptyStringsCount` an empty,
    /// non-null text binds as an empty text (the matching find condition also treats a null
    /// column as empty). `meta` must be the entity's class or one of its bases; otherwise nothing
    /// is bound and a warning is logged.
    static void bindProperties(QSqlQuery& query, const Entity& entity, const QMetaObject* meta,
                               bool emptyStringsCount = false);
    /// bindProperties(query, entity, entity.metaObject()).
    static void bindProperties(QSqlQuery& query, const Entity& entity);
};

/// Writes the query type's name ("Select", ..., "Find"; "Unknown" for other values).
KOVCONTEXTDATABASE_EXPORT QDebug operator<<(QDebug debug, SqlQueryBuilder::QueryType type);
