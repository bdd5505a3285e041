/*
 * Tests the lock object in shared memory: how it is created once, joined by later processes,
 * locked and refused. A named semaphore guards the creation, and its value serves as evidence: 1
 * says attach gave it back, 0 that it is still taken, -1 that it does not exist. Behaviour between
 * processes is tried with child scenarios that report through distinct exit codes. With debug
 * variables set, attach takes an instrumented path, and the last tests check that path through the
 * log lines it writes.
 */
#include "codingtestsupport.h"
#include "childprocess.h"
#include "coding/quispshaccobj.h"
#include "fatalerror/fatalerror.h"

#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Cleared around each test, since a variable left set by one test or by the calling shell would
// send later attaches down the instrumented path or add simulated errors.
const char* const DebugVariables[] = {"QUISPPAGE_DEBUG_WUZ", "QUISPPAGE_DEBUG_WUZ_SIMU_SEMPOSTERRCNT",
                                      "QUISPPAGE_DEBUG_WUZ_SIMU_GCORRUPT", "QUISPPAGE_DEBUG_VERBOSE",
                                      "QUISPPAGE_DEBUG_WUZ_SIMU_SEMDESCCORRUPT"};

QString lastFatalSource()
{
    char source[64] = {};
    kovFatalErrorLast(nullptr, source, sizeof source, nullptr, 0);
    return QString::fromLatin1(source);
}

QString lastFatalText()
{
    char text[256] = {};
    kovFatalErrorLast(nullptr, nullptr, 0, text, sizeof text);
    return QString::fromLatin1(text);
}

// Creates the lock object as a process under the usual umask does.
KOV_CHILD_SCENARIO(createUnderUmask, ChildExit::Immediately)
{
    // Under this mask a plain creation with mode 0666 would end up as 0644 (0666 & ~022), leaving
    // other users without write access.
    umask(022);
    QuispShAccObj* object = nullptr;
    return QuispShAccObj_attach(LockName, &object) == 0 ? 0 : 1;
}

// Attaches and takes the read lock as another user.
KOV_CHILD_SCENARIO(readAsOtherUser, ChildExit::Immediately)
{
    umask(022);
    // The group goes first: once setuid has given up root, setgid would no longer be allowed. Code
    // 10 keeps a failed switch apart from a failed attach (1) or lock (2).
    if (setgid(65534) != 0 || setuid(65534) != 0)
        return 10;
    QuispShAccObj* object = nullptr;
    if (QuispShAccObj_attach(LockName, &object) != 0)
        return 1;
    // Even a read lock changes the pthread lock inside the object, so this needs a writable
    // mapping and not just a readable one.
    if (QuispShAccObj_timedLockROnly(object, -1) != 0 || QuispShAccObj_unlock(object) != 0)
        return 2;
    return 0;
}

// Attaches while the test holds the write lock (at counter 5, time 1234).
KOV_CHILD_SCENARIO(attachWhileWriteLocked, ChildExit::Immediately)
{
    QuispShAccObj* other = nullptr;
    if (QuispShAccObj_attach(LockName, &other) != 0)
        return 1;
    // Had the attach initialised the object again, these values would be lost; had it set up the
    // lock again, the read lock below would succeed instead of timing out.
    if (other->changeCounter != 5 || other->changeTime != 1234)
        return 2;
    if (QuispShAccObj_timedLockROnly(other, 1) != ETIMEDOUT)
        return 3;
    return 0;
}

// Holds the write lock beside the test until the test writes a line.
KOV_CHILD_SCENARIO(holdWriteLock, ChildExit::Immediately)
{
    QuispShAccObj* mine = nullptr;
    if (QuispShAccObj_attach(LockName, &mine) != 0 || QuispShAccObj_timedLockWrite(mine, -1) != 0)
        return 1;
    // Tells the test that the lock is taken. The flush is needed because stdout on a pipe is fully
    // buffered, and the test waits for this line before it goes on.
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char line[8];
    if (!std::fgets(line, sizeof line, stdin))
        return 2;
    return QuispShAccObj_unlock(mine) == 0 ? 0 : 3;
}

} // namespace

