// Connections per thread: opened on a thread's first call, closed as the thread ends, with the
// state of their batches; and the name they open the file by, a short one where its path is
// longer than SQLite takes.
#include "contextdatabase/private/contextconnections_p.h"
#include "contextdatabase/private/backends_p.h"
#include "contextdatabase/private/contextstatements_p.h"
#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/logging_p.h"
#include "contextdatabase/private/threadstate_p.h"
#include "core/private/neverdestroyed_p.h"

#include <QAtomicInt>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const DriverName = "QSQLITE";
const char* const MemoryPath = ":memory:";

QAtomicInt g_instanceSerial;

// The process's id for every call that compares it with its connections'. Kept in a page that
// the kernel hands every copy of the process zero-filled (MADV_WIPEONFORK), however it was made
// (fork() or the clone system call, which runs no fork handler): a child that found its parent's
// id would take the parent's connections, and its commit() would report rows not in the file. The
// fork handler clears it too, for an emulator (qemu-user) that accepts the advice and ignores it.
// getpid() at every call costs up to microseconds; it is the fallback where neither can be had.
std::atomic<qint64> g_keptWithoutWipe{0};
std::atomic<qint64>* g_keptProcessId = &g_keptWithoutWipe;

void forgetProcessId() { g_keptProcessId->store(0, std::memory_order_relaxed); }

qint64 processId()
{
    static_assert(std::atomic<qint64>::is_always_lock_free, "a zero-filled page must read as the id 0");
    static const bool kept = [] {
        bool wiped = false;
#if defined(MADV_WIPEONFORK)
        const size_t pageSize = size_t(::sysconf(_SC_PAGESIZE));
        void* page = ::mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        wiped = page != MAP_FAILED && ::madvise(page, pageSize, MADV_WIPEONFORK) == 0;
        if (wiped)
            g_keptProcessId = new (page) std::atomic<qint64>(0);
        else if (page != MAP_FAILED)
            ::munmap(page, pageSize);
#endif
        return ::pthread_atfork(nullptr, nullptr, forgetProcessId) == 0 || wiped;
    }();
    if (!kept)
        return qint64(::getpid());
    qint64 id = g_keptProcessId->load(std::memory_order_relaxed);
    if (id == 0) { // this process's first call, or its copy's: the page came zero-filled or was cleared
        id = qint64(::getpid());
        g_keptProcessId->store(id, std::memory_order_relaxed);
    }
    return id;
}

// Connections of one file, through any path or link to it, share one queue of writers. A link
// made before its file names the file it will lead to, so it is followed even while it dangles:
// the identity is fixed before start-up creates the file.
QString writerIdentity(const QString& path)
{
    QFileInfo file(path);
    // As many links in a row as the system itself follows.
    for (int links = 0; !file.exists() && file.isSymLink() && links < 40; ++links)
        file.setFile(file.symLinkTarget());
    if (file.exists())
        return file.canonicalFilePath();
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? file.absoluteFilePath() : folder + QLatin1Char('/') + file.fileName();
}

// How long SQLite takes the path to be: the longer of the path as given and where its links lead.
int sqlitePathLength(const QString& path)
{
    return int(std::max(QFile::encodeName(QFileInfo(path).absoluteFilePath()).size(),
                        QFile::encodeName(writerIdentity(path)).size()));
}

// SQLite's limit for a path on the unix file system.
int sqlitePathLimit()
{
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return vfs ? vfs->mxPathname : 512;
}

// The longest name SQLite makes beside the file, its rollback journal's, must fit the limit too:
// SQLite refuses the file when that name does not.
const int LongestLogSuffix = int(sizeof("-journal") - 1);

bool needsShortName(const QString& path)
{
    return sqlitePathLength(path) + LongestLogSuffix > sqlitePathLimit();
}

#if defined(O_PATH)
const char* const FolderFdVfs = "kov-folderfd";

