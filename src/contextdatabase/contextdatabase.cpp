#include "contextdatabase/contextdatabase.h"

#include "contextdatabase/address.h"
#include "contextdatabase/contact.h"
#include "contextdatabase/email.h"
#include "contextdatabase/entity.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/entityproperties_p.h"
#include "contextdatabase/private/sqlquerybuilder_p.h"
#include "core/applicationexit.h"
#include "core/platformpath.h"
#include "contextdatabase/private/logging_p.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTextStream>
#include <QUrl>
#include <QVarLengthArray>

#include <sqlite3.h>

// Registers the embedded schema (the resource bundle must be named outside any namespace).
static void initSchemaResource()
{
    Q_INIT_RESOURCE(contextdatabase);
}

namespace {

const char* const DriverName = "QSQLITE";
const char* const MemoryPath = ":memory:";
const char* const OutdatedPath = "/mnt/share/speech/context.db.sqlite";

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
    "CREATE INDEX IF NOT EXISTS RelationshipsRelationshipTypeIndex ON Relationships(RelationshipType)",
    "CREATE INDEX IF NOT EXISTS ContactsLastFirstNameIndex ON Contacts(LastName, FirstName)",
    "CREATE INDEX IF NOT EXISTS ContactsFirstNameIndex ON Contacts(FirstName)",
    "CREATE INDEX IF NOT EXISTS PhoneNumbersPhoneNumberIndex ON PhoneNumbers(PhoneNumber)",
    "CREATE INDEX IF NOT EXISTS EntitiesRelationshipsChildIdIndex ON EntitiesRelationships(ChildId)",
    "CREATE INDEX IF NOT EXISTS StatisticsLastAccessIndex ON Statistics(LastAccess)",
};

// SQLite's primary result codes of a write that met another connection's lock, or a database
// that cannot be written.
const int SqliteBusy = 5;
const int SqliteLocked = 6;
const int SqliteReadOnly = 8;

// The data tables whose keys refer to other tables' ids. Declared without a type, those columns
// cannot be searched through their indexes when a referenced row is deleted (the comparison takes
// the referenced key's integer affinity), so every cascade would read the whole table. Declared
// INT, they hold the same integer values and keep their constraints, and the indexes serve.
const char* const CascadeTables[] = {
    "Relationships", "PhoneNumbers", "Contacts", "Addresses", "Emails", "Statistics", "EntitiesRelationships",
};

// Typed entities and their EntityTypes ids, to give back the Entities rows of a file that lost them.
const struct
{
    const char* table;
    int type;
} TypedTables[] = {{"Addresses", 1}, {"Contacts", 2}, {"Emails", 3}, {"PhoneNumbers", 4}};

// The schema script, split by table: creation statement, seed rows and sqlite_sequence seed.
struct SchemaScript
{
    QStringList lines;
    QHash<QString, QString> create;      // lower-case table name -> CREATE TABLE line
    QHash<QString, QStringList> seeds;   // lower-case table name -> its INSERT lines
    QHash<QString, QString> sequence;    // lower-case table name -> its sqlite_sequence INSERT
    QHash<QString, QStringList> columns; // lower-case table name -> lower-case column names
};

const SchemaScript& schemaScript()
{
    // Never destroyed, like the expressions below: a start-up may still run while the process exits.
    static const SchemaScript& script = *new SchemaScript([] {
        SchemaScript result;
        QFile file(QStringLiteral(":/import"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return result;
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        const QRegularExpression create(QStringLiteral("^CREATE TABLE (\\w+) "));
        const QRegularExpression seed(QStringLiteral("^INSERT INTO \"(\\w+)\" VALUES\\('?(\\w+)"));
        while (!stream.atEnd()) {
            const QString line = stream.readLine();
            if (line.trimmed().isEmpty())
                continue;
            result.lines.append(line);
            QRegularExpressionMatch match = create.match(line);
            if (match.hasMatch()) {
                result.create.insert(match.captured(1).toLower(), line);
                continue;
            }
            match = seed.match(line);
            if (!match.hasMatch())
                continue;
            if (match.captured(1) == QLatin1String("sqlite_sequence"))
                result.sequence.insert(match.captured(2).toLower(), line);
            else
                result.seeds[match.captured(1).toLower()].append(line);
        }
        // The columns as SQLite reads them from the statements.
        sqlite3* reference = nullptr;
        if (sqlite3_open_v2(":memory:", &reference, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
            for (auto it = result.create.constBegin(); it != result.create.constEnd(); ++it) {
                sqlite3_exec(reference, it.value().toUtf8().constData(), nullptr, nullptr, nullptr);
                sqlite3_stmt* info = nullptr;
                const QByteArray pragma = "PRAGMA table_info(" + it.key().toUtf8() + ")";
                if (sqlite3_prepare_v2(reference, pragma.constData(), -1, &info, nullptr) == SQLITE_OK) {
                    while (sqlite3_step(info) == SQLITE_ROW)
                        result.columns[it.key()].append(
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1))).toLower());
                }
                sqlite3_finalize(info);
            }
        }
        sqlite3_close(reference);
        return result;
    }());
    return script;
}

sqlite3* nativeHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Binds a value as the SQL driver binds it, so that stored texts compare equal.
// Binds text. The database keeps UTF-8, which SQLite would make of text bound in UTF-16 at every
// bind; names and numbers are mostly ASCII, whose UTF-8 is one byte a character and is bound as
// such. Other text goes to SQLite's own conversion, so that what is stored stays what it was.
void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const int size = text.size();
    QVarLengthArray<char, 256> ascii(size);
    const QChar* const chars = text.constData();
    for (int i = 0; i < size; ++i) {
        const ushort unit = chars[i].unicode();
        if (unit >= 0x80) {
            sqlite3_bind_text16(statement, index, text.utf16(), size * int(sizeof(ushort)), SQLITE_TRANSIENT);
            return;
        }
        ascii[i] = char(unit);
    }
    sqlite3_bind_text(statement, index, ascii.constData(), size, SQLITE_TRANSIENT);
}

// A text column: ASCII read as it is, other text through SQLite's conversion (as it was bound).
QString columnText(sqlite3_stmt* statement, int column)
{
    const char* const bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    for (int i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(statement, column)),
                           sqlite3_column_bytes16(statement, column) / int(sizeof(QChar)));
    }
    return QString::fromLatin1(bytes, size);
}

void bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime:
        bindText(statement, index, value.toDateTime().toString(Qt::ISODateWithMs));
        break;
    default: {
        bindText(statement, index, value.toString());
        break;
    }
    }
}

// A result column's value as the SQL driver gives it.
QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    case SQLITE_NULL:
        return QVariant(QVariant::String);
    default:
        return QVariant(columnText(statement, column));
    }
}

// Only a regular file (also through a symbolic link), or nothing, at the path is the library's
// to open, move aside, delete or create; a folder, a pipe, a device or a socket belongs to
// someone else.
bool isFileOrMissing(const QString& path)
{
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

int primaryErrorCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

// Connections of one file, through any path or link to it, share one queue of writers. A link
// made before its file names the file it will lead to, so it is followed even while it dangles:
// the identity is fixed before start-up creates the file.
QString writerIdentity(const QString& path)
{
    QFileInfo file(path);
    // As many links in a row as the system itself follows.
    for (int links = 0; !file.exists() && file.isSymLink() && links < 40; ++links)
        file.setFile(file.symLinkTarget());
    if (file.exists())
        return file.canonicalFilePath();
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? file.absoluteFilePath() : folder + QLatin1Char('/') + file.fileName();
}

// Qt's registry of connections is gone once the static destructors have run: a database that
// outlives the application object (a host's static, or one it never deletes) closes its
// connections while the registry is still there, and stays closed.
void closeAtApplicationExit(ContextDatabase* owner, ContextDatabasePrivate* d)
{
    ApplicationExit::add(owner, [d] { d->close(); });
}

// What the exit is ordered after (the watch of a thread's end is the first): the first start-up
// and the first call of each kind create what Qt's SQL module and its driver make at first use,
// and the exit must begin before they are destroyed.
enum ExitOrder : unsigned { ExitAfterStartUp = 1, ExitAfterCall = 2 /* + Call::Kind */ };

} // namespace

// ---------------------------------------------------------------------------------------------

ContextDatabasePrivate::ContextDatabasePrivate(ContextDatabase* q, const QString& path)
    : q(q)
    , path(path)
    , inMemory(path == QLatin1String(MemoryPath))
    , threadEnds([this] { threadEnded(); })
{
    const int serial = g_instanceSerial.fetchAndAddRelaxed(1);
    // One memory database per object, shared by every thread's connection. The memdb file system
    // locks like a file, so writers wait for each other under the busy timeout.
    databaseName = inMemory ? QStringLiteral("file:/kovcontextdb-%1-%2?vfs=memdb")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(serial)
                            : path;
    connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (inMemory)
        connectOptions += QLatin1String(";QSQLITE_OPEN_URI");
    writers = WriterQueue::of(inMemory ? databaseName : writerIdentity(path));
    QWriteLocker locker(&lifecycleLock);
    initialize();
    ThreadEndWatch::exitBeforeWhatExists(ExitAfterStartUp);
}

ContextDatabasePrivate::~ContextDatabasePrivate()
{
    threadEnds.stop();
    QWriteLocker locker(&lifecycleLock);
    closeAll();
}

void ContextDatabasePrivate::threadEnded()
{
    // Start-up and removal wait until the connection is closed: a QThread's waiter goes on before
    // the thread has quite ended.
    QReadLocker lifecycle(&lifecycleLock);
    const Qt::HANDLE self = QThread::currentThreadId();
    ConnectionPtr ended;
    {
        QMutexLocker locker(&connectionsMutex);
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if ((*it)->threadId != self)
                continue;
            if (inMemory && connections.size() == 1) {
                // The last connection to a memory database holds its data: it stays, without an
                // unfinished batch, for the next thread's connection to take over.
                Connection& last = **it;
                last.threadId = nullptr;
                if (last.handle && !sqlite3_get_autocommit(last.handle))
                    sqlite3_exec(last.handle, "ROLLBACK", nullptr, nullptr, nullptr);
                last.readDepth = 0;
                last.readOpen = false;
                last.batchOpen = false;
                last.batchFailed = false;
                last.batchTurn.release();
                return;
            }
            ended = *it;
            connections.erase(it);
            break;
        }
    }
    // Gone with it: an unfinished batch is rolled back and its turn among the writers handed on.
    if (ended)
        drop(*ended);
}

bool ContextDatabasePrivate::takeTurn(Call::Kind kind, WriterQueue::Turn& turn)
{
    if (kind == Call::Shared)
        return true;
    if (kind == Call::Write) {
        // Looked up, not opened: a database that cannot be used refuses the write itself. The
        // writes of the thread's own batch go under the batch's turn.
        QMutexLocker locker(&connectionsMutex);
        if (!open)
            return true;
        const ConnectionPtr connection = connections.value(QThread::currentThread());
        if (connection && connection->threadId == QThread::currentThreadId() && connection->batchOpen)
            return true;
    }
    if (turn.take(writers, turnTimeoutMs.load(std::memory_order_relaxed)))
        return true;
    switch (kind) {
    case Call::Write:
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Another writer kept the context database too long; the write is refused";
        return false;
    case Call::Exclusive:
        // Start-up, removal and close go on all the same, and close the batch that kept the turn.
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Another writer kept the context database too long; going on without its turn";
        return true;
    default:
        return false; // the batch says so
    }
}

ContextDatabasePrivate::Call::Call(ContextDatabasePrivate* d, Kind kind)
    : m_d(d)
    , m_kind(kind)
    , m_turnRefused(!d->takeTurn(kind, turn))
{
    if (!m_exit)
        return;
    if (kind == Exclusive)
        d->lifecycleLock.lockForWrite();
    else
        d->lifecycleLock.lockForRead();
    m_locked = true;
}

ContextDatabasePrivate::Call::~Call()
{
    if (!m_locked)
        return;
    m_d->lifecycleLock.unlock();
    ThreadEndWatch::exitBeforeWhatExists(ExitAfterCall + m_kind);
}

