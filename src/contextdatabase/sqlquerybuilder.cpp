/*
 * Derives SQL texts and the values to bind from the meta-objects of entity classes. A class info
 * entry names the table, and the properties a class declares itself are its columns. Select,
 * insert, replace and update texts depend on the class alone and are cached by class name in one
 * shared instance, under its mutex; delete and find texts also depend on which values are set.
 * statement() joins the two halves: it reads the values, makes a key and builds a text only if the
 * caller keeps none for that key. Placeholders carry the property names, so texts and bindings
 * meet by name.
 */
#include "contextdatabase/sqlquerybuilder.h"

#include "contextdatabase/entity.h"
#include "contextdatabase/private/sqlquerybuilder_p.h"
#include "contextdatabase/private/statementrunner_p.h"
#include "contextdatabase/private/entityproperties_p.h"
#include "contextdatabase/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"

#include <QDateTime>
#include <QMetaClassInfo>
#include <QMetaProperty>
#include <QMutexLocker>
#include <QSqlQuery>

namespace {

QString propertyName(const QMetaProperty& property)
{
    return QString::fromLatin1(property.name());
}

} // namespace

// A static inside a function is initialised once, even when several threads make the first call
// together.
SqlQueryBuilderPrivate* SqlQueryBuilderPrivate::instance()
{
    static Kov::NeverDestroyed<SqlQueryBuilderPrivate> builder;
    return &*builder;
}

// Gives the table of a class, or an empty text when it names none, which the create functions and
// buildDelete() pass on as an empty statement. Only a found table is cached; a class without one
// is searched again at each call.
QString SqlQueryBuilderPrivate::entityPartition(const QMetaObject* meta)
{
    if (!meta)
        return QString();
    // Entity classes must differ in name: two of the same name would share the entries of every
    // cache here.
    const QByteArray key(meta->className());
    {
        // The lock covers the lookup and the copy of the result, not the search below. Two threads
        // that both miss find the same table and insert it twice, which changes nothing.
        QMutexLocker locker(&m_mutex);
        const auto it = m_partitions.constFind(key);
        if (it != m_partitions.constEnd())
            return it.value();
    }
    // Only the class's own entries count: a subclass without its own table has none.
    for (int i = meta->classInfoOffset(); i < meta->classInfoCount(); ++i) {
        const QMetaClassInfo info = meta->classInfo(i);
        if (qstrcmp(info.name(), "partition") == 0) {
            const QString partition = QString::fromLatin1(info.value());
            QMutexLocker locker(&m_mutex);
            m_partitions.insert(key, partition);
            return partition;
        }
    }
    return QString();
}

QString SqlQueryBuilderPrivate::entityPartition(const Entity& entity)
{
    return entityPartition(entity.metaObject());
}

// Lists the properties the class declares itself, without inherited ones, in index order and with
// a capital first letter. Relationship, with id and relationshipType, gives Id and
// RelationshipType.
QStringList SqlQueryBuilderPrivate::entityColumns(const QMetaObject* meta)
{
    if (!meta)
        return QStringList();
    const QByteArray key(meta->className());
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_columns.constFind(key);
        if (it != m_columns.constEnd())
            return it.value();
    }
    QStringList columns;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        columns.append(upperFirst(propertyName(meta->property(i))));
    QMutexLocker locker(&m_mutex);
    m_columns.insert(key, columns);
    return columns;
}

QStringList SqlQueryBuilderPrivate::entityColumns(const Entity& entity)
{
    return entityColumns(entity.metaObject());
}

// The presence of the entry decides and its value is not read. Unlike a missing table, a negative
// answer is cached as well.
bool SqlQueryBuilderPrivate::isDataOnly(const QMetaObject* meta)
{
    if (!meta)
        return false;
    const QByteArray key(meta->className());
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_dataOnly.constFind(key);
        if (it != m_dataOnly.constEnd())
            return it.value();
    }
    bool dataOnly = false;
    for (int i = meta->classInfoOffset(); i < meta->classInfoCount(); ++i) {
        if (qstrcmp(meta->classInfo(i).name(), "dataOnly") == 0) {
            dataOnly = true;
            break;
        }
    }
    QMutexLocker locker(&m_mutex);
    m_dataOnly.insert(key, dataOnly);
    return dataOnly;
}

