#pragma once

#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/sqlquerybuilder.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QReadWriteLock>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

class ContextDatabasePrivate
{
public:
    ContextDatabasePrivate(ContextDatabase* q, const QString& path);
    ~ContextDatabasePrivate();

    bool initialize();
    void remove();

    void transaction();
    bool commit();
    bool insertOrReplace(Entity& entity, const QMetaObject* meta, SqlQueryBuilder::QueryType type);
    bool queryDatabase(const Entity& entity, const QMetaObject* meta, SqlQueryBuilder::QueryType type);
    QList<QMap<QString, QVariant>> find(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount);
    int count(const QString& table);
    bool removeAll(const QString& table);
    bool removeFirst(const QString& table, const QString& column, int n);

    QSqlQuery selectAllFromTable(const QString& table);
    QStringList tables();
    bool isOpen();
    bool isValid();

    // Serialises start-up and removal (exclusive) against every other call (shared).
    QReadWriteLock lifecycleLock;

    ContextDatabase* q;
    // The private object behind a public one: how back ends and tests reach it.
    static ContextDatabasePrivate* get(const ContextDatabase* object) { return object->d.get(); }
    const QString path;
    const bool inMemory;

private:
    enum Integrity { IntegrityOk, IntegrityDamaged, IntegrityUnknown };
    enum SchemaState { SchemaComplete, SchemaMissing, SchemaPartial, SchemaUnknown };

    struct Connection
    {
        QPointer<QThread> thread;
        QSqlDatabase database;
    };

    // The calling thread's connection, opened and configured on first use; a closed one while
    // the database is not open.
    QSqlDatabase connection();
    QSqlDatabase openConnection(bool configureIt);
    void closeAll();
    static void drop(QSqlDatabase& database);
    bool deleteFiles();

    Integrity checkIntegrity(QSqlDatabase& db);
    SchemaState schemaState(QSqlDatabase& db);
    void populate(QSqlDatabase& db);
    bool setForeignKeyConstraintOn(QSqlDatabase& db, bool on);
    bool configure(QSqlDatabase& db);
    void enableWriteAheadLog(QSqlDatabase& db);
    void createIndexes(QSqlDatabase& db);
    qint64 lastEntityId(QSqlDatabase& db);

    // The canonical table name of an entity class, or empty for any other name.
    static QString entityTable(const QString& table, const QMetaObject** meta = nullptr);
    static QString entityColumn(const QMetaObject* meta, const QString& column);

    QString databaseName; // what SQLite opens: the path, or a shared-cache memory URI
    QMutex connectionsMutex;
    QHash<QThread*, Connection> connections;
    bool open = false;
    int connectionSerial = 0;
};
