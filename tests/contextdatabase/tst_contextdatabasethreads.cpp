// Threads on one database: their connections, reads, batches, the writers' turns and the way their statements take.
#include "support/contextdatabasefixture.h"
#include "support/contextdatabasetest.h"
#include "childprocess.h"
#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

namespace {

// Writes and reads two databases from two threads each, then reports how their statements ran:
// the warnings about it, whether a connection of the scenario's own gets the direct handle, and
// why the driver's SQLite may not be the library's (empty when it is). Argument: a folder.
KOV_CHILD_SCENARIO(reportStatementPath, ChildExit::Immediately)
{
    LogCapture log;
    {
        ContextDatabase file(QDir(arguments.value(0)).filePath(QStringLiteral("context.v2.db.sqlite")));
        ContextDatabase memory(QStringLiteral(":memory:"));
        for (ContextDatabase* db : {&file, &memory}) {
            PhoneNumber number = phone("+4930");
            if (!db->insert(number, &PhoneNumber::staticMetaObject))
                return 1;
            int found = -1;
            std::thread reader([&] { found = db->find(phone("+4930"), &PhoneNumber::staticMetaObject, false).size(); });
            reader.join();
            if (found != 1 || db->count(QStringLiteral("PhoneNumbers")) != 1)
                return 2;
        }
    }
    bool direct = false;
    QString reason;
    {
        QSqlDatabase own = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("own"));
        own.setDatabaseName(QStringLiteral(":memory:"));
        if (!own.open())
            return 3;
        direct = Kov::Backends::createStatementRunner(own)->name() == QLatin1String("SQLite");
        reason = StatementRunnerSqlite::foreignSqlite(own.driver());
        own.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("own"));
    QTextStream out(stdout);
    out << "direct=" << int(direct) << "\nreason=" << reason << "\n";
    for (const QString& warning : log.messages(QtWarningMsg))
        out << "warning=" << warning << "\n";
    return 0;
}

// A driver of another kind than Qt's SQLite driver.
class OtherDriver : public QSqlDriver
{
public:
    bool hasFeature(DriverFeature) const override { return false; }
    bool open(const QString&, const QString&, const QString&, const QString&, int, const QString&) override
    {
        return false;
    }
    void close() override {}
    QSqlResult* createResult() const override { return nullptr; }
};

} // namespace

class TestContextDatabaseThreads : public ContextDatabaseTest
{
    Q_OBJECT

private slots:
    void secondThreadReadsWhileFirstWrites()
    {
        const QString path = file();
        ContextDatabase db(path);
        Contact ann = contact("Ann", "Berg");
        QVERIFY(db.insert(ann, &Contact::staticMetaObject));

        db.transaction();
        for (int i = 0; i < 100; ++i) {
            Contact c = contact(QString("F%1").arg(i), "Berg");
            QVERIFY(db.insert(c, &Contact::staticMetaObject));
        }

        Contact byLastName;
        byLastName.setLastName("Berg");
        int seenDuringWrite = -1;
        int seenAfterCommit = -1;
        QSemaphore committed;
        QSemaphore read;
        QScopedPointer<QThread> worker(QThread::create([&] {
            seenDuringWrite = db.find(byLastName, &Contact::staticMetaObject, false).size();
            read.release();
            committed.acquire();
            seenAfterCommit = db.find(byLastName, &Contact::staticMetaObject, false).size();
        }));
        worker->start();
        QVERIFY(read.tryAcquire(1, 30000));
        // Meanwhile this thread keeps writing.
        for (int i = 0; i < 20; ++i) {
            Contact c = contact(QString("G%1").arg(i), "Berg");
            QVERIFY(db.insert(c, &Contact::staticMetaObject));
        }
        QVERIFY(db.commit());
        committed.release();
        QVERIFY(worker->wait(30000));
        QCOMPARE(seenDuringWrite, 1); // the committed state, not nothing
        QCOMPARE(seenAfterCommit, 121);
    }