bool SqlQueryBuilderPrivate::isDataOnly(const Entity& entity)
{
    return isDataOnly(entity.metaObject());
}

// Brings a value to one of few forms: booleans and integers become a 64-bit integer (true becomes
// 1), a date an ISO text with milliseconds, and other types their text. A null becomes an invalid
// variant.
QVariant SqlQueryBuilderPrivate::storedValue(const QVariant& value)
{
    if (value.isNull())
        return QVariant();
    switch (value.userType()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QByteArray:
    case QMetaType::QString:
        return value; // already in its stored form
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toString(Qt::ISODateWithMs));
    default:
        return QVariant(value.toString());
    }
}

// Reads the properties with indexes from begin up to, but not including, end into the slots of the
// same index, and records in two bit sets which are set and which of those are empty texts. The
// result tells whether these sets describe the values, and so whether they can serve in a
// statement's key.
bool SqlQueryBuilderPrivate::readValues(const Entity& entity, int begin, int end, bool emptyStringsCount,
                                        Values& values, bool stored)
{
    // A key's sets of properties are bits of 64.
    const EntityProperties& properties = EntityProperties::of(entity.metaObject());
    // Shifting a 64-bit number by 64 or more places is undefined, so the last index that may have
    // a bit is 63. With more properties both sets stay 0 and say nothing about the values.
    const bool keyed = end <= 64;
    // Slots are found by property index, so the ones below begin exist too, but are not filled
    // here.
    values.values.resize(end);
    values.set = 0;
    values.empty = 0;
    for (int i = begin; i < end; ++i) {
        QVariant& value = values.values[i];
        bool emptyText = false;
        // Texts and integers, most of a find's values, are read as they are and wrapped only when
        // set: their stored form is their own, and most of an example's are unset.
        switch (properties.directType(i)) {
        case QMetaType::QString: {
            QString text;
            properties.readDirect(&entity, i, &text);
            if (emptyStringsCount ? text.isNull() : text.isEmpty()) {
                value = QVariant(); // bound as null
                // This continues the loop, not just the switch: an unset value must not reach the
                // code below that marks its bit.
                continue;
            }
            // True only when empty strings count, as an empty text has otherwise been skipped
            // above.
            emptyText = text.isEmpty();
            value = QVariant(text);
            break;
        }
        case QMetaType::LongLong: {
            qlonglong number = 0;
            properties.readDirect(&entity, i, &number);
            // Zero stands for unset, so an example cannot ask for rows whose integer column is 0.
            if (number == 0) {
                value = QVariant();
                continue;
            }
            value = QVariant(number);
            break;
        }
        default:
            value = properties.read(&entity, i);
            if (!isValueSet(value, emptyStringsCount)) {
                value = QVariant();
                continue;
            }
            // The type is tested before the cast, as the variant's data is a QString only then. It
            // must also come before storedValue(), which can turn other types into texts.
            emptyText = value.userType() == QMetaType::QString
                && static_cast<const QString*>(value.constData())->isEmpty();
            if (stored)
                value = storedValue(value);
        }
        if (keyed) {
            // A set property with index 5 adds 32 to the set bits; if it is an empty text, 32 is
            // added to the empty bits too.
            values.set |= quint64(1) << i;
            if (emptyText)
                values.empty |= quint64(1) << i;
        }
    }
    return keyed;
}