void ContextDatabasePrivate::drop(Connection& connection)
{
    for (const Statement& statement : qAsConst(connection.statements))
        sqlite3_finalize(statement.handle);
    connection.statements.clear();
    sqlite3_finalize(connection.beginReadStatement);
    sqlite3_finalize(connection.endReadStatement);
    connection.beginReadStatement = nullptr;
    connection.endReadStatement = nullptr;
    connection.readDepth = 0;
    connection.readOpen = false;
    connection.handle = nullptr;
    const QString name = connection.database.connectionName();
    connection.database.close();
    connection.database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void ContextDatabasePrivate::close()
{
    const Call call(this, Call::Exclusive);
    if (call.admitted())
        closeAll();
}

void ContextDatabasePrivate::closeAll()
{
    QMutexLocker locker(&connectionsMutex);
    for (auto it = connections.begin(); it != connections.end(); ++it)
        drop(**it);
    connections.clear();
    open = false;
}

ContextDatabasePrivate::ConnectionPtr ContextDatabasePrivate::openConnection(bool configureIt)
{
    QThread* thread = QThread::currentThread();
    QString name;
    QString options;
    {
        QMutexLocker locker(&connectionsMutex);
        name = QStringLiteral("KovContextDatabase-%1-%2").arg(quintptr(this), 0, 16).arg(++connectionSerial);
        options = connectOptions;
    }
    auto connection = std::make_shared<Connection>();
    connection->thread = thread;
    connection->threadId = QThread::currentThreadId();
    QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(DriverName), name);
    db.setDatabaseName(databaseName);
    db.setConnectOptions(options);
    if (!db.open()) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << "Cannot open" << path << db.lastError().text();
        // The connection's only handle must be the one drop() releases before removing it.
        connection->database = db;
        db = QSqlDatabase();
        drop(*connection);
        return nullptr;
    }
    connection->database = db;
    connection->handle = nativeHandle(db);
    // Closed by the thread as it ends, whatever started it.
    threadEnds.watchCurrentThread();
    if (configureIt) {
        setForeignKeyConstraintOn(db, true);
        configure(db);
    }

    QMutexLocker locker(&connectionsMutex);
    // Connections of threads that have ended are closed here.
    for (auto it = connections.begin(); it != connections.end();) {
        if ((*it)->thread.isNull() || !(*it)->threadId || it.key() == thread) {
            drop(**it);
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
    connections.insert(thread, connection);
    return connection;
}

ContextDatabasePrivate::ConnectionPtr ContextDatabasePrivate::connectionState()
{
    QThread* thread = QThread::currentThread();
    {
        QMutexLocker locker(&connectionsMutex);
        if (!open) {
            if (foreignPath)
                qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The context database's path is not a file; nothing is read or written:"
                           << path;
            return nullptr;
        }
        const auto it = connections.constFind(thread);
        // A restarted QThread gets a connection of its own, not one its last run left behind.
        if (it != connections.constEnd() && (*it)->thread == thread && (*it)->threadId == QThread::currentThreadId())
            return *it;
    }
    return openConnection(true);
}

QSqlDatabase ContextDatabasePrivate::connection()
{
    const ConnectionPtr state = connectionState();
    return state ? state->database : QSqlDatabase();
}

bool ContextDatabasePrivate::deleteFiles()
{
    if (inMemory)
        return true;
    if (!isFileOrMissing(path))
        return false;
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

bool ContextDatabasePrivate::moveAside()
{
    if (inMemory || !QFile::exists(path))
        return deleteFiles();
    if (!isFileOrMissing(path))
        return false;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString backup = QStringLiteral("%1.backup-%2").arg(path, stamp);
    for (int n = 2; QFile::exists(backup); ++n)
        backup = QStringLiteral("%1.backup-%2-%3").arg(path, stamp).arg(n);
    if (!QFile::rename(path, backup)) {
        qCCritical(lcKovContextDatabase) << Q_FUNC_INFO << "Could not move the context database aside:" << path << "->" << backup;
        return false;
    }
    qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Moved the context database aside:" << path << "->" << backup;
    // Its log belongs to it: left here it would be replayed into the new file.
    bool ok = true;
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFile::exists(side) && !QFile::rename(side, backup + QLatin1String(suffix)) && !QFile::remove(side))
            ok = false;
    }
    return ok;
}

bool ContextDatabasePrivate::openReadOnly()
{
    // Write-ahead logging needs to write beside the file even to read; a folder that forbids that
    // is read through a mode that writes nothing (the file cannot change there).
    const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    for (const char* mode : {"?mode=ro", "?immutable=1"}) {
        {
            QMutexLocker locker(&connectionsMutex);
            databaseName = uri + QLatin1String(mode);
            connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY")
                                 .arg(BusyTimeoutMs);
        }
        bool readable = false;
        {
            const ConnectionPtr connection = openConnection(false);
            if (connection) {
                QSqlQuery probe(connection->database);
                readable = probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) && probe.next();
            }
        } // the probe is finished before its connection may be closed
        if (readable) {
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The context database cannot be written here; opened it for reading only:"
                       << path;
            return true;
        }
        closeAll();
    }
    QMutexLocker locker(&connectionsMutex);
    databaseName = path;
    connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    return false;
}