    // Reads between beginRead() and endRead() see the state of their first read; another
    // connection's writes go ahead meanwhile and show after the outermost endRead().
    void readScopeSeesOneState()
    {
        const QString path = file();
        ContextDatabase reader(path);
        ContextDatabase writer(path); // connections of their own, as another thread's would be
        Contact ann = contact("Ann", "Berg");
        QVERIFY(writer.insert(ann, &Contact::staticMetaObject));

        Contact byLastName;
        byLastName.setLastName("Berg");
        reader.beginRead();
        QCOMPARE(reader.count<Contact>(byLastName), 1);
        Contact bob = contact("Bob", "Berg");
        QVERIFY(writer.insert(bob, &Contact::staticMetaObject));
        QCOMPARE(writer.count<Contact>(byLastName), 2);
        QCOMPARE(reader.find(byLastName, &Contact::staticMetaObject, false).size(), 1);
        reader.beginRead(); // nested: still the same state
        QCOMPARE(reader.count<Contact>(byLastName), 1);
        reader.endRead();
        QCOMPARE(reader.count<Contact>(byLastName), 1);
        reader.endRead();
        QCOMPARE(reader.count<Contact>(byLastName), 2);
        QCOMPARE(reader.find(byLastName, &Contact::staticMetaObject, false).size(), 2);

        // The reader's own connection can write again afterwards.
        Contact cid = contact("Cid", "Berg");
        QVERIFY(reader.insert(cid, &Contact::staticMetaObject));
        QCOMPARE(writer.count<Contact>(byLastName), 3);
    }

    // Unbalanced or misplaced calls change nothing: no transaction is left open to swallow writes.
    void readScopeMisuseIsHarmless()
    {
        const QString path = file();
        ContextDatabase db(path);
        Inspector inspector(path);
        db.endRead(); // nothing began
        Contact ann = contact("Ann", "Berg");
        QVERIFY(db.insert(ann, &Contact::staticMetaObject));
        QCOMPARE(inspector.value("SELECT COUNT(*) FROM Contacts").toInt(), 1);

        // Inside a batch the reads already share its transaction; the batch still commits whole.
        db.transaction();
        db.beginRead();
        Contact bob = contact("Bob", "Berg");
        QVERIFY(db.insert(bob, &Contact::staticMetaObject));
        QCOMPARE(db.count<Contact>(Contact()), 2);
        db.endRead();
        QCOMPARE(inspector.value("SELECT COUNT(*) FROM Contacts").toInt(), 1);
        QVERIFY(db.commit());
        QCOMPARE(inspector.value("SELECT COUNT(*) FROM Contacts").toInt(), 2);

        // A scope cut by remove() and initialize() ends quietly.
        db.beginRead();
        QCOMPARE(db.count<Contact>(Contact()), 2);
        db.remove();
        QVERIFY(db.initialize());
        db.endRead();
        db.endRead();
        Contact cid = contact("Cid", "Berg");
        QVERIFY(db.insert(cid, &Contact::staticMetaObject));
        Inspector fresh(path);
        QCOMPARE(fresh.value("SELECT COUNT(*) FROM Contacts").toInt(), 1);
    }

    void memoryDatabaseIsSharedByThreads()
    {
        ContextDatabase db(":memory:");
        ContextDatabase other(":memory:");
        Contact ann = contact("Ann", "Berg");
        QVERIFY(db.insert(ann, &Contact::staticMetaObject));
        int seen = -1;
        int seenInOther = -1;
        QScopedPointer<QThread> worker(QThread::create([&] {
            seen = db.count("contacts");
            seenInOther = other.count("contacts");
            PhoneNumber number = phone("+49");
            db.insert(number, &PhoneNumber::staticMetaObject);
        }));
        worker->start();
        QVERIFY(worker->wait(30000));
        QCOMPARE(seen, 1);
        QCOMPARE(seenInOther, 0); // each object has a database of its own
        QCOMPARE(db.count("PhoneNumbers"), 1);
    }