// Decides what counts as a value. Conditions are written for set values and unset ones are bound
// as null, so a text and its bindings must use the same emptyStringsCount: a condition whose
// placeholder is bound to null is never true in SQL and would match no row.
bool SqlQueryBuilderPrivate::isValueSet(const QVariant& value, bool emptyStringsCount)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        // A boolean has no unset state: false is a value too, so a boolean property adds its
        // condition to every find and delete that considers it.
        return true;
    case QMetaType::Int:
        return value.toInt() != 0;
    case QMetaType::UInt:
        return value.toUInt() != 0;
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    // Looked at in place: a copy of each text would cost as much as the test.
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(value.constData());
        return emptyStringsCount ? !text.isNull() : !text.isEmpty();
    }
    case QMetaType::QByteArray:
        return !static_cast<const QByteArray*>(value.constData())->isEmpty();
    case QMetaType::QDateTime:
        return static_cast<const QDateTime*>(value.constData())->isValid();
    // Types not listed above are logged and count as unset: they add no condition and are bound as
    // null. An invalid variant, such as that of a property the object lacks, ends here as well.
    default:
        // Written as "QVariant::" and the type's name, as Qt 5 prints a variant type, on every Qt version.
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Type"
                                      << (QByteArray("QVariant::") + (value.isValid() ? value.typeName() : "Invalid")).constData()
                                      << "not supported.";
        return false;
    }
}

// Undoes upperFirst() for a name that starts with a small letter, as property names must here:
// placeholders in inserts, updates and finds are made from the column name, while bindProperties()
// uses the property's own name. The two meet only if RelationshipType leads back to
// relationshipType.
QString SqlQueryBuilderPrivate::lowerFirst(const QString& text)
{
    QString result = text;
    if (!result.isEmpty())
        result[0] = result.at(0).toLower();
    return result;
}

QString SqlQueryBuilderPrivate::upperFirst(const QString& text)
{
    QString result = text;
    if (!result.isEmpty())
        result[0] = result.at(0).toUpper();
    return result;
}

QString SqlQueryBuilderPrivate::cachedStatement(StatementCache cache, const QMetaObject* meta)
{
    if (!meta)
        return QString();
    const QByteArray key(meta->className());
    {
        QMutexLocker locker(&m_mutex);
        const QString cached = m_statements[cache].value(key);
        // An empty text reads as a miss, so a class without a table goes through its create
        // function again at each call.
        if (!cached.isEmpty())
            return cached;
    }
    // The lock has been given up by now because the create functions call entityPartition() and
    // entityColumns(), which lock the same mutex; a plain QMutex held here would block its own
    // thread for good.
    QString statement;
    switch (cache) {
    case SelectCache:
        statement = createSelectString(meta);
        break;
    case InsertCache:
        statement = createInsertString(meta, false);
        break;
    case ReplaceCache:
        statement = createInsertString(meta, true);
        break;
    case UpdateCache:
        statement = createUpdateString(meta);
        break;
    case StatementCacheCount:
        break;
    }
    QMutexLocker locker(&m_mutex);
    m_statements[cache].insert(key, statement);
    return statement;
}

QString SqlQueryBuilderPrivate::buildSelect(const QMetaObject* meta)
{
    return cachedStatement(SelectCache, meta);
}

QString SqlQueryBuilderPrivate::buildInsert(const QMetaObject* meta)
{
    return cachedStatement(InsertCache, meta);
}

QString SqlQueryBuilderPrivate::buildReplace(const QMetaObject* meta)
{
    return cachedStatement(ReplaceCache, meta);
}

QString SqlQueryBuilderPrivate::buildUpdate(const QMetaObject* meta)
{
    return cachedStatement(UpdateCache, meta);
}

// For Relationship this gives SELECT Id, RelationshipType FROM Relationships.
QString SqlQueryBuilderPrivate::createSelectString(const QMetaObject* meta)
{
    const QString partition = entityPartition(meta);
    if (partition.isEmpty())
        return QString();
    return QStringLiteral("SELECT %1 FROM %2").arg(entityColumns(meta).join(QLatin1String(", ")), partition);
}

