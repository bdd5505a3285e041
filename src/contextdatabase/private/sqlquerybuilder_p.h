#pragma once

#include "contextdatabase/sqlquerybuilder.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>

class Entity;

// The process-wide state behind SqlQueryBuilder: caches by class name, filled on first use and
// never cleared. The caches are guarded by one mutex so that the context manager's worker and
// the host's thread can build statements at the same time.
class SqlQueryBuilderPrivate
{
public:
    static SqlQueryBuilderPrivate* instance(); // the process's one builder, never destroyed

    QString entityPartition(const QMetaObject* meta);
    QString entityPartition(const Entity& entity);
    QStringList entityColumns(const QMetaObject* meta);
    QStringList entityColumns(const Entity& entity);
    bool isDataOnly(const QMetaObject* meta);
    bool isDataOnly(const Entity& entity);

    // An entity's values of a range of its properties, in their stored form (storedValue()), and
    // which of them count as set.
    struct Values
    {
        QVarLengthArray<QVariant, 16> values; // by property index; unset ones null
        quint64 set = 0;
        quint64 empty = 0; // set, and an empty text
    };

    static bool isValueSet(const QVariant& value, bool emptyStringsCount);
    // Reads the entity's properties [begin, end), unset ones as null, the others as they are
    // stored (or, not `stored`, as the entity gives them, for the log); `set` and `empty` tell a
    // statement's key only for a class of at most 64 properties (false otherwise).
    static bool readValues(const Entity& entity, int begin, int end, bool emptyStringsCount, Values& values,
                           bool stored = true);
    // What is stored of a property's value (ContextStatements::storedValue()).
    static QVariant storedValue(const QVariant& value);
    static QString lowerFirst(const QString& text);
    static QString upperFirst(const QString& text);

    QString buildSelect(const QMetaObject* meta);
    QString buildInsert(const QMetaObject* meta);
    QString buildReplace(const QMetaObject* meta);
    QString buildUpdate(const QMetaObject* meta);
    QString buildDelete(const Entity& entity, const QMetaObject* meta);
    QString buildFind(const Entity& entity, const QMetaObject* meta, bool emptyStringsCount);

private:
    enum StatementCache { SelectCache, InsertCache, ReplaceCache, UpdateCache, StatementCacheCount };

    QString cachedStatement(StatementCache cache, const QMetaObject* meta);
    QString createSelectString(const QMetaObject* meta);
    QString createInsertString(const QMetaObject* meta, bool replace);
    QString createUpdateString(const QMetaObject* meta);
    QString createFindString(const Entity& entity, const QMetaObject* meta, bool emptyStringsCount);

    QMutex m_mutex;
    QHash<QByteArray, QString> m_statements[StatementCacheCount];
    QHash<QByteArray, QString> m_partitions;
    QHash<QByteArray, bool> m_dataOnly;
    QHash<QByteArray, QStringList> m_columns;
};