// The unix file system of SQLite, except that a name stays as it is given: a name through a
// folder's descriptor ("/proc/self/fd/N/file") would otherwise be resolved back to the long path
// it stands for. Registered once; false when it cannot be.
bool registerFolderFdVfs()
{
    static const bool registered = [] {
        sqlite3_vfs* base = sqlite3_vfs_find("unix");
        if (!base)
            return false;
        static sqlite3_vfs vfs = *base;
        vfs.zName = FolderFdVfs;
        vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) -> int {
            const size_t length = qstrlen(name);
            if (name[0] != '/' || length >= size_t(size))
                return SQLITE_CANTOPEN;
            memcpy(out, name, length + 1);
            return SQLITE_OK;
        };
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered;
}
#endif

#if defined(O_PATH)
// A descriptor of a folder that names files in it while the path to it is too long. Closed when
// the last connection opened through it, and the last object aimed at it, are gone.
// The number is closed only by the process that opened it, and only while it still leads to that
// folder: a forked child that closed what it inherited may have given the number to a file of its
// own.
class FolderDescriptor
{
public:
    explicit FolderDescriptor(int fd)
        : fd(fd)
        , processId(::getpid())
    {
        struct stat opened = {};
        if (::fstat(fd, &opened) == 0) {
            device = opened.st_dev;
            inode = opened.st_ino;
        }
    }
    ~FolderDescriptor()
    {
        if (ours())
            ::close(fd);
    }
    Q_DISABLE_COPY(FolderDescriptor)
    // Opened by this process and still leading to the folder it was opened for.
    bool ours() const
    {
        struct stat now = {};
        return processId == ::getpid() && ::fstat(fd, &now) == 0 && now.st_dev == device && now.st_ino == inode;
    }
    const int fd;

private:
    const pid_t processId;
    dev_t device = 0;
    ino_t inode = 0;
};

// The folders' descriptors in use, so that the objects on one folder share one.
struct FolderDescriptors
{
    QMutex mutex;
    QHash<QByteArray, std::weak_ptr<FolderDescriptor>> fds;
};
#endif

// A short name for the file at `path` whose full path is longer than SQLite takes: the file in
// its folder, reached through a descriptor of the folder, which `keep` holds open. Empty when
// there is none (no such folder, no /proc, or a system without path descriptors).
QString folderFdName(const QString& path, std::shared_ptr<void>& keep)
{
#if defined(O_PATH)
    const QFileInfo resolved(writerIdentity(path));
    const QByteArray folder = QFile::encodeName(resolved.absolutePath());
    if (!registerFolderFdVfs())
        return QString();
    static Kov::NeverDestroyed<FolderDescriptors> folders;
    QMutexLocker locker(&folders->mutex);
    std::shared_ptr<FolderDescriptor> descriptor = folders->fds.value(folder).lock();
    struct stat kept = {};
    struct stat now = {};
    if (!descriptor || !descriptor->ours() || ::fstat(descriptor->fd, &kept) != 0 || ::stat(folder.constData(), &now) != 0
        || kept.st_dev != now.st_dev || kept.st_ino != now.st_ino) {
        // A folder made anew gets a descriptor of its own; an earlier one stays open while
        // connections opened through it may still open their logs by its name.
        const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return QString();
        descriptor = std::make_shared<FolderDescriptor>(fd);
        for (auto it = folders->fds.begin(); it != folders->fds.end();)
            it = it->expired() ? folders->fds.erase(it) : std::next(it);
        folders->fds.insert(folder, descriptor);
    }
    const QString name = QStringLiteral("/proc/self/fd/%1/%2").arg(descriptor->fd).arg(resolved.fileName());
    if (!QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor->fd)).isDir())
        return QString();
    keep = descriptor;
    return QUrl::fromLocalFile(name).toString(QUrl::FullyEncoded) + QLatin1String("?vfs=") + QLatin1String(FolderFdVfs);