// For Relationship the insert is INSERT INTO Relationships (Id, RelationshipType) VALUES (:id,
// :relationshipType). With replace, SQLite first deletes rows that conflict with the new one on a
// unique key.
QString SqlQueryBuilderPrivate::createInsertString(const QMetaObject* meta, bool replace)
{
    const QString partition = entityPartition(meta);
    if (partition.isEmpty())
        return QString();
    const QStringList columns = entityColumns(meta);
    // Built from the same list as the columns, so that each placeholder stands at its column's
    // position.
    QStringList placeholders;
    for (const QString& column : columns)
        placeholders.append(QLatin1Char(':') + lowerFirst(column));
    return QStringLiteral("%1 %2 (%3) VALUES (%4)")
        .arg(replace ? QLatin1String("REPLACE INTO") : QLatin1String("INSERT INTO"), partition,
             columns.join(QLatin1String(", ")), placeholders.join(QLatin1String(", ")));
}

// The class must declare id itself: the row is chosen by :id, and just the properties of the
// class's own level are bound. As :id also appears in the SET list, one bound value serves both
// places and the statement cannot give a row another id.
QString SqlQueryBuilderPrivate::createUpdateString(const QMetaObject* meta)
{
    const QString partition = entityPartition(meta);
    if (partition.isEmpty())
        return QString();
    QStringList terms;
    for (const QString& column : entityColumns(meta))
        terms.append(QStringLiteral("%1=:%2").arg(column, lowerFirst(column)));
    return QStringLiteral("UPDATE %1 SET %2 WHERE Id=:id").arg(partition, terms.join(QLatin1String(", ")));
}

// Every set value narrows the delete. A Relationship with id 5 and kind 2 gives Id=:id AND
// RelationshipType=:relationshipType; with kind 0 the second term is missing, and all rows of id 5
// go.
QString SqlQueryBuilderPrivate::buildDelete(const Entity& entity, const QMetaObject* meta)
{
    const QString partition = entityPartition(meta);
    if (partition.isEmpty())
        return QString();
    // The table is meta's, the conditions are the set values of the entity's own class.
    const QMetaObject* own = entity.metaObject();
    QStringList terms;
    for (int i = own->propertyOffset(); i < own->propertyCount(); ++i) {
        const QMetaProperty property = own->property(i);
        if (isValueSet(property.read(&entity), false))
            terms.append(QStringLiteral("%1=:%2").arg(upperFirst(propertyName(property)), propertyName(property)));
    }
    // WHERE is written in any case, so an entity without set values never empties the table: its
    // id is then 0 and bound as null, and Id=NULL matches no row.
    return QStringLiteral("DELETE FROM %1 WHERE ").arg(partition)
        + (terms.isEmpty() ? QStringLiteral("Id=:id") : terms.join(QLatin1String(" AND ")));
}

QString SqlQueryBuilderPrivate::buildFind(const Entity& entity, const QMetaObject* meta, bool emptyStringsCount)
{
    return createFindString(entity, meta, emptyStringsCount);
}

