#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"
#include "contextdatabase/relationship.h"
#include "contextdatabase/statistic.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class ContextDatabasePrivate;
class Entity;
struct QMetaObject;

/// \file
/// The context database store.
/// \ingroup kov_contextdatabase

/// The SQLite context database of contacts, phone numbers, addresses, e-mail addresses,
/// relationships and call statistics (the entity classes derived from Entity).
///
/// One object per process (the context manager's); its owner creates and deletes it. Every
/// thread that uses it gets its own connection to the same file (write-ahead log, busy timeout of
/// 5000 ms), so the context manager's worker can read while the host's thread writes; any thread
/// may call any member. A transaction belongs to the thread that began it and holds the write lock
/// from its start; commit() reports false, and keeps nothing of the batch, when writes of the batch
/// failed for a lock. The process's writers of one file (through any object) take turns in the
/// order they came, a single write for itself and a batch from transaction() to commit(), so that
/// none is refused for a sibling thread's writes; a write whose turn stays with one other writer
/// for the whole busy timeout is refused (with a warning) as a lock held that long would refuse it.
/// The writes of a thread's own open batch need no further turn.
/// A thread's connection is closed when the thread ends, whatever started it, and a batch it left
/// open is rolled back. A file in a folder that cannot be written is opened for reading only,
/// unless a log beside it holds changes that only a write there could apply (a rollback journal of
/// an unfinished write, a write-ahead log without its index): read as it lies, it would serve rows
/// never committed or miss committed ones, so it is left closed, and every call fails with that
/// reason.
/// A file has one owner in the process: initialize() and remove() through any object on a file (also
/// one opened through a link) act for every object on it. They take their turn behind the writers
/// and batches already in line, then wait for running calls to end; a batch that keeps the turn
/// for the whole busy timeout is ended all the same and is then broken: its later writes are
/// refused (with a warning), nothing of it stays, and its commit() returns false. Once the process
/// has begun to exit, every call is refused (its failure value), never run, and objects made or
/// destroyed then leave the connections alone.
/// A child made while the process had connections open to a file (by fork() or by any other copy
/// of the process, such as the bare clone system call) cannot use that file (SQLite's
/// record of the open file, its descriptors and locks, would be shared with the parent's): every
/// call of the child on it fails, with a warning and lastError() naming the path, and nothing is
/// created elsewhere.
/// A power cut at any moment leaves a file that opens intact and holds every batch whose commit()
/// returned true and every single write that returned true: each commit syncs the write-ahead
/// log before it returns (journal mode WAL, synchronous FULL). A cut loses at most the batch in
/// progress, which is then gone whole (or, cut after its last write reached the disk, kept whole
/// although its commit() had no time to report it). sync() also writes the log into the file.
/// The connections are also closed when the application object is destroyed; the object then
/// stays closed (every call returns its failure value) unless initialize() runs again.
///
/// Statements are stepped through SQLite's C API on the connections Qt's SQLite driver opens
/// only when that driver runs the very SQLite this library links, which is decided once per
/// process. Otherwise, and whenever the environment variable KOV_CONTEXTDATABASE_QT_SQL is set to
/// a number other than 0 (read once, at the first connection), every statement goes through Qt's
/// SQL layer instead, with the same results, and one warning says why.
///
/// Failures are reported by the return values (false, -1, an empty list) and logged as warnings
/// with the database's error text (a start-up whose schema or keys could not be brought up to
/// date whole returns false); a correct run logs no warning. lastError() gives the calling thread
/// the reason its last call failed.
///
/// Needs from the platform: Qt's SQLite driver and a writable "/mnt/share/speech" for the default
/// file (below `KOV_PLATFORM_ROOT` when set).
/// \ingroup kov_contextdatabase
class KOVCONTEXTDATABASE_EXPORT ContextDatabase
{
    Q_GADGET

public:
    /// Opens defaultPath(), creating or re-creating it from the embedded schema when needed (see
    /// initialize()), and deletes the file of the first database version
    /// ("/mnt/share/speech/context.db.sqlite" below the platform root) if it is a regular file,
    /// with a warning naming it ("Removing outdated context database file:"): nothing of it is
    /// taken over.
    ContextDatabase();
    /// Opens the given file instead (an empty path: defaultPath()); ":memory:" names an in-memory
    /// database of this object, which all its threads share and which is gone with the object.
    /// A relative path names the file in the working folder of this moment, also after a change of
    /// the working folder.
    explicit ContextDatabase(const QString& path);
    /// Closes every thread's connection of this object (rolling back open batches); the file stays.
    ~ContextDatabase();

