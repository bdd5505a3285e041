// The facade and its private object: every call passes the writer turn's gate, then runs in the
// part whose job it is.
#include "contextdatabase/contextdatabase.h"

#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/logging_p.h"
#include "contextdatabase/private/threadstate_p.h"
#include "core/applicationexit.h"
#include "core/platformpath.h"
#include "core/private/neverdestroyed_p.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const OutdatedPath = "/mnt/share/speech/context.db.sqlite";

// What a call that the object refused without running says: the process is exiting, or the
// file's start-up or removal kept it waiting too long.
const char* const Refused = "The call was refused: the process is exiting, or the context database was "
                            "being started up or removed for too long";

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
    , writerTurn(connections, WriterQueue::of(shared->identity), shared->lifecycle)
    , startUp(connections)
    , writer(connections)
    , finder(connections)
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
    ThreadEndWatch::exitBeforeWhatExists(WriterTurn::ExitAfterStartUp);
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
    const WriterTurn::Call call(writerTurn, WriterTurn::Call::Exclusive);
    if (call.admitted() && !call.turnRefused())
        connections.closeAll();
}

void ContextDatabasePrivate::interruptClose()
{
    writerTurn.interrupt();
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

void ContextDatabasePrivate::report(bool failed, const char* fallback)
{
    QString reason = CallFailure::take();
    if (failed && reason.isEmpty())
        reason = QString::fromLatin1(fallback);
    // Kept by the thread itself, so it goes with the thread, and a later thread that gets the
    // same id starts with none.
    ThreadState::setLastError(errorOwner, failed ? reason : QString());
}

QString ContextDatabasePrivate::lastError()
{
    return ThreadState::lastError(errorOwner);
}

ContextDatabase::ContextDatabase()
    : d((CallFailure::begin(), new ContextDatabasePrivate(this, defaultPath())))
{
    d->report(CallFailure::pending(), "The context database could not be started up");
    // Made while the process exits, it stays closed, and nothing else is touched.
    const ThreadEndWatch::ExitGuard exit;
    if (!exit)
        return;
    closeAtApplicationExit(this, d.get());
    const QString outdated = Kov::platformPath(QLatin1String(OutdatedPath));
    // Only a file of that name is ours to delete.
    if (QFileInfo(outdated).isFile()) {
        qCDebug(lcKovContextDatabase) << "Removing outdated context database file:" << outdated;
        if (!QFile::remove(outdated))
            qCWarning(lcKovContextDatabase) << "Could not remove outdated context database file";
    }
}

ContextDatabase::ContextDatabase(const QString& path)
    : d((CallFailure::begin(), new ContextDatabasePrivate(this, path.isEmpty() ? defaultPath() : path)))
{
    d->report(CallFailure::pending(), "The context database could not be started up");
    const ThreadEndWatch::ExitGuard exit;
    if (exit)
        closeAtApplicationExit(this, d.get());
}

QString ContextDatabase::lastError() const
{
    return d->lastError();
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

bool ContextDatabase::initialize()
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Exclusive);
    const bool ok = call.admitted() && d->initializeFile();
    d->report(!ok, Refused);
    return ok;
}

void ContextDatabase::transaction()
{
    CallFailure::begin();
    WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Batch);
    if (call.admitted())
        d->writerTurn.transaction(call);
    else
        CallFailure::note(QLatin1String(Refused));
    d->report(CallFailure::pending(), Refused);
}

bool ContextDatabase::commit()
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    const bool ok = call && d->writerTurn.commit();
    d->report(!ok, Refused);
    return ok;
}

void ContextDatabase::beginRead()
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    if (call)
        d->finder.beginRead();
    else
        CallFailure::note(QLatin1String(Refused));
    d->report(CallFailure::pending(), Refused);
}

void ContextDatabase::endRead()
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    if (call)
        d->finder.endRead();
    else
        CallFailure::note(QLatin1String(Refused));
    d->report(CallFailure::pending(), Refused);
}

bool ContextDatabase::insert(Entity& entity, const QMetaObject* meta)
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    const bool ok = call && d->writer.insertOrReplace(entity, meta, SqlQueryBuilder::Insert);
    d->report(!ok, Refused);
    return ok;
}

bool ContextDatabase::replace(Entity& entity, const QMetaObject* meta)
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    const bool ok = call && d->writer.insertOrReplace(entity, meta, SqlQueryBuilder::Replace);
    d->report(!ok, Refused);
    return ok;
}

bool ContextDatabase::update(Entity& entity, const QMetaObject* meta)
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    const bool ok = call && d->writer.queryDatabase(entity, meta, SqlQueryBuilder::Update);
    d->report(!ok, Refused);
    return ok;
}

bool ContextDatabase::remove(const Entity& entity, const QMetaObject* meta)
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    const bool ok = call && d->writer.queryDatabase(entity, meta, SqlQueryBuilder::Delete);
    d->report(!ok, Refused);
    return ok;
}

QList<QMap<QString, QVariant>> ContextDatabase::find(const Entity& example, const QMetaObject* wanted,
                                                     bool emptyStringsCount)
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    QList<QMap<QString, QVariant>> rows;
    if (call)
        rows = d->finder.find(example, wanted, emptyStringsCount);
    else
        CallFailure::note(QLatin1String(Refused));
    // No row is no failure: what the find met says.
    d->report(CallFailure::pending(), Refused);
    return rows;
}

int ContextDatabase::count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount)
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    const int n = call ? d->finder.count(example, wanted, emptyStringsCount) : -1;
    d->report(n < 0, Refused);
    return n;
}

int ContextDatabase::count(const QString& table)
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    const int n = call ? d->finder.count(table) : -1;
    d->report(n < 0, Refused);
    return n;
}

bool ContextDatabase::removeAll(const QString& table)
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    const bool ok = call && d->writer.removeAll(table);
    d->report(!ok, Refused);
    return ok;
}

bool ContextDatabase::removeFirst(const QString& table, const QString& column, int n)
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    const bool ok = call && d->writer.removeFirst(table, column, n);
    d->report(!ok, Refused);
    return ok;
}

void ContextDatabase::remove()
{
    CallFailure::begin();
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Exclusive);
    if (call.admitted())
        d->remove();
    else
        CallFailure::note(QLatin1String(Refused));
    d->report(CallFailure::pending(), Refused);
}