bool ContextDatabasePrivate::initialize()
{
    closeAll();
    const bool foreign = !inMemory && !isFileOrMissing(path);
    {
        QMutexLocker locker(&connectionsMutex);
        foreignPath = foreign;
    }
    if (foreign) {
        // Not ours to open, move aside or replace: left as it is, and every call fails.
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The context database's path is not a file; it is left alone:" << path;
        return false;
    }
    const bool existed = !inMemory && QFile::exists(path);
    {
        QMutexLocker locker(&connectionsMutex);
        readOnly = false;
        if (!inMemory) {
            databaseName = path;
            connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
        }
    }
    if (existed) {
        const QFileInfo file(path);
        const QFileInfo folder(file.absolutePath());
        if (!folder.isWritable() || !file.isWritable()) {
            if (openReadOnly()) {
                QMutexLocker locker(&connectionsMutex);
                readOnly = true;
                open = true;
                // Nothing can be created, completed or configured for writing here.
                return false;
            }
        }
    }

    ConnectionPtr connection = openConnection(false);
    QSqlDatabase db = connection ? connection->database : QSqlDatabase();
    bool recreate = !db.isOpen();
    bool needsSchema = !existed;
    bool needsCompletion = false;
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
            // Busy or unreadable for now: replacing the file on a guess could throw data away.
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Could not check the context database" << path;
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
            needsCompletion = true;
            break;
        case SchemaForeign:
            recreate = true;
            break;
        }
    }

    if (recreate) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to open context database. Re-creating the database...";
        db = QSqlDatabase();
        connection.reset();
        closeAll();
        // Nothing is destroyed: the damaged or foreign file is kept under a backup name.
        moveAside();
        connection = openConnection(false);
        db = connection ? connection->database : QSqlDatabase();
        needsSchema = true;
    }
    {
        QMutexLocker locker(&connectionsMutex);
        open = db.isOpen();
    }
    if (needsSchema)
        populate(db);
    else if (needsCompletion)
        completeSchema(db);

    setForeignKeyConstraintOn(db, true);
    const bool configured = configure(db);
    if (db.isOpen()) {
        enableWriteAheadLog(db);
        typeCascadeKeys(db);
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
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
        const int code = primaryErrorCode(query.lastError());
        return (code == SqliteCorrupt || code == SqliteNotADatabase) ? IntegrityDamaged : IntegrityUnknown;
    }
    QStringList rows;
    while (query.next())
        rows.append(query.value(0).toString());
    if (query.lastError().isValid()) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
        return IntegrityDamaged;
    }
    if (rows != QStringList{QStringLiteral("ok")}) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << rows;
        return IntegrityDamaged;
    }
    return IntegrityOk;
}

ContextDatabasePrivate::SchemaState ContextDatabasePrivate::schemaState(QSqlDatabase& db)
{
    QSet<QString> present;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"))) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
        return SchemaUnknown;
    }
    while (query.next())
        present.insert(query.value(0).toString().toLower());
    const SchemaScript& script = schemaScript();
    int found = 0;
    for (const char* table : SchemaTables) {
        const QString name = QString::fromLatin1(table).toLower();
        if (!present.contains(name))
            continue;
        ++found;
        // A table of our name with other columns belongs to something else.
        QStringList columns;
        QSqlQuery info(db);
        if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table))))
            return SchemaUnknown;
        while (info.next())
            columns.append(info.value(1).toString().toLower());
        if (columns != script.columns.value(name))
            return SchemaForeign;
    }
    if (found == int(sizeof(SchemaTables) / sizeof(SchemaTables[0])))
        return SchemaComplete;
    return found == 0 ? SchemaMissing : SchemaPartial;
}

void ContextDatabasePrivate::completeSchema(QSqlDatabase& db)
{
    const SchemaScript& script = schemaScript();
    QSet<QString> present;
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
            return;
        while (query.next())
            present.insert(query.value(0).toString().toLower());
    }
    auto exec = [&](const QString& statement) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to populate the database:" << query.lastError().text();
            return false;
        }
        return true;
    };
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return;
    QStringList created;
    for (const char* table : SchemaTables) {
        const QString name = QString::fromLatin1(table).toLower();
        if (present.contains(name))
            continue;
        exec(script.create.value(name));
        for (const QString& seed : script.seeds.value(name))
            exec(seed);
        created.append(QLatin1String(table));
    }
    // Sequence seeds only where the file has none; the rows kept decide the rest.
    for (auto it = script.sequence.constBegin(); it != script.sequence.constEnd(); ++it) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_sequence WHERE name=:name"));
        const QString table = [&] {
            for (const char* t : SchemaTables) {
                if (QString::fromLatin1(t).toLower() == it.key())
                    return QString::fromLatin1(t);
            }
            return QString();
        }();
        query.bindValue(QStringLiteral(":name"), table);
        if (query.exec() && query.next() && query.value(0).toInt() == 0)
            exec(it.value());
    }
    // A lost Entities table is rebuilt from the typed rows that still refer to it.
    if (!present.contains(QStringLiteral("entities"))) {
        for (const auto& typed : TypedTables) {
            if (present.contains(QString::fromLatin1(typed.table).toLower()))
                exec(QStringLiteral("INSERT OR IGNORE INTO Entities (Id, Type) SELECT Id, %1 FROM %2")
                         .arg(typed.type)
                         .arg(QLatin1String(typed.table)));
        }
    }
    if (exec(QStringLiteral("COMMIT")))
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Completed the context database's schema, rows kept; created:" << created;
    else
        exec(QStringLiteral("ROLLBACK"));
}

void ContextDatabasePrivate::typeCascadeKeys(QSqlDatabase& db)
{
    static const QRegularExpression& untyped = *new QRegularExpression(
        QStringLiteral("([(,]\\s*)(Id|ChildId|RelationshipType|PhoneType|AddressType) NOT NULL REFERENCES"));
    QList<QPair<QString, QString>> rebuilds;
    for (const char* table : CascadeTables) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=:name COLLATE NOCASE"));
        query.bindValue(QStringLiteral(":name"), QLatin1String(table));
        if (!query.exec() || !query.next())
            continue;
        QString statement = query.value(0).toString();
        if (!statement.contains(untyped))
            continue;
        statement.replace(untyped, QStringLiteral("\\1\\2 INT NOT NULL REFERENCES"));
        rebuilds.append({QLatin1String(table), statement});
    }
    if (rebuilds.isEmpty())
        return;

    auto exec = [&](const QString& statement) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << statement << query.lastError().text();
            return false;
        }
        return true;
    };
    // The references stay as they are while the tables are copied.
    setForeignKeyConstraintOn(db, false);
    bool ok = exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (const auto& rebuild : qAsConst(rebuilds)) {
        if (!ok)
            break;
        const QString table = rebuild.first;
        const QString copy = table + QLatin1String("KovRebuild");
        QString statement = rebuild.second;
        statement.replace(QRegularExpression(QStringLiteral("^CREATE TABLE \"?%1\"? ").arg(table),
                                             QRegularExpression::CaseInsensitiveOption),
                          QStringLiteral("CREATE TABLE %1 ").arg(copy));
        ok = exec(statement) && exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(copy, table))
            && exec(QStringLiteral("DROP TABLE %1").arg(table))
            && exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(copy, table));
    }
    if (ok)
        ok = exec(QStringLiteral("COMMIT"));
    if (!ok)
        exec(QStringLiteral("ROLLBACK"));
    setForeignKeyConstraintOn(db, true);
}