    // A batch reads, then writes, while another thread's batches commit in between: nothing is lost.
    void concurrentBatchesLoseNothing_data()
    {
        fileAndMemoryRows();
    }

    void concurrentBatchesLoseNothing()
    {
        QFETCH(QString, where);
        ContextDatabase db(where == "file" ? file() : QStringLiteral(":memory:"));
        waitForTurnsPatiently(db);
        const int threads = 4;
        const int batches = 15;
        const int perBatch = 10;
        // Batches of the process's threads take turns, so each commits whole at its first attempt.
        QAtomicInt committedAfterRefusal;
        QAtomicInt unfinished;
        QList<QThread*> workers;
        for (int t = 0; t < threads; ++t) {
            workers.append(QThread::create([&, t] {
                for (int b = 0; b < batches; ++b) {
                    db.transaction();
                    Contact example;
                    example.setLastName(QString("T%1").arg(t));
                    db.find(example, &Contact::staticMetaObject, false); // fixes a read snapshot
                    QThread::yieldCurrentThread();
                    int refused = 0;
                    for (int i = 0; i < perBatch; ++i) {
                        Contact c = contact(QString("F%1-%2").arg(b).arg(i), QString("T%1").arg(t));
                        if (!db.insert(c, &Contact::staticMetaObject))
                            ++refused;
                    }
                    const bool committed = db.commit();
                    if (committed && refused > 0)
                        committedAfterRefusal.ref();
                    if (!committed)
                        unfinished.ref();
                }
            }));
        }
        for (QThread* worker : workers)
            worker->start();
        for (QThread* worker : workers) {
            QVERIFY(worker->wait(120000));
            delete worker;
        }
        QCOMPARE(committedAfterRefusal.loadRelaxed(), 0);
        QCOMPARE(unfinished.loadRelaxed(), 0);
        QCOMPARE(db.count("Contacts"), threads * batches * perBatch);
    }

    // Writes refused for a lock make the commit report failure, and nothing of the batch stays.
    void commitAfterLockedWritesFails()
    {
        const QString path = file();
        ContextDatabase db(path);
        Inspector holder(path);
        QVERIFY(holder.exec("BEGIN IMMEDIATE"));
        bool inserted = true;
        bool committed = true;
        QScopedPointer<QThread> worker(QThread::create([&] {
            db.transaction(); // waits out the busy timeout, then cannot begin
            Contact c = contact("Ann", "Berg");
            inserted = db.insert(c, &Contact::staticMetaObject);
            committed = db.commit();
        }));
        worker->start();
        QVERIFY(worker->wait(60000));
        QVERIFY(holder.exec("ROLLBACK"));
        QVERIFY(!inserted);
        QVERIFY(!committed);
        QCOMPARE(db.count("Contacts"), 0);
        // The thread's next batch works again.
        db.transaction();
        Contact c = contact("Bob", "Berg");
        QVERIFY(db.insert(c, &Contact::staticMetaObject));
        QVERIFY(db.commit());
        QCOMPARE(db.count("Contacts"), 1);
    }

    // Many writers of one memory database, each statement committing by itself.
    void memoryWritersNeverMeetTableLocks()
    {
        ContextDatabase db(":memory:");
        waitForTurnsPatiently(db);
        QAtomicInt refused;
        QList<QThread*> workers;
        for (int t = 0; t < 4; ++t) {
            workers.append(QThread::create([&, t] {
                for (int i = 0; i < 100; ++i) {
                    PhoneNumber p = phone(QString("+%1%2").arg(t).arg(i));
                    if (!db.insert(p, &PhoneNumber::staticMetaObject))
                        refused.ref();
                    db.count("PhoneNumbers");
                }
            }));
        }
        for (QThread* worker : workers)
            worker->start();
        for (QThread* worker : workers) {
            QVERIFY(worker->wait(120000));
            delete worker;
        }
        QCOMPARE(refused.loadRelaxed(), 0);
        QCOMPARE(db.count("PhoneNumbers"), 400);
    }

