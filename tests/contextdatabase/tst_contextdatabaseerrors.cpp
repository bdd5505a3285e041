// What a host learns of a failed call: lastError(), beside the log line.
#include "support/contextdatabasefixture.h"
#include "support/contextdatabasetest.h"
#include "childprocess.h"
#include "logcapture.h"

#include <QtTest>

class TestContextDatabaseErrors : public ContextDatabaseTest
{
    Q_OBJECT

private slots:
    // Each failing call leaves its reason for its thread, only for its thread; the next call that
    // succeeds clears it. The database stays as it was.
    void failedCallSaysWhy_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("reason");
        QTest::newRow("count of an unknown table") << "count unknown" << "Not a table of the context database: Nope";
        QTest::newRow("count without a table") << "count empty" << "The table's name is empty";
        QTest::newRow("insert refused by a constraint") << "insert null" << "NOT NULL constraint failed";
        QTest::newRow("update of id 0") << "update id 0" << "Cannot execute database query Update for entity with id 0";
        QTest::newRow("remove as a class it is not") << "remove other class" << "not one of its entity classes";
        QTest::newRow("purge of no rows") << "purge 0" << "Nothing to purge";
        QTest::newRow("purge by an unknown column") << "purge unknown" << "Not a column of the context database";
        QTest::newRow("commit without a batch") << "commit alone" << "cannot commit";
        QTest::newRow("find after remove()") << "find removed" << "was removed";
        QTest::newRow("insert after remove()") << "insert removed" << "was removed";
    }
    void failedCallSaysWhy()
    {
        QFETCH(QString, call);
        QFETCH(QString, reason);
        ContextDatabase db(file());
        QVERIFY(db.lastError().isEmpty());
        Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
        QVERIFY(db.insert(ann, &Contact::staticMetaObject));

        LogCapture log;
        bool failed = false;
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
        } else if (call == "find removed") {
            db.remove();
            failed = db.find(ann, &Contact::staticMetaObject, false).isEmpty();
        } else if (call == "insert removed") {
            db.remove();
            Contact bo = contact(QStringLiteral("Bo"), QStringLiteral("Dahl"));
            failed = !db.insert(bo, &Contact::staticMetaObject);
        }
        QVERIFY(failed);
        const QString error = db.lastError();
        QVERIFY2(error.contains(reason), qPrintable(error));
        // Each thread asks for its own calls.
        QString otherThread = QStringLiteral("unset");
        std::thread other([&] { otherThread = db.lastError(); });
        other.join();
        QVERIFY2(otherThread.isEmpty(), qPrintable(otherThread));
        QCOMPARE(db.lastError(), error);

        // Nothing was lost, and the next call that succeeds clears the error.
        if (call.endsWith(QLatin1String("removed"))) {
            QVERIFY(db.initialize());
            QVERIFY(db.lastError().isEmpty());
            QCOMPARE(db.count(QStringLiteral("Contacts")), 0);
        } else {
            QCOMPARE(db.count(QStringLiteral("Contacts")), 1);
        }
        QVERIFY2(db.lastError().isEmpty(), qPrintable(db.lastError()));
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
        QVERIFY2(db.lastError().contains(QLatin1String("batch was ended")), qPrintable(db.lastError()));
        QVERIFY(!log.messages(QtWarningMsg).filter(QStringLiteral("batch was ended")).isEmpty());
        QCOMPARE(rows(), before);
        QVERIFY(!db.commit());
        QVERIFY2(run(), qPrintable(db.lastError()));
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
            runOnThread([&] {
                db.count(QStringLiteral("Nope"));
                failed = db.lastError();
            });
            QVERIFY2(failed.contains(QLatin1String("Nope")), qPrintable(failed));
            QString inherited = QStringLiteral("unset");
            runOnThread([&] { inherited = db.lastError(); });
            QVERIFY2(inherited.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(inherited)));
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
        QVERIFY2(db.lastError().contains(QLatin1String("schema could not be created")), qPrintable(db.lastError()));
        QVERIFY(!db.initialize());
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
        QVERIFY2(db.lastError().contains(QLatin1String("not a file")), qPrintable(db.lastError()));
        QCOMPARE(db.count(QStringLiteral("Contacts")), -1);
        QVERIFY2(db.lastError().contains(folder), qPrintable(db.lastError()));
    }
};

KOV_TEST_MAIN(TestContextDatabaseErrors)
#include "tst_contextdatabaseerrors.moc"
