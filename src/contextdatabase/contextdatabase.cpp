// The facade and its private object: every call passes the gate (its writer's turn, the exit
// guard, the file's lifecycle lock, the thread's connection), then runs in the part whose job it is.
#include "contextdatabase/contextdatabase.h"

#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/contextstatements_p.h"
#include "contextdatabase/private/logging_p.h"
#include "contextdatabase/private/threadstate_p.h"
#include "core/applicationexit.h"
#include "core/platformpath.h"
#include "core/private/neverdestroyed_p.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

namespace {

const char* const OutdatedPath = "/mnt/share/speech/context.db.sqlite";

// Qt's registry of connections is gone once the static destructors have run: a database that
// outlives the application object (a host's static, or one it never deletes) closes its
// connections while the registry is still there, and stays closed.
// The close may wait for the file's writer turn, which a batch's thread holds; if that thread
// destroys the object meanwhile, the close stops waiting, and the destructor closes instead.
void closeAtApplicationExit(ContextDatabase* owner, ContextDatabasePrivate* d)
{
    ApplicationExit::add(owner, [d] { d->close(); }, [d] { d->interruptClose(); });
}

// Every object on one file in the process shares its SharedFile.
struct SharedFiles
{
    QMutex mutex;
    QHash<QString, std::weak_ptr<ContextDatabasePrivate::SharedFile>> files;
};

SharedFiles& sharedFiles()
{
    static Kov::NeverDestroyed<SharedFiles> instance;
    return *instance;
}

} // namespace

// The one opening of every call (see the declaration).
template <class T, class Body>
T ContextDatabasePrivate::call(CallGate::Kind kind, T failure, Body&& body)
{
    CallFailure::begin();
    T result = failure;
    {
        CallGate gate(*this, kind);
        if (gate.admitted())
            result = body(gate);
        else
            CallFailure::note(ContextDatabase::Refused, refusedText());
    }
    report(CallFailure::pending() || failed(result), ContextDatabase::Refused, refusedText());
    return result;
}

// A new object's start-up, reported as its constructor's outcome.
ContextDatabasePrivate* ContextDatabasePrivate::started(ContextDatabase* q, const QString& path)
{
    CallFailure::begin();
    auto* const d = new ContextDatabasePrivate(q, path);
    d->report(CallFailure::pending(), ContextDatabase::NotOpen,
              QStringLiteral("The context database could not be started up: ") + path);
    return d;
}

std::shared_ptr<ContextDatabasePrivate::SharedFile> ContextDatabasePrivate::SharedFile::of(const QString& identity)
{
    SharedFiles& registry = sharedFiles();
    QMutexLocker locker(&registry.mutex);
    std::shared_ptr<SharedFile> file = registry.files.value(identity).lock();
    if (file)
        return file;
    for (auto it = registry.files.begin(); it != registry.files.end();)
        it = it->expired() ? registry.files.erase(it) : std::next(it);
    file = std::make_shared<SharedFile>();
    file->identity = identity;
    registry.files.insert(identity, file);
    return file;
}

ContextDatabasePrivate::ContextDatabasePrivate(ContextDatabase* q, const QString& path)
    : q(q)
    , path(path)
    , shared(SharedFile::of(ContextConnections::identityOf(path)))
    , connections(path, shared->identity, shared->lifecycle)
    , writers(shared, &shared->writers)
    , startUp(connections)
    , errorOwner(ThreadState::newOwner())
{
    // Made while the process exits (a static destructor's): what Qt's SQL module made may be
    // gone, so nothing is opened, and every call is refused.
    const ThreadEndWatch::ExitGuard exit;
    if (!exit)
        return;
    QWriteLocker locker(&shared->lifecycle);
    startUp.initialize();
    {
        QMutexLocker files(&shared->mutex);
        shared->objects.append(this);
    }
    ThreadEndWatch::exitBeforeWhatExists(ExitAfterStartUp);
}