#else
    Q_UNUSED(path)
    Q_UNUSED(keep)
    return QString();
#endif
}

// Whether the descriptor a short name goes through still leads to its folder in this process.
bool folderStillLeadsToFile(const std::shared_ptr<void>& folder)
{
#if defined(O_PATH)
    return static_cast<const FolderDescriptor*>(folder.get())->ours();
#else
    Q_UNUSED(folder)
    return true;
#endif
}

// The files that connections of this process are open to, by identity, with the process that
// opened them. SQLite keeps one record of each open file per process (its descriptors and the
// locks it believes it holds); a child forked while a connection was open inherits that record,
// whose descriptors may be closed or lead elsewhere, and whose locks the child does not hold, so
// that every new connection of the child to the file would share it.
struct OpenFiles
{
    struct File
    {
        qint64 processId = 0;
        int connections = 0;
    };
    QMutex mutex;
    QHash<QString, File> files;
};

OpenFiles& openFiles()
{
    static Kov::NeverDestroyed<OpenFiles> instance;
    return *instance;
}

// Counts a connection to the file until the mark goes (with the connection's close).
std::shared_ptr<void> markOpen(const QString& identity)
{
    const qint64 self = processId();
    {
        OpenFiles& open = openFiles();
        QMutexLocker locker(&open.mutex);
        OpenFiles::File& file = open.files[identity];
        if (file.processId != self)
            file = OpenFiles::File{self, 0};
        ++file.connections;
    }
    return std::shared_ptr<void>(nullptr, [identity, self](void*) {
        OpenFiles& open = openFiles();
        QMutexLocker locker(&open.mutex);
        const auto it = open.files.find(identity);
        if (it != open.files.end() && it->processId == self && --it->connections == 0)
            open.files.erase(it);
    });
}

// The process that had connections open to the file when this one was forked from it; 0 when
// there is none.
qint64 forkedWhileOpen(const QString& identity)
{
    OpenFiles& open = openFiles();
    QMutexLocker locker(&open.mutex);
    const OpenFiles::File file = open.files.value(identity);
    return file.connections > 0 && file.processId != processId() ? file.processId : 0;
}

} // namespace

// The name of the database at `path` for the process: its file's identity, or a new memory
// database's name (one per object, shared by every thread's connection; the memdb file system
// locks like a file, so writers wait for each other under the busy timeout).
QString ContextConnections::identityOf(const QString& path)
{
    if (path != QLatin1String(MemoryPath))
        return writerIdentity(path);
    return QStringLiteral("file:/kovcontextdb-%1-%2?vfs=memdb")
        .arg(processId())
        .arg(g_instanceSerial.fetchAndAddRelaxed(1));
}

QString ContextConnections::absolute(const QString& path)
{
    return path == QLatin1String(MemoryPath) ? path : QFileInfo(path).absoluteFilePath();
}

ContextConnections::ContextConnections(const QString& path, const QString& identity, QReadWriteLock& lifecycle)
    : path(absolute(path))
    , identity(identity)
    , inMemory(path == QLatin1String(MemoryPath))
    , lifecycle(lifecycle)
    , threadEnds([this] { threadEnded(); })
{
    state.databaseName = inMemory ? identity : this->path;
    state.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (inMemory)
        state.options += QLatin1String(";QSQLITE_OPEN_URI");
}

ContextConnections::~ContextConnections() = default;

void ContextConnections::stopWatchingThreads()
{
    threadEnds.stop();
}

