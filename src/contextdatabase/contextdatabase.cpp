#include "contextdatabase/contextdatabase.h"

#include "contextdatabase/address.h"
#include "contextdatabase/contact.h"
#include "contextdatabase/email.h"
#include "contextdatabase/entity.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/sqlquerybuilder_p.h"
#include "core/platformpath.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <QTextStream>

// Registers the embedded schema (the resource bundle must be named outside any namespace).
static void initSchemaResource()
{
    Q_INIT_RESOURCE(contextdatabase);
}

namespace {

const char* const DriverName = "QSQLITE";
const char* const MemoryPath = ":memory:";
const char* const OutdatedPath = "/mnt/share/speech/context.db.sqlite";
const int BusyTimeoutMs = 5000;

// SQLite's primary result codes that mean the file itself is damaged.
const int SqliteCorrupt = 11;
const int SqliteNotADatabase = 26;

const char* const SavepointName = "KovContextEntityWrite";

QAtomicInt g_instanceSerial;

const QMetaObject* const EntityClasses[] = {
    &Entity::staticMetaObject,      &Address::staticMetaObject,      &Contact::staticMetaObject,
    &Email::staticMetaObject,       &PhoneNumber::staticMetaObject,  &Relationship::staticMetaObject,
    &EntityRelationship::staticMetaObject, &Statistic::staticMetaObject,
};

// The tables the schema script creates; a file holding some but not all of them is damaged.
const char* const SchemaTables[] = {
    "EntityTypes", "Entities",     "RelationshipTypes", "Relationships", "PhoneTypes",           "PhoneNumbers",
    "Contacts",    "AddressTypes", "Addresses",         "Emails",        "Statistics", "EntitiesRelationships",
};

// Finds by name and by link, the link table's reverse direction (also used by cascades) and the
// purge of the oldest statistics would otherwise scan whole tables.
const char* const IndexStatements[] = {
    "CREATE INDEX IF NOT EXISTS ContactsLastFirstNameIndex ON Contacts(LastName, FirstName)",
    "CREATE INDEX IF NOT EXISTS ContactsFirstNameIndex ON Contacts(FirstName)",
    "CREATE INDEX IF NOT EXISTS PhoneNumbersPhoneNumberIndex ON PhoneNumbers(PhoneNumber)",
    "CREATE INDEX IF NOT EXISTS EntitiesRelationshipsChildIdIndex ON EntitiesRelationships(ChildId)",
    "CREATE INDEX IF NOT EXISTS StatisticsLastAccessIndex ON Statistics(LastAccess)",
};

int primaryErrorCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ContextDatabasePrivate::ContextDatabasePrivate(ContextDatabase* q, const QString& path)
    : q(q)
    , path(path)
    , inMemory(path == QLatin1String(MemoryPath))
{
    const int serial = g_instanceSerial.fetchAndAddRelaxed(1);
    // One shared-cache memory database per object, so that every thread's connection sees it.
    databaseName = inMemory ? QStringLiteral("file:kovcontextdb-%1-%2?mode=memory&cache=shared")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(serial)
                            : path;
    QWriteLocker locker(&lifecycleLock);
    initialize();
}

ContextDatabasePrivate::~ContextDatabasePrivate()
{
    QWriteLocker locker(&lifecycleLock);
    closeAll();
}

void ContextDatabasePrivate::drop(QSqlDatabase& database)
{
    const QString name = database.connectionName();
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void ContextDatabasePrivate::closeAll()
{
    QMutexLocker locker(&connectionsMutex);
    for (auto it = connections.begin(); it != connections.end(); ++it)
        drop(it->database);
    connections.clear();
    open = false;
}

QSqlDatabase ContextDatabasePrivate::openConnection(bool configureIt)
{
    QThread* thread = QThread::currentThread();
    QString name;
    {
        QMutexLocker locker(&connectionsMutex);
        name = QStringLiteral("KovContextDatabase-%1-%2").arg(quintptr(this), 0, 16).arg(++connectionSerial);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(DriverName), name);
    db.setDatabaseName(databaseName);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (inMemory)
        options += QLatin1String(";QSQLITE_OPEN_URI");
    db.setConnectOptions(options);
    if (!db.open()) {
        qDebug() << Q_FUNC_INFO << "Cannot open" << path << db.lastError().text();
        drop(db);
        return QSqlDatabase();
    }
    if (configureIt) {
        setForeignKeyConstraintOn(db, true);
        configure(db);
    }
    if (inMemory) {
        // Shared-cache readers would otherwise fail on tables that a writer holds.
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA read_uncommitted=1")))
            qDebug() << Q_FUNC_INFO << query.lastError().text();
    }

    QMutexLocker locker(&connectionsMutex);
    // Connections of threads that have ended are closed here.
    for (auto it = connections.begin(); it != connections.end();) {
        if (it->thread.isNull() || it.key() == thread) {
            drop(it->database);
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
    connections.insert(thread, Connection{QPointer<QThread>(thread), db});
    return db;
}

QSqlDatabase ContextDatabasePrivate::connection()
{
    QThread* thread = QThread::currentThread();
    {
        QMutexLocker locker(&connectionsMutex);
        if (!open)
            return QSqlDatabase();
        const auto it = connections.constFind(thread);
        if (it != connections.constEnd() && it->thread == thread)
            return it->database;
    }
    return openConnection(true);
}

bool ContextDatabasePrivate::deleteFiles()
{
    if (inMemory)
        return true;
    bool ok = true;
    if (QFile::exists(path))
        ok = QFile::remove(path);
    // A stale log next to a new file would be replayed into it.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFile::exists(side) && !QFile::remove(side))
            ok = false;
    }
    return ok;
}

bool ContextDatabasePrivate::initialize()
{
    closeAll();
    const bool existed = !inMemory && QFile::exists(path);

    QSqlDatabase db = openConnection(false);
    bool recreate = !db.isOpen();
    bool needsSchema = !existed;
    bool checked = false;
    if (!recreate) {
        switch (checkIntegrity(db)) {
        case IntegrityOk:
            checked = true;
            break;
        case IntegrityDamaged:
            recreate = true;
            break;
        case IntegrityUnknown:
            // Busy or unreadable for now: deleting the file on a guess could throw data away.
            qWarning() << Q_FUNC_INFO << "Could not check the context database" << path;
            break;
        }
    }
    if (checked && existed) {
        switch (schemaState(db)) {
        case SchemaUnknown:
        case SchemaComplete:
            break;
        case SchemaMissing:
            // An empty file, or one whose first population never committed.
            needsSchema = true;
            break;
        case SchemaPartial:
            recreate = true;
            break;
        }
    }

    if (recreate) {
        qWarning() << Q_FUNC_INFO << "Failed to open context database. Re-creating the database...";
        db = QSqlDatabase();
        closeAll();
        if (!deleteFiles())
            qCritical() << Q_FUNC_INFO << "Could not remove conext database.";
        db = openConnection(false);
        needsSchema = true;
    }
    {
        QMutexLocker locker(&connectionsMutex);
        open = db.isOpen();
    }
    if (needsSchema)
        populate(db);

    setForeignKeyConstraintOn(db, true);
    const bool configured = configure(db);
    if (db.isOpen()) {
        enableWriteAheadLog(db);
        createIndexes(db);
    }
    return configured;
}

ContextDatabasePrivate::Integrity ContextDatabasePrivate::checkIntegrity(QSqlDatabase& db)
{
    if (!db.isOpen())
        return IntegrityDamaged;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
        qDebug() << Q_FUNC_INFO << query.lastError().text();
        const int code = primaryErrorCode(query.lastError());
        return (code == SqliteCorrupt || code == SqliteNotADatabase) ? IntegrityDamaged : IntegrityUnknown;
    }
    QStringList rows;
    while (query.next())
        rows.append(query.value(0).toString());
    if (query.lastError().isValid()) {
        qDebug() << Q_FUNC_INFO << query.lastError().text();
        return IntegrityDamaged;
    }
    if (rows != QStringList{QStringLiteral("ok")}) {
        qDebug() << Q_FUNC_INFO << rows;
        return IntegrityDamaged;
    }
    return IntegrityOk;
}

ContextDatabasePrivate::SchemaState ContextDatabasePrivate::schemaState(QSqlDatabase& db)
{
    QSet<QString> present;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"))) {
        qDebug() << Q_FUNC_INFO << query.lastError().text();
        return SchemaUnknown;
    }
    while (query.next())
        present.insert(query.value(0).toString().toLower());
    int found = 0;
    for (const char* table : SchemaTables)
        found += present.contains(QString::fromLatin1(table).toLower()) ? 1 : 0;
    if (found == int(sizeof(SchemaTables) / sizeof(SchemaTables[0])))
        return SchemaComplete;
    return found == 0 ? SchemaMissing : SchemaPartial;
}

void ContextDatabasePrivate::populate(QSqlDatabase& db)
{
    initSchemaResource();
    QFile file(QStringLiteral(":/import"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << Q_FUNC_INFO << "Failed to open context database configuration file.";
        return;
    }
    if (!db.isOpen()) {
        qDebug() << Q_FUNC_INFO << "Database not opened";
        return;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.trimmed().isEmpty())
            continue;
        QSqlQuery query(db);
        if (!query.exec(line))
            qDebug() << Q_FUNC_INFO << "Failed to populate the database:" << query.lastError().text();
    }
    // The resource stays registered: it was registered when the library was loaded.
}

bool ContextDatabasePrivate::setForeignKeyConstraintOn(QSqlDatabase& db, bool on)
{
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA foreign_keys=%1").arg(on ? QLatin1String("ON") : QLatin1String("OFF")))) {
        qDebug() << Q_FUNC_INFO << query.lastError().text();
        return false;
    }
    return true;
}