// Finds rows of meta's table (r) by the example's set values, in one of three forms. In the same
// table the values are compared directly. If either class is data only, the example's table (f) is
// joined on an equal Id. Otherwise the two are joined through the links in EntitiesRelationships
// (er).
QString SqlQueryBuilderPrivate::createFindString(const Entity& entity, const QMetaObject* meta, bool emptyStringsCount)
{
    const QString wantedTable = entityPartition(meta);
    const QString exampleTable = entityPartition(entity);
    if (wantedTable.isEmpty() || exampleTable.isEmpty())
        return QString();

    // The alias fixes the name of each result column; SQLite promises a name only where AS gives
    // one.
    QStringList selectList;
    for (const QString& column : entityColumns(meta))
        selectList.append(QStringLiteral("r.%1 AS %1").arg(column));

    // Tables are compared, not classes, so two classes on one table need no join.
    const bool same = wantedTable == exampleTable;
    const bool dataOnly = isDataOnly(entity) || isDataOnly(meta);

    QString text = QStringLiteral("SELECT %1 FROM %2 AS r").arg(selectList.join(QLatin1String(", ")), wantedTable);
    // The comma joins pair every row with every other, so each joined form must add its linking
    // condition below.
    if (!same) {
        text += QStringLiteral(", %1 AS f").arg(exampleTable);
        if (!dataOnly)
            text += QLatin1String(", EntitiesRelationships AS er");
    }

    // With one table a bare column name is clear; in a join, r and f may both have the column, Id
    // for instance.
    const QLatin1String prefix = same ? QLatin1String("") : QLatin1String("f.");
    const QStringList candidates = same ? entityColumns(meta) : entityColumns(entity);
    QStringList terms;
    for (const QString& column : candidates) {
        const QString property = lowerFirst(column);
        // Read by name, not index, because in the same-table form the columns come from meta,
        // whose property indexes need not be those of the example's class.
        const QVariant value = entity.property(property.toLatin1().constData());
        if (!isValueSet(value, emptyStringsCount))
            continue;
        // With the flag an empty text asks for an empty column; stored empty texts are nulls.
        if (emptyStringsCount && value.userType() == QMetaType::QString && value.toString().isEmpty())
            terms.append(QStringLiteral("IFNULL(%1%2, '')=:%3").arg(prefix, column, property));
        else
            terms.append(QStringLiteral("%1%2=:%3").arg(prefix, column, property));
    }

    // A link counts in both directions, whichever entity is the child. The outer parentheses
    // matter: AND binds tighter than OR, so without them the example's conditions would narrow the
    // second direction alone. A row linked to several matching examples is returned once for each.
    if (!same && !dataOnly) {
        text += QLatin1String(" WHERE ((er.ChildId=r.Id AND er.Id=f.Id) OR (er.ChildId=f.Id AND er.Id=r.Id))");
        if (!terms.isEmpty())
            text += QLatin1String(" AND ") + terms.join(QLatin1String(" AND "));
        return text;
    }
    // A data-only row carries the id of the entity it belongs to, so equal ids link the two. A
    // Relationship example of kind 2 leads to WHERE f.RelationshipType=:relationshipType AND
    // f.Id=r.Id.
    if (!same)
        terms.append(QStringLiteral("f.Id=r.Id"));
    // Without terms, which can happen only in the same-table form, the find returns the whole
    // table.
    if (!terms.isEmpty())
        text += QLatin1String(" WHERE ") + terms.join(QLatin1String(" AND "));
    return text;
}

// Gives the values, the key and, if `kept` lacks the key, the text. An empty text therefore has
// two meanings: the caller already keeps the statement under this key, or none could be built, as
// for a class without a table.
SqlQueryBuilderPrivate::Statement SqlQueryBuilderPrivate::statement(const Entity& entity, const QMetaObject* wanted,
                                                                   SqlQueryBuilder::QueryType type, bool counting,
                                                                   bool emptyStringsCount, const KeptStatements& kept)
{
    Statement statement;
    if (type != SqlQueryBuilder::Find) {
        // A write binds its own level's properties; its text depends on nothing else.
        readValues(entity, wanted->propertyOffset(), wanted->propertyCount(), false, statement.values);
        // The entity's own class is left out of the key, so entities of different classes written
        // at the same level share one statement.
        statement.key = StatementKey{type, wanted, wanted, 0, 0, false};
        if (!kept.contains(statement.key))
            statement.text = SqlQueryBuilder::build(entity, wanted, type, false);
        return statement;
    }
    // A find compares the columns of the example's table, which are its own level's properties,
    // and binds that level alone, whichever class it finds: the base levels' values decide
    // nothing, so they are not read (the QObject level's name goes through Qt's generic property
    // call). The text depends on which of the values are set, so that is in its key; the values
    // are bound.
    const QMetaObject* own = entity.metaObject();
    statement.keyed = readValues(entity, own->propertyOffset(), own->propertyCount(), emptyStringsCount,
                                 statement.values);
    // CountKind keeps a count apart from the find with the same conditions. The empty bits belong
    // in the key because an empty text is compared through IFNULL, which makes a different
    // statement from that of a filled text.
    statement.key = StatementKey{counting ? CountKind : int(SqlQueryBuilder::Find),
                                 own,
                                 wanted,
                                 statement.values.set,
                                 statement.values.empty,
                                 emptyStringsCount};
    // Without usable bits, finds with different conditions would have equal keys, so the text is
    // then built each time and `kept` is not asked.
    if (!statement.keyed || kept.contains(statement.key))
        return statement;
    // If this comes back empty, it is not wrapped for counting below, so that the caller can still
    // tell that there is no statement.
    statement.text = SqlQueryBuilder::build(entity, wanted, SqlQueryBuilder::Find, emptyStringsCount);
    // Counting keeps find's exact conditions; SQLite flattens the inner query onto its indexes.
    if (counting && !statement.text.isEmpty())
        statement.text = QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(statement.text);
    return statement;
}