    /// "/mnt/share/speech/context.v2.db.sqlite", below KOV_PLATFORM_ROOT when that is set.
    static QString defaultPath();
    /// The path given at construction (defaultPath() for the default constructor).
    QString path() const;

    /// Runs the start-up sequence again (open, check, populate, configure); the constructors run it too.
    ///
    /// Closes every thread's connection of every object on the file first (breaking their open
    /// batches), and opens the file again for all of them. A path that is not a regular file (a folder, a pipe,
    /// a device) is left alone and every later call fails. An existing file that cannot be written
    /// is opened for reading only, and false is returned. A file that the start-up check finds
    /// damaged, or whose tables of our names lack our columns, is moved aside, renamed to the path
    /// with ".backup-" and the UTC time appended (warning "Failed to open context database.
    /// Re-creating the database..." with the path), created anew from the embedded schema, and
    /// given the rows SQLite can still read of the old file; false is returned, with a warning and
    /// lastError() naming both paths (see startUpResult()). A file missing some of the tables gets
    /// them, its rows kept. The file names its schema in `PRAGMA user_version`: an earlier one is
    /// upgraded in place keeping every row, a later release's (which only adds columns, tables and
    /// indexes) is used as it is. A file that cannot be opened for now (no free
    /// file descriptor, say) or checked for now (busy) is kept as it is: the warning names the path
    /// and SQLite's reason, and every call fails until a later initialize() opens it. A path that
    /// SQLite cannot take with its journal's suffix (over 504 bytes) is opened through a
    /// descriptor of its folder, which is closed with the last object and connection using it. Returns whether
    /// the connection could be configured with every row kept (false also when the database could
    /// not be opened, or was replaced).
    bool initialize();

    /// Begins a batch on the calling thread's connection; the outcome comes with commit().
    ///
    /// Waits for its turn among the file's writers in the process and takes the write lock at once,
    /// each for up to the busy timeout. A batch that cannot begin is logged as a warning, refuses
    /// its writes and makes commit() return false.
    void transaction();
    /// Ends the calling thread's batch: true when it was committed.
    ///
    /// False, with a warning, when writes of the batch failed for a lock or a database that cannot
    /// be written, when the batch never began, when there is no batch or when the commit fails; the
    /// batch is then rolled back whole, so that the caller can run it again. Hands the writers'
    /// turn on either way.
    bool commit();

    /// Writes every committed batch into the database file itself, now.
    ///
    /// Every commit() that returned true, and every single write that did, is already on the disk
    /// (see the class); sync() also copies the write-ahead log into the file and empties the log,
    /// for a shutdown the platform announces, after a phone's contacts were stored, or before the
    /// file is copied. Waits, under the busy timeout, for readers of the log and for its turn among
    /// the file's writers. False, with a warning and lastError(), inside the thread's open batch
    /// (commit() first), when other connections kept the log busy for the busy timeout, or when
    /// the database is closed. An in-memory database has nothing to sync: true.
    bool sync();

    /// Begins a group of reads that see one state of the database.
    ///
    /// The calling thread's reads between beginRead() and endRead() see one state of the database
    /// and share one read lock, instead of taking and dropping it per call; pairs may nest. Meant
    /// for a few reads in a row: another thread's writes still go ahead (in an in-memory database,
    /// which has no write-ahead log, they wait for endRead()). Not around writes or transaction();
    /// inside an open transaction they change nothing.
    void beginRead();
    /// Ends a beginRead(); the outermost one drops the shared read lock.
    void endRead();

