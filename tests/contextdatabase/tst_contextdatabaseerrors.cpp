// What a host learns of a failed call: lastError(), beside the log line.
#include "support/contextdatabasefixture.h"
#include "support/contextdatabasetest.h"
#include "childprocess.h"
#include "logcapture.h"

#include <QtTest>

#include <future>

class TestContextDatabaseErrors : public ContextDatabaseTest
{
    Q_OBJECT

private slots:
    // Each failing call leaves its reason for its thread, only for its thread: a kind to branch
    // on, SQLite's code where SQLite refused it, and a text; the next call that succeeds clears
    // them. The database stays as it was.
    void failedCallSaysWhy_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<ContextDatabase::ErrorKind>("kind");
        QTest::addColumn<int>("code");
        const auto invalid = ContextDatabase::InvalidArgument;
        QTest::newRow("count of an unknown table") << "count unknown" << invalid << 0;
        QTest::newRow("count without a table") << "count empty" << invalid << 0;
        QTest::newRow("insert refused by a constraint") << "insert null" << ContextDatabase::ConstraintViolation
                                                        << SQLITE_CONSTRAINT_NOTNULL;
        QTest::newRow("update of id 0") << "update id 0" << invalid << 0;
        QTest::newRow("remove as a class it is not") << "remove other class" << invalid << 0;
        QTest::newRow("purge of no rows") << "purge 0" << invalid << 0;
        QTest::newRow("purge by an unknown column") << "purge unknown" << invalid << 0;
        QTest::newRow("commit without a batch") << "commit alone" << ContextDatabase::InvalidCall << SQLITE_ERROR;
        QTest::newRow("sync inside a batch") << "sync in batch" << ContextDatabase::InvalidCall << 0;
        QTest::newRow("find after remove()") << "find removed" << ContextDatabase::NotOpen << 0;
        QTest::newRow("insert after remove()") << "insert removed" << ContextDatabase::NotOpen << 0;
        QTest::newRow("write kept waiting by a batch") << "insert waited" << ContextDatabase::Busy << 0;
        QTest::newRow("write of a batch a start-up ended") << "insert in ended batch" << ContextDatabase::BatchFailed << 0;
        QTest::newRow("commit of a batch a start-up ended") << "commit ended batch" << ContextDatabase::BatchFailed << 0;
    }
    void failedCallSaysWhy()
    {
        QFETCH(QString, call);
        QFETCH(ContextDatabase::ErrorKind, kind);
        QFETCH(int, code);
        ContextDatabase db(file());
        QVERIFY(db.lastError().isEmpty());
        QCOMPARE(db.lastErrorKind(), ContextDatabase::NoError);
        Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
        QVERIFY(db.insert(ann, &Contact::staticMetaObject));

        LogCapture log;
        bool failed = false;
        // A batch of another thread that keeps the writers' turn until the call has run.
        std::promise<void> begun;
        std::promise<void> ran;
        std::thread holder;
        if (call == "count unknown") {
            failed = db.count(QStringLiteral("Nope")) == -1;
        } else if (call == "count empty") {
            failed = db.count(QString()) == -1;
        } else if (call == "insert null") {
            PhoneNumber empty;
            failed = !db.insert(empty, &PhoneNumber::staticMetaObject);
        } else if (call == "update id 0") {
            Contact unsaved = contact(QStringLiteral("Bo"), QStringLiteral("Dahl"));
            failed = !db.update(unsaved, &Contact::staticMetaObject);
        } else if (call == "remove other class") {
            failed = !db.remove(ann, &PhoneNumber::staticMetaObject);
        } else if (call == "purge 0") {
            failed = !db.removeFirst<Statistic>(0);
        } else if (call == "purge unknown") {
            failed = !db.removeFirst(QStringLiteral("statistics"), QStringLiteral("nope"), 1);
        } else if (call == "commit alone") {
            failed = !db.commit();
        } else if (call == "sync in batch") {
            db.transaction();
            failed = !db.sync();
        } else if (call == "find removed") {
            db.remove();
            failed = db.find(ann, &Contact::staticMetaObject, false).isEmpty();
        } else if (call == "insert removed") {
            db.remove();
            Contact bo = contact(QStringLiteral("Bo"), QStringLiteral("Dahl"));
            failed = !db.insert(bo, &Contact::staticMetaObject);
        } else if (call == "insert waited") {
            ContextDatabasePrivate::get(&db)->turnTimeoutMs = 100;
            holder = std::thread([&] {
                db.transaction();
                begun.set_value();
                ran.get_future().wait();
                db.commit();
            });
            begun.get_future().wait();
            Contact bo = contact(QStringLiteral("Bo"), QStringLiteral("Dahl"));
            failed = !db.insert(bo, &Contact::staticMetaObject);
        } else if (call == "insert in ended batch" || call == "commit ended batch") {
            db.transaction();
            Contact bo = contact(QStringLiteral("Bo"), QStringLiteral("Dahl"));
            QVERIFY(db.insert(bo, &Contact::staticMetaObject));
            ContextDatabase other(file());
            QVERIFY(other.initialize());
            if (call == "commit ended batch") {
                failed = !db.commit();
            } else {
                Contact cy = contact(QStringLiteral("Cy"), QStringLiteral("Dahl"));
                failed = !db.insert(cy, &Contact::staticMetaObject);
            }
        }
        QVERIFY(failed);
        const QString error = db.lastError();
        QVERIFY(!error.isEmpty());
        QCOMPARE(db.lastErrorKind(), kind);
        QCOMPARE(db.lastNativeCode() & 0xff, code & 0xff);
        // The extended code, where the statements run through SQLite itself.
        if (runsOnSqlite())
            QCOMPARE(db.lastNativeCode(), code);
        // Each thread asks for its own calls.
        QString otherThread = QStringLiteral("unset");
        ContextDatabase::ErrorKind otherKind = kind;
        int otherCode = -1;
        std::thread other([&] {
            otherThread = db.lastError();
            otherKind = db.lastErrorKind();
            otherCode = db.lastNativeCode();
        });
        other.join();
        QVERIFY2(otherThread.isEmpty(), qPrintable(otherThread));
        QCOMPARE(otherKind, ContextDatabase::NoError);
        QCOMPARE(otherCode, 0);
        QCOMPARE(db.lastError(), error);
        QCOMPARE(db.lastErrorKind(), kind);
        if (holder.joinable()) {
            ran.set_value();
            holder.join();
        }
        if (call == "sync in batch" || call == "insert in ended batch")
            db.commit();

        // Nothing was lost, and the next call that succeeds clears the error.
        if (call.endsWith(QLatin1String("removed"))) {
            QVERIFY(db.initialize());
            QVERIFY(db.lastError().isEmpty());
            QCOMPARE(db.count(QStringLiteral("Contacts")), 0);
        } else {
            QCOMPARE(db.count(QStringLiteral("Contacts")), 1);
        }
        QVERIFY2(db.lastError().isEmpty(), qPrintable(db.lastError()));
        QCOMPARE(db.lastErrorKind(), ContextDatabase::NoError);
        QCOMPARE(db.lastNativeCode(), 0);
    }

    // Every call runs on the connection its gate hands it: the thread's, opened anew once a
    // start-up through another object on the file closed the one it had (a statement kept on the
    // closed one would fail). Every write of a batch that such a start-up ended is refused at the
    // gate, says why and leaves the file as it was, whichever write it is, while reads go on; once
    // the batch's commit() has reported it, the same write runs again.
    void everyCallRunsOnTheConnectionItsGateHands_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("write");
        for (const char* call : {"insert", "replace", "update", "remove", "remove all", "purge"})
            QTest::newRow(call) << call << true;
        for (const char* call : {"find", "count", "count table", "read"})
            QTest::newRow(call) << call << false;
    }
    void everyCallRunsOnTheConnectionItsGateHands()
    {
        QFETCH(QString, call);
        QFETCH(bool, write);
        const QString path = file();
        ContextDatabase db(path);
        ContextDatabase other(path);
        Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
        QVERIFY(db.insert(ann, &Contact::staticMetaObject));
        PhoneNumber number = phone("+4930");
        QVERIFY(db.insert(number, &PhoneNumber::staticMetaObject));

        int serial = 0;
        Contact gone;
        // What the call acts on, made through the other object.
        const auto prepare = [&] {
            ++serial;
            gone = contact(QStringLiteral("Gone%1").arg(serial), QStringLiteral("Dahl"));
            const QDateTime when(QDate(2026, 1, serial), QTime(3, 4), Qt::UTC);
            return other.insert(gone, &Contact::staticMetaObject) && addCall(other, number.id(), when);
        };
        // The call; true when it did what it should.
        const auto run = [&] {
            Contact find = contact(QStringLiteral("Ann"), QStringLiteral("Berg"), QString());
            if (call == "insert") {
                Contact added = contact(QStringLiteral("New%1").arg(serial), QStringLiteral("Berg"));
                return db.insert(added, &Contact::staticMetaObject);
            }
            if (call == "replace") {
                Contact renamed = contact(QStringLiteral("Ann%1").arg(serial), QStringLiteral("Berg"));
                renamed.setId(ann.id());
                return db.replace(renamed, &Contact::staticMetaObject);
            }
            if (call == "update") {
                number.setPhoneType(serial + 1);
                return db.update(number, &PhoneNumber::staticMetaObject);
            }
            if (call == "remove")
                return db.remove(gone, &Contact::staticMetaObject);
            if (call == "remove all")
                return db.removeAll(QStringLiteral("statistics"));
            if (call == "purge")
                return db.removeFirst<Statistic>(1);
            if (call == "find")
                return db.find(find, &Contact::staticMetaObject, false).size() == 1;
            if (call == "count")
                return db.count(find, &Contact::staticMetaObject, false) == 1;
            if (call == "count table")
                return db.count(QStringLiteral("PhoneNumbers")) == 1;
            db.beginRead();
            const bool found = db.find(find, &Contact::staticMetaObject, false).size() == 1;
            db.endRead();
            return found && db.lastError().isEmpty();
        };
        // The file's rows as another program reads them.
        const auto rows = [&] {
            Inspector inspect(path);
            QStringList all;
            const char* const columns[][2] = {{"Contacts", "FirstName"}, {"PhoneNumbers", "PhoneType"},
                                              {"Statistics", "LastAccess"}};
            for (const auto& column : columns)
                all += inspect.value(QStringLiteral("SELECT group_concat(quote(Id) || quote(%1), ';') "
                                                    "FROM (SELECT * FROM %2 ORDER BY 1, 2)")
                                         .arg(QLatin1String(column[1]), QLatin1String(column[0])))
                           .toString();
            return all;
        };

        QVERIFY(prepare());
        QVERIFY2(run(), qPrintable(db.lastError()));
        QVERIFY(other.initialize());
        QVERIFY(prepare());
        QVERIFY2(run(), qPrintable(db.lastError()));
        if (!write)
            return;

        db.transaction();
        Contact held = contact(QStringLiteral("Held"), QStringLiteral("Batch"));
        QVERIFY(db.insert(held, &Contact::staticMetaObject));
        QVERIFY(other.initialize()); // ends the batch under this thread
        QVERIFY(prepare());
        const QStringList before = rows();
        LogCapture log;
        QVERIFY(!run());
        QCOMPARE(db.lastErrorKind(), ContextDatabase::BatchFailed);
        QVERIFY(log.count(QtWarningMsg) > 0);
        QCOMPARE(rows(), before);
        QVERIFY(!db.commit());
        QVERIFY2(run(), qPrintable(db.lastError()));
    }

    // A thread whose connection cannot be opened (no free descriptor) is told that, with the
    // path and SQLite's code, not that its call was refused; its next call opens the file.
    void connectionThatCannotOpenSaysWhy()
    {
        const QString path = file();
        ContextDatabase db(path);
        Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
        QVERIFY(db.insert(ann, &Contact::staticMetaObject));
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        QVERIFY(vfs && vfs->xSetSystemCall);
        QCOMPARE(vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openWithoutDescriptor)),
                 SQLITE_OK);
        int counted = 0;
        QString error;
        ContextDatabase::ErrorKind kind = ContextDatabase::NoError;
        int code = 0;
        int countedLater = 0;
        std::thread other([&] {
            counted = db.count(QStringLiteral("Contacts"));
            error = db.lastError();
            kind = db.lastErrorKind();
            code = db.lastNativeCode();
            vfs->xSetSystemCall(vfs, "open", nullptr);
            countedLater = db.count(QStringLiteral("Contacts"));
        });
        other.join();
        vfs->xSetSystemCall(vfs, "open", nullptr);
        QCOMPARE(counted, -1);
        QVERIFY2(error.contains(path), qPrintable(error));
        QCOMPARE(kind, ContextDatabase::NotOpen);
        QCOMPARE(code & 0xff, SQLITE_CANTOPEN);
        QCOMPARE(countedLater, 1);
    }

    // A host logs or shows the kind by its name, as QML shows an enum's keys.
    void errorKindsHaveNames()
    {
        const QMetaEnum kinds = QMetaEnum::fromType<ContextDatabase::ErrorKind>();
        QVERIFY(kinds.isValid());
        QCOMPARE(kinds.valueToKey(ContextDatabase::NoError), "NoError");
        QCOMPARE(kinds.valueToKey(ContextDatabase::ConstraintViolation), "ConstraintViolation");
        QCOMPARE(kinds.keyToValue("Busy"), int(ContextDatabase::Busy));
    }

    // A find or count that matches nothing, and a batch that commits, are no failures.
    void successLeavesNoError()
    {
        ContextDatabase db(file());
        QCOMPARE(db.count(QStringLiteral("Nope")), -1);
        QVERIFY(!db.lastError().isEmpty());
        QVERIFY(db.find(contact(QStringLiteral("No"), QStringLiteral("One")), &Contact::staticMetaObject, false).isEmpty());
        QVERIFY2(db.lastError().isEmpty(), qPrintable(db.lastError()));
        QCOMPARE(db.count(QStringLiteral("Nope")), -1);
        QCOMPARE(db.count(contact(QStringLiteral("No"), QStringLiteral("One")), &Contact::staticMetaObject, false), 0);
        QVERIFY2(db.lastError().isEmpty(), qPrintable(db.lastError()));
        db.transaction();
        QVERIFY(db.lastError().isEmpty());
        Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
        QVERIFY(db.insert(ann, &Contact::staticMetaObject));
        QVERIFY(db.commit());
        QVERIFY(db.lastError().isEmpty());
    }

    void idZeroIsRefused_data()
    {
        QTest::addColumn<bool>("isUpdate");
        QTest::newRow("update") << true;
        QTest::newRow("remove") << false;
    }

    void idZeroIsRefused()
    {
        QFETCH(bool, isUpdate);
        ContextDatabase db(":memory:");
        LogCapture log;
        PhoneNumber number = phone("+49");
        QVERIFY(!(isUpdate ? db.update(number, &PhoneNumber::staticMetaObject)
                           : db.remove(number, &PhoneNumber::staticMetaObject)));
        QCOMPARE(db.lastErrorKind(), ContextDatabase::InvalidArgument);
        QCOMPARE(log.count(QtWarningMsg), 1);
        // The message hosts' log filters know.
        QVERIFY(log.containsPart(QtWarningMsg, QString("Cannot execute database query %1 for entity with id 0")
                                                   .arg(isUpdate ? "Update" : "Delete")));
    }

    // Only Entity and its subclasses have tables: any other class writes nothing and is refused
    // with a warning.
    void classThatIsNoEntityIsRefused_data()
    {
        QTest::addColumn<QString>("call");
        for (const char* call : {"insert", "replace", "update", "remove"})
            QTest::newRow(call) << call;
    }

    void classThatIsNoEntityIsRefused()
    {
        QFETCH(QString, call);
        ContextDatabase db(file());
        PhoneNumber stored = phone("+49");
        QVERIFY(db.insert(stored, &PhoneNumber::staticMetaObject));
        PhoneNumber number = call == "insert" || call == "replace" ? phone("+48") : stored;
        LogCapture log;
        bool result = true;
        if (call == "insert")
            result = db.insert(number, &QObject::staticMetaObject);
        else if (call == "replace")
            result = db.replace(number, &QObject::staticMetaObject);
        else if (call == "update")
            result = db.update(number, &QObject::staticMetaObject);
        else
            result = db.remove(number, &QObject::staticMetaObject);
        QVERIFY(!result);
        QCOMPARE(db.lastErrorKind(), ContextDatabase::InvalidArgument);
        QCOMPARE(log.count(QtWarningMsg), 1);
        QCOMPARE(db.count("Entities"), 1);
        QCOMPARE(db.count("PhoneNumbers"), 1);
    }

    // A thread's last error goes with it: a new thread, which may get the ended thread's id,
    // starts with none, whatever ran before it.
    void lastErrorEndsWithItsThread_data()
    {
        QTest::addColumn<bool>("qthread");
        QTest::newRow("std::thread") << false;
        QTest::newRow("QThread") << true;
    }
    void lastErrorEndsWithItsThread()
    {
        QFETCH(bool, qthread);
        ContextDatabase db(file());
        const auto runOnThread = [qthread](const std::function<void()>& job) {
            if (!qthread) {
                std::thread thread(job);
                thread.join();
                return;
            }
            std::unique_ptr<QThread> thread(QThread::create(job));
            thread->start();
            QVERIFY(thread->wait(60000));
        };
        for (int round = 0; round < 20; ++round) {
            QString failed;
            ContextDatabase::ErrorKind failedKind = ContextDatabase::NoError;
            runOnThread([&] {
                db.count(QStringLiteral("Nope"));
                failed = db.lastError();
                failedKind = db.lastErrorKind();
            });
            QVERIFY(!failed.isEmpty());
            QCOMPARE(failedKind, ContextDatabase::InvalidArgument);
            QString inherited = QStringLiteral("unset");
            ContextDatabase::ErrorKind inheritedKind = ContextDatabase::Busy;
            runOnThread([&] {
                inherited = db.lastError();
                inheritedKind = db.lastErrorKind();
            });
            QVERIFY2(inherited.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(inherited)));
            QCOMPARE(inheritedKind, ContextDatabase::NoError);
        }
    }

    // A schema that cannot be completed (a view stands where a table goes) is a warning with the
    // reason and a failed start-up, never a success; nothing of the attempt stays, the rows do.
    void schemaThatCannotBeCompletedFailsTheStartUp()
    {
        const QString path = file();
        {
            ContextDatabase db(path);
            Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
            QVERIFY(db.insert(ann, &Contact::staticMetaObject));
        }
        {
            Inspector inspect(path);
            QVERIFY(inspect.exec(QStringLiteral("DROP TABLE Emails")));
            QVERIFY(inspect.exec(QStringLiteral("DROP TABLE AddressTypes")));
            QVERIFY(inspect.exec(QStringLiteral("CREATE VIEW Emails AS SELECT 1 AS Id")));
        }
        LogCapture log;
        ContextDatabase db(path);
        QCOMPARE(db.lastErrorKind(), ContextDatabase::StatementError);
        QVERIFY(!db.initialize());
        QCOMPARE(db.lastErrorKind(), ContextDatabase::StatementError);
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Failed to populate the database:")));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("already exists")));
        QVERIFY(!log.containsPart(QtWarningMsg, QStringLiteral("Completed the context database's schema")));
        QCOMPARE(db.count(QStringLiteral("Contacts")), 1);
        Inspector inspect(path);
        QCOMPARE(inspect.value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name='AddressTypes'")).toInt(), 0);
    }

    // A database that could not be started up says why from its construction on.
    void startUpFailureSaysWhy()
    {
        const QString folder = m_dir->filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(folder));
        ContextDatabase db(folder);
        QCOMPARE(db.lastErrorKind(), ContextDatabase::NotOpen);
        QVERIFY2(db.lastError().contains(folder), qPrintable(db.lastError()));
        QCOMPARE(db.count(QStringLiteral("Contacts")), -1);
        QCOMPARE(db.lastErrorKind(), ContextDatabase::NotOpen);
        // The text names the path: the host's log then says which file.
        QVERIFY2(db.lastError().contains(folder), qPrintable(db.lastError()));
    }
};

KOV_TEST_MAIN(TestContextDatabaseErrors)
#include "tst_contextdatabaseerrors.moc"