ContextDatabasePrivate::~ContextDatabasePrivate()
{
    connections.stopWatchingThreads();
    const ThreadEndWatch::ExitGuard exit;
    QWriteLocker locker(&shared->lifecycle);
    {
        QMutexLocker files(&shared->mutex);
        shared->objects.removeAll(this);
    }
    if (exit)
        connections.closeAll();
    else
        connections.leaveAll(); // closing them would reach what the static destructors took
}

QVector<ContextDatabasePrivate*> ContextDatabasePrivate::siblings()
{
    QMutexLocker locker(&shared->mutex);
    QVector<ContextDatabasePrivate*> others = shared->objects;
    others.removeAll(this);
    return others;
}

bool ContextDatabasePrivate::initializeFile()
{
    // The other objects' batches end with their connections, and they open the file as this
    // start-up left it.
    const QVector<ContextDatabasePrivate*> others = siblings();
    for (ContextDatabasePrivate* other : others)
        other->connections.closeAll();
    const bool configured = startUp.initialize();
    for (ContextDatabasePrivate* other : others)
        other->adoptStartUp(*this);
    return configured;
}

void ContextDatabasePrivate::adoptStartUp(ContextDatabasePrivate& other)
{
    ContextConnections::Target target = other.connections.target();
    target.removed = false;
    connections.setTarget(target);
}

void ContextDatabasePrivate::close()
{
    call(CallGate::Exclusive, true, [this](CallGate& gate) {
        if (!gate.turnRefused())
            connections.closeAll();
        return true;
    });
}

void ContextDatabasePrivate::interruptClose()
{
    interrupted.store(true);
    writers->wakeWaiters();
}

void ContextDatabasePrivate::remove()
{
    // Every object on the file loses it: their batches end with their connections, and their
    // calls are refused until a start-up.
    QVector<ContextDatabasePrivate*> objects = siblings();
    objects.append(this);
    for (ContextDatabasePrivate* object : qAsConst(objects)) {
        object->connections.closeAll();
        ContextConnections::Target target = object->connections.target();
        target.removed = true;
        object->connections.setTarget(target);
    }
    if (!startUp.deleteFiles())
        qCCritical(lcKovContextDatabase) << Q_FUNC_INFO << "Could not remove conext database.";
}

ContextDatabasePrivate::CallGate::CallGate(ContextDatabasePrivate& d, Kind kind)
    : d(d)
    , m_kind(kind)
    , m_turnRefused(!d.takeTurn(kind, turn))
{
    if (!m_exit)
        return;
    if (kind == Exclusive)
        d.shared->lifecycle.lockForWrite();
    else
        d.shared->lifecycle.lockForRead();
    m_locked = true;
}

ContextDatabasePrivate::CallGate::~CallGate()
{
    if (!m_locked)
        return;
    // Given back under the lifecycle lock it was taken under.
    m_connection.reset();
    d.shared->lifecycle.unlock();
    ThreadEndWatch::exitBeforeWhatExists(ExitAfterCall + m_kind);
}

ContextConnection* ContextDatabasePrivate::CallGate::connection()
{
    if (m_connection)
        return m_connection.get();
    if (!m_locked || m_kind == Exclusive || (m_turnRefused && m_kind != Batch))
        return nullptr;
    if (m_kind == Batch && d.connections.batchBroken()) {
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::BatchFailed,
                            QStringLiteral("The thread's batch was ended by a start-up or removal of the context "
                                           "database; no batch begins before its commit()"));
        return nullptr;
    }
    ContextConnections::ConnectionPtr connection = d.connections.current();
    if (!connection || (m_kind == Write && d.connections.writesRefused(*connection)))
        return nullptr;
    m_connection = std::move(connection);
    return m_connection.get();
}

