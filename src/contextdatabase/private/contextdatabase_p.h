#pragma once

#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/private/threadendwatch_p.h"
#include "contextdatabase/private/writerqueue_p.h"
#include "contextdatabase/sqlquerybuilder.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QVarLengthArray>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class QSqlDriver;

class ContextDatabasePrivate
{
public:
    ContextDatabasePrivate(ContextDatabase* q, const QString& path);
    ~ContextDatabasePrivate();

    // Start-up and removal through this object, for every object on its file.
    bool initializeFile();
    void remove();

    class Call;
    // Begins the calling thread's batch, which keeps the call's turn.
    void transaction(Call& call);
    bool commit();
    void beginRead();
    void endRead();
    bool insertOrReplace(Entity& entity, const QMetaObject* meta, SqlQueryBuilder::QueryType type);
    bool queryDatabase(const Entity& entity, const QMetaObject* meta, SqlQueryBuilder::QueryType type);
    QList<QMap<QString, QVariant>> find(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount);
    int count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount);
    int count(const QString& table);
    bool removeAll(const QString& table);
    bool removeFirst(const QString& table, const QString& column, int n);

    QSqlQuery selectAllFromTable(const QString& table);
    QStringList tables();
    bool isOpen();
    bool isValid();
    // Closes every thread's connection, after the calls in progress; later calls fail until
    // the next initialize().
    void close();
    // Ends a close's wait for its turn at once: the object is being destroyed (by a thread that
    // may hold that turn), and its destructor closes instead. Any thread.
    void interruptClose();

    // What every object on one file in the process shares: a file has one owner in the process,
    // so start-up and removal through any of its objects act for all of them. Any thread.
    struct SharedFile
    {
        // The file's, or the memory database's, name for the process (see WriterQueue::of()).
        QString identity;
        // Serialises start-up and removal (exclusive) against every other call (shared) on the file.
        QReadWriteLock lifecycle;
        QMutex mutex;
        QVector<ContextDatabasePrivate*> objects; // started up and not yet being destroyed

        // The file that `identity` names, shared by every object on it in the process.
        static std::shared_ptr<SharedFile> of(const QString& identity);
    };
    const std::shared_ptr<SharedFile> shared;
    // The file's lifecycle lock.
    QReadWriteLock& lifecycleLock;

    // What one call holds, always taken in this order: its turn among this database's writers in
    // the process, the guard against the process's exit, then the file's lifecycle lock. No turn is
    // waited for while the lifecycle lock is held (a thread's end and a batch's commit hold a turn
    // and take the lock, never the other way round), so a batch's holder, a writer waiting for
    // its turn and a start-up or removal waiting for the lock never wait for each other in a ring.
    class Call
    {
    public:
        enum Kind {
            Shared,    // no turn: reads, commit(), endRead()
            Write,     // a single write's turn, unless the thread's batch holds it
            Batch,     // the turn that transaction() hands to the batch
            Exclusive, // start-up, removal and close: the turn, then the lifecycle lock exclusively
        };
        Call(ContextDatabasePrivate* d, Kind kind);
        ~Call();
        // False once the process exits (nothing may be touched).
        bool admitted() const { return m_locked; }
        // Another writer kept the turn for the whole busy timeout.
        bool turnRefused() const { return m_turnRefused; }
        // Admitted, and the turn (if any was wanted) taken.
        explicit operator bool() const { return m_locked && !m_turnRefused; }

        // Taken first; given back as the call ends, unless the batch takes it over.
        WriterQueue::Turn turn;

    private:
        Q_DISABLE_COPY(Call)
        ContextDatabasePrivate* const m_d;
        const Kind m_kind;
        const bool m_turnRefused;
        const ThreadEndWatch::ExitGuard m_exit; // after the turn
        bool m_locked = false;
    };

    // The queue of this database's writers in the process.
    const std::shared_ptr<WriterQueue>& writerQueue() const { return writers; }
    // How long SQLite waits for another connection's lock, in ms.
    static constexpr int BusyTimeoutMs = 5000;
    // How long a writer waits for a turn that one other writer keeps, in ms (the busy timeout).
    // Settable so that tests of the queue's order do not depend on how fast a loaded machine
    // hands turns on.
    std::atomic<int> turnTimeoutMs{BusyTimeoutMs};
    // Set by interruptClose(): start-up, removal and close no longer wait for a turn.
    std::atomic<bool> closeInterrupted{false};

    ContextDatabase* q;
    // The private object behind a public one: how back ends and tests reach it.
    static ContextDatabasePrivate* get(const ContextDatabase* object) { return object->d.get(); }
    const QString path;
    const bool inMemory;