QString SqlQueryBuilder::build(const Entity& entity, const QMetaObject* meta, QueryType type, bool emptyStringsCount)
{
    SqlQueryBuilderPrivate* d = SqlQueryBuilderPrivate::instance();
    if (!d)
        return QString();
    switch (type) {
    case Select:
        return d->buildSelect(meta);
    case Insert:
        return d->buildInsert(meta);
    case Replace:
        return d->buildReplace(meta);
    case Update:
        return d->buildUpdate(meta);
    case Delete:
        return d->buildDelete(entity, meta);
    case Find:
        return d->buildFind(entity, meta, emptyStringsCount);
    }
    // Each enumerator returns above; only a number cast to QueryType from outside the enum gets
    // here.
    qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Unsupported query type:" << type;
    return QString();
}

QString SqlQueryBuilder::build(const Entity& entity, QueryType type)
{
    return build(entity, entity.metaObject(), type, false);
}

QString SqlQueryBuilder::build(const QMetaObject* meta, QueryType type)
{
    // Select, Insert, Replace and Update read the meta-object alone, so a blank entity will do.
    // Delete and Find would take their conditions from this one.
    const Entity entity(EntityType_None);
    return build(entity, meta, type, false);
}

// Returns a statement to run, not an id. SQLite keeps in sqlite_sequence the highest row id given
// so far in each AUTOINCREMENT table.
QString SqlQueryBuilder::lastEntityRowId()
{
    SqlQueryBuilderPrivate* d = SqlQueryBuilderPrivate::instance();
    const QString partition = d ? d->entityPartition(&Entity::staticMetaObject) : QString();
    if (partition.isEmpty())
        return QString();
    // Single quotes: SQLite builds without double-quoted string literals read "x" as a column.
    return QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name='%1'").arg(partition);
}

// Binds the properties of meta's level alone. For a find, meta must be the example's own class,
// whose values the conditions compare, and emptyStringsCount the flag its text was built with.
void SqlQueryBuilder::bindProperties(QSqlQuery& query, const Entity& entity, const QMetaObject* meta,
                                     bool emptyStringsCount)
{
    const QMetaObject* own = entity.metaObject();
    // Properties are taken by index from the entity's own class, so meta must be one of its levels.
    if (!meta || !own->inherits(meta)) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Cannot bind" << own->className() << "as"
                   << (meta ? meta->className() : "null");
        return;
    }
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = own->property(i);
        QVariant value = property.read(&entity);
        if (!SqlQueryBuilderPrivate::isValueSet(value, emptyStringsCount))
            value = QVariant();
        // Unset values are bound too, as null, so a query that is used again does not keep the
        // value of the entity before.
        query.bindValue(QLatin1Char(':') + propertyName(property), value);
    }
}

void SqlQueryBuilder::bindProperties(QSqlQuery& query, const Entity& entity)
{
    bindProperties(query, entity, entity.metaObject());
}

QDebug operator<<(QDebug debug, SqlQueryBuilder::QueryType type)
{
    // Restores the stream's format settings when the function returns.
    QDebugStateSaver saver(debug);
    switch (type) {
    case SqlQueryBuilder::Select:
        debug << "Select";
        break;
    case SqlQueryBuilder::Insert:
        debug << "Insert";
        break;
    case SqlQueryBuilder::Replace:
        debug << "Replace";
        break;
    case SqlQueryBuilder::Update:
        debug << "Update";
        break;
    case SqlQueryBuilder::Delete:
        debug << "Delete";
        break;
    case SqlQueryBuilder::Find:
        debug << "Find";
        break;
    default:
        debug << "Unknown";
        break;
    }
    return debug;
}