bool ContextDatabasePrivate::configure(QSqlDatabase& db)
{
    if (!db.isOpen())
        return false;
    // Foreign keys are checked at once: deferred to the commit, one row with a dangling reference
    // would be accepted, then fail the whole batch's commit and leave its transaction open. Rows
    // are written parent first, so nothing needs the deferral.
    static const char* const pragmas[] = {
        "PRAGMA synchronous=0", "PRAGMA defer_foreign_keys=false", "PRAGMA temp_store=MEMORY",
        "PRAGMA page_size=65536", "PRAGMA cache_size=2000",
    };
    for (const char* pragma : pragmas) {
        QSqlQuery query(db);
        if (!query.exec(QLatin1String(pragma))) {
            qDebug() << Q_FUNC_INFO << query.lastError().text();
            return false;
        }
    }
    return true;
}

void ContextDatabasePrivate::enableWriteAheadLog(QSqlDatabase& db)
{
    if (inMemory)
        return;
    // Lets one thread read while another writes; the mode is kept in the file.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        qDebug() << Q_FUNC_INFO << query.lastError().text();
    else if (query.next() && query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        qDebug() << Q_FUNC_INFO << "journal mode stays" << query.value(0).toString();
}

void ContextDatabasePrivate::createIndexes(QSqlDatabase& db)
{
    for (const char* statement : IndexStatements) {
        QSqlQuery query(db);
        if (!query.exec(QLatin1String(statement)))
            qDebug() << Q_FUNC_INFO << query.lastError().text();
    }
}

void ContextDatabasePrivate::remove()
{
    closeAll();
    if (!deleteFiles())
        qCritical() << Q_FUNC_INFO << "Could not remove conext database.";
}

void ContextDatabasePrivate::transaction()
{
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return;
    if (!db.transaction())
        qDebug() << Q_FUNC_INFO << db.lastError().text();
}

bool ContextDatabasePrivate::commit()
{
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return false;
    if (!db.commit()) {
        qWarning() << Q_FUNC_INFO << db.lastError().text();
        return false;
    }
    return true;
}

qint64 ContextDatabasePrivate::lastEntityId(QSqlDatabase& db)
{
    if (!db.isOpen())
        return 0;
    QSqlQuery query(db);
    if (!query.exec(SqlQueryBuilder::lastEntityRowId()) || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

bool ContextDatabasePrivate::insertOrReplace(Entity& entity, const QMetaObject* meta, SqlQueryBuilder::QueryType type)
{
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return false;
    if (!meta || !entity.metaObject()->inherits(meta)) {
        qWarning() << Q_FUNC_INFO << "Cannot store" << entity.metaObject()->className() << "as"
                   << (meta ? meta->className() : "null");
        return false;
    }

    const bool newEntity = entity.type() != EntityType_None && entity.id() == 0;
    QList<const QMetaObject*> levels;
    for (const QMetaObject* level = meta; level && level != &QObject::staticMetaObject; level = level->superClass()) {
        if (!newEntity && level == &Entity::staticMetaObject)
            break;
        levels.prepend(level);
    }

    // One entity is written all or nothing, also inside the caller's transaction.
    QSqlQuery savepoint(db);
    if (!savepoint.exec(QStringLiteral("SAVEPOINT %1").arg(QLatin1String(SavepointName)))) {
        qDebug() << Q_FUNC_INFO << savepoint.lastError().text();
        return false;
    }
    const qint64 originalId = entity.id();
    auto undo = [&]() {
        QSqlQuery rollback(db);
        if (!rollback.exec(QStringLiteral("ROLLBACK TO %1").arg(QLatin1String(SavepointName)))
            || !rollback.exec(QStringLiteral("RELEASE %1").arg(QLatin1String(SavepointName))))
            qDebug() << Q_FUNC_INFO << rollback.lastError().text();
        entity.setId(originalId);
        return false;
    };

    for (const QMetaObject* level : qAsConst(levels)) {
        QSqlQuery query(db);
        const QString statement = SqlQueryBuilder::build(entity, level, type, false);
        if (statement.isEmpty() || !query.prepare(statement)) {
            qDebug() << Q_FUNC_INFO << query.lastError().text();
            return undo();
        }
        SqlQueryBuilder::bindProperties(query, entity, level);
        if (!query.exec()) {
            qDebug() << Q_FUNC_INFO << query.lastError().text();
            qDebug() << Q_FUNC_INFO << query.boundValues();
            return undo();
        }
        if (entity.id() == 0)
            entity.setId(lastEntityId(db));
    }

    QSqlQuery release(db);
    if (!release.exec(QStringLiteral("RELEASE %1").arg(QLatin1String(SavepointName)))) {
        qDebug() << Q_FUNC_INFO << release.lastError().text();
        return undo();
    }
    return true;
}

bool ContextDatabasePrivate::queryDatabase(const Entity& entity, const QMetaObject* meta, SqlQueryBuilder::QueryType type)
{
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return false;
    if (entity.id() == 0) {
        qWarning() << Q_FUNC_INFO << "Cannot execute database query" << type << "for entity with id 0";
        return false;
    }
    if (!meta || !entity.metaObject()->inherits(meta)) {
        qWarning() << Q_FUNC_INFO << "Cannot" << type << entity.metaObject()->className() << "as"
                   << (meta ? meta->className() : "null");
        return false;
    }

    QString statement;
    const QMetaObject* bindLevel = meta;
    if (type == SqlQueryBuilder::Delete && entity.type() != EntityType_None) {
        // The schema's cascades remove every row that refers to the entity.
        const Entity key(entity.id(), EntityType_None);
        statement = SqlQueryBuilder::build(key, &Entity::staticMetaObject, SqlQueryBuilder::Delete, false);
    } else {
        statement = SqlQueryBuilder::build(entity, meta, type, false);
        // A delete's conditions are the entity's own columns, so bind those.
        if (type == SqlQueryBuilder::Delete)
            bindLevel = entity.metaObject();
    }

    QSqlQuery query(db);
    if (statement.isEmpty() || !query.prepare(statement)) {
        qDebug() << Q_FUNC_INFO << query.lastError().text();
        return false;
    }
    SqlQueryBuilder::bindProperties(query, entity, bindLevel);
    if (!query.exec()) {
        qDebug() << Q_FUNC_INFO << query.lastError().text();
        return false;
    }
    return true;
}

QList<QMap<QString, QVariant>> ContextDatabasePrivate::find(const Entity& example, const QMetaObject* wanted,
                                                            bool emptyStringsCount)
{
    QList<QMap<QString, QVariant>> rows;
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return rows;
    const QString statement = SqlQueryBuilder::build(example, wanted, SqlQueryBuilder::Find, emptyStringsCount);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (statement.isEmpty() || !query.prepare(statement))
        return rows;
    SqlQueryBuilder::bindProperties(query, example, example.metaObject(), emptyStringsCount);
    if (!query.exec())
        return rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QMap<QString, QVariant> row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i).toLower(), record.value(i));
        rows.append(row);
    }
    return rows;
}