void ContextConnections::threadEnded()
{
    // Start-up and removal wait until the connection is closed: a QThread's waiter goes on before
    // the thread has quite ended.
    QReadLocker lifecycle(&this->lifecycle);
    const quint64 self = ThreadState::serial();
    ConnectionPtr ended;
    {
        QMutexLocker locker(&mutex);
        forgetInherited();
        brokenBatches.remove(self);
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if ((*it)->threadSerial != self)
                continue;
            if (inMemory && connections.size() == 1) {
                // The last connection to a memory database holds its data: it stays, without an
                // unfinished batch, for the next thread's connection to take over.
                ContextConnection& last = **it;
                last.threadSerial = 0;
                last.rollbackOpen();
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

void ContextConnections::drop(ContextConnection& connection)
{
    ContextStatements::finalizeAll(connection);
    connection.runner.reset();
    connection.readDepth = 0;
    connection.readOpen = false;
    const QString name = connection.database.connectionName();
    connection.database.close();
    connection.database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    connection.folder.reset();
    connection.openMark.reset();
}

void ContextConnections::forgetInherited()
{
    const qint64 self = processId();
    for (auto it = connections.begin(); it != connections.end();) {
        if ((*it)->processId == self) {
            ++it;
            continue;
        }
        // Kept so that nothing of them is ever closed in this process.
        static Kov::NeverDestroyed<QMutex> inheritedMutex;
        static Kov::NeverDestroyed<std::vector<ConnectionPtr>> inherited;
        QMutexLocker keep(&*inheritedMutex);
        inherited->push_back(*it);
        it = connections.erase(it);
    }
}

void ContextConnections::closeAll()
{
    QMutexLocker locker(&mutex);
    forgetInherited();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        // Its thread is told at its next write and at its commit(): rolled back with the
        // connection, nothing of the batch stays.
        if ((*it)->batchOpen && (*it)->threadSerial)
            brokenBatches.insert((*it)->threadSerial);
        drop(**it);
    }
    connections.clear();
    state.open = false;
}

ContextConnections::ConnectionPtr ContextConnections::open(bool configureIt, QSqlError* error)
{
    QThread* thread = QThread::currentThread();
    QString name;
    Target target;
    {
        QMutexLocker locker(&mutex);
        name = QStringLiteral("KovContextDatabase-%1-%2").arg(quintptr(this), 0, 16).arg(++serial);
        target = state;
    }
    // A descriptor that a short name goes through may have been closed, or its number taken by
    // another folder (a forked child that closed what it inherited): the name is made anew.
    if (target.folder && !folderStillLeadsToFile(target.folder)) {
        aimAtFile();
        QMutexLocker locker(&mutex);
        target.databaseName = state.databaseName;
        target.options = state.options;
        target.folder = state.folder;
    }
    if (const qint64 parent = inMemory ? 0 : forkedWhileOpen(identity)) {
        const QString reason = QStringLiteral("The context database was open in process %1 when this process was forked "
                                              "from it; a forked child cannot use that file safely: %2")
                                   .arg(parent)
                                   .arg(path);
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::ForeignProcess, reason);
        if (error)
            *error = QSqlError(reason, reason, QSqlError::ConnectionError);
        return nullptr;
    }
    auto connection = std::make_shared<ContextConnection>();
    connection->processId = processId();
    connection->thread = thread;
    connection->threadSerial = ThreadState::serial();
    QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(DriverName), name);
    db.setDatabaseName(target.databaseName);
    db.setConnectOptions(target.options);
    if (!db.open()) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Cannot open" << path << db.lastError().text();
        if (error)
            *error = db.lastError();
        // The connection's only handle must be the one drop() releases before removing it.
        connection->database = db;
        db = QSqlDatabase();
        drop(*connection);
        return nullptr;
    }
    connection->database = db;
    connection->folder = target.folder;
    connection->openMark = markOpen(identity);
    connection->runner = Kov::Backends::createStatementRunner(db);
    // Closed by the thread as it ends, whatever started it.
    threadEnds.watchCurrentThread();
    if (configureIt) {
        setForeignKeyConstraintOn(*connection, true);
        configure(*connection);
    }

    QMutexLocker locker(&mutex);
    forgetInherited();
    // Connections of threads that have ended are closed here.
    for (auto it = connections.begin(); it != connections.end();) {
        if ((*it)->thread.isNull() || !(*it)->threadSerial || it.key() == thread) {
            drop(**it);
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
    connections.insert(thread, connection);
    return connection;
}

ContextConnections::ConnectionPtr ContextConnections::current()
{
    QThread* thread = QThread::currentThread();
    {
        QMutexLocker locker(&mutex);
        forgetInherited();
        if (!state.open) {
            // A file that start-up could not open said why then; the rest say it at every call.
            if (state.removed || state.foreignPath || !state.refusal.isEmpty())
                CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::NotOpen, closedReason());
            else
                CallFailure::note(ContextDatabase::NotOpen, closedReason());
            return nullptr;
        }
        const auto it = connections.constFind(thread);
        // A restarted QThread gets a connection of its own, not one its last run left behind.
        if (it != connections.constEnd() && (*it)->thread == thread && (*it)->threadSerial == ThreadState::serial())
            return *it;
    }
    QSqlError error;
    ConnectionPtr connection = open(true, &error);
    if (!connection)
        CallFailure::note(ContextDatabase::NotOpen,
                          QStringLiteral("The context database could not be opened: %1: %2").arg(path, error.text()),
                          CallFailure::nativeCode(error));
    return connection;
}

