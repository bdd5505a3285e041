#pragma once

#include "contextdatabase/private/contextconnections_p.h"
#include "contextdatabase/private/threadendwatch_p.h"
#include "contextdatabase/private/writerqueue_p.h"

#include <QReadWriteLock>

#include <atomic>
#include <memory>

class QSqlError;

// The turn of one database object's writers among the file's writers in the process: a single
// write takes it for itself, a batch from transaction() to commit(); and the gate every call of
// the object passes, which also keeps calls out once the process exits. Any thread.
class WriterTurn
{
public:
    // What the exit is ordered after (the watch of a thread's end is the first): the first start-up
    // and the first call of each kind create what Qt's SQL module and its driver make at first use,
    // and the exit must begin before they are destroyed.
    enum ExitOrder : unsigned { ExitAfterStartUp = 1, ExitAfterCall = 2 /* + Call::Kind */ };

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
        Call(WriterTurn& turn, Kind kind);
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
        WriterTurn& m_writerTurn;
        const Kind m_kind;
        const bool m_turnRefused;
        const ThreadEndWatch::ExitGuard m_exit; // after the turn
        bool m_locked = false;
    };

    WriterTurn(ContextConnections& connections, std::shared_ptr<WriterQueue> queue, QReadWriteLock& lifecycle);

    // Begins the calling thread's batch, which keeps the call's turn.
    void transaction(Call& call);
    // Ends the calling thread's batch and hands its turn on.
    bool commit();
    // Ends an exclusive call's wait for its turn at once (its object is being destroyed, by a
    // thread that may hold that turn). Any thread.
    void interrupt();

    // The queue of this database's writers in the process.
    const std::shared_ptr<WriterQueue>& queue() const { return writers; }
    // How long a writer waits for a turn that one other writer keeps, in ms (the busy timeout).
    // Settable so that tests of the queue's order do not depend on how fast a loaded machine
    // hands turns on.
    std::atomic<int> timeoutMs{ContextConnections::BusyTimeoutMs};

private:
    Q_DISABLE_COPY(WriterTurn)
    // Waits for the turn a call of `kind` needs; false when another writer kept it for the busy
    // timeout.
    bool take(Call::Kind kind, WriterQueue::Turn& turn);

    ContextConnections& connections;
    const std::shared_ptr<WriterQueue> writers;
    QReadWriteLock& lifecycle;
    // Set by interrupt(): start-up, removal and close no longer wait for a turn.
    std::atomic<bool> interrupted{false};
};