bool ContextDatabasePrivate::takeTurn(CallGate::Kind kind, WriterQueue::Turn& turn)
{
    if (kind == CallGate::Shared)
        return true;
    // Refused at once: the writes and batches of a thread whose batch was broken.
    if ((kind == CallGate::Write || kind == CallGate::Batch) && connections.batchBroken())
        return true;
    // The writes of the thread's own batch go under the batch's turn.
    if (kind == CallGate::Write && connections.writeNeedsNoTurn())
        return true;
    if (turn.take(writers, turnTimeoutMs.load(std::memory_order_relaxed),
                  kind == CallGate::Exclusive ? &interrupted : nullptr))
        return true;
    // Its object is being destroyed meanwhile, and the destructor closes: nothing to say.
    if (kind == CallGate::Exclusive && interrupted.load())
        return false;
    switch (kind) {
    case CallGate::Write:
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::Busy,
                            QStringLiteral("Another writer kept the context database too long; the write is refused"));
        return false;
    case CallGate::Exclusive:
        // Start-up, removal and close go on all the same, and close the batch that kept the turn.
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Another writer kept the context database too long; going on without its turn";
        return true;
    default:
        return false; // the batch says so
    }
}

void ContextDatabasePrivate::transaction(CallGate& call, ContextConnection& connection)
{
    // The batch keeps the call's turn among this database's writers in the process until
    // commit(); writes of the batch need no turn of their own. A batch kept waiting too long never
    // begins, and refuses its writes, as one that met another program's lock.
    if (call.turnRefused()) {
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::Busy,
                            QStringLiteral("Another writer kept the context database too long; the batch is refused"));
        connection.batchOpen = true;
        connection.batchFailed = true;
        return;
    }
    if (!connection.batchTurn)
        connection.batchTurn = std::move(call.turn);
    // The write lock is taken at once, waiting under the busy timeout: a batch that reads before
    // it writes could otherwise meet another connection's commit and have every later write refused.
    QSqlError error;
    connection.batchOpen = true;
    connection.batchFailed = false;
    if (!ContextStatements::runText(connection, QStringLiteral("BEGIN IMMEDIATE"), &error)) {
        CallFailure::refuse(Q_FUNC_INFO, error, QStringLiteral("The batch could not begin: ") + error.text());
        connection.batchFailed = true;
    }
}

bool ContextDatabasePrivate::commit(CallGate& call)
{
    if (connections.takeBrokenBatch()) {
        // Rolled back as its connection was closed; the caller may run it again whole.
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::BatchFailed,
                            QStringLiteral("The batch was ended by a start-up or removal of the context database; "
                                           "nothing of it is kept"));
        return false;
    }
    ContextConnection* const connection = call.connection();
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
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::BatchFailed, QStringLiteral("Writes of this batch failed; it is rolled back"));
        if (!connection->autocommit() && !ContextStatements::runText(*connection, QStringLiteral("ROLLBACK"), &error))
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
        return false;
    }
    if (!ContextStatements::runText(*connection, QStringLiteral("COMMIT"), &error)) {
        const QString text = QStringLiteral("The batch could not be committed: ") + error.text();
        // With no batch of this object open, the commit is the host's mistake, whatever SQLite says.
        if (batchOpen)
            CallFailure::refuse(Q_FUNC_INFO, error, text);
        else
            CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::InvalidCall, text, CallFailure::nativeCode(error));
        // A transaction left open would swallow every later write of this thread.
        connection->rollbackOpen();
        return false;
    }
    return true;
}

bool ContextDatabasePrivate::sync(ContextConnection& connection)
{
    if (connections.inMemory)
        return true;
    // A checkpoint reads the log of the connection's own open transaction as not yet written.
    if (!connection.autocommit()) {
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::InvalidCall,
                            QStringLiteral("sync() inside the thread's open batch; commit() it first: ") + path);
        return false;
    }
    // Waits (under the busy timeout) for the readers of the log's older pages, copies every
    // committed page into the file and syncs it; the log then starts over.
    QSqlError error;
    QStringList busy;
    if (!ContextStatements::readTexts(connection, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), 0, &busy, &error)) {
        CallFailure::refuse(Q_FUNC_INFO, error, QStringLiteral("The context database's log could not be written into its file: ")
                                       + error.text());
        return false;
    }
    if (busy.value(0).toInt() != 0) {
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::Busy, QStringLiteral("The context database's log could not be written "
                                                                  "into its file: another connection kept it busy: ")
                                                       + path);
        return false;
    }
    return true;
}