void ContextDatabasePrivate::populate(QSqlDatabase& db)
{
    initSchemaResource();
    QFile file(QStringLiteral(":/import"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to open context database configuration file.";
        return;
    }
    if (!db.isOpen()) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << "Database not opened";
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
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to populate the database:" << query.lastError().text();
    }
    // The resource stays registered: it was registered when the library was loaded.
}

bool ContextDatabasePrivate::setForeignKeyConstraintOn(QSqlDatabase& db, bool on)
{
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA foreign_keys=%1").arg(on ? QLatin1String("ON") : QLatin1String("OFF")))) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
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
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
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
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
    else if (query.next() && query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << "journal mode stays" << query.value(0).toString();
}

void ContextDatabasePrivate::createIndexes(QSqlDatabase& db)
{
    for (const char* statement : IndexStatements) {
        QSqlQuery query(db);
        if (!query.exec(QLatin1String(statement)))
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
    }
}

void ContextDatabasePrivate::remove()
{
    closeAll();
    if (!deleteFiles())
        qCCritical(lcKovContextDatabase) << Q_FUNC_INFO << "Could not remove conext database.";
}

void ContextDatabasePrivate::transaction(Call& call)
{
    const ConnectionPtr connection = connectionState();
    if (!connection)
        return;
    // The batch keeps the call's turn among this database's writers in the process until
    // commit(); writes of the batch need no turn of their own. A batch kept waiting too long never
    // begins, and refuses its writes, as one that met another program's lock.
    if (call.turnRefused()) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Another writer kept the context database too long; the batch is refused";
        connection->batchOpen = true;
        connection->batchFailed = true;
        return;
    }
    if (!connection->batchTurn)
        connection->batchTurn = std::move(call.turn);
    // The write lock is taken at once, waiting under the busy timeout: a batch that reads before
    // it writes could otherwise meet another connection's commit and have every later write refused.
    QSqlQuery query(connection->database);
    connection->batchOpen = true;
    connection->batchFailed = false;
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
        connection->batchFailed = true;
    }
}

bool ContextDatabasePrivate::commit()
{
    const ConnectionPtr connection = connectionState();
    if (!connection)
        return false;
    // Handed on to the next writer once the batch has ended, whichever way.
    const WriterQueue::Turn turn = std::move(connection->batchTurn);
    QSqlQuery query(connection->database);
    const bool batchOpen = connection->batchOpen;
    const bool batchFailed = connection->batchFailed;
    connection->batchOpen = false;
    connection->batchFailed = false;
    if (batchOpen && batchFailed) {
        // Success would claim the writes that were refused: nothing of the batch is kept, so that
        // the caller can run it again whole.
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Writes of this batch failed; it is rolled back";
        if (!sqlite3_get_autocommit(connection->handle) && !query.exec(QStringLiteral("ROLLBACK")))
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
        return false;
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
        // A transaction left open would swallow every later write of this thread.
        if (connection->handle && !sqlite3_get_autocommit(connection->handle)) {
            QSqlQuery rollback(connection->database);
            rollback.exec(QStringLiteral("ROLLBACK"));
        }
        return false;
    }
    return true;
}

namespace {

bool stepOnce(sqlite3* handle, sqlite3_stmt*& statement, const char* text)
{
    if (!statement
        && sqlite3_prepare_v3(handle, text, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
        return false;
    }
    const int step = sqlite3_step(statement);
    sqlite3_reset(statement);
    return step == SQLITE_DONE;
}

} // namespace

void ContextDatabasePrivate::beginRead()
{
    const ConnectionPtr connection = connectionState();
    if (!connection || !connection->handle)
        return;
    if (connection->readDepth++ > 0)
        return;
    // Inside an open transaction its reads already share one lock. A deferred BEGIN takes the
    // read lock with the first read and keeps it until endRead().
    if (sqlite3_get_autocommit(connection->handle)) {
        connection->readOpen = stepOnce(connection->handle, connection->beginReadStatement, "BEGIN");
        if (!connection->readOpen)
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << sqlite3_errmsg(connection->handle);
    }
}

void ContextDatabasePrivate::endRead()
{
    ConnectionPtr connection;
    {
        QMutexLocker locker(&connectionsMutex);
        connection = connections.value(QThread::currentThread());
    }
    // A connection closed or replaced in between has nothing left to end.
    if (!connection || !connection->handle || connection->readDepth == 0)
        return;
    if (--connection->readDepth > 0 || !connection->readOpen)
        return;
    connection->readOpen = false;
    if (sqlite3_get_autocommit(connection->handle))
        return;
    if (!stepOnce(connection->handle, connection->endReadStatement, "COMMIT")) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << sqlite3_errmsg(connection->handle);
        // A transaction left open would hold the read lock and swallow later writes.
        sqlite3_exec(connection->handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void ContextDatabasePrivate::writeFailed(Connection& connection, const QSqlError& error)
{
    if (!connection.batchOpen)
        return;
    const int code = primaryErrorCode(error);
    // A refused constraint leaves the batch as it was; a lock, a database that cannot be written,
    // or a transaction SQLite ended itself, does not.
    if (code == SqliteBusy || code == SqliteLocked || code == SqliteReadOnly
        || (connection.handle && sqlite3_get_autocommit(connection.handle)))
        connection.batchFailed = true;
}

bool ContextDatabasePrivate::writesRefused(Connection& connection)
{
    // A batch that never began would otherwise write its rows one by one, outside any transaction.
    return connection.batchOpen && connection.batchFailed && connection.handle
        && sqlite3_get_autocommit(connection.handle);
}

qint64 ContextDatabasePrivate::lastEntityId(Connection& connection)
{
    Statement* statement = fixedStatement(connection, LastEntityIdStatement);
    if (!statement)
        return 0;
    const qint64 id = sqlite3_step(statement->handle) == SQLITE_ROW ? sqlite3_column_int64(statement->handle, 0) : 0;
    sqlite3_reset(statement->handle);
    return id;
}

namespace {

// Steps a write to its end. A failure gives the error as the SQL driver reports a statement that
// failed to run, so that the logs read as they do through the driver.
bool stepWrite(sqlite3* handle, sqlite3_stmt* statement, QSqlError* error)
{
    const int code = sqlite3_step(statement);
    const bool done = code == SQLITE_DONE || code == SQLITE_ROW;
    if (!done && error) {
        *error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                           QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(handle))),
                           QSqlError::ConnectionError, QString::number(code));
    }
    sqlite3_reset(statement);
    return done;
}

} // namespace

