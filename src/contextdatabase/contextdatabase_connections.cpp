// Connections per thread: opened on a thread's first call, closed as the thread ends.
#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/logging_p.h"

#include <QDebug>
#include <QSqlError>

#include <sqlite3.h>

namespace {

const char* const DriverName = "QSQLITE";

} // namespace

void ContextDatabasePrivate::threadEnded()
{
    // Start-up and removal wait until the connection is closed: a QThread's waiter goes on before
    // the thread has quite ended.
    QReadLocker lifecycle(&lifecycleLock);
    const Qt::HANDLE self = QThread::currentThreadId();
    ConnectionPtr ended;
    {
        QMutexLocker locker(&connectionsMutex);
        brokenBatches.remove(self); // another thread may come with the same id
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if ((*it)->threadId != self)
                continue;
            if (inMemory && connections.size() == 1) {
                // The last connection to a memory database holds its data: it stays, without an
                // unfinished batch, for the next thread's connection to take over.
                Connection& last = **it;
                last.threadId = nullptr;
                rollbackOpen(last);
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

void ContextDatabasePrivate::closeAll()
{
    QMutexLocker locker(&connectionsMutex);
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        // Its thread is told at its next write and at its commit(): rolled back with the
        // connection, nothing of the batch stays.
        if ((*it)->batchOpen && (*it)->threadId)
            brokenBatches.insert((*it)->threadId);
        drop(**it);
    }
    connections.clear();
    open = false;
}

ContextDatabasePrivate::ConnectionPtr ContextDatabasePrivate::openConnection(bool configureIt, QSqlError* error)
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
        if (error)
            *error = db.lastError();
        // The connection's only handle must be the one drop() releases before removing it.
        connection->database = db;
        db = QSqlDatabase();
        drop(*connection);
        return nullptr;
    }
    connection->database = db;
    connection->handle = directHandle(db);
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
            if (removed)
                qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The context database was removed; calls are refused until it is initialized again:"
                           << path;
            else if (foreignPath)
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