void ContextDatabasePrivate::report(bool failed, ContextDatabase::ErrorKind kind, const QString& text)
{
    CallError error = CallFailure::take();
    if (!failed)
        error = CallError();
    else if (error.kind == ContextDatabase::NoError)
        error = CallError{kind, 0, text};
    else if (error.text.isEmpty())
        error.text = QStringLiteral("The context database's call failed (code %1)").arg(error.nativeCode);
    // Kept by the thread itself, so it goes with the thread, and a later thread that gets the
    // same id starts with none.
    ThreadState::setLastError(errorOwner, error);
}

QString ContextDatabasePrivate::refusedText()
{
    return QStringLiteral("The call was refused: the process is exiting, or the context database was "
                          "being started up or removed for too long");
}

CallError ContextDatabasePrivate::lastError()
{
    return ThreadState::lastError(errorOwner);
}

ContextDatabase::ContextDatabase()
    : d(ContextDatabasePrivate::started(this, defaultPath()))
{
    // Made while the process exits, it stays closed, and nothing else is touched.
    const ThreadEndWatch::ExitGuard exit;
    if (!exit)
        return;
    closeAtApplicationExit(this, d.get());
    const QString outdated = Kov::platformPath(QLatin1String(OutdatedPath));
    // Only a file of that name is ours to delete. Its rows are not taken over (its schema is the
    // first version's), so the host is told which file goes and why, never silently.
    if (QFileInfo(outdated).isFile()) {
        qCWarning(lcKovContextDatabase).noquote()
            << "Removing outdated context database file:" << outdated
            << "(a file of the first database version; nothing of it is taken over)";
        QFile file(outdated);
        if (!file.remove())
            qCWarning(lcKovContextDatabase).noquote()
                << "Could not remove outdated context database file" << outdated << ":" << file.errorString();
    }
}

ContextDatabase::ContextDatabase(const QString& path)
    : d(ContextDatabasePrivate::started(this, path.isEmpty() ? defaultPath() : path))
{
    const ThreadEndWatch::ExitGuard exit;
    if (exit)
        closeAtApplicationExit(this, d.get());
}

ContextDatabase::StartUpResult ContextDatabase::startUpResult() const
{
    const ContextConnections::Target target = d->connections.target();
    if (target.readOnly && target.open)
        return StartUpReadOnly;
    if (!target.open && !target.removed)
        return StartUpFailed;
    return StartUpResult(target.outcome);
}

qint64 ContextDatabase::recoveredRows() const
{
    return d->connections.target().rowsRecovered;
}

QString ContextDatabase::movedAsidePath() const
{
    return d->connections.target().movedAside;
}

QString ContextDatabase::lastError() const
{
    return d->lastError().text;
}

ContextDatabase::ErrorKind ContextDatabase::lastErrorKind() const
{
    return d->lastError().kind;
}