ContextDatabasePrivate::Statement* ContextDatabasePrivate::fixedStatement(Connection& connection, StatementKind kind)
{
    const StatementKey key{kind, nullptr, nullptr, 0, 0, false};
    auto it = connection.statements.find(key);
    if (it != connection.statements.end())
        return &it.value();
    QString text;
    switch (kind) {
    case SavepointStatement:
        text = QStringLiteral("SAVEPOINT %1").arg(QLatin1String(SavepointName));
        break;
    case ReleaseStatement:
        text = QStringLiteral("RELEASE %1").arg(QLatin1String(SavepointName));
        break;
    case RollbackToStatement:
        text = QStringLiteral("ROLLBACK TO %1").arg(QLatin1String(SavepointName));
        break;
    case LastEntityIdStatement:
        text = SqlQueryBuilder::lastEntityRowId();
        break;
    default:
        break;
    }
    return cachedStatement(connection, key, text, false);
}

bool ContextDatabasePrivate::runFixed(Connection& connection, StatementKind kind, QSqlError* error)
{
    Statement* statement = fixedStatement(connection, kind);
    if (!statement) {
        // What the driver reports when it cannot prepare a statement.
        *error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to execute statement"),
                           QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(connection.handle))),
                           QSqlError::StatementError, QString::number(sqlite3_errcode(connection.handle)));
        return false;
    }
    return stepWrite(connection.handle, statement->handle, error);
}

ContextDatabasePrivate::Statement* ContextDatabasePrivate::writeStatement(Connection& connection,
                                                                          const StatementKey& key,
                                                                          const std::function<QString()>& text,
                                                                          QSqlError* error)
{
    const auto it = connection.statements.find(key);
    if (it != connection.statements.end())
        return &it.value();
    const QString statement = text();
    if (Statement* prepared = statement.isEmpty() ? nullptr : cachedStatement(connection, key, statement, false))
        return prepared;
    // The driver reports why it cannot be prepared, as the log has always read.
    QSqlQuery query(connection.database);
    if (!statement.isEmpty())
        query.prepare(statement);
    *error = query.lastError();
    return nullptr;
}

bool ContextDatabasePrivate::readValues(const Entity& entity, int begin, int end, bool emptyStringsCount,
                                        Values& values)
{
    if (end > 64)
        return false; // not an entity class
    const EntityProperties& properties = EntityProperties::of(entity.metaObject());
    values.values.resize(end);
    values.set = 0;
    values.empty = 0;
    for (int i = begin; i < end; ++i) {
        QVariant& value = values.values[i];
        value = properties.read(&entity, i);
        if (SqlQueryBuilderPrivate::isValueSet(value, emptyStringsCount)) {
            values.set |= quint64(1) << i;
            if (value.userType() == QMetaType::QString && value.toString().isEmpty())
                values.empty |= quint64(1) << i;
        }
    }
    return true;
}

void ContextDatabasePrivate::bindValues(const Statement& statement, const QMetaObject* bound, const Values& values)
{
    sqlite3_stmt* handle = statement.handle;
    for (int i = bound->propertyOffset(); i < bound->propertyCount(); ++i) {
        const int index = statement.parameters.at(i);
        if (index == 0)
            continue;
        if (values.set & (quint64(1) << i))
            bindValue(handle, index, values.values.at(i));
        else
            sqlite3_bind_null(handle, index);
    }
}

QMap<QString, QVariant> ContextDatabasePrivate::boundValues(const Statement& statement, const QMetaObject* bound,
                                                            const Values& values)
{
    QMap<QString, QVariant> map;
    for (int i = bound->propertyOffset(); i < bound->propertyCount(); ++i) {
        const int index = statement.parameters.at(i);
        if (index == 0)
            continue;
        const bool set = values.set & (quint64(1) << i);
        map.insert(QString::fromUtf8(sqlite3_bind_parameter_name(statement.handle, index)),
                   set ? values.values.at(i) : QVariant());
    }
    return map;
}

bool ContextDatabasePrivate::insertOrReplace(Entity& entity, const QMetaObject* meta, SqlQueryBuilder::QueryType type)
{
    const ConnectionPtr connection = connectionState();
    if (!connection || writesRefused(*connection))
        return false;
    if (!meta || !entity.metaObject()->inherits(meta)) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Cannot store" << entity.metaObject()->className() << "as"
                   << (meta ? meta->className() : "null");
        return false;
    }

    const bool newEntity = entity.type() != EntityType_None && entity.id() == 0;
    QVarLengthArray<const QMetaObject*, 4> levels;
    for (const QMetaObject* level = meta; level && level != &QObject::staticMetaObject; level = level->superClass()) {
        if (!newEntity && level == &Entity::staticMetaObject)
            break;
        levels.prepend(level);
    }

    // One entity is written all or nothing, also inside the caller's transaction. A single
    // statement is that by itself; more (levels, or the id read back) are guarded by a savepoint.
    const bool guarded = levels.size() > 1 || entity.id() == 0;
    QSqlError error;
    if (guarded && !runFixed(*connection, SavepointStatement, &error)) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
        writeFailed(*connection, error);
        return false;
    }
    const qint64 originalId = entity.id();
    auto undo = [&](const QSqlError& error) {
        writeFailed(*connection, error);
        QSqlError rollback;
        if (guarded
            && (!runFixed(*connection, RollbackToStatement, &rollback)
                || !runFixed(*connection, ReleaseStatement, &rollback)))
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << rollback.text();
        entity.setId(originalId);
        return false;
    };

    for (const QMetaObject* level : qAsConst(levels)) {
        // Each level's statement is prepared once per connection and its values bound directly.
        Statement* statement = writeStatement(*connection, StatementKey{type, level, level, 0, 0, false},
                                              [&] { return SqlQueryBuilder::build(entity, level, type, false); },
                                              &error);
        if (!statement) {
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
            return undo(error);
        }
        Values values;
        if (!readValues(entity, level->propertyOffset(), level->propertyCount(), false, values))
            return undo(QSqlError());
        bindValues(*statement, level, values);
        if (!stepWrite(connection->handle, statement->handle, &error)) {
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << boundValues(*statement, level, values);
            return undo(error);
        }
        if (entity.id() == 0)
            entity.setId(lastEntityId(*connection));
    }

    if (guarded && !runFixed(*connection, ReleaseStatement, &error)) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
        return undo(error);
    }
    return true;
}