    // More writer threads than cores, every core kept busy: writers of one database take turns in
    // the process, so no write or batch is refused because sibling threads were writing.
    void writersUnderLoadAreNeverRefused_data()
    {
        fileAndMemoryRows();
    }

    void writersUnderLoadAreNeverRefused()
    {
        QFETCH(QString, where);
        ContextDatabase db(where == "file" ? file() : QStringLiteral(":memory:"));
        waitForTurnsPatiently(db);
        // As many writers as the reproduction of the fault that made them take turns; each meets
        // the others in its first round already, and every further round only repeats the same
        // single write and batch behind the same crowd, at the price of a hand-off that waits for a
        // busy core (most of this suite's time).
        const int threads = 6 * std::max(2, QThread::idealThreadCount());
        const int rounds = 4;
        const int perBatch = 4;
        QAtomicInt refusedWrites;
        QAtomicInt lostBatches;
        {
            CpuHogs hogs;
            std::vector<std::thread> writers;
            for (int t = 0; t < threads; ++t) {
                writers.emplace_back([&, t] {
                    for (int r = 0; r < rounds; ++r) {
                        const QString last = QString("T%1").arg(t);
                        // Single writes, each committing by itself, and batches in turn.
                        Contact single = contact(QString("S%1").arg(r), last);
                        if (!db.insert(single, &Contact::staticMetaObject))
                            refusedWrites.ref();
                        db.transaction();
                        for (int i = 0; i < perBatch; ++i) {
                            Contact c = contact(QString("B%1-%2").arg(r).arg(i), last);
                            if (!db.insert(c, &Contact::staticMetaObject))
                                refusedWrites.ref();
                        }
                        if (!db.commit())
                            lostBatches.ref();
                    }
                });
            }
            for (std::thread& writer : writers)
                writer.join();
        }
        QCOMPARE(refusedWrites.loadRelaxed(), 0);
        QCOMPARE(lostBatches.loadRelaxed(), 0);
        for (int t = 0; t < threads; ++t) {
            Contact byLastName;
            byLastName.setLastName(QString("T%1").arg(t));
            QCOMPARE(db.count<Contact>(byLastName), rounds * (1 + perBatch));
        }
        QCOMPARE(db.count("Contacts"), threads * rounds * (1 + perBatch));
    }

    // Two threads, each holding a batch of one database and writing to the other's: the writes that
    // cannot get their turn are refused after the busy timeout, and nothing hangs.
    void crossedBatchesEndWithoutHanging()
    {
        ContextDatabase first(file("first.sqlite"));
        ContextDatabase second(file("second.sqlite"));
        // The crossed writes can never get their turn: how long they wait for it only delays the
        // refusal this test waits for.
        for (ContextDatabase* db : {&first, &second})
            ContextDatabasePrivate::get(db)->turnTimeoutMs = 1000;
        QSemaphore firstOpen;
        QSemaphore secondOpen;
        bool crossedIntoSecond = true;
        bool crossedIntoFirst = true;
        bool firstCommitted = false;
        bool secondCommitted = false;
        // Opens a batch of `own`, waits until the other batch is open too, then writes to `other`.
        auto crossing = [](ContextDatabase& own, QSemaphore& opened, QSemaphore& otherOpened, ContextDatabase& other,
                           const QString& name, bool& crossed, bool& committed) {
            return QThread::create([&, name] {
                own.transaction();
                opened.release();
                otherOpened.acquire();
                Contact c = contact(name, "Berg");
                crossed = other.insert(c, &Contact::staticMetaObject);
                committed = own.commit();
            });
        };
        QScopedPointer<QThread> one(
            crossing(first, firstOpen, secondOpen, second, "Ann", crossedIntoSecond, firstCommitted));
        QScopedPointer<QThread> other(
            crossing(second, secondOpen, firstOpen, first, "Bob", crossedIntoFirst, secondCommitted));
        one->start();
        other->start();
        QVERIFY(one->wait(120000));
        QVERIFY(other->wait(120000));
        QVERIFY(!(crossedIntoSecond && crossedIntoFirst));
        QVERIFY(firstCommitted);
        QVERIFY(secondCommitted);
        QCOMPARE(first.count("Contacts"), crossedIntoFirst ? 1 : 0);
        QCOMPARE(second.count("Contacts"), crossedIntoSecond ? 1 : 0);
    }