private:
    enum Integrity { IntegrityOk, IntegrityDamaged, IntegrityUnknown };
    enum SchemaState { SchemaComplete, SchemaMissing, SchemaPartial, SchemaForeign, SchemaUnknown };

    // A statement prepared once per connection, with its result columns' row-map keys.
    struct Statement
    {
        sqlite3_stmt* handle = nullptr;
        std::shared_ptr<QSqlQuery> query; // in its place when the connection has no handle
        QVector<QString> keys;
        QVector<int> parameters; // per property of the bound class: its parameter, or 0
    };

    // Statements of a connection besides the builder's query types (SqlQueryBuilder::QueryType).
    enum StatementKind {
        CountStatement = 100,
        CascadeDeleteStatement, // a typed entity by its id, its rows removed through the cascades
        SavepointStatement,
        ReleaseStatement,
        RollbackToStatement,
        LastEntityIdStatement,
    };

    // What a statement depends on: its kind, the classes, the flag and which values are set.
    struct StatementKey
    {
        int kind;                   // a query type or a StatementKind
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
    };
    friend uint qHash(const StatementKey& key, uint seed)
    {
        return ::qHash(quintptr(key.example), seed) ^ ::qHash(quintptr(key.wanted), seed) ^ ::qHash(key.set, seed)
            ^ ::qHash(key.empty, seed) ^ uint(key.emptyStringsCount) ^ (uint(key.kind) << 1);
    }

    // An entity's values of a range of its properties, and which of them count as set.
    struct Values
    {
        QVarLengthArray<QVariant, 16> values; // by property index
        quint64 set = 0;
        quint64 empty = 0; // set, and an empty text
    };

    struct Connection
    {
        QPointer<QThread> thread;
        Qt::HANDLE threadId = nullptr;
        WriterQueue::Turn batchTurn; // from transaction() to commit(), or until the connection goes
        QSqlDatabase database;
        sqlite3* handle = nullptr;
        QHash<StatementKey, Statement> statements;
        sqlite3_stmt* beginReadStatement = nullptr; // prepared on first use
        sqlite3_stmt* endReadStatement = nullptr;
        int readDepth = 0;        // beginRead() calls not yet ended
        bool readOpen = false;    // the outermost beginRead() began a transaction
        bool batchOpen = false;   // transaction() was called and commit() not yet
        bool batchFailed = false; // a write of the open batch failed for a lock, or it never began
    };
    using ConnectionPtr = std::shared_ptr<Connection>;

    // The calling thread's connection, opened and configured on first use; a closed one while
    // the database is not open.
    QSqlDatabase connection();
    ConnectionPtr connectionState();
    // `error`, when given, receives the driver's error of a connection that could not be opened.
    ConnectionPtr openConnection(bool configureIt, QSqlError* error = nullptr);
    // Closes every thread's connection of this object; a batch open on one is broken.
    void closeAll();
    // The other objects on the file; none comes or goes while the caller holds the lifecycle lock.
    QVector<ContextDatabasePrivate*> siblings();
    // Takes over the state that a start-up through `other`, on the same file, left.
    void adoptStartUp(ContextDatabasePrivate& other);
    // What the database's own start-up does (constructors, and initialize() through any object).
    bool initialize();
    // A thread's batch that a start-up or removal ended: its writes are refused until its commit().
    bool batchBroken();
    // Keeps the connections of an object destroyed while the process exits as they are.
    void leaveConnections();
    static void drop(Connection& connection);
    // Closes the calling thread's connection as the thread ends.
    void threadEnded();
    // Waits for the turn a call of `kind` needs; false when another writer kept it for the busy
    // timeout.
    bool takeTurn(Call::Kind kind, WriterQueue::Turn& turn);
    bool deleteFiles();
    // Only for a file the start-up check found damaged, or of another schema.
    bool moveAside();
    // Why SQLite could not open the file: its own words, and what stands in its way.
    QString openFailure(const QSqlError& error) const;
    bool openReadOnly();

    // The example's find statement on this connection, its values bound; null when it has none.
    Statement* prepareFind(Connection& connection, const Entity& example, const QMetaObject* wanted,
                           bool emptyStringsCount, bool counting);
    Statement* cachedStatement(Connection& connection, const StatementKey& key, const QString& text,
                               bool logFailure = true);
    // One of the connection's fixed statements (a StatementKind without classes); null when it
    // cannot be prepared.
    Statement* fixedStatement(Connection& connection, StatementKind kind, QSqlError* error = nullptr);
    // The connection's write statement for `key`, prepared from `text` on its first use; null, with
    // the error as the SQL driver reports it, when it cannot be prepared.
    Statement* writeStatement(Connection& connection, const StatementKey& key, const std::function<QString()>& text,
                              QSqlError* error);
    // Steps one of the connection's fixed statements; false with the error as the SQL driver gives it.
    bool runFixed(Connection& connection, StatementKind kind, QSqlError* error);
    // Reads the entity's properties [begin, end); false when they are too many to track.
    static bool readValues(const Entity& entity, int begin, int end, bool emptyStringsCount, Values& values);
    // Binds the values of the statement's bound class, unset ones as null, as the builder binds them.
    static void bindValues(const Statement& statement, const QMetaObject* bound, const Values& values);
    // The values bound to a statement by placeholder, as the SQL driver lists them.
    static QMap<QString, QVariant> boundValues(const Statement& statement, const QMetaObject* bound,
                                               const Values& values);
    // Records a failed write: one that failed for a lock spoils the open batch.
    void writeFailed(Connection& connection, const QSqlError& error);
    bool writesRefused(Connection& connection);

    // SQLite's primary result code of a failure the SQL driver reports; -1 when it gives none.
    static int primaryErrorCode(const QSqlError& error);
    // Steps a write to its end. A failure gives the error as the SQL driver reports a statement that
    // failed to run, so that the logs read as they do through the driver.
    static bool stepWrite(Connection& connection, Statement& statement, QSqlError* error);
    // Steps a read to its next row: SQLITE_ROW, SQLITE_DONE or the failure's result code. The
    // statement holds its read until reset().
    static int stepRead(Statement& statement);
    static void reset(Statement& statement);
    // A result column's value of the current row as the SQL driver gives it.
    static QVariant columnValue(Statement& statement, int column);
    static qint64 columnInt64(Statement& statement, int column);