QString ContextDatabasePrivate::entityTable(const QString& table, const QMetaObject** meta)
{
    SqlQueryBuilderPrivate* builder = SqlQueryBuilderPrivate::instance();
    if (!builder || table.isEmpty())
        return QString();
    for (const QMetaObject* candidate : EntityClasses) {
        const QString partition = builder->entityPartition(candidate);
        if (partition.compare(table, Qt::CaseInsensitive) == 0) {
            if (meta)
                *meta = candidate;
            return partition;
        }
    }
    return QString();
}

QString ContextDatabasePrivate::entityColumn(const QMetaObject* meta, const QString& column)
{
    SqlQueryBuilderPrivate* builder = SqlQueryBuilderPrivate::instance();
    if (!builder || column.isEmpty())
        return QString();
    for (const QString& candidate : builder->entityColumns(meta)) {
        if (candidate.compare(column, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return QString();
}

int ContextDatabasePrivate::count(const QString& table)
{
    if (table.isEmpty())
        return -1;
    const QString name = entityTable(table);
    if (name.isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Not a table of the context database:" << table;
        return -1;
    }
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return -1;
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT COUNT(*) FROM %1").arg(name)) || !query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

bool ContextDatabasePrivate::removeAll(const QString& table)
{
    if (table.isEmpty())
        return false;
    const QString name = entityTable(table);
    if (name.isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Not a table of the context database:" << table;
        return false;
    }
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    return query.prepare(QStringLiteral("DELETE FROM %1").arg(name)) && query.exec();
}

bool ContextDatabasePrivate::removeFirst(const QString& table, const QString& column, int n)
{
    if (table.isEmpty() || column.isEmpty() || n <= 0)
        return false;
    const QMetaObject* meta = nullptr;
    const QString name = entityTable(table, &meta);
    const QString columnName = name.isEmpty() ? QString() : entityColumn(meta, column);
    if (columnName.isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Not a column of the context database:" << table << column;
        return false;
    }
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    const QString statement =
        QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %2 FROM %1 ORDER BY %2 ASC LIMIT 0, %3)")
            .arg(name, columnName, QString::number(n));
    return query.prepare(statement) && query.exec();
}

QSqlQuery ContextDatabasePrivate::selectAllFromTable(const QString& table)
{
    const QString name = entityTable(table);
    QSqlDatabase db = connection();
    if (name.isEmpty() || !db.isOpen())
        return QSqlQuery();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT * FROM %1").arg(name)))
        return QSqlQuery();
    return query;
}

QStringList ContextDatabasePrivate::tables()
{
    return connection().tables();
}

bool ContextDatabasePrivate::isOpen()
{
    return connection().isOpen();
}

bool ContextDatabasePrivate::isValid()
{
    return connection().isValid();
}

// ---------------------------------------------------------------------------------------------

ContextDatabase::ContextDatabase()
    : d(new ContextDatabasePrivate(this, defaultPath()))
{
    const QString outdated = Kov::platformPath(QLatin1String(OutdatedPath));
    if (QFile::exists(outdated)) {
        qDebug() << "Removing outdated context database file:" << outdated;
        if (!QFile::remove(outdated))
            qWarning() << "Could not remove outdated context database file";
    }
}

ContextDatabase::ContextDatabase(const QString& path)
    : d(new ContextDatabasePrivate(this, path.isEmpty() ? defaultPath() : path))
{
}

ContextDatabase::~ContextDatabase() = default;

QString ContextDatabase::defaultPath()
{
    return Kov::platformPath(QStringLiteral("/mnt/share/speech/context.v2.db.sqlite"));
}

QString ContextDatabase::path() const
{
    return d->path;
}

bool ContextDatabase::initialize()
{
    QWriteLocker locker(&d->lifecycleLock);
    return d->initialize();
}

void ContextDatabase::transaction()
{
    QReadLocker locker(&d->lifecycleLock);
    d->transaction();
}

bool ContextDatabase::commit()
{
    QReadLocker locker(&d->lifecycleLock);
    return d->commit();
}

bool ContextDatabase::insert(Entity& entity, const QMetaObject* meta)
{
    QReadLocker locker(&d->lifecycleLock);
    return d->insertOrReplace(entity, meta, SqlQueryBuilder::Insert);
}

bool ContextDatabase::replace(Entity& entity, const QMetaObject* meta)
{
    QReadLocker locker(&d->lifecycleLock);
    return d->insertOrReplace(entity, meta, SqlQueryBuilder::Replace);
}

bool ContextDatabase::update(Entity& entity, const QMetaObject* meta)
{
    QReadLocker locker(&d->lifecycleLock);
    return d->queryDatabase(entity, meta, SqlQueryBuilder::Update);
}

bool ContextDatabase::remove(const Entity& entity, const QMetaObject* meta)
{
    QReadLocker locker(&d->lifecycleLock);
    return d->queryDatabase(entity, meta, SqlQueryBuilder::Delete);
}

QList<QMap<QString, QVariant>> ContextDatabase::find(const Entity& example, const QMetaObject* wanted,
                                                     bool emptyStringsCount)
{
    QReadLocker locker(&d->lifecycleLock);
    return d->find(example, wanted, emptyStringsCount);
}

int ContextDatabase::count(const QString& table)
{
    QReadLocker locker(&d->lifecycleLock);
    return d->count(table);
}

bool ContextDatabase::removeAll(const QString& table)
{
    QReadLocker locker(&d->lifecycleLock);
    return d->removeAll(table);
}

bool ContextDatabase::removeFirst(const QString& table, const QString& column, int n)
{
    QReadLocker locker(&d->lifecycleLock);
    return d->removeFirst(table, column, n);
}

void ContextDatabase::remove()
{
    QWriteLocker locker(&d->lifecycleLock);
    d->remove();
}
