#pragma once

#include "contextdatabase/private/contextstatements_p.h"
#include "contextdatabase/private/statementrunner_p.h"
#include "contextdatabase/private/writerqueue_p.h"

#include <QHash>
#include <QPointer>
#include <QSqlDatabase>
#include <QThread>

#include <memory>

// One thread's connection to the database, with its statements and the state of its read and of
// its batch. Used by its thread; closed by its thread as it ends, or by a start-up or removal.
struct ContextConnection
{
    QPointer<QThread> thread;
    qint64 processId = 0;     // the process that opened it: a forked child never uses its parent's
    quint64 threadSerial = 0; // its thread's ThreadState::serial(); 0 once the thread has ended
    WriterQueue::Turn batchTurn; // from transaction() to commit(), or until the connection goes
    std::shared_ptr<void> folder; // the descriptor its short name goes through, if any: outlives `database`
    std::shared_ptr<void> openMark; // counts it among the process's connections to its file
    QSqlDatabase database;
    // How its statements run, chosen as it opened; goes before `database` closes.
    std::unique_ptr<StatementRunner> runner;
    QHash<ContextStatements::Key, std::shared_ptr<PreparedStatement>> statements; // go before `runner`
    int readDepth = 0;        // beginRead() calls not yet ended
    bool readOpen = false;    // the outermost beginRead() began a transaction
    bool batchOpen = false;   // transaction() was called and commit() not yet
    bool batchFailed = false; // a write of the open batch failed for a lock, or it never began

    // No transaction is open (a connection without a runner has none).
    bool autocommit() { return !runner || runner->autocommit(); }
    // Rolls back its open transaction, if there is one.
    void rollbackOpen()
    {
        if (runner)
            runner->rollbackOpen();
    }
};