void ContextConnections::leaveAll()
{
    // Kept so that the connections stay reachable to the process's end.
    static Kov::NeverDestroyed<QMutex> leftMutex;
    static Kov::NeverDestroyed<std::vector<ConnectionPtr>> left;
    QMutexLocker locker(&mutex);
    QMutexLocker leftLocker(&*leftMutex);
    for (const ConnectionPtr& connection : qAsConst(connections))
        left->push_back(connection);
    connections.clear();
}

ContextConnections::ConnectionPtr ContextConnections::existing()
{
    QMutexLocker locker(&mutex);
    forgetInherited();
    return connections.value(QThread::currentThread());
}

bool ContextConnections::writeNeedsNoTurn()
{
    // Looked up, not opened: a database that cannot be used refuses the write itself.
    QMutexLocker locker(&mutex);
    forgetInherited();
    if (!state.open)
        return true;
    const ConnectionPtr connection = connections.value(QThread::currentThread());
    return connection && connection->threadSerial == ThreadState::serial() && connection->batchOpen;
}

bool ContextConnections::batchBroken()
{
    QMutexLocker locker(&mutex);
    return brokenBatches.contains(ThreadState::serial());
}

bool ContextConnections::takeBrokenBatch()
{
    QMutexLocker locker(&mutex);
    return brokenBatches.remove(ThreadState::serial());
}

void ContextConnections::writeFailed(ContextConnection& connection, const QSqlError& error)
{
    if (!connection.batchOpen)
        return;
    const int code = ContextStatements::primaryErrorCode(error);
    // A refused constraint leaves the batch as it was; a lock, a database that cannot be written,
    // or a transaction SQLite ended itself, does not.
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_READONLY
        || connection.autocommit())
        connection.batchFailed = true;
}

bool ContextConnections::writesRefused(ContextConnection& connection)
{
    // Written outside the batch, they would stay although its commit() reports false.
    if (batchBroken()) {
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::BatchFailed,
                            QStringLiteral("The thread's batch was ended by a start-up or removal of the context "
                                           "database; its writes are refused until its commit()"));
        return true;
    }
    // A batch that never began would otherwise write its rows one by one, outside any transaction.
    if (connection.batchOpen && connection.batchFailed && connection.autocommit()) {
        CallFailure::note(ContextDatabase::BatchFailed,
                          QStringLiteral("The thread's batch did not begin or was ended by a failure; its writes are "
                                         "refused until its commit()"));
        return true;
    }
    return false;
}