bool ContextDatabasePrivate::queryDatabase(const Entity& entity, const QMetaObject* meta, SqlQueryBuilder::QueryType type)
{
    const ConnectionPtr connection = connectionState();
    if (!connection || writesRefused(*connection))
        return false;
    QSqlDatabase db = connection->database;
    if (entity.id() == 0) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Cannot execute database query" << type << "for entity with id 0";
        return false;
    }
    if (!meta || !entity.metaObject()->inherits(meta)) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Cannot" << type << entity.metaObject()->className() << "as"
                   << (meta ? meta->className() : "null");
        return false;
    }

    // The statement depends on the query type, the classes and, for a delete by values, which
    // values are set; it is prepared once per connection and the values bound directly.
    const QMetaObject* bindLevel = meta;
    StatementKey key{type, meta, meta, 0, 0, false};
    Values values;
    if (type == SqlQueryBuilder::Delete && entity.type() != EntityType_None) {
        // The schema's cascades remove every row that refers to the entity.
        key = StatementKey{CascadeDeleteStatement, meta, &Entity::staticMetaObject, 0, 0, false};
    } else if (type == SqlQueryBuilder::Delete) {
        // A delete's conditions are the entity's own columns, so bind those.
        bindLevel = entity.metaObject();
        key.example = bindLevel;
    }
    bool bindable = readValues(entity, bindLevel->propertyOffset(), bindLevel->propertyCount(), false, values);
    if (key.kind == SqlQueryBuilder::Delete)
        key.set = values.set;

    const auto text = [&] {
        if (key.kind != CascadeDeleteStatement)
            return SqlQueryBuilder::build(entity, meta, type, false);
        const Entity entityKey(entity.id(), EntityType_None);
        return SqlQueryBuilder::build(entityKey, &Entity::staticMetaObject, SqlQueryBuilder::Delete, false);
    };
    if (!bindable) {
        // A class with more properties than a key tracks runs through the driver.
        QSqlQuery query(db);
        const QString statement = text();
        if (statement.isEmpty() || !query.prepare(statement)) {
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
            return false;
        }
        SqlQueryBuilder::bindProperties(query, entity, bindLevel);
        if (!query.exec()) {
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
            writeFailed(*connection, query.lastError());
            return false;
        }
        return true;
    }
    QSqlError error;
    Statement* statement = writeStatement(*connection, key, text, &error);
    if (!statement) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
        return false;
    }
    bindValues(*statement, bindLevel, values);
    if (!stepWrite(connection->handle, statement->handle, &error)) {
        qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
        writeFailed(*connection, error);
        return false;
    }
    return true;
}

ContextDatabasePrivate::Statement* ContextDatabasePrivate::cachedStatement(Connection& connection,
                                                                           const StatementKey& key,
                                                                           const QString& text, bool logFailure)
{
    auto it = connection.statements.find(key);
    if (it != connection.statements.end())
        return &it.value();
    if (!connection.handle || text.isEmpty())
        return nullptr;
    Statement statement;
    if (sqlite3_prepare16_v3(connection.handle, text.utf16(), text.size() * int(sizeof(ushort)),
                             SQLITE_PREPARE_PERSISTENT, &statement.handle, nullptr)
        != SQLITE_OK) {
        if (logFailure)
            qCDebug(lcKovContextDatabase) << Q_FUNC_INFO << sqlite3_errmsg(connection.handle);
        sqlite3_finalize(statement.handle);
        return nullptr;
    }
    // Row maps are keyed by the lower-case column names.
    for (int i = 0; i < sqlite3_column_count(statement.handle); ++i) {
        statement.keys.append(QString(reinterpret_cast<const QChar*>(sqlite3_column_name16(statement.handle, i)))
                                  .toLower());
    }
    // The bound class's own level is bound, as the builder binds it.
    if (const QMetaObject* own = key.example) {
        statement.parameters.fill(0, own->propertyCount());
        for (int i = own->propertyOffset(); i < own->propertyCount(); ++i) {
            const QByteArray name = QByteArray(":") + own->property(i).name();
            statement.parameters[i] = sqlite3_bind_parameter_index(statement.handle, name.constData());
        }
    }
    return &connection.statements.insert(key, statement).value();
}

ContextDatabasePrivate::Statement* ContextDatabasePrivate::prepareFind(Connection& connection, const Entity& example,
                                                                       const QMetaObject* wanted,
                                                                       bool emptyStringsCount, bool counting)
{
    if (!wanted)
        return nullptr;
    // The statement depends on the classes, the flag and which of the example's values are set, so
    // that is its key; the values themselves are bound.
    const QMetaObject* own = example.metaObject();
    // A find of the example's own class compares the columns of its table, which are its own
    // level's properties, and binds that level alone: the base levels' values decide nothing, so
    // they are not read (the QObject level's name goes through Qt's generic property call).
    const int first = wanted == own ? own->propertyOffset() : 0;
    Values values;
    if (!readValues(example, first, own->propertyCount(), emptyStringsCount, values))
        return nullptr;
    const StatementKey key{counting ? int(CountStatement) : int(SqlQueryBuilder::Find), own, wanted, values.set,
                           values.empty, emptyStringsCount};
    Statement* statement = nullptr;
    auto it = connection.statements.find(key);
    if (it != connection.statements.end()) {
        statement = &it.value();
    } else {
        const QString find = SqlQueryBuilder::build(example, wanted, SqlQueryBuilder::Find, emptyStringsCount);
        if (find.isEmpty())
            return nullptr;
        // Counting keeps find's exact conditions; SQLite flattens the inner query onto its indexes.
        statement = cachedStatement(connection, key,
                                    counting ? QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(find) : find);
    }
    if (!statement)
        return nullptr;
    sqlite3_reset(statement->handle);
    bindValues(*statement, own, values);
    return statement;
}