    /// Stores the entity level by level, each entity all or nothing.
    ///
    /// `meta` is the entity's class or one of its bases (usually `&T::staticMetaObject`); the levels
    /// from it up to, not including, Entity are written, base first. A new typed entity (type not
    /// 0, id 0) first gets its Entities row and with it its id, which is set on `entity`. Unset
    /// values (0, empty texts, invalid date-times) are stored as SQL null, which the NOT NULL
    /// columns refuse; an empty sourceDevicesBluetoothAddresses (the delivering phone is not
    /// known) is stored as the empty text, here and in update(). On failure nothing of the entity
    /// stays, its id is as before, a warning gives the error text and the bound values, and false
    /// is returned; a class that is not one of the entity's levels is refused with a warning. Waits for its turn among the file's writers
    /// unless the thread has a batch open.
    bool insert(Entity& entity, const QMetaObject* meta);
    /// As insert(), with "REPLACE INTO": a row of the same key is replaced.
    bool replace(Entity& entity, const QMetaObject* meta);
    /// Updates the row of the given class level by id.
    ///
    /// False, with a warning, for an entity of id 0 or a class that is not one of its levels;
    /// false, with a warning giving the error text, when the statement fails.
    bool update(Entity& entity, const QMetaObject* meta);
    /// A typed entity is deleted with everything that refers to it; a data-only entity by values.
    ///
    /// A typed entity's Entities row is deleted, and the schema's cascades remove its rows in every
    /// table and its links. A data-only entity's rows in `meta`'s table that match its set values
    /// are deleted. False, with a warning, for an entity of id 0 or a class that is not one of its
    /// levels; true when the statement ran, also when it matched no row.
    bool remove(const Entity& entity, const QMetaObject* meta);
    /// Rows of the wanted class that match the example's set values (same table) or that are
    /// linked to the example; keys are the lower-case column names.
    ///
    /// Linked means an EntitiesRelationships row in either direction between two typed entities,
    /// or the same id where a data-only class is involved; the example's set values then select
    /// among the example's rows. `emptyStringsCount` makes an empty (not null) text of the example a
    /// condition that matches an empty or null column. Each row fits the row constructors of the
    /// entity classes. An empty list when nothing matches or the statement cannot run (no table,
    /// closed database).
    QList<QMap<QString, QVariant>> find(const Entity& example, const QMetaObject* wanted,
                                        bool emptyStringsCount);