    // Threads that Qt did not start leave no connection behind when they end.
    void endedPlainThreadsCloseTheirConnections_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("std::thread") << "std::thread";
        QTest::newRow("pthread_create") << "pthread_create";
    }

    void endedPlainThreadsCloseTheirConnections()
    {
        QFETCH(QString, kind);
        ContextDatabase db(file());
        QCOMPARE(db.count("Contacts"), 0); // this thread's connection is open
        // SQLite keeps a closed connection's descriptor of a file that another connection of the
        // process holds locks on, for the next connection to open it: one thread before counting.
        runOnPlainThread(kind, [&db] { db.count("Contacts"); });
        const int before = openDescriptors();
        for (int t = 0; t < 50; ++t) {
            runOnPlainThread(kind, [&db, t] {
                Contact c = contact(QString("F%1").arg(t), "Berg");
                db.insert(c, &Contact::staticMetaObject);
                db.count("Contacts");
            });
        }
        QCOMPARE(openDescriptors(), before);
        QCOMPARE(db.count("Contacts"), 50);
        Contact ann = contact("Ann", "Berg");
        QVERIFY(db.insert(ann, &Contact::staticMetaObject));
    }

    // A memory database keeps its rows while only threads that come and go use it.
    void memoryDatabaseOutlivesItsThreads()
    {
        std::unique_ptr<ContextDatabase> db;
        runOnPlainThread("std::thread", [&db] {
            db.reset(new ContextDatabase(":memory:"));
            Contact ann = contact("Ann", "Berg");
            db->insert(ann, &Contact::staticMetaObject);
            db->transaction(); // left open: dropped as the thread ends
            Contact bob = contact("Bob", "Berg");
            db->insert(bob, &Contact::staticMetaObject);
        });
        for (int t = 0; t < 3; ++t) {
            runOnPlainThread("std::thread", [&db, t] {
                Contact c = contact(QString("F%1").arg(t), "Berg");
                db->insert(c, &Contact::staticMetaObject);
            });
        }
        int seen = -1;
        runOnPlainThread("std::thread", [&] { seen = db->count("Contacts"); });
        QCOMPARE(seen, 4);
        Contact cid = contact("Cid", "Berg");
        QVERIFY(db->insert(cid, &Contact::staticMetaObject));
        QCOMPARE(db->count("Contacts"), 5);
    }

    // A thread that ends inside a batch leaves no lock and no turn behind: its batch is dropped and
    // others write at once.
    void threadEndingInsideBatchLeavesNoLock_data()
    {
        fileAndMemoryRows();
    }

    void threadEndingInsideBatchLeavesNoLock()
    {
        QFETCH(QString, where);
        ContextDatabase db(where == "file" ? file() : QStringLiteral(":memory:"));
        bool inserted = false;
        runOnPlainThread("std::thread", [&] {
            db.transaction();
            Contact c = contact("Ann", "Berg");
            inserted = db.insert(c, &Contact::staticMetaObject);
        });
        QVERIFY(inserted);
        Contact bob = contact("Bob", "Berg");
        QVERIFY(db.insert(bob, &Contact::staticMetaObject));
        db.transaction();
        Contact cid = contact("Cid", "Berg");
        QVERIFY(db.insert(cid, &Contact::staticMetaObject));
        QVERIFY(db.commit());
        QCOMPARE(db.count("Contacts"), 2);
    }

    // A batch's holder, a writer waiting for the holder's turn, and a third thread that asks for
    // the database to itself (start-up again, removal): the third waits in line behind the writer
    // instead of holding the holder off, so nothing waits out the busy timeout, the write is not
    // refused and the batch is kept. A holder whose thread ends with its batch open (its clean-up
    // closes the connection) plays the same part.
    void holderWriterAndExclusiveCallAllGoOn_data()
    {
        QTest::addColumn<QString>("exclusive");
        QTest::addColumn<bool>("holderCommits");
        QTest::newRow("initialize, the holder commits") << "initialize" << true;
        QTest::newRow("remove, the holder commits") << "remove" << true;
        QTest::newRow("initialize, the holder's thread ends") << "initialize" << false;
    }

    void holderWriterAndExclusiveCallAllGoOn()
    {
        QFETCH(QString, exclusive);
        QFETCH(bool, holderCommits);
        ContextDatabase db(file());
        ContextDatabasePrivate* const d = ContextDatabasePrivate::get(&db);
        const std::shared_ptr<WriterQueue> queue = d->writers;
        QSemaphore batchOpen;
        QSemaphore endBatch;
        bool committed = false;
        bool written = false;
        bool exclusiveDone = false;
        QScopedPointer<QThread> holder(QThread::create([&] {
            db.transaction();
            Contact ann = contact("Ann", "Holder");
            db.insert(ann, &Contact::staticMetaObject);
            batchOpen.release();
            endBatch.acquire();
            if (holderCommits)
                committed = db.commit();
        }));
        QScopedPointer<QThread> writer(QThread::create([&] {
            Contact bob = contact("Bob", "Writer");
            written = db.insert(bob, &Contact::staticMetaObject);
        }));
        QScopedPointer<QThread> third(QThread::create([&] {
            if (exclusive == "initialize") {
                exclusiveDone = db.initialize();
            } else {
                db.remove();
                exclusiveDone = true;
            }
        }));
        // Whatever fails below, the threads are let go and waited for before they go.
        const auto joinAll = qScopeGuard([&] {
            endBatch.release();
            for (QThread* thread : {holder.data(), writer.data(), third.data()})
                thread->wait();
        });
        holder->start();
        batchOpen.acquire();
        writer->start();
        QVERIFY2(QTest::qWaitFor([&] { return queue->waiting() == 1; }, 60000),
                 "the writer never waited for the batch's turn");
        third->start();
        // The third thread waits too: for the turn, or for the running calls to end.
        QVERIFY2(QTest::qWaitFor([&] {
                     if (queue->waiting() == 2)
                         return true;
                     if (!d->shared->lifecycle.tryLockForRead())
                         return true; // an exclusive locker waits
                     d->shared->lifecycle.unlock();
                     return false;
                 }, 60000),
                 "the third thread never waited");
        endBatch.release();
        for (QThread* thread : {holder.data(), writer.data(), third.data()})
            QVERIFY2(thread->wait(120000), "a thread never ended");
        QVERIFY2(written, "the waiting write was refused");
        QCOMPARE(committed, holderCommits);
        QVERIFY(exclusiveDone);
        if (exclusive == "remove") {
            QVERIFY(!QFile::exists(file()));
            return;
        }
        QCOMPARE(db.count("Contacts"), holderCommits ? 2 : 1);
        Contact byLastName;
        byLastName.setLastName("Writer");
        QCOMPARE(db.count<Contact>(byLastName), 1);
    }

    // A link made before its file, and the file's own path: objects opened through either share
    // one queue of writers, served in the order they came.
    void linkMadeBeforeItsFileSharesTheQueue()
    {
        const QString real = file();
        const QString linked = file("link.sqlite");
        QVERIFY(QFile::link(real, linked));
        ContextDatabase viaLink(linked); // creates the file through the link
        QVERIFY(QFileInfo(real).isFile());
        ContextDatabase direct(real);
        const std::shared_ptr<WriterQueue> queue = ContextDatabasePrivate::get(&direct)->writers;
        QSemaphore batchOpen;
        QSemaphore endBatch;
        bool secondWritten = false;
        bool thirdWritten = false;
        QScopedPointer<QThread> first(QThread::create([&] {
            direct.transaction();
            batchOpen.release();
            endBatch.acquire();
            direct.commit();
        }));
        QScopedPointer<QThread> second(QThread::create([&] {
            Contact c = contact("Second", "Order");
            secondWritten = viaLink.insert(c, &Contact::staticMetaObject);
        }));
        QScopedPointer<QThread> third(QThread::create([&] {
            Contact c = contact("Third", "Order");
            thirdWritten = direct.insert(c, &Contact::staticMetaObject);
        }));
        const auto joinAll = qScopeGuard([&] {
            endBatch.release();
            for (QThread* thread : {first.data(), second.data(), third.data()})
                thread->wait();
        });
        first->start();
        batchOpen.acquire();
        second->start();
        QVERIFY2(QTest::qWaitFor([&] { return queue->waiting() == 1; }, 30000),
                 "the writer through the link did not wait in the file's queue");
        third->start();
        QVERIFY(QTest::qWaitFor([&] { return queue->waiting() == 2; }, 30000));
        endBatch.release();
        for (QThread* thread : {first.data(), second.data(), third.data()})
            QVERIFY2(thread->wait(120000), "a thread never ended");
        QVERIFY(secondWritten);
        QVERIFY(thirdWritten);
        Contact byLastName;
        byLastName.setLastName("Order");
        Rows rows = direct.find(byLastName, &Contact::staticMetaObject, false);
        std::sort(rows.begin(), rows.end(),
                  [](const QVariantMap& a, const QVariantMap& b) { return a.value("id").toLongLong() < b.value("id").toLongLong(); });
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first().value("firstname").toString(), QString("Second"));
    }

    // The way the statements take is decided once per process and reported once, by one warning
    // that says why; forced through Qt's SQL layer, no connection gets the direct handle.
    void statementPathIsDecidedOnce_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("forced through Qt's SQL layer") << true;
        QTest::newRow("as the SQL driver allows") << false;
    }
    void statementPathIsDecidedOnce()
    {
        QFETCH(bool, forced);
        const QByteArray name("KOV_CONTEXTDATABASE_QT_SQL");
        const bool wasSet = qEnvironmentVariableIsSet(name.constData());
        const QByteArray previous = qgetenv(name.constData());
        if (forced)
            qputenv(name.constData(), "1");
        else
            qunsetenv(name.constData());
        const ChildResult child = runInChildProcess(reportStatementPath, {m_dir->path()});
        if (wasSet)
            qputenv(name.constData(), previous);
        else
            qunsetenv(name.constData());
        QVERIFY2(child.exited && child.exitCode == 0, child.stdErr.constData());

        const QStringList lines = QString::fromUtf8(child.stdOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const bool direct = lines.contains(QStringLiteral("direct=1"));
        const QStringList warnings = lines.filter(QRegularExpression(QStringLiteral("^warning=.*Qt's SQL layer")));
        const QStringList reasons = lines.filter(QRegularExpression(QStringLiteral("^reason=")));
        QCOMPARE(reasons.size(), 1);
        const bool foreign = reasons.first() != QLatin1String("reason=");
        if (forced) {
            QVERIFY(!direct);
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.first().contains(QLatin1String(name)), qPrintable(warnings.first()));
        } else {
            // The driver's SQLite decides, and a driver that runs another one is named in the warning.
            QCOMPARE(direct, !foreign);
            QCOMPARE(warnings.size(), direct ? 0 : 1);
        }
    }

    // What cannot be shown to be the library's own SQLite is taken for another one.
    void driverOfAnotherKindIsNotTrusted()
    {
        OtherDriver other;
        QVERIFY(!StatementRunnerSqlite::foreignSqlite(&other).isEmpty());
        QVERIFY(!StatementRunnerSqlite::foreignSqlite(nullptr).isEmpty());
    }
};

KOV_TEST_MAIN(TestContextDatabaseThreads)
#include "tst_contextdatabasethreads.moc"