class TestQuispShAccObj : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        cleanQuispNames();
        kovFatalErrorReset();
        for (const char* name : DebugVariables)
            qunsetenv(name);
    }

    void cleanup() { init(); }

    void freshAttachCreatesObject()
    {
        SlogCapture log;
        QuispShAccObj* object = nullptr;
        const uint32_t before = uint32_t(time(nullptr));
        QCOMPARE(QuispShAccObj_attach(LockName, &object), 0);
        QVERIFY(object != nullptr);
        QCOMPARE(object->changeCounter, 0u);
        QVERIFY(object->changeTime >= before && object->changeTime <= uint32_t(time(nullptr)));
        QCOMPARE(createLockValue(), 1);

        // Creating the object is the normal first step of a system: said at debug level only.
        const QString note = quispPrefix("QUISPPAGE_OPEN_SHARED_MEMORY_RWRITE", "DEBUG") +
                             QStringLiteral("shm_open('%1'): failed as shared memory object does not exist, to be created")
                                 .arg(QLatin1String(LockName));
        QCOMPARE(log.texts(), QStringList{note});
        QCOMPARE(log.lines().first().code, 0x100002);
        QCOMPARE(log.lines().first().severity, 6);

        // Readable and writable for every user's reader, whatever the umask.
        const int fd = shm_open(LockName, O_RDONLY, 0);
        struct stat info;
        QCOMPARE(fstat(fd, &info), 0);
        close(fd);
        QCOMPARE(int(info.st_mode & 0777), 0666);
        QCOMPARE(qint64(info.st_size), qint64(sizeof(QuispShAccObj)));

        // An existing object is never created again.
        QCOMPARE(QUISPPAGE_CREATE_SHARED_MEMORY(LockName, sizeof(QuispShAccObj)), -1);
        QCOMPARE(errno, EEXIST);
        munmap(object, sizeof *object);
    }

    // A reader of another user attaches to what a process under the usual umask created.
    void otherUserAttachesUnderUmask()
    {
        if (geteuid() != 0)
            QSKIP("switching to another user needs root");
        const ChildResult creator = runInChildProcess(createUnderUmask);
        QVERIFY2(creator.exited && creator.exitCode == 0, creator.stdErr.constData());

        const ChildResult reader = runInChildProcess(readAsOtherUser);
        QVERIFY2(reader.exited, reader.stdErr.constData());
        QCOMPARE(reader.exitCode, 0);
        QCOMPARE(createLockValue(), 1);
    }

    void laterAttachKeepsObject()
    {
        QuispShAccObj* object = nullptr;
        QCOMPARE(QuispShAccObj_attach(LockName, &object), 0);
        // Marker values that initialisation would overwrite: a new object starts with counter 0
        // and the current time. The child checks for exactly 5 and 1234.
        object->changeCounter = 5;
        object->changeTime = 1234;
        QCOMPARE(QuispShAccObj_timedLockWrite(object, -1), 0);

        // Another process attaches while this one holds the write lock: the lock stays taken.
        const ChildResult child = runInChildProcess(attachWhileWriteLocked);
        QVERIFY2(child.exited, child.stdErr.constData());
        QCOMPARE(child.exitCode, 0);
        QCOMPARE(QuispShAccObj_unlock(object), 0);
        QCOMPARE(object->changeCounter, 5u);
        QCOMPARE(createLockValue(), 1);
        munmap(object, sizeof *object);
    }

    void timedLocksAcrossProcesses()
    {
        QuispShAccObj* object = nullptr;
        QCOMPARE(QuispShAccObj_attach(LockName, &object), 0);
        ChildProcess holder(ChildProgram::scenario(holdWriteLock));
        QVERIFY2(holder.isStarted(), holder.errorString().constData());
        // Without this wait the timed locks below could run before the child holds the lock, and
        // succeed.
        QCOMPARE(holder.readLine(60000), QByteArray("held\n"));
        {
            SlogCapture log;
            QCOMPARE(QuispShAccObj_timedLockROnly(object, 1), ETIMEDOUT);
            QCOMPARE(QuispShAccObj_timedLockWrite(object, 1), ETIMEDOUT);
            QCOMPARE(log.countContaining(quispPrefix("QuispShAccObj_timedLockROnly", "ERROR") +
                                         QString("pthread_rwlock_timedrdlock(): failed with <%1|").arg(ETIMEDOUT)),
                     1);
            QCOMPARE(log.countContaining(quispPrefix("QuispShAccObj_timedLockWrite", "ERROR") +
                                         QString("pthread_rwlock_timedwrlock(): failed with <%1|").arg(ETIMEDOUT)),
                     1);
        }
        // Lets the child's fgets return; it then unlocks and exits, so the read lock taken
        // afterwards no longer meets a writer.
        holder.write("r\n");
        const ChildResult end = holder.waitForEnd(60000);
        QVERIFY(!end.timedOut);
        QVERIFY(end.exited);
        QCOMPARE(end.exitCode, 0);
        QCOMPARE(QuispShAccObj_timedLockROnly(object, 10), 0);
        QCOMPARE(QuispShAccObj_unlock(object), 0);
        munmap(object, sizeof *object);
    }

    void badArguments()
    {
        QuispShAccObj* object = nullptr;
        // A bad name is an ordinary failure: -1, no fatal error and no semaphore made. A missing
        // place for the result, further down, is reported as a fatal error as well.
        QCOMPARE(QuispShAccObj_attach("", &object), -1);
        QCOMPARE(QuispShAccObj_attach(nullptr, &object), -1);
        QCOMPARE(object, static_cast<QuispShAccObj*>(nullptr));
        QCOMPARE(createLockValue(), -1); // the semaphore was not even opened
        QCOMPARE(kovFatalErrorCount(), 0);

        SlogCapture log;
        QCOMPARE(QuispShAccObj_attach(LockName, nullptr), -1);
        QCOMPARE(kovFatalErrorCount(), 1);
        QCOMPARE(lastFatalSource(), QString("quispshaccobj"));
        QCOMPARE(lastFatalText(), QString("Pointer to shared object pointer is NULL"));
        QVERIFY(log.contains(quispPrefix("QuispShAccObj_attachImplRelease", "ERROR") +
                             "Pointer to shared object pointer is NULL"));
        // Each of these three calls adds one fatal error to the one above, 1 + 3 = 4. The first
        // two answer EINVAL, while the last, which returns a time, answers 0.
        QCOMPARE(QuispShAccObj_init(nullptr, "x"), EINVAL);
        QCOMPARE(QuispShAccObj_timedLockROnly(nullptr, -1), EINVAL);
        QCOMPARE(QuispShAccObj_setCurrentTime(nullptr), 0u);
        QCOMPARE(kovFatalErrorCount(), 4);
        QCOMPARE(lastFatalText(), QString("Shared object pointer is NULL."));
    }

    // An object left too small (a failed creation, a foreign writer) is not mapped past its end.
    void undersizedObjectFails()
    {
        QVERIFY(createSharedObject(LockName, 8));
        QuispShAccObj* object = nullptr;
        QCOMPARE(QuispShAccObj_attach(LockName, &object), -1);
        QCOMPARE(object, static_cast<QuispShAccObj*>(nullptr));
        // The failing path has to give the semaphore back too, or the next process to attach would
        // wait for it.
        QCOMPARE(createLockValue(), 1);
        const int fd = shm_open(LockName, O_RDONLY, 0);
        struct stat info;
        fstat(fd, &info);
        close(fd);
        QCOMPARE(qint64(info.st_size), qint64(8));
    }

    void releaseCreationSemaphore()
    {
        // Created with value 0, as if a process had taken it and never posted. The initial value
        // counts only for a new semaphore, which is why the names have to be cleaned beforehand.
        sem_t* sem = sem_open(CreateLockName, O_CREAT, 0600, 0);
        QVERIFY(sem != SEM_FAILED);
        QCOMPARE(createLockValue(), 0);
        QuispShAccObj_unlockAccessToShObj();
        QCOMPARE(createLockValue(), 1);
        // A second release must not raise the value to 2, which would let two processes into the
        // creation at once.
        QuispShAccObj_unlockAccessToShObj();
        QCOMPARE(createLockValue(), 1);
        sem_close(sem);
    }

    void instrumentedAttach_data()
    {
        QTest::addColumn<int>("postErrors");
        QTest::addColumn<int>("simulated");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("final");
        QTest::addColumn<int>("fatal");
        QTest::addColumn<int>("semaphore");
        const QStringList head{"1:sem_open", "2:sem_wait", "3:sem_post:todo"};
        // Two simulated failures, then a third try that works: 3 + 3 = 6 entries and the semaphore
        // back at 1.
        QTest::newRow("two failed posts") << 2 << 2 << head + QStringList{"4+:sem_post", "4+:sem_post", "4+:sem_post"}
                                          << "OK" << 0 << 1;
        // Seven failures are asked for, but the attach gives up after five tries: 3 + 5 = 8
        // entries, one fatal error, and the semaphore stays at 0.
        QTest::newRow("posts exhausted") << 7 << 5
                                         << head + QStringList{"4+:sem_post", "4+:sem_post", "4+:sem_post",
                                                               "4+:sem_post", "4+:sem_post"}
                                         << "ERROR" << 1 << 0;
    }

    void instrumentedAttach()
    {
        QFETCH(int, postErrors);
        QFETCH(int, simulated);
        QFETCH(QStringList, labels);
        QFETCH(QString, final);
        QFETCH(int, fatal);
        QFETCH(int, semaphore);
        qputenv("QUISPPAGE_DEBUG_WUZ", "1");
        qputenv("QUISPPAGE_DEBUG_WUZ_SIMU_SEMPOSTERRCNT", QByteArray::number(postErrors));
        SlogCapture log;
        QuispShAccObj* object = nullptr;
        // Holds for both rows: attach returns 0 and an object even when the semaphore could not be
        // posted.
        QCOMPARE(QuispShAccObj_attach(LockName, &object), 0);
        QVERIFY(object != nullptr);
        QVERIFY(log.contains(quispPrefix("QuispShAccObj_attach", "INFO") + "Debug mode enabled, use instrumented attach ..."));
        QCOMPARE(log.countContaining("Simulate EBADF sem_post error ("), simulated);
        QVERIFY(log.contains(quispPrefix("QuispPageDebug_UnlockSemaphore", "ERROR") +
                             QString("Simulate EBADF sem_post error (1/%1)...").arg(postErrors)));
        QVERIFY(log.contains(quispPrefix("QuispShAccObj_attachImplDebug", "INFO") +
                             QString("Final sem_post() result: '%1'").arg(final)));
        QVERIFY(log.contains(quispPrefix("QuispPageDebug_contextDump", "INFO") +
                             QString("Debug context: snapshots_cnt=%1 config [simu_sem_post=%2,simu_sem_desc=0,is_verbose=0]:")
                                 .arg(labels.size())
                                 .arg(postErrors)));
        QStringList seen;
        // Picks the label out of each entry line. The end is anchored but not the start, so the
        // log prefix may stand in front; lines of other kinds do not match and are skipped.
        const QRegularExpression entry("  snapshot entry '([^']*)', is_changed=[01]$");
        for (const QString& text : log.texts()) {
            const QRegularExpressionMatch m = entry.match(text);
            if (m.hasMatch())
                seen << m.captured(1);
        }
        QCOMPARE(seen, labels);
        QCOMPARE(kovFatalErrorCount(), fatal);
        QCOMPARE(createLockValue(), semaphore);
        munmap(object, sizeof *object);
    }

    void guardCorruption()
    {
        qputenv("QUISPPAGE_DEBUG_WUZ", "1");
        qputenv("QUISPPAGE_DEBUG_WUZ_SIMU_GCORRUPT", "1");
        SlogCapture log;
        QuispShAccObj* object = nullptr;
        QCOMPARE(QuispShAccObj_attach(LockName, &object), 0);
        // The damage is done once but stays, so each of the four checkpoints reports it again; the
        // attach itself still returns 0.
        QCOMPARE(log.countContaining("Simulate guard buffer corruption.."), 1);
        // Checkpoints: after the open, the wait, the object, and the one post.
        QCOMPARE(log.countContaining(quispPrefix("QuispPageDebug_guardVerify", "ERROR") +
                                     "Guard buffer corrupted! [F=QuispShAccObj_attachImplDebug,Line="),
                 4);
        // Each dump shows one row starting with the changed byte aa and seven rows still filled
        // with fe, so four dumps give 4 matches here and 4 * 7 = 28 below. The aa row does not add
        // to the second count.
        QCOMPARE(log.countContaining(quispPrefix("QuispPageDebug_guardDump", "INFO") + "  aa fe fe fe fe fe fe fe"), 4);
        QCOMPARE(log.countContaining("  fe fe fe fe fe fe fe fe"), 4 * 7);
        // Nothing failed, nothing verbose: no context dump.
        QCOMPARE(log.countContaining("Final sem_post() result"), 0);
        munmap(object, sizeof *object);
    }
};

KOV_TEST_MAIN(TestQuispShAccObj)
#include "tst_quispshaccobj.moc"
