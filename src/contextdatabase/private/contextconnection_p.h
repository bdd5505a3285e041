#pragma once

#include "contextdatabase/private/contextstatements_p.h"
#include "contextdatabase/private/writerqueue_p.h"

#include <QHash>
#include <QPointer>
#include <QSqlDatabase>
#include <QThread>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One thread's connection to the database, with its statements and the state of its read and of
// its batch. Used by its thread; closed by its thread as it ends, or by a start-up or removal.
struct ContextConnection
{
    QPointer<QThread> thread;
    Qt::HANDLE threadId = nullptr;
    WriterQueue::Turn batchTurn; // from transaction() to commit(), or until the connection goes
    std::shared_ptr<void> folder; // the descriptor its short name goes through, if any: outlives `database`
    QSqlDatabase database;
    sqlite3* handle = nullptr; // for the direct path; null for Qt's SQL layer
    QHash<ContextStatements::Key, ContextStatements::Statement> statements;
    sqlite3_stmt* beginReadStatement = nullptr; // prepared on first use
    sqlite3_stmt* endReadStatement = nullptr;
    int readDepth = 0;        // beginRead() calls not yet ended
    bool readOpen = false;    // the outermost beginRead() began a transaction
    bool batchOpen = false;   // transaction() was called and commit() not yet
    bool batchFailed = false; // a write of the open batch failed for a lock, or it never began
};
