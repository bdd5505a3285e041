// The facade: every call takes its place among the file's calls, then runs in the private object.
#include "contextdatabase/contextdatabase.h"

#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/logging_p.h"
#include "core/applicationexit.h"
#include "core/platformpath.h"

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

} // namespace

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
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Exclusive);
    return call.admitted() && d->initializeFile();
}

void ContextDatabase::transaction()
{
    ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Batch);
    if (call.admitted())
        d->transaction(call);
}

bool ContextDatabase::commit()
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    return call && d->commit();
}

void ContextDatabase::beginRead()
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    if (call)
        d->beginRead();
}

void ContextDatabase::endRead()
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    if (call)
        d->endRead();
}

bool ContextDatabase::insert(Entity& entity, const QMetaObject* meta)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->insertOrReplace(entity, meta, SqlQueryBuilder::Insert);
}

bool ContextDatabase::replace(Entity& entity, const QMetaObject* meta)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->insertOrReplace(entity, meta, SqlQueryBuilder::Replace);
}

bool ContextDatabase::update(Entity& entity, const QMetaObject* meta)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->queryDatabase(entity, meta, SqlQueryBuilder::Update);
}

bool ContextDatabase::remove(const Entity& entity, const QMetaObject* meta)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->queryDatabase(entity, meta, SqlQueryBuilder::Delete);
}

QList<QMap<QString, QVariant>> ContextDatabase::find(const Entity& example, const QMetaObject* wanted,
                                                     bool emptyStringsCount)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    return call ? d->find(example, wanted, emptyStringsCount) : QList<QMap<QString, QVariant>>();
}

int ContextDatabase::count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    return call ? d->count(example, wanted, emptyStringsCount) : -1;
}

int ContextDatabase::count(const QString& table)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Shared);
    return call ? d->count(table) : -1;
}

bool ContextDatabase::removeAll(const QString& table)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->removeAll(table);
}

bool ContextDatabase::removeFirst(const QString& table, const QString& column, int n)
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Write);
    return call && d->removeFirst(table, column, n);
}

void ContextDatabase::remove()
{
    const ContextDatabasePrivate::Call call(d.get(), ContextDatabasePrivate::Call::Exclusive);
    if (call.admitted())
        d->remove();
}
