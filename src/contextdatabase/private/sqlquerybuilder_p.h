#pragma once

#include "contextdatabase/sqlquerybuilder.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>

#include <memory>

class Entity;
class PreparedStatement;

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

    // What a statement of a connection depends on, and what the connection keeps it by: its kind,
    // the classes, the flag and which values are set.
    struct StatementKey
    {
        int kind;                   // a query type or a ContextStatements::Kind
        const QMetaObject* example; // the class whose values are bound, or null
        const QMetaObject* wanted;  // the class found or written, or null
        quint64 set;
        quint64 empty;
        bool emptyStringsCount;
        bool operator==(const StatementKey& other) const
        {
            return kind == other.kind && example == other.example && wanted == other.wanted && set == other.set
                && empty == other.empty && emptyStringsCount == other.emptyStringsCount;
        }
        friend uint qHash(const StatementKey& key, uint seed)
        {
            return ::qHash(quintptr(key.example), seed) ^ ::qHash(quintptr(key.wanted), seed)
                ^ ::qHash(key.set, seed) ^ ::qHash(key.empty, seed) ^ uint(key.emptyStringsCount)
                ^ (uint(key.kind) << 1);
        }
    };
    // The kind of a count's statement (ContextStatements::CountStatement).
    static constexpr int CountKind = 100;
    using KeptStatements = QHash<StatementKey, std::shared_ptr<PreparedStatement>>;

    // What one find, count, insert or replace runs, asked of the builder once: its key, its values
    // in their stored form, and its text, built only when the connection keeps no statement for
    // that key (on the statement's first use on the connection).
    struct Statement
    {
        StatementKey key;
        Values values;
        QString text;      // empty when kept, or when there is nothing to find by
        bool keyed = true; // false: the class has more properties than a key tells apart
    };
    // A find (`counting`: its count) of `entity`'s example for `wanted`, or an insert or replace
    // of `entity`'s level `wanted`.
    static Statement statement(const Entity& entity, const QMetaObject* wanted, SqlQueryBuilder::QueryType type,
                               bool counting, bool emptyStringsCount, const KeptStatements& kept);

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
