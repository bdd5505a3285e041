// The facade and its private object: every call passes the writer turn's gate, then runs in the
// part whose job it is.
#include "contextdatabase/contextdatabase.h"

#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/logging_p.h"
#include "core/applicationexit.h"
#include "core/platformpath.h"
#include "core/private/neverdestroyed_p.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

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

ContextDatabase::ContextDatabase()
    : d(new ContextDatabasePrivate(this, defaultPath()))
{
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
    : d(new ContextDatabasePrivate(this, path.isEmpty() ? defaultPath() : path))
{
    const ThreadEndWatch::ExitGuard exit;
    if (exit)
        closeAtApplicationExit(this, d.get());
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
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Exclusive);
    return call.admitted() && d->initializeFile();
}

void ContextDatabase::transaction()
{
    WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Batch);
    if (call.admitted())
        d->writerTurn.transaction(call);
}

bool ContextDatabase::commit()
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    return call && d->writerTurn.commit();
}

void ContextDatabase::beginRead()
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    if (call)
        d->finder.beginRead();
}

void ContextDatabase::endRead()
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    if (call)
        d->finder.endRead();
}

bool ContextDatabase::insert(Entity& entity, const QMetaObject* meta)
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    return call && d->writer.insertOrReplace(entity, meta, SqlQueryBuilder::Insert);
}

bool ContextDatabase::replace(Entity& entity, const QMetaObject* meta)
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    return call && d->writer.insertOrReplace(entity, meta, SqlQueryBuilder::Replace);
}

bool ContextDatabase::update(Entity& entity, const QMetaObject* meta)
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    return call && d->writer.queryDatabase(entity, meta, SqlQueryBuilder::Update);
}

bool ContextDatabase::remove(const Entity& entity, const QMetaObject* meta)
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    return call && d->writer.queryDatabase(entity, meta, SqlQueryBuilder::Delete);
}

QList<QMap<QString, QVariant>> ContextDatabase::find(const Entity& example, const QMetaObject* wanted,
                                                     bool emptyStringsCount)
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    return call ? d->finder.find(example, wanted, emptyStringsCount) : QList<QMap<QString, QVariant>>();
}

int ContextDatabase::count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount)
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    return call ? d->finder.count(example, wanted, emptyStringsCount) : -1;
}

int ContextDatabase::count(const QString& table)
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Shared);
    return call ? d->finder.count(table) : -1;
}

bool ContextDatabase::removeAll(const QString& table)
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    return call && d->writer.removeAll(table);
}

bool ContextDatabase::removeFirst(const QString& table, const QString& column, int n)
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Write);
    return call && d->writer.removeFirst(table, column, n);
}

void ContextDatabase::remove()
{
    const WriterTurn::Call call(d->writerTurn, WriterTurn::Call::Exclusive);
    if (call.admitted())
        d->remove();
}
