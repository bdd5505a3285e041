// The writer turn: single writes and batches of one file take turns in the process; every call
// passes its gate.
#include "contextdatabase/private/writerturn_p.h"
#include "contextdatabase/private/contextstatements_p.h"
#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/logging_p.h"

#include <QDebug>
#include <QSqlError>
#include <QThread>

WriterTurn::Call::Call(WriterTurn& writerTurn, Kind kind)
    : m_writerTurn(writerTurn)
    , m_kind(kind)
    , m_turnRefused(!writerTurn.take(kind, turn))
{
    if (!m_exit)
        return;
    if (kind == Exclusive)
        writerTurn.lifecycle.lockForWrite();
    else
        writerTurn.lifecycle.lockForRead();
    m_locked = true;
}

WriterTurn::Call::~Call()
{
    if (!m_locked)
        return;
    m_writerTurn.lifecycle.unlock();
    ThreadEndWatch::exitBeforeWhatExists(ExitAfterCall + m_kind);
}

WriterTurn::WriterTurn(ContextConnections& connections, std::shared_ptr<WriterQueue> queue, QReadWriteLock& lifecycle)
    : connections(connections)
    , writers(std::move(queue))
    , lifecycle(lifecycle)
{
}

void WriterTurn::interrupt()
{
    interrupted.store(true);
    writers->wakeWaiters();
}

bool WriterTurn::take(Call::Kind kind, WriterQueue::Turn& turn)
{
    if (kind == Call::Shared)
        return true;
    // Refused at once: the writes and batches of a thread whose batch was broken.
    if ((kind == Call::Write || kind == Call::Batch) && connections.batchBroken())
        return true;
    // The writes of the thread's own batch go under the batch's turn.
    if (kind == Call::Write && connections.writeNeedsNoTurn())
        return true;
    if (turn.take(writers, timeoutMs.load(std::memory_order_relaxed),
                  kind == Call::Exclusive ? &interrupted : nullptr))
        return true;
    // Its object is being destroyed meanwhile, and the destructor closes: nothing to say.
    if (kind == Call::Exclusive && interrupted.load())
        return false;
    switch (kind) {
    case Call::Write:
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Another writer kept the context database too long; the write is refused";
        CallFailure::note(QStringLiteral("Another writer kept the context database too long; the write is refused"));
        return false;
    case Call::Exclusive:
        // Start-up, removal and close go on all the same, and close the batch that kept the turn.
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Another writer kept the context database too long; going on without its turn";
        return true;
    default:
        return false; // the batch says so
    }
}

void WriterTurn::transaction(Call& call)
{
    if (connections.batchBroken()) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The thread's batch was ended by a start-up or removal of the context database; no batch begins before its commit()";
        CallFailure::note(QStringLiteral("The thread's batch was ended by a start-up or removal of the context database; no batch begins before its commit()"));
        return;
    }
    const ContextConnections::ConnectionPtr connection = connections.current();
    if (!connection)
        return;
    // The batch keeps the call's turn among this database's writers in the process until
    // commit(); writes of the batch need no turn of their own. A batch kept waiting too long never
    // begins, and refuses its writes, as one that met another program's lock.
    if (call.turnRefused()) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Another writer kept the context database too long; the batch is refused";
        CallFailure::note(QStringLiteral("Another writer kept the context database too long; the batch is refused"));
        connection->batchOpen = true;
        connection->batchFailed = true;
        return;
    }
    if (!connection->batchTurn)
        connection->batchTurn = std::move(call.turn);
    // The write lock is taken at once, waiting under the busy timeout: a batch that reads before
    // it writes could otherwise meet another connection's commit and have every later write refused.
    QSqlError error;
    connection->batchOpen = true;
    connection->batchFailed = false;
    if (!ContextStatements::runText(*connection, QStringLiteral("BEGIN IMMEDIATE"), &error)) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
        CallFailure::note(QStringLiteral("The batch could not begin: ") + error.text());
        connection->batchFailed = true;
    }
}

bool WriterTurn::commit()
{
    if (connections.takeBrokenBatch()) {
        // Rolled back as its connection was closed; the caller may run it again whole.
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The batch was ended by a start-up or removal of the context database; nothing of it is kept";
        CallFailure::note(QStringLiteral("The batch was ended by a start-up or removal of the context database; nothing of it is kept"));
        return false;
    }
    const ContextConnections::ConnectionPtr connection = connections.current();
    if (!connection)
        return false;
    // Handed on to the next writer once the batch has ended, whichever way.
    const WriterQueue::Turn turn = std::move(connection->batchTurn);
    QSqlError error;
    const bool batchOpen = connection->batchOpen;
    const bool batchFailed = connection->batchFailed;
    connection->batchOpen = false;
    connection->batchFailed = false;
    if (batchOpen && batchFailed) {
        // Success would claim the writes that were refused: nothing of the batch is kept, so that
        // the caller can run it again whole.
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Writes of this batch failed; it is rolled back";
        CallFailure::note(QStringLiteral("Writes of this batch failed; it is rolled back"));
        if (!connection->autocommit() && !ContextStatements::runText(*connection, QStringLiteral("ROLLBACK"), &error))
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
        return false;
    }
    if (!ContextStatements::runText(*connection, QStringLiteral("COMMIT"), &error)) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
        CallFailure::note(QStringLiteral("The batch could not be committed: ") + error.text());
        // A transaction left open would swallow every later write of this thread.
        connection->rollbackOpen();
        return false;
    }
    return true;
}