    /// The number of rows find() gives for the same arguments, counted by the database; -1 when
    /// the statement cannot run (no table, closed database).
    int count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount);

    /// The number of rows of the table; -1 when the statement cannot run.
    ///
    /// Table and column names must be those of the entity classes (any case); others are refused
    /// with a warning (-1), an empty name without one.
    int count(const QString& table);
    /// Deletes every row of the table (a name of an entity class's table, any case); false when
    /// the name is refused (warning) or the statement fails.
    bool removeAll(const QString& table);
    /// Deletes the rows holding the n smallest values of the column (ties go together).
    ///
    /// More than n rows may go when values repeat. A date-time column is ordered by the instant
    /// its texts name. False for an empty name, n of 0 or less, a name that is not an entity
    /// class's table or column (warning), or a failed statement.
    bool removeFirst(const QString& table, const QString& column, int n);

    /// Closes every connection of every object on the file and deletes the database file;
    /// initialize() through any of them opens it again.
    ///
    /// Through a link, the file the link leads to is deleted and the link stays. Its write-ahead
    /// log and journal files go with it; an in-memory database has no file. A file that cannot be
    /// deleted is logged as critical ("Could not remove conext database."). Until initialize()
    /// every call of every object on the file returns its failure value, with a warning; batches
    /// open on them are broken (see the class).
    void remove();

    /// What the last start-up (a constructor's or initialize()) found at the path and did.
    enum StartUpResult {
        /// An existing file of this release's schema, or of an earlier one (upgraded in place), or
        /// of a later release's that only added columns, tables or indexes (used as it is): every
        /// row kept.
        StartUpOpened,
        /// No file, or one without any table: created from the embedded schema.
        StartUpCreated,
        /// The file was damaged: the rows SQLite could still read were copied into a new file
        /// (recoveredRows()), and the damaged one was moved aside (movedAsidePath()).
        StartUpRecovered,
        /// The file was damaged beyond reading, or held tables of another program: moved aside
        /// (movedAsidePath()), and a new, empty file created. No row was kept.
        StartUpRecreated,
        /// The file could not be written here and was opened for reading only.
        StartUpReadOnly,
        /// Nothing was opened; lastError() says why.
        StartUpFailed
    };
    /// What the last start-up on the file found and did.
    ///
    /// Recovered and re-created starts also leave a warning and lastError() naming the reason
    /// and both paths, and make initialize() return false although the new file is open: a
    /// start that lost rows is never reported as plain success. Any thread.
    StartUpResult startUpResult() const;
    /// The rows of contacts, numbers, addresses, e-mail addresses, links, relationships and calls
    /// that the last start-up kept of a damaged file (StartUpRecovered); 0 otherwise.
    qint64 recoveredRows() const;
    /// Where the last start-up moved a damaged or foreign file (with its logs beside it); empty
    /// when it moved none.
    QString movedAsidePath() const;

    /// Why the calling thread's last call through this object failed; empty when it succeeded.
    ///
    /// Every public call sets it (the constructors too), as QSqlDatabase::lastError() tells the
    /// last error of a connection, and each thread here has a connection of its own: a failing
    /// call (false, -1, a find or batch that met an error, a refused call) leaves the database's
    /// or the library's reason, the same as its log line says; a succeeding one clears it. A
    /// find that matches no row succeeds. Any thread. lastErrorKind() and lastNativeCode() tell
    /// the same failure in a form to branch on.
    QString lastError() const;

    /// What kind of failure lastError() tells, for a host to branch on.
    enum ErrorKind {
        /// The last call succeeded.
        NoError,
        /// The database is not open: removed, never started up, its path not a file, or its file
        /// could not be opened, or is not safe to read as it lies; initialize() may open it again.
        NotOpen,
        /// The call was not run: the process is exiting, or a start-up or removal of the file
        /// kept it waiting too long.
        Refused,
        /// The process is a child made while the file was open in its parent, and cannot use it.
        ForeignProcess,
        /// A table, column, entity class, id or number that the call cannot take.
        InvalidArgument,
        /// A call at the wrong moment: commit() with no batch, sync() inside the thread's batch.
        InvalidCall,
        /// Another writer or connection held the file for the whole busy timeout (SQLite's
        /// SQLITE_BUSY and SQLITE_LOCKED).
        Busy,
        /// The thread's batch did not begin, was ended by a start-up or removal, or lost a write:
        /// its writes are refused and its commit() keeps nothing of it.
        BatchFailed,
        /// The values break a rule of the schema: a NOT NULL column, a key (SQLITE_CONSTRAINT).
        ConstraintViolation,
        /// The file cannot be written here; it was opened for reading only (SQLITE_READONLY).
        ReadOnly,
        /// The disk or the file is full (SQLITE_FULL).
        StorageFull,
        /// The file is damaged (SQLITE_CORRUPT, SQLITE_NOTADB).
        Corrupt,
        /// The start-up found a damaged file, or one of another program's schema, moved it aside
        /// and began a new one; startUpResult() and recoveredRows() tell what was kept.
        FileReplaced,
        /// Reading or writing the file failed (SQLITE_IOERR, SQLITE_CANTOPEN, SQLITE_PERM).
        IoError,
        /// Any other failure of a statement (SQLITE_ERROR and the rest), such as a schema that
        /// cannot be completed.
        StatementError
    };
    Q_ENUM(ErrorKind)

    /// The kind of the calling thread's last failure through this object; NoError when its last
    /// call succeeded. Set together with lastError(). Any thread.
    ErrorKind lastErrorKind() const;
    /// SQLite's result code of the calling thread's last failure through this object where SQLite
    /// reported one: the extended code (SQLITE_CONSTRAINT_NOTNULL, say) when the statements run
    /// through SQLite itself, the code Qt's SQL driver gives otherwise; `code & 0xff` is the
    /// primary code either way. 0 when the call succeeded or the library refused it itself.
    int lastNativeCode() const;

    /// The number of rows of T's table; defined for Statistic only.
    template <class T>
    int count();
    /// count(example, &T::staticMetaObject, emptyStringsCount).
    template <class T>
    int count(const Entity& example, bool emptyStringsCount = false)
    {
        return count(example, &T::staticMetaObject, emptyStringsCount);
    }
    /// Deletes every row of T's table; defined for Relationship only.
    template <class T>
    bool removeAll();
    /// Deletes the rows of T's n oldest values; defined for Statistic only (by lastAccess).
    template <class T>
    bool removeFirst(int n);

private:
    Q_DISABLE_COPY(ContextDatabase)
    friend class ContextDatabasePrivate;
    std::unique_ptr<ContextDatabasePrivate> const d;
};

/// count("statistics"): the number of stored calls.
template <>
inline int ContextDatabase::count<Statistic>()
{
    return count(QStringLiteral("statistics"));
}

/// removeAll("relationships").
template <>
inline bool ContextDatabase::removeAll<Relationship>()
{
    return removeAll(QStringLiteral("relationships"));
}

/// removeFirst("statistics", "lastAccess", n): forgets the calls of the n oldest call times.
template <>
inline bool ContextDatabase::removeFirst<Statistic>(int n)
{
    return removeFirst(QStringLiteral("statistics"), QStringLiteral("lastAccess"), n);
}
