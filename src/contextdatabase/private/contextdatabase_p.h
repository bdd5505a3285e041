#pragma once

#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/kovcontextdatabase_export.h"
#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/contextconnections_p.h"
#include "contextdatabase/private/databasestartup_p.h"
#include "contextdatabase/private/entityfinder_p.h"
#include "contextdatabase/private/entitywriter_p.h"
#include "contextdatabase/private/threadendwatch_p.h"
#include "contextdatabase/private/writerqueue_p.h"

#include <QHash>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

// The work behind ContextDatabase, one job to each part: the per-thread connections, the start-up
// and repair of the file, and the writes and finds. This object ties them together, acts for
// every object on the same file, and is the gate every call passes (CallGate): the turn of this
// object's writers among the file's writers in the process (a single write takes it for itself, a
// batch from transaction() to commit()), the guard against the process's exit, and the calling
// thread's connection, which the gate hands to the part that runs the call.
class ContextDatabasePrivate
{
public:
    // What the exit is ordered after (the watch of a thread's end is the first): the first start-up
    // and the first call of each kind create what Qt's SQL module and its driver make at first use,
    // and the exit must begin before they are destroyed.
    enum ExitOrder : unsigned { ExitAfterStartUp = 1, ExitAfterCall = 2 /* + CallGate::Kind */ };

    // What one call holds, always taken in this order: its turn among this database's writers in
    // the process, the guard against the process's exit, the file's lifecycle lock, then the
    // calling thread's connection. No turn is waited for while the lifecycle lock is held (a
    // thread's end and a batch's commit hold a turn and take the lock, never the other way round),
    // so a batch's holder, a writer waiting for its turn and a start-up or removal waiting for the
    // lock never wait for each other in a ring.
    class KOVCONTEXTDATABASE_AUTOTEST_EXPORT CallGate
    {
    public:
        enum Kind {
            Shared,    // no turn: reads, commit(), endRead()
            Write,     // a single write's turn, unless the thread's batch holds it
            Batch,     // the turn that transaction() hands to the batch
            Exclusive, // start-up, removal and close: the turn, then the lifecycle lock exclusively
        };
        CallGate(ContextDatabasePrivate& d, Kind kind);
        ~CallGate();
        // False once the process exits (nothing may be touched).
        bool admitted() const { return m_locked; }
        // Another writer kept the turn for the whole busy timeout.
        bool turnRefused() const { return m_turnRefused; }
        // Admitted, and the turn (if any was wanted) taken.
        explicit operator bool() const { return m_locked && !m_turnRefused; }
        // The calling thread's connection for the call, opened on first use and taken under the
        // lifecycle lock, so no start-up or removal closes it before the call ends. Null, with the
        // reason noted, when the call may not run on it: not admitted, the write's turn refused,
        // the database closed, or (a write or a batch) the thread's batch broken or refused. A
        // batch kept waiting too long still gets it, to be marked as failed. Not for Exclusive.
        ContextConnection* connection();

        // Taken first; given back as the call ends, unless the batch takes it over.
        WriterQueue::Turn turn;

    private:
        Q_DISABLE_COPY(CallGate)
        ContextDatabasePrivate& d;
        const Kind m_kind;
        const bool m_turnRefused;
        const ThreadEndWatch::ExitGuard m_exit; // after the turn
        bool m_locked = false;
        ContextConnections::ConnectionPtr m_connection; // kept to the call's end
    };

    ContextDatabasePrivate(ContextDatabase* q, const QString& path);
    ~ContextDatabasePrivate();

    // Start-up and removal through this object, for every object on its file.
    bool initializeFile();
    void remove();
    // Closes every thread's connection, after the calls in progress; later calls fail until
    // the next initialize().
    void close();
    // Ends a close's wait for its turn at once: the object is being destroyed (by a thread that
    // may hold that turn), and its destructor closes instead. Any thread.
    void interruptClose();

    // Begins the calling thread's batch on `connection`, which keeps the call's turn.
    void transaction(CallGate& call, ContextConnection& connection);
    // Ends the calling thread's batch and hands its turn on.
    bool commit(CallGate& call);
    // Writes every committed page of the log into the file itself and syncs it.
    bool sync(ContextConnection& connection);

    // What every object on one file in the process shares: a file has one owner in the process,
    // so start-up and removal through any of its objects act for all of them. Any thread.
    struct SharedFile
    {
        // The file's, or the memory database's, name for the process (ContextConnections::identityOf()).
        QString identity;
        // The queue of the file's writers in the process.
        WriterQueue writers;
        // Serialises start-up and removal (exclusive) against every other call (shared) on the file.
        QReadWriteLock lifecycle;
        QMutex mutex;
        QVector<ContextDatabasePrivate*> objects; // started up and not yet being destroyed

        // The file that `identity` names, shared by every object on it in the process.
        static std::shared_ptr<SharedFile> of(const QString& identity);
    };

    // Every public call, written once and defined beside the public calls (contextdatabase.cpp):
    // begins the call's failure record, passes the gate of `kind`, runs `body` with the gate (one
    // the gate does not admit is refused without running), and reports the outcome as the calling
    // thread's last error. `failure` is the value of a call that does not run; the call failed
    // when something was noted or its value says so.
    template <class T, class Body>
    T call(CallGate::Kind kind, T failure, Body&& body);
    // A new object's start-up, reported as its constructor's outcome.
    static ContextDatabasePrivate* started(ContextDatabase* q, const QString& path);
    // The calling thread's last error through this object, as the last call left it.
    CallError lastError();

    // The private object behind a public one: how back ends and tests reach it.
    static ContextDatabasePrivate* get(const ContextDatabase* object) { return object->d.get(); }

    ContextDatabase* const q;
    const QString path;
    const std::shared_ptr<SharedFile> shared;
    ContextConnections connections;
    // The queue of this database's writers in the process (the shared file's, which a turn keeps).
    const std::shared_ptr<WriterQueue> writers;
    // How long a writer waits for a turn that one other writer keeps, in ms (the busy timeout).
    // Settable so that tests of the queue's order do not depend on how fast a loaded machine
    // hands turns on.
    std::atomic<int> turnTimeoutMs{ContextConnections::BusyTimeoutMs};
    DatabaseStartUp startUp;
    EntityWriter writer;
    EntityFinder finder;

private:
    // Keeps what the call noted as the calling thread's last error if it failed (`kind` and
    // `text` when it noted nothing), and none if it succeeded.
    void report(bool failed, ContextDatabase::ErrorKind kind, const QString& text);
    // What a call that the object refused without running says.
    static QString refusedText();
    // Whether a call's value is its failure value: false, a negative count. No find fails by
    // its rows alone, nor a call without a value of its own.
    static bool failed(bool ok) { return !ok; }
    static bool failed(int n) { return n < 0; }
    template <class Rows>
    static bool failed(const Rows&)
    {
        return false;
    }
    // Waits for the turn a call of `kind` needs; false when another writer kept it for the busy
    // timeout.
    bool takeTurn(CallGate::Kind kind, WriterQueue::Turn& turn);
    // Set by interruptClose(): start-up, removal and close no longer wait for a turn.
    std::atomic<bool> interrupted{false};
    // This object's number for the last errors that each thread keeps of it (ThreadState).
    const quint64 errorOwner;
    // The other objects on the file; none comes or goes while the caller holds the lifecycle lock.
    QVector<ContextDatabasePrivate*> siblings();
    // Takes over the state that a start-up through `other`, on the same file, left.
    void adoptStartUp(ContextDatabasePrivate& other);
};
