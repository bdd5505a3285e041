// The database's file where it lies: folders that cannot be written, logs beside the file, paths
// of every legal length and the descriptors that long ones take.
#include "support/contextdatabasefixture.h"
#include "support/contextdatabasetest.h"
#include "childprocess.h"
#include "logcapture.h"

#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <csignal>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const int CommittedRows = 10;

void addContacts(ContextDatabase& db, int count, const QString& last)
{
    db.transaction();
    for (int i = 0; i < count; ++i) {
        Contact c = contact(QStringLiteral("F%1").arg(i), last);
        QVERIFY(db.insert(c, &Contact::staticMetaObject));
    }
    QVERIFY(db.commit());
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One value of the file as SQLite reads it without its logs: what a read of the file alone serves.
QString readAlone(const QString& path, const char* sql)
{
    const QByteArray uri = "file:" + QFile::encodeName(path) + "?immutable=1";
    sqlite3* db = nullptr;
    QString value;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A path of exactly `length` bytes below `base`, its folders made.
QString pathOfLength(const QString& base, int length)
{
    const QString name = QStringLiteral("context.v2.db.sqlite");
    QString folder = base;
    while (length - (QFile::encodeName(folder).size() + 1 + name.size()) > 201)
        folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    const int last = length - int(QFile::encodeName(folder).size()) - 2 - name.size();
    if (last < 1)
        return QString();
    folder += QLatin1Char('/') + QString(last, QLatin1Char('e'));
    if (!QDir().mkpath(folder))
        return QString();
    return folder + QLatin1Char('/') + name;
}

// Opens a database whose folder the process may not write, after giving up root's rights, and
// reads it. Arguments: the path and the number of committed rows. Exit code 0: nothing but
// committed rows was served, and a refusal said why.
KOV_CHILD_SCENARIO(readWhereNothingCanBeWritten, ChildExit::Immediately)
{
    const QString path = arguments.value(0);
    const int committed = arguments.value(1).toInt();
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        return 10;
    if (access(qPrintable(QFileInfo(path).absolutePath()), W_OK) == 0)
        return 11;
    LogCapture log;
    ContextDatabase db(path);
    Contact uncommitted;
    uncommitted.setLastName(QStringLiteral("Uncommitted"));
    if (!db.find(uncommitted, &Contact::staticMetaObject, false).isEmpty())
        return 1; // a killed writer's rows served as data
    const int count = db.count(QStringLiteral("Contacts"));
    if (count == committed)
        return 0; // read as committed
    if (count != -1)
        return 2; // committed rows missing
    // The phrase the integration guide tells hosts to look for.
    if (db.lastErrorKind() != ContextDatabase::NotOpen || !db.lastError().contains(QLatin1String("cannot be read here")))
        return 3;
    if (!log.containsPart(QtWarningMsg, QStringLiteral("cannot be read here")))
        return 4;
    return 0;
}

// Runs `body` in a forked child and gives its exit code (-1 when the fork failed or the child did
// not exit).
int inForkedChild(const std::function<int()>& body)
{
    fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// As inForkedChild(), with a child made by the clone system call itself: none of fork()'s
// handlers (pthread_atfork) runs in it, so the child learns nothing of its birth.
int inRawClone(const std::function<int()>& body)
{
    fflush(nullptr);
    const long pid = ::syscall(SYS_clone, long(SIGCHLD), 0L, 0L, 0L, 0L);
    if (pid < 0)
        return -1;
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (::waitpid(pid_t(pid), &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Whether this kernel hands a child a page advised MADV_WIPEONFORK zero-filled: the only way a
// library learns of a birth by the clone system call. An emulator (qemu-user) accepts the advice
// and ignores it.
bool kernelWipesOnFork()
{
#if defined(MADV_WIPEONFORK)
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    void* page = ::mmap(nullptr, size_t(pageSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;
    volatile char* byte = static_cast<char*>(page);
    *byte = 1;
    const bool wipes = ::madvise(page, size_t(pageSize), MADV_WIPEONFORK) == 0
        && inRawClone([byte] { return *byte == 0 ? 0 : 1; }) == 0;
    ::munmap(page, size_t(pageSize));
    return wipes;
#else
    return false;
#endif
}

// Calls `use` from the calling thread or from a thread of its own.
void callFrom(bool ownThread, const std::function<void()>& use)
{
    if (ownThread)
        std::thread(use).join();
    else
        use();
}

} // namespace

class TestContextDatabaseFiles : public ContextDatabaseTest
{
    Q_OBJECT

private slots:
    // A killed writer's log beside a file in a folder that cannot be written: SQLite could apply
    // it only by writing there, so the file alone is not the database. Never served as if it were.
    void unappliedLogWhereNothingCanBeWritten_data()
    {
        QTest::addColumn<QString>("log");
        QTest::newRow("hot rollback journal") << "-journal";
        QTest::newRow("write-ahead log without its index") << "-wal";
    }
    void unappliedLogWhereNothingCanBeWritten()
    {
        QFETCH(QString, log);
        const QString source = m_dir->filePath(QStringLiteral("source.sqlite"));
        const QString folder = m_dir->filePath(QStringLiteral("locked"));
        const QString path = folder + QStringLiteral("/context.v2.db.sqlite");
        QVERIFY(QDir().mkpath(folder));
        int committed = CommittedRows;
        {
            ContextDatabase db(source);
            addContacts(db, CommittedRows, QStringLiteral("Berg"));
        }
        if (log == QLatin1String("-journal")) {
            // A writer killed in the middle of its transaction: its changes spilled into the file,
            // the journal that undoes them beside it.
            sqlite3* writer = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(source).constData(), &writer), SQLITE_OK);
            QVERIFY(exec(writer, "PRAGMA journal_mode=DELETE"));
            QVERIFY(exec(writer, "PRAGMA cache_size=10"));
            QVERIFY(exec(writer, "CREATE TABLE Filler(x)"));
            QVERIFY(exec(writer, "BEGIN"));
            QVERIFY(exec(writer, "UPDATE Contacts SET LastName='Uncommitted'"));
            QVERIFY(exec(writer, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                 "INSERT INTO Filler SELECT randomblob(4000) FROM n"));
            QVERIFY(QFile::copy(source, path));
            QVERIFY(QFile::copy(source + log, path + log));
            exec(writer, "ROLLBACK");
            sqlite3_close(writer);
            // The fixture is what a killed writer leaves: the file alone holds the uncommitted rows.
            QCOMPARE(readAlone(path, "SELECT LastName FROM Contacts LIMIT 1"), QStringLiteral("Uncommitted"));
        } else {
            // Committed rows in the log, the index that SQLite needs to read it gone.
            ContextDatabase db(source);
            addContacts(db, 200, QStringLiteral("Wal"));
            committed += 200;
            QVERIFY(QFile::copy(source, path));
            QVERIFY(QFile::copy(source + log, path + log));
            QVERIFY(!QFile::exists(path + QStringLiteral("-shm")));
            QCOMPARE(readAlone(path, "SELECT COUNT(*) FROM Contacts"), QString::number(CommittedRows));
        }
        const QByteArray file = contents(path);
        const QByteArray logged = contents(path + log);
        QVERIFY(!logged.isEmpty());

        const QFile::Permissions read = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const QFile::Permissions enter = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(path, read));
        QVERIFY(QFile::setPermissions(path + log, read));
        QVERIFY(QFile::setPermissions(folder, read | enter));
        QVERIFY(QFile::setPermissions(m_dir->path(), read | enter));
        const ChildResult child =
            runInChildProcess(readWhereNothingCanBeWritten, {path, QString::number(committed)});
        QFile::setPermissions(m_dir->path(), read | enter | QFile::WriteOwner);
        QFile::setPermissions(folder, read | enter | QFile::WriteOwner);
        QVERIFY2(child.exited, child.stdErr.constData());
        QVERIFY2(child.exitCode == 0, qPrintable(QString::number(child.exitCode) + child.stdErr));
        // Nothing lost: the file and its log stay for a process that can apply it.
        QCOMPARE(contents(path), file);
        QCOMPARE(contents(path + log), logged);
    }

    // Every legal path opens, also those whose journal's name alone passes SQLite's limit.
    void everyLegalPathLengthOpens_data()
    {
        QTest::addColumn<int>("length");
        for (int length : {504, 505, 508, 512, 513, 600, 4000})
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(length))) << length;
    }
    void everyLegalPathLengthOpens()
    {
        QFETCH(int, length);
        const QString path = pathOfLength(m_dir->path(), length);
        QCOMPARE(QFile::encodeName(path).size(), length);
        {
            ContextDatabase db(path);
            QVERIFY2(db.lastError().isEmpty(), qPrintable(db.lastError()));
            Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
            QVERIFY2(db.insert(ann, &Contact::staticMetaObject), qPrintable(db.lastError()));
            int fromThread = -1;
            std::thread reader([&] { fromThread = db.count(QStringLiteral("Contacts")); });
            reader.join();
            QCOMPARE(fromThread, 1);
        }
        QVERIFY(QFile::exists(path));
        ContextDatabase again(path);
        QCOMPARE(again.count(QStringLiteral("Contacts")), 1);
    }

    // A long path's folder descriptor goes with the last database on it, also when its folder was
    // made anew in between.
    void longPathDescriptorsAreReleased()
    {
        {
            ContextDatabase warm(m_dir->filePath(QStringLiteral("warm.sqlite")));
            QCOMPARE(warm.count(QStringLiteral("Contacts")), 0);
        }
        const int before = openDescriptors();
        for (int i = 0; i < 5; ++i) {
            const QString path = pathOfLength(m_dir->filePath(QStringLiteral("f%1").arg(i)), 600);
            QVERIFY(!path.isEmpty());
            for (int remade = 0; remade < 3; ++remade) {
                ContextDatabase db(path);
                Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
                QVERIFY2(db.insert(ann, &Contact::staticMetaObject), qPrintable(db.lastError()));
                db.remove();
                // The same folder made anew.
                const QString folder = QFileInfo(path).absolutePath();
                QVERIFY(QDir(folder).removeRecursively());
                QVERIFY(QDir().mkpath(folder));
            }
        }
        QCOMPARE(openDescriptors(), before);
    }

    // A child that the process forks, which closes the descriptors it inherited, opens folders
    // of its own in their place and moves to another folder, uses the same file, or fails with
    // its reason and a warning naming the path: it never makes a database anywhere else.
    void forkedChildUsesTheSameFile_data()
    {
        QTest::addColumn<int>("length"); // of the path; 0: a short one
        QTest::addColumn<bool>("relative");
        QTest::addColumn<bool>("ownThread"); // the child calls from a thread of its own
        for (bool ownThread : {false, true}) {
            const char* const thread = ownThread ? ", from a thread of the child's" : "";
            QTest::newRow(qPrintable(QStringLiteral("short path%1").arg(thread))) << 0 << false << ownThread;
            QTest::newRow(qPrintable(QStringLiteral("relative path%1").arg(thread))) << 0 << true << ownThread;
            QTest::newRow(qPrintable(QStringLiteral("path longer than SQLite takes%1").arg(thread))) << 600 << false << ownThread;
        }
    }
    void forkedChildUsesTheSameFile()
    {
        QFETCH(int, length);
        QFETCH(bool, relative);
        QFETCH(bool, ownThread);
        const QString path = length ? pathOfLength(m_dir->filePath(QStringLiteral("long")), length) : file();
        const QString childFolder = m_dir->filePath(QStringLiteral("child"));
        QVERIFY(QDir().mkpath(childFolder));
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        ContextDatabase db(relative ? QFileInfo(path).fileName() : path);
        QVERIFY(QDir::setCurrent(here));
        Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
        QVERIFY2(db.insert(ann, &Contact::staticMetaObject), qPrintable(db.lastError()));
        QCOMPARE(db.count(QStringLiteral("Contacts")), 1);

        const int code = inForkedChild([&] {
            for (int fd = 3; fd < 4096; ++fd)
                ::close(fd);
            if (::chdir(QFile::encodeName(childFolder).constData()) != 0)
                return 10;
            // The freed numbers now lead to the child's own folder.
            const QByteArray folder = QFile::encodeName(childFolder);
            for (int i = 0; i < 64; ++i)
                ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
            LogCapture log;
            int code = 40;
            const auto use = [&] {
                const int rows = db.count(QStringLiteral("Contacts"));
                Contact bo = contact(QStringLiteral("Bo"), QStringLiteral("Dahl"));
                const bool inserted = db.insert(bo, &Contact::staticMetaObject);
                const bool saidWhy = !db.lastError().isEmpty()
                    && !log.messages(QtWarningMsg).filter(QFileInfo(path).fileName()).isEmpty();
                if (rows == 1 && inserted && db.count(QStringLiteral("Contacts")) == 2)
                    code = 0;
                else if (rows == -1 && !inserted && saidWhy)
                    code = 1;
                else
                    code = rows == 0 ? 20 : 30;
            };
            callFrom(ownThread, use);
            return code;
        });
        QVERIFY2(code == 0 || code == 1, qPrintable(QStringLiteral("the child exited with %1").arg(code)));
        QCOMPARE(QDir(childFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // The file is whole, with the child's row when it could write.
        QCOMPARE(db.count(QStringLiteral("Contacts")), code == 0 ? 2 : 1);
        if (length == 0) {
            Inspector inspect(path);
            QCOMPARE(inspect.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        }
    }

    // A child forked while the parent's connections are open, its descriptors untouched, never
    // takes them for its own: every find, count and write is refused, naming the parent, also
    // after the parent's thread asked for the process's id many times before the fork.
    void forkedChildIsRefusedWhileTheParentIsOpen_data()
    {
        QTest::addColumn<bool>("ownThread"); // the child calls from a thread of its own
        QTest::newRow("the forking thread") << false;
        QTest::newRow("a thread of the child's") << true;
    }
    void forkedChildIsRefusedWhileTheParentIsOpen()
    {
        QFETCH(bool, ownThread);
        ContextDatabase db(file());
        Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
        QVERIFY2(db.insert(ann, &Contact::staticMetaObject), qPrintable(db.lastError()));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(db.count(ann, &Contact::staticMetaObject, false), 1);
        const QString parent = QString::number(::getpid());

        const int code = inForkedChild([&] {
            int code = 0;
            const auto use = [&] {
                const auto refused = [&](bool failed) {
                    return failed && db.lastErrorKind() == ContextDatabase::ForeignProcess
                        && db.lastError().contains(parent) && !db.lastError().contains(QString::number(::getpid()));
                };
                Contact bo = contact(QStringLiteral("Bo"), QStringLiteral("Dahl"));
                if (!refused(db.count(ann, &Contact::staticMetaObject, false) == -1))
                    code = 10;
                else if (!refused(db.find(ann, &Contact::staticMetaObject, false).isEmpty()))
                    code = 11;
                else if (!refused(db.count(QStringLiteral("Contacts")) == -1))
                    code = 12;
                else if (!refused(!db.insert(bo, &Contact::staticMetaObject)))
                    code = 13;
            };
            callFrom(ownThread, use);
            return code;
        });
        QCOMPARE(code, 0);
        // Nothing of the child's reached the file, and the parent's connection still serves.
        QCOMPARE(db.count(QStringLiteral("Contacts")), 1);
        QCOMPARE(db.find(ann, &Contact::staticMetaObject, false).size(), 1);
    }
    // A child made however the process was copied (fork() or the bare system call, which runs no
    // fork handler), while the parent holds a batch open, never writes on the parent's
    // connection: its write and its commit() fail, naming the parent, and nothing of it is in the
    // file. A success for a row that is not in the file is the worst answer.
    void childOfAnyCopyIsRefusedInTheParentsBatch_data()
    {
        QTest::addColumn<bool>("rawClone");
        QTest::newRow("fork()") << false;
        QTest::newRow("clone system call") << true;
    }
    void childOfAnyCopyIsRefusedInTheParentsBatch()
    {
        QFETCH(bool, rawClone);
        if (rawClone && !kernelWipesOnFork())
            QSKIP("this kernel (or emulator) does not wipe a page advised MADV_WIPEONFORK in a child: "
                  "a child made by the clone system call cannot learn of its birth");
        ContextDatabase db(file());
        Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
        QVERIFY2(db.insert(ann, &Contact::staticMetaObject), qPrintable(db.lastError()));
        // The writers' turn waits for nobody in the child: the parent's batch holds it.
        ContextDatabasePrivate::get(&db)->turnTimeoutMs = 200;
        db.transaction();
        Contact cy = contact(QStringLiteral("Cy"), QStringLiteral("Falk"));
        QVERIFY(db.insert(cy, &Contact::staticMetaObject));
        const QString parent = QString::number(::getpid());

        const auto child = [&] {
            Contact bo = contact(QStringLiteral("Bo"), QStringLiteral("Dahl"));
            if (db.insert(bo, &Contact::staticMetaObject))
                return 10;
            if (db.lastErrorKind() != ContextDatabase::ForeignProcess || !db.lastError().contains(parent))
                return 11;
            if (db.commit())
                return 12;
            return 0;
        };
        QCOMPARE(rawClone ? inRawClone(child) : inForkedChild(child), 0);
        // The parent's batch is its own to end, with its row only.
        QVERIFY2(db.commit(), qPrintable(db.lastError()));
        QCOMPARE(db.count(QStringLiteral("Contacts")), 2);
        Contact bo = contact(QStringLiteral("Bo"), QStringLiteral("Dahl"));
        QCOMPARE(db.count(bo, &Contact::staticMetaObject, false), 0);
        QCOMPARE(db.count(cy, &Contact::staticMetaObject, false), 1);
    }
};

KOV_TEST_MAIN(TestContextDatabaseFiles)
#include "tst_contextdatabasefiles.moc"