QString ContextConnections::closedReason() const
{
    // Called with the mutex held.
    if (state.removed)
        return QStringLiteral("The context database was removed; calls are refused until it is initialized again: ") + path;
    if (state.foreignPath)
        return QStringLiteral("The context database's path is not a file; nothing is read or written: ") + path;
    if (!state.refusal.isEmpty())
        return state.refusal;
    if (!state.failure.isEmpty())
        return state.failure;
    return QStringLiteral("The context database is not open: ") + path;
}

ContextConnections::Target ContextConnections::target()
{
    QMutexLocker locker(&mutex);
    return state;
}

void ContextConnections::setTarget(const Target& target)
{
    QMutexLocker locker(&mutex);
    state = target;
}

void ContextConnections::aimAtFile()
{
    if (inMemory)
        return;
    QMutexLocker locker(&mutex);
    state.databaseName = path; // absolute
    state.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    state.folder.reset();
    if (needsShortName(path)) {
        // A legal path longer than SQLite takes: opened by a short name for the same file.
        const QString shortName = folderFdName(path, state.folder);
        if (!shortName.isEmpty()) {
            state.databaseName = shortName;
            state.options += QLatin1String(";QSQLITE_OPEN_URI");
        }
    }
}

QString ContextConnections::openFailure(const QSqlError& error) const
{
    // SQLite's own words; the driver's say only that opening failed.
    QString reason = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (inMemory)
        return reason;
    // The unix file system's own limit; SQLite refuses a longer path, also one that the links on
    // the way lead to, before it tries the file (when no shorter name for it could be made).
    if (needsShortName(path)) {
        reason += QStringLiteral(": the path is %1 bytes long; SQLite takes %2 bytes with its journal's suffix")
                      .arg(sqlitePathLength(path))
                      .arg(sqlitePathLimit());
        return reason;
    }
    // What the system answers when the file, or the folder a new file would go to, is opened.
    const bool exists = QFileInfo::exists(path);
    const QByteArray probed = exists ? QFile::encodeName(path) : QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(probed.constData(), O_RDONLY | O_CLOEXEC | (exists ? 0 : O_DIRECTORY));
    if (fd < 0) {
        reason += QLatin1String(": ") + qt_error_string(errno);
    } else {
        ::close(fd);
    }
    return reason;
}

bool ContextConnections::setForeignKeyConstraintOn(ContextConnection& connection, bool on)
{
    if (!connection.database.isOpen())
        return false;
    QSqlError error;
    if (!ContextStatements::runText(connection,
                                    QStringLiteral("PRAGMA foreign_keys=%1").arg(on ? QLatin1String("ON") : QLatin1String("OFF")),
                                    &error)) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
        return false;
    }
    return true;
}

bool ContextConnections::configure(ContextConnection& connection)
{
    if (!connection.database.isOpen())
        return false;
    // Foreign keys are checked at once: deferred to the commit, one row with a dangling reference
    // would be accepted, then fail the whole batch's commit and leave its transaction open. Rows
    // are written parent first, so nothing needs the deferral.
    // The head unit loses power without warning: with the write-ahead log, FULL syncs the log at
    // every commit, so a commit that returned is on the disk and a cut never damages the file.
    // (NORMAL syncs only at checkpoints, which come every 1000 pages of changes: weeks of calls.
    // OFF syncs nothing, and a cut during a checkpoint damages the file.)
    // No page size is set: it only takes effect before the first table is written, and with the
    // log every changed page is written whole at each commit, so larger pages only multiply the
    // bytes a small batch writes.
    static const char* const pragmas[] = {
        "PRAGMA synchronous=FULL", "PRAGMA defer_foreign_keys=false", "PRAGMA temp_store=MEMORY",
        "PRAGMA cache_size=2000",
    };
    for (const char* pragma : pragmas) {
        QSqlError error;
        if (!ContextStatements::runText(connection, QLatin1String(pragma), &error)) {
            CallFailure::refuse(Q_FUNC_INFO, error, QStringLiteral("The context database could not be configured: ") + error.text());
            return false;
        }
    }
    return true;
}

