#pragma once

#include "contextdatabase/private/contextconnection_p.h"
#include "contextdatabase/private/threadendwatch_p.h"

#include <QHash>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <memory>

class QSqlError;

// The connections of one database object, one per thread: opened and configured on a thread's
// first call, closed by the thread as it ends, and all closed by a start-up or removal, which
// breaks the batches open on them. Also what every connection opens: the file, by a short name
// where its path is longer than SQLite takes. Any thread.
class ContextConnections
{
public:
    using ConnectionPtr = std::shared_ptr<ContextConnection>;

    // How long SQLite waits for another connection's lock, in ms.
    static constexpr int BusyTimeoutMs = 5000;

    // What the connections open, and whether they may.
    struct Target
    {
        QString databaseName; // what SQLite opens: the path, a short name for it, or a memory URI
        QString options;      // the SQL driver's connect options
        bool open = false;
        bool readOnly = false;
        bool foreignPath = false; // something other than a file is at the path: nothing is opened
        bool removed = false;     // removed through an object on the file; closed until a start-up
        QString refusal;          // why the start-up left an existing file closed, said at every call
        QString failure;          // why the start-up could not open the file, said once
        std::shared_ptr<void> folder; // keeps open the folder's descriptor a short name goes through
        int outcome = 5;          // ContextDatabase::StartUpResult of the last start-up (failed until one ran)
        qint64 rowsRecovered = 0; // data rows the last start-up kept of a damaged file
        QString movedAside;       // where the last start-up moved the file, if it did
    };

    // `identity` is the database's name for the process (fileIdentity(), or a memory database's
    // name); `lifecycle` is the file's lock that start-up and removal hold exclusively.
    ContextConnections(const QString& path, const QString& identity, QReadWriteLock& lifecycle);
    ~ContextConnections();

    // The path as SQLite opens it: absolute, so that a change of working folder (a forked child's,
    // say) leads to the same file.
    static QString absolute(const QString& path);

    // The name of the database at `path` for the process: its file's identity, or a new memory
    // database's name (one per object, shared by every thread's connection).
    static QString identityOf(const QString& path);

    // The calling thread's connection, opened and configured on first use; null while the
    // database is not open.
    ConnectionPtr current();
    // The calling thread's connection if it has one; never opens one.
    ConnectionPtr existing();
    // Opens a connection for the calling thread, replacing its earlier one. `error`, when given,
    // receives the driver's error of a connection that could not be opened.
    ConnectionPtr open(bool configureIt, QSqlError* error = nullptr);
    // Closes every thread's connection; a batch open on one is broken.
    void closeAll();
    // Keeps the connections of an object destroyed while the process exits as they are.
    void leaveAll();
    // No thread's end is watched any more.
    void stopWatchingThreads();

    // A single write by the calling thread needs no turn of its own: the database is closed (the
    // write refuses itself), or the thread's batch holds the turn.
    bool writeNeedsNoTurn();
    // The calling thread's batch was ended by a start-up or removal: its writes are refused until
    // its commit().
    bool batchBroken();
    // As batchBroken(), and forgets it: the batch's commit() has reported it.
    bool takeBrokenBatch();
    // The connection's writes are refused: its batch was broken, or never began.
    bool writesRefused(ContextConnection& connection);
    // Records a failed write: one that failed for a lock spoils the open batch.
    static void writeFailed(ContextConnection& connection, const QSqlError& error);

    Target target();
    void setTarget(const Target& target);
    // Aims the connections at the file at the path, by a short name for it where its path is
    // longer than SQLite takes.
    void aimAtFile();
    // Why SQLite could not open the file: its own words, and what stands in its way.
    QString openFailure(const QSqlError& error) const;

    // Turns foreign keys on or off; false when the connection is closed or the pragma fails.
    static bool setForeignKeyConstraintOn(ContextConnection& connection, bool on);
    // The connection's pragmas; false when one fails.
    static bool configure(ContextConnection& connection);

    const QString path;
    const QString identity;
    const bool inMemory;

private:
    Q_DISABLE_COPY(ContextConnections)
    // Why the database is closed; with the mutex held.
    QString closedReason() const;
    // In a child forked from the process that opened them, the connections are its parent's: their
    // descriptors may be closed or lead elsewhere, and closing them could remove the parent's
    // logs. They are left as they are, and the child opens its own. With the mutex held.
    void forgetInherited();
    static void drop(ContextConnection& connection);
    // Closes the calling thread's connection as the thread ends.
    void threadEnded();

    QReadWriteLock& lifecycle;
    QMutex mutex;
    QHash<QThread*, ConnectionPtr> connections;
    // Threads whose batch a start-up or removal ended, closing its connection (rolling it back).
    QSet<quint64> brokenBatches; // by ThreadState::serial(), which no later thread gets
    Target state;
    int serial = 0;
    ThreadEndWatch threadEnds; // stopped before the connections it closes go
};