int ContextDatabase::lastNativeCode() const
{
    return d->lastError().nativeCode;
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

// Each call below names the gate it passes and what it runs there (see ContextDatabasePrivate::call()).
using Gate = ContextDatabasePrivate::CallGate;

bool ContextDatabase::initialize()
{
    return d->call(Gate::Exclusive, false, [this](Gate&) { return d->initializeFile(); });
}

void ContextDatabase::transaction()
{
    d->call(Gate::Batch, true, [this](Gate& call) {
        if (ContextConnection* const connection = call.connection())
            d->transaction(call, *connection);
        return true;
    });
}

bool ContextDatabase::commit()
{
    return d->call(Gate::Shared, false, [this](Gate& call) { return d->commit(call); });
}

void ContextDatabase::beginRead()
{
    d->call(Gate::Shared, true, [this](Gate& call) {
        if (ContextConnection* const connection = call.connection())
            d->finder.beginRead(*connection);
        return true;
    });
}

void ContextDatabase::endRead()
{
    d->call(Gate::Shared, true, [this](Gate&) {
        // The read began on the thread's connection, which is never opened for its end.
        if (const ContextConnections::ConnectionPtr connection = d->connections.existing())
            d->finder.endRead(*connection);
        return true;
    });
}

bool ContextDatabase::insert(Entity& entity, const QMetaObject* meta)
{
    return d->call(Gate::Write, false, [&](Gate& call) {
        ContextConnection* const connection = call.connection();
        return connection && d->writer.insertOrReplace(*connection, entity, meta, SqlQueryBuilder::Insert);
    });
}

bool ContextDatabase::replace(Entity& entity, const QMetaObject* meta)
{
    return d->call(Gate::Write, false, [&](Gate& call) {
        ContextConnection* const connection = call.connection();
        return connection && d->writer.insertOrReplace(*connection, entity, meta, SqlQueryBuilder::Replace);
    });
}

bool ContextDatabase::update(Entity& entity, const QMetaObject* meta)
{
    return d->call(Gate::Write, false, [&](Gate& call) {
        ContextConnection* const connection = call.connection();
        return connection && d->writer.queryDatabase(*connection, entity, meta, SqlQueryBuilder::Update);
    });
}

bool ContextDatabase::remove(const Entity& entity, const QMetaObject* meta)
{
    return d->call(Gate::Write, false, [&](Gate& call) {
        ContextConnection* const connection = call.connection();
        return connection && d->writer.queryDatabase(*connection, entity, meta, SqlQueryBuilder::Delete);
    });
}

QList<QMap<QString, QVariant>> ContextDatabase::find(const Entity& example, const QMetaObject* wanted,
                                                     bool emptyStringsCount)
{
    // No row is no failure: what the find met says.
    return d->call(Gate::Shared, QList<QMap<QString, QVariant>>(), [&](Gate& call) {
        ContextConnection* const connection = call.connection();
        return connection ? d->finder.find(*connection, example, wanted, emptyStringsCount)
                          : QList<QMap<QString, QVariant>>();
    });
}

int ContextDatabase::count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount)
{
    return d->call(Gate::Shared, -1, [&](Gate& call) {
        ContextConnection* const connection = call.connection();
        return connection ? d->finder.count(*connection, example, wanted, emptyStringsCount) : -1;
    });
}

int ContextDatabase::count(const QString& table)
{
    return d->call(Gate::Shared, -1, [&](Gate& call) {
        // The name is checked before the connection is taken: a wrong one opens nothing.
        const EntityFinder::TableCount counted = EntityFinder::tableCount(table);
        ContextConnection* const connection = counted.text.isEmpty() ? nullptr : call.connection();
        return connection ? d->finder.count(*connection, counted) : -1;
    });
}

bool ContextDatabase::removeAll(const QString& table)
{
    return d->call(Gate::Write, false, [&](Gate& call) {
        // The names are checked before the connection is taken: a wrong one opens nothing.
        const QString text = call ? EntityWriter::removeAllText(table) : QString();
        ContextConnection* const connection = text.isEmpty() ? nullptr : call.connection();
        return connection && d->writer.runOnce(*connection, text);
    });
}

bool ContextDatabase::removeFirst(const QString& table, const QString& column, int n)
{
    return d->call(Gate::Write, false, [&](Gate& call) {
        const QString text = call ? EntityWriter::removeFirstText(table, column, n) : QString();
        ContextConnection* const connection = text.isEmpty() ? nullptr : call.connection();
        return connection && d->writer.runOnce(*connection, text);
    });
}

bool ContextDatabase::sync()
{
    return d->call(Gate::Write, false, [this](Gate& call) {
        ContextConnection* const connection = call.connection();
        return connection && d->sync(*connection);
    });
}

void ContextDatabase::remove()
{
    d->call(Gate::Exclusive, true, [this](Gate&) {
        d->remove();
        return true;
    });
}