QList<QMap<QString, QVariant>> ContextDatabasePrivate::find(const Entity& example, const QMetaObject* wanted,
                                                            bool emptyStringsCount)
{
    QList<QMap<QString, QVariant>> rows;
    const ConnectionPtr connection = connectionState();
    if (!connection)
        return rows;
    Statement* statement = prepareFind(*connection, example, wanted, emptyStringsCount, false);
    if (!statement)
        return rows;
    sqlite3_stmt* handle = statement->handle;
    const int columns = statement->keys.size();
    int step;
    while ((step = sqlite3_step(handle)) == SQLITE_ROW) {
        QMap<QString, QVariant> row;
        for (int i = 0; i < columns; ++i)
            row.insert(statement->keys.at(i), columnValue(handle, i));
        rows.append(row);
    }
    if (step != SQLITE_DONE)
        rows.clear(); // a failed execution finds nothing
    sqlite3_reset(handle);
    return rows;
}

int ContextDatabasePrivate::count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount)
{
    const ConnectionPtr connection = connectionState();
    if (!connection)
        return -1;
    Statement* statement = prepareFind(*connection, example, wanted, emptyStringsCount, true);
    if (!statement)
        return -1;
    sqlite3_stmt* handle = statement->handle;
    const int result = sqlite3_step(handle) == SQLITE_ROW ? sqlite3_column_int(handle, 0) : -1;
    sqlite3_reset(handle);
    return result;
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
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Not a table of the context database:" << table;
        return -1;
    }
    // Nothing of the SQL module is touched on a closed database: it may be exiting with it.
    const ConnectionPtr connection = connectionState();
    if (!connection)
        return -1;
    QSqlQuery query(connection->database);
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
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Not a table of the context database:" << table;
        return false;
    }
    const ConnectionPtr connection = connectionState();
    if (!connection || writesRefused(*connection))
        return false;
    QSqlQuery query(connection->database);
    if (query.prepare(QStringLiteral("DELETE FROM %1").arg(name)) && query.exec())
        return true;
    writeFailed(*connection, query.lastError());
    return false;
}

bool ContextDatabasePrivate::removeFirst(const QString& table, const QString& column, int n)
{
    if (table.isEmpty() || column.isEmpty() || n <= 0)
        return false;
    const QMetaObject* meta = nullptr;
    const QString name = entityTable(table, &meta);
    const QString columnName = name.isEmpty() ? QString() : entityColumn(meta, column);
    if (columnName.isEmpty()) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Not a column of the context database:" << table << column;
        return false;
    }
    const ConnectionPtr connection = connectionState();
    if (!connection || writesRefused(*connection))
        return false;
    // Date-times are stored as written: local times without a suffix, others with "Z" or their
    // offset. Their text order is not time order, so they are ordered by the instant they name.
    QString value = columnName;
    const int property = meta->indexOfProperty(SqlQueryBuilderPrivate::lowerFirst(columnName).toLatin1().constData());
    if (property >= 0 && meta->property(property).userType() == QMetaType::QDateTime) {
        value = QStringLiteral("(CASE WHEN %1 GLOB '*Z' OR %1 GLOB '*[+-][0-9][0-9]:[0-9][0-9]' "
                               "THEN julianday(%1) ELSE julianday(%1, 'utc') END)")
                    .arg(columnName);
    }
    QSqlQuery query(connection->database);
    const QString statement =
        QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %2 FROM %1 ORDER BY %2 ASC LIMIT 0, %3)")
            .arg(name, value, QString::number(n));
    if (query.prepare(statement) && query.exec())
        return true;
    writeFailed(*connection, query.lastError());
    return false;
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
    closeAtApplicationExit(this, d.get());
    const QString outdated = Kov::platformPath(QLatin1String(OutdatedPath));
    // Only a file of that name is ours to delete.
    if (QFileInfo(outdated).isFile()) {
        qCDebug(lcKovContextDatabase) << "Removing outdated context database file:" << outdated;
        if (!QFile::remove(outdated))
            qCWarning(lcKovContextDatabase) << "Could not remove outdated context database file";
    }
}

ContextDatabase::ContextDatabase(const QString& path)
    : d(new ContextDatabasePrivate(this, path.isEmpty() ? defaultPath() : path))
{
    closeAtApplicationExit(this, d.get());
}

ContextDatabase::~ContextDatabase()
{
    ApplicationExit::remove(this);
}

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
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Exclusive);
    return call.admitted() && d->initialize();
}

void ContextDatabase::transaction()
{
    ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Batch);
    if (call.admitted())
        d->transaction(call);
}

bool ContextDatabase::commit()
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    return call && d->commit();
}

void ContextDatabase::beginRead()
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    if (call)
        d->beginRead();
}

void ContextDatabase::endRead()
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    if (call)
        d->endRead();
}

bool ContextDatabase::insert(Entity& entity, const QMetaObject* meta)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->insertOrReplace(entity, meta, SqlQueryBuilder::Insert);
}

bool ContextDatabase::replace(Entity& entity, const QMetaObject* meta)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->insertOrReplace(entity, meta, SqlQueryBuilder::Replace);
}

bool ContextDatabase::update(Entity& entity, const QMetaObject* meta)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->queryDatabase(entity, meta, SqlQueryBuilder::Update);
}

bool ContextDatabase::remove(const Entity& entity, const QMetaObject* meta)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->queryDatabase(entity, meta, SqlQueryBuilder::Delete);
}

QList<QMap<QString, QVariant>> ContextDatabase::find(const Entity& example, const QMetaObject* wanted,
                                                     bool emptyStringsCount)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    return call ? d->find(example, wanted, emptyStringsCount) : QList<QMap<QString, QVariant>>();
}

int ContextDatabase::count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    return call ? d->count(example, wanted, emptyStringsCount) : -1;
}

int ContextDatabase::count(const QString& table)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    return call ? d->count(table) : -1;
}

bool ContextDatabase::removeAll(const QString& table)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->removeAll(table);
}

bool ContextDatabase::removeFirst(const QString& table, const QString& column, int n)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->removeFirst(table, column, n);
}

void ContextDatabase::remove()
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Exclusive);
    if (call.admitted())
        d->remove();
}