public:
    // Statements are stepped through SQLite's C API on the handle the SQL driver opened only while
    // the driver runs this library's own SQLite (decided once per process); otherwise everything
    // goes through Qt's SQL layer and connections have no handle. (Exported for the tests.)
    // The connection's handle for the direct path; null for Qt's SQL layer.
    KOVCONTEXTDATABASE_AUTOTEST_EXPORT static sqlite3* directHandle(const QSqlDatabase& db);
    // Why the driver may not run this library's SQLite; empty when it surely does.
    KOVCONTEXTDATABASE_AUTOTEST_EXPORT static QString foreignSqlite(const QSqlDriver* driver);

private:
    // No transaction is open on the connection (SQLite ends one itself after some failures).
    bool autocommit(Connection& connection);
    // Rolls back the connection's open transaction, if there is one.
    static void rollbackOpen(Connection& connection);

    // What the exit is ordered after (the watch of a thread's end is the first): the first start-up
    // and the first call of each kind create what Qt's SQL module and its driver make at first use,
    // and the exit must begin before they are destroyed.
    enum ExitOrder : unsigned { ExitAfterStartUp = 1, ExitAfterCall = 2 /* + Call::Kind */ };

    Integrity checkIntegrity(QSqlDatabase& db);
    SchemaState schemaState(QSqlDatabase& db);
    void populate(QSqlDatabase& db);
    void completeSchema(QSqlDatabase& db);
    void typeCascadeKeys(QSqlDatabase& db);
    bool setForeignKeyConstraintOn(QSqlDatabase& db, bool on);
    bool configure(QSqlDatabase& db);
    void enableWriteAheadLog(QSqlDatabase& db);
    void createIndexes(QSqlDatabase& db);
    qint64 lastEntityId(Connection& connection);

    // The canonical table name of an entity class, or empty for any other name.
    static QString entityTable(const QString& table, const QMetaObject** meta = nullptr);
    static QString entityColumn(const QMetaObject* meta, const QString& column);

    QString databaseName; // what SQLite opens: the path, or a shared-cache memory URI
    QMutex connectionsMutex;
    QHash<QThread*, ConnectionPtr> connections;
    std::shared_ptr<WriterQueue> writers;
    // Threads whose batch a start-up or removal ended, closing its connection (rolling it back).
    QSet<Qt::HANDLE> brokenBatches;
    ThreadEndWatch threadEnds; // stopped before the connections it closes go
    QString connectOptions;
    bool open = false;
    bool readOnly = false;
    bool foreignPath = false; // something other than a file is at the path: nothing is opened
    bool removed = false;     // removed through an object on the file; closed until a start-up
    int connectionSerial = 0;
};
