// Start-up, repair and removal of the database file.
#include "support/contextdatabasefixture.h"
#include "support/contextdatabasetest.h"
#include "childprocess.h"
#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

namespace {

// Opens and writes a database in a folder the process may only read, after giving up root's
// rights. Arguments: the folder, the database's path, "existing" or "new".
KOV_CHILD_SCENARIO(openInReadOnlyFolder, ChildExit::Immediately)
{
    const QString folder = arguments.value(0);
    const QString path = arguments.value(1);
    const bool existing = arguments.value(2) == QLatin1String("existing");
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        return 10;
    if (access(qPrintable(folder), W_OK) == 0)
        return 11;
    LogCapture log;
    ContextDatabase db(path);
    PhoneNumber number = phone("+49");
    if (db.insert(number, &PhoneNumber::staticMetaObject))
        return 1;
    if (existing && db.lastErrorKind() != ContextDatabase::ReadOnly)
        return 7;
    if (db.initialize())
        return 2;
    if (existing && db.lastErrorKind() != ContextDatabase::ReadOnly)
        return 8;
    if (!existing && db.count("Entities") != -1)
        return 3;
    if (existing) {
        // Still readable, and the object says how it was opened.
        Contact berg;
        berg.setLastName("Berg");
        if (db.count("Contacts") != 1 || db.find(berg, &Contact::staticMetaObject, false).size() != 1)
            return 5;
        if (db.startUpResult() != ContextDatabase::StartUpReadOnly || log.count(QtWarningMsg) == 0)
            return 6;
    }
    if (log.containsPart(QtWarningMsg, "Failed to populate the database:"))
        return 4; // an unreadable file is not a file without schema
    db.remove();
    return 0;
}

} // namespace

class TestContextDatabaseStartUp : public ContextDatabaseTest
{
    Q_OBJECT

private slots:
    void startup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("recreated");
        QTest::addColumn<int>("contactsKept");
        QTest::newRow("no file") << "none" << false << 0;
        QTest::newRow("zero bytes") << "empty" << false << 0;
        QTest::newRow("sqlite file without the schema") << "foreign" << false << 0;
        QTest::newRow("garbage") << "garbage" << true << 0;
        QTest::newRow("truncated") << "truncated" << true << 0;
        QTest::newRow("damaged page") << "damaged" << true << 0;
        QTest::newRow("check reports damage") << "reported" << true << 0;
        QTest::newRow("partial schema") << "partial" << true << 0;
        QTest::newRow("valid file") << "valid" << false << 1;
    }

    void startup()
    {
        QFETCH(QString, kind);
        QFETCH(bool, recreated);
        QFETCH(int, contactsKept);
        const QString path = file();
        if (kind == "empty") {
            writeFile(path, QByteArray());
        } else if (kind == "garbage") {
            writeFile(path, QByteArray(5000, 'x'));
        } else if (kind == "foreign") {
            Inspector(path).exec("CREATE TABLE Notes (Text TEXT)");
        } else if (kind == "partial") {
            Inspector(path).exec("CREATE TABLE Entities (Id INTEGER PRIMARY KEY)");
        } else if (kind == "valid") {
            validDatabaseWithData(path);
        } else if (kind == "truncated" || kind == "damaged" || kind == "reported") {
            // Enough rows for several pages, so that the damage hits the tables' b-trees.
            {
                ContextDatabase db(path);
                db.transaction();
                for (int i = 0; i < 400; ++i) {
                    Contact c = contact(QString("First%1").arg(i), QString("Last%1").arg(i));
                    db.insert(c, &Contact::staticMetaObject);
                }
                QVERIFY(db.commit());
            }
            int rootPage = 0;
            int pageSize = 0;
            {
                Inspector inspect(path);
                rootPage = inspect.value("SELECT rootpage FROM sqlite_master WHERE name='Contacts'").toInt();
                pageSize = inspect.value("PRAGMA page_size").toInt();
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QByteArray content = f.readAll();
            QVERIFY(content.size() > 8 * pageSize);
            if (kind == "truncated") {
                QVERIFY(f.resize(content.size() / 2));
            } else if (kind == "damaged") {
                // Overwrite the header of the contacts' b-tree root page.
                QVERIFY(rootPage > 1);
                f.seek(qint64(rootPage - 1) * pageSize);
                f.write(QByteArray(16, '\xff'));
            } else {
                // Let the root's second cell point at the first cell's child: quick_check then
                // executes fine and answers with rows describing the damage instead of "ok".
                const qint64 page = qint64(rootPage - 1) * pageSize;
                QCOMPARE(quint8(content.at(page)), quint8(0x05)); // interior table page
                auto u16 = [&](qint64 at) { return (quint8(content.at(at)) << 8) | quint8(content.at(at + 1)); };
                const qint64 cell0 = page + u16(page + 12);
                const qint64 cell1 = page + u16(page + 14);
                f.seek(cell1);
                f.write(content.mid(cell0, 4));
            }
        }

        LogCapture log;
        ContextDatabase db(path);
        QCOMPARE(log.containsPart(QtWarningMsg, RecreateMessage), recreated);
        QVERIFY(!log.containsPart(QtWarningMsg, "Failed to populate the database:"));

        // A file moved aside keeps in the new one what can still be read of it, and says so;
        // nothing else is reported.
        if (recreated) {
            QVERIFY(db.startUpResult() == ContextDatabase::StartUpRecovered
                    || db.startUpResult() == ContextDatabase::StartUpRecreated);
            QCOMPARE(db.startUpResult() == ContextDatabase::StartUpRecovered, db.recoveredRows() > 0);
            QCOMPARE(db.lastErrorKind(), ContextDatabase::FileReplaced);
            QVERIFY(db.lastError().contains(db.movedAsidePath()));
            contactsKept = db.count("Contacts");
            QVERIFY(contactsKept < 400);
            if (kind == "reported")
                QVERIFY2(contactsKept > 0, "nothing of a file with one damaged cell was kept");
        } else {
            QCOMPARE(db.startUpResult(), kind == "valid" ? ContextDatabase::StartUpOpened : ContextDatabase::StartUpCreated);
            QVERIFY2(db.lastError().isEmpty(), qPrintable(db.lastError()));
            QCOMPARE(db.lastErrorKind(), ContextDatabase::NoError);
        }
        QCOMPARE(db.count("Contacts"), contactsKept);
        PhoneNumber number = phone("+49301234");
        QVERIFY(db.insert(number, &PhoneNumber::staticMetaObject));
        // New ids follow the rows kept.
        QCOMPARE(number.id(), Inspector(path).value("SELECT MAX(Id) FROM Entities").toLongLong());
        QVERIFY(number.id() > Inspector(path).value("SELECT MAX(Id) FROM Contacts").toLongLong());

        Inspector inspect(path);
        QCOMPARE(inspect.value("PRAGMA quick_check").toString(), QStringLiteral("ok"));
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM RelationshipTypes").toInt(), 14);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM EntityTypes").toInt(), 4);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM PhoneTypes").toInt(), 6);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM AddressTypes").toInt(), 3);
        if (kind == "foreign")
            QCOMPARE(inspect.value("SELECT COUNT(*) FROM Notes").toInt(), 0); // left alone
        // A replaced file is kept under a backup name, and the log names both.
        const QStringList backups = QDir(m_dir->path()).entryList({"context.v2.db.sqlite.backup-*"}, QDir::Files);
        QCOMPARE(backups.size() > 0, recreated && kind != "none" && kind != "empty");
        if (!backups.isEmpty()) {
            const QString backup = m_dir->filePath(backups.first());
            QVERIFY(log.containsPart(QtWarningMsg, "\"" + path + "\" -> \"" + backup + "\""));
        }
    }

    // A file of ours that lost tables is completed in place: every row stays, new ids follow them.
    void partialSchemaIsCompleted_data()
    {
        QTest::addColumn<QString>("dropped");
        QTest::newRow("statistics") << "Statistics";
        QTest::newRow("phone types") << "PhoneTypes";
        QTest::newRow("entities") << "Entities";
        QTest::newRow("links and relationships") << "EntitiesRelationships;DROP TABLE Relationships";
    }

    void partialSchemaIsCompleted()
    {
        QFETCH(QString, dropped);
        const QString path = file();
        qint64 lastId = 0;
        {
            ContextDatabase db(path);
            for (int i = 0; i < 5; ++i) {
                Contact c = contact(QString("F%1").arg(i), "Berg");
                PhoneNumber p = phone(QString("+49%1").arg(i));
                QVERIFY(db.insert(c, &Contact::staticMetaObject));
                QVERIFY(db.insert(p, &PhoneNumber::staticMetaObject));
                QVERIFY(link(db, c.id(), p.id()));
                lastId = p.id();
            }
        }
        {
            Inspector inspect(path);
            for (const QString& table : dropped.split(';'))
                QVERIFY(inspect.exec("DROP TABLE " + QString(table).remove("DROP TABLE ")));
            QCOMPARE(inspect.value("PRAGMA quick_check").toString(), QStringLiteral("ok"));
        }
        LogCapture log;
        ContextDatabase db(path);
        QVERIFY(!log.containsPart(QtWarningMsg, RecreateMessage));
        QCOMPARE(db.count("Contacts"), 5);
        QCOMPARE(db.count("PhoneNumbers"), 5);
        Contact berg;
        berg.setLastName("Berg");
        QCOMPARE(db.find(berg, &Contact::staticMetaObject, false).size(), 5);
        PhoneNumber next = phone("+4999");
        QVERIFY(db.insert(next, &PhoneNumber::staticMetaObject));
        QCOMPARE(next.id(), lastId + 1);
        QVERIFY(addCall(db, next.id(), QDateTime::currentDateTime()));
        Inspector inspect(path);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM PhoneTypes").toInt(), 6);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Entities").toInt(), 11);
        QVERIFY(QDir(m_dir->path()).entryList({"*.backup-*"}).isEmpty());
    }

    void schemaSeedsAndWriteAheadLog()
    {
        const QString path = file();
        ContextDatabase db(path);
        QVERIFY(db.initialize());
        Inspector inspect(path);
        QCOMPARE(inspect.value("SELECT seq FROM sqlite_sequence WHERE name='Entities'").toInt(), 0);
        QCOMPARE(inspect.value("SELECT seq FROM sqlite_sequence WHERE name='RelationshipTypes'").toInt(), 13);
        QCOMPARE(inspect.value("SELECT Type FROM PhoneTypes WHERE Id=4").toString(), QStringLiteral("Mobile"));
        QCOMPARE(inspect.value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    }

    // Lost sequence rows come back in the order a new file has them, not in a hash's.
    void sequenceSeedsKeepTheScriptOrder()
    {
        const QString path = file();
        {
            ContextDatabase db(path);
            QVERIFY(db.initialize());
        }
        const QString order = "SELECT name FROM sqlite_sequence ORDER BY rowid";
        {
            Inspector inspect(path);
            QCOMPARE(inspect.column(order).join(','),
                     QStringLiteral("Entities,EntityTypes,PhoneTypes,AddressTypes,RelationshipTypes"));
            QVERIFY(inspect.exec("DELETE FROM sqlite_sequence"));
            QVERIFY(inspect.exec("DROP TABLE Statistics"));
        }
        {
            ContextDatabase db(path);
            QVERIFY(db.initialize());
        }
        Inspector inspect(path);
        QCOMPARE(inspect.column(order).join(','),
                 QStringLiteral("Entities,EntityTypes,PhoneTypes,AddressTypes,RelationshipTypes"));
    }

    void removeClosesAndDeletes()
    {
        const QString path = file();
        ContextDatabase db(path);
        PhoneNumber number = phone("+49");
        QVERIFY(db.insert(number, &PhoneNumber::staticMetaObject));
        db.remove();
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(path + "-wal"));

        PhoneNumber another = phone("+48");
        QVERIFY(!db.insert(another, &PhoneNumber::staticMetaObject));
        QVERIFY(!db.update(number, &PhoneNumber::staticMetaObject));
        QVERIFY(db.find(number, &Contact::staticMetaObject, false).isEmpty());
        QCOMPARE(db.count<Statistic>(), -1);
        QVERIFY(!db.removeAll<Relationship>());
        QVERIFY(!db.commit());
        QVERIFY(!QFile::exists(path));

        QVERIFY(db.initialize());
        QCOMPARE(db.count("PhoneNumbers"), 0);
        QVERIFY(db.insert(another, &PhoneNumber::staticMetaObject));
        QCOMPARE(another.id(), qint64(1));
    }

    // A file has one owner in the process: initialize() and remove() through any object on it
    // (the same one, a second one, one opened through a link) act for every object on the file.
    // A batch they end after waiting for its turn is broken: its later writes are refused, its
    // commit() reports false and nothing of it stays. After a removal every object refuses calls,
    // with a warning, until initialize() runs again through any of them.
    void exclusiveCallsActForEveryObjectOnTheFile_data()
    {
        QTest::addColumn<QString>("exclusive");
        QTest::addColumn<QString>("through");
        for (const char* exclusive : {"initialize", "remove"}) {
            for (const char* through : {"the same object", "a second object", "a link"})
                QTest::newRow(qPrintable(QStringLiteral("%1 through %2").arg(exclusive, through))) << exclusive << through;
        }
    }

    void exclusiveCallsActForEveryObjectOnTheFile()
    {
        QFETCH(QString, exclusive);
        QFETCH(QString, through);
        const QString path = file();
        const QString linked = file("link.sqlite");
        QVERIFY(QFile::link(path, linked));
        ContextDatabase db(path);
        std::unique_ptr<ContextDatabase> second;
        if (through != "the same object")
            second.reset(new ContextDatabase(through == "a link" ? linked : path));
        ContextDatabase& other = second ? *second : db;
        // The exclusive call waits a moment for the batch's turn, then ends the batch.
        ContextDatabasePrivate::get(&other)->turnTimeoutMs = 100;

        QSemaphore batchOpen;
        QSemaphore goOn;
        bool firstWritten = false;
        int laterWritten = 0;
        bool committed = true;
        QScopedPointer<QThread> holder(QThread::create([&] {
            db.transaction();
            Contact ann = contact("Ann", "Batch");
            firstWritten = db.insert(ann, &Contact::staticMetaObject);
            batchOpen.release();
            goOn.acquire();
            for (const char* name : {"Bob", "Cid", "Dan"}) {
                Contact c = contact(name, "Batch");
                laterWritten += db.insert(c, &Contact::staticMetaObject) ? 1 : 0;
            }
            committed = db.commit();
        }));
        const auto join = qScopeGuard([&] {
            goOn.release();
            holder->wait();
        });
        holder->start();
        batchOpen.acquire();
        LogCapture log;
        if (exclusive == "initialize")
            QVERIFY(other.initialize());
        else
            other.remove();
        goOn.release();
        QVERIFY(holder->wait(120000));
        QVERIFY(firstWritten);
        QCOMPARE(laterWritten, 0);
        QVERIFY(!committed);

        if (exclusive == "remove") {
            QVERIFY(!QFile::exists(path));
            QVERIFY(!QFile::exists(path + "-wal"));
            QVERIFY(QFileInfo(linked).isSymLink());
            log.clear();
            QCOMPARE(db.count("Contacts"), -1);
            QCOMPARE(other.count("Contacts"), -1);
            PhoneNumber number = phone("+49");
            QVERIFY(!db.insert(number, &PhoneNumber::staticMetaObject));
            QVERIFY(!QFile::exists(path)); // no empty file without tables appears
            QCOMPARE(log.messages(QtWarningMsg).filter("removed").size(), 3);
            QVERIFY(other.initialize());
        }
        // Nothing of the broken batch stayed, and every object works on the file again.
        QCOMPARE(db.count("Contacts"), 0);
        QCOMPARE(other.count("Contacts"), 0);
        Contact eve = contact("Eve", "After");
        QVERIFY(db.insert(eve, &Contact::staticMetaObject));
        db.transaction();
        Contact fay = contact("Fay", "After");
        QVERIFY(db.insert(fay, &Contact::staticMetaObject));
        QVERIFY(db.commit());
        QCOMPARE(other.count("Contacts"), 2);
    }

    // Through a link, removal and moving a damaged file aside act on the file the link leads to,
    // with its write-ahead log; the link stays and leads to the new file.
    void linkedFileIsWhatIsRemovedOrMovedAside_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("remove") << "remove";
        QTest::newRow("move a damaged file aside") << "move aside";
    }

    void linkedFileIsWhatIsRemovedOrMovedAside()
    {
        QFETCH(QString, action);
        const QString real = file();
        const QString linked = file("link.sqlite");
        QVERIFY(QFile::link(real, linked));
        if (action == "remove") {
            ContextDatabase db(linked);
            Contact ann = contact("Ann", "Linked");
            QVERIFY(db.insert(ann, &Contact::staticMetaObject));
            QVERIFY(QFile::exists(real + "-wal"));
            db.remove();
            QVERIFY(!QFile::exists(real));
            QVERIFY(!QFile::exists(real + "-wal"));
            QVERIFY(!QFile::exists(real + "-shm"));
            QVERIFY(QFileInfo(linked).isSymLink());
            QVERIFY(db.initialize());
            QCOMPARE(db.count("Contacts"), 0);
        } else {
            writeFile(real, QByteArray(4096, 'x'));
            LogCapture log;
            ContextDatabase db(linked);
            QVERIFY(log.containsPart(QtWarningMsg, RecreateMessage));
            QCOMPARE(db.count("Contacts"), 0);
            const QStringList backups = QDir(m_dir->path()).entryList({"context.v2.db.sqlite.backup-*"});
            QCOMPARE(backups.size(), 1);
            QFile backup(m_dir->filePath(backups.first()));
            QVERIFY(backup.open(QIODevice::ReadOnly));
            QCOMPARE(backup.readAll(), QByteArray(4096, 'x'));
        }
        QVERIFY(QFileInfo(linked).isSymLink());
        QVERIFY(QFileInfo(real).isFile());
        QVERIFY(!QFileInfo(real).isSymLink());
    }

    // A file is moved aside only when the start-up check finds it damaged. One that SQLite merely
    // cannot open now is left as it is, with every row: the warning names its path and the reason,
    // every call fails, and a later start-up that can open it finds it whole. A legal path longer
    // than SQLite takes is opened by a shorter name for the same file.
    void onlyADamagedFileIsMovedAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("movedAside");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("reason");
        QTest::newRow("path over SQLite's length limit") << "long path" << false << true << QString();
        QTest::newRow("short link to a path over the limit") << "long link" << false << true << QString();
        QTest::newRow("no free file descriptor") << "no descriptor" << false << false << "unable to open database file";
        QTest::newRow("garbage") << "garbage" << true << true << "the start-up check found it damaged";
        QTest::newRow("tables of another program") << "foreign" << true << true << "the start-up check found it damaged";
    }

    void onlyADamagedFileIsMovedAside()
    {
        QFETCH(QString, kind);
        QFETCH(bool, movedAside);
        QFETCH(bool, opens);
        QFETCH(QString, reason);
        QString folder = m_dir->path();
        if (kind == "long path" || kind == "long link") {
            // A legal path of about 600 bytes: the file is made through a short one, then moved there.
            while (QFile::encodeName(folder).size() < 600) {
                folder += QLatin1Char('/') + QString(60, QLatin1Char('d'));
                QVERIFY(QDir().mkdir(folder));
            }
        }
        const QString target = folder + QStringLiteral("/context.v2.db.sqlite");
        QString path = target;
        QByteArray original;
        if (kind == "garbage") {
            original = QByteArray(5000, 'x');
            writeFile(path, original);
        } else if (kind == "foreign") {
            Inspector(path).exec("CREATE TABLE Contacts (Text TEXT)");
        } else {
            original = validDatabaseWithData(file("short.sqlite"));
            QVERIFY(::rename(QFile::encodeName(file("short.sqlite")).constData(), QFile::encodeName(target).constData()) == 0);
            if (kind == "long link") {
                path = file("link.sqlite");
                QVERIFY(QFile::link(target, path));
            }
        }

        QStringList warnings;
        if (kind == "no descriptor") {
            // SQLite's own open fails as it does when the process has no descriptor left. (Taking
            // every descriptor would also take the sanitizers' own, which they need to run.)
            sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
            QVERIFY(vfs && vfs->xSetSystemCall);
            QCOMPARE(vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openWithoutDescriptor)),
                     SQLITE_OK);
            LogCapture log;
            ContextDatabase db(path);
            const int countWithout = db.count("Contacts");
            const bool startedWithout = db.initialize();
            warnings = log.messages(QtWarningMsg);
            vfs->xSetSystemCall(vfs, "open", nullptr);
            QCOMPARE(countWithout, -1);
            QVERIFY(!startedWithout);
            // Once a descriptor is free again, the same object opens the file with its row.
            QVERIFY(db.initialize());
            QCOMPARE(db.count("Contacts"), 1);
        } else {
            LogCapture log;
            ContextDatabase db(path);
            warnings = log.messages(QtWarningMsg);
            if (movedAside) {
                QCOMPARE(db.count("Contacts"), 0);
                QVERIFY(log.containsPart(QtWarningMsg, RecreateMessage));
            } else if (opens) {
                // Every row is there, and the file takes writes and reads from any thread.
                QCOMPARE(db.count("Contacts"), 1);
                Contact ann = contact("Ann", "Late");
                QVERIFY(db.insert(ann, &Contact::staticMetaObject));
                int fromThread = -1;
                std::thread reader([&] { fromThread = db.count("Contacts"); });
                reader.join();
                QCOMPARE(fromThread, 2);
                QVERIFY(db.initialize());
                QCOMPARE(db.count("Contacts"), 2);
            } else {
                QCOMPARE(db.count("Contacts"), -1);
                Contact ann = contact("Ann", "Late");
                QVERIFY(!db.insert(ann, &Contact::staticMetaObject));
                QVERIFY(!db.initialize());
            }
        }
        const QString warning = warnings.filter("Failed to open context database").value(0);
        if (reason.isEmpty()) {
            QVERIFY2(warning.isEmpty(), qPrintable(warning));
        } else {
            QVERIFY2(warning.contains(path), qPrintable(warnings.join('\n')));
            QVERIFY2(warning.contains(reason), qPrintable(warning));
            QCOMPARE(warning.contains("Re-creating the database..."), movedAside);
        }

        const QStringList backups = QDir(folder).entryList({"context.v2.db.sqlite.backup-*"}, QDir::Files);
        QCOMPARE(backups.size(), movedAside ? 1 : 0);
        QFile kept(movedAside ? folder + '/' + backups.value(0) : target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // (The start-up once a descriptor was free may have touched the file.)
        if (!original.isEmpty() && kind != "no descriptor" && !opens)
            QCOMPARE(kept.readAll(), original);
        if (opens && !movedAside) {
            // What was written through the short name is in the file itself.
            kept.close();
            QVERIFY(::rename(QFile::encodeName(target).constData(), QFile::encodeName(file("check.sqlite")).constData()) == 0);
            QCOMPARE(Inspector(file("check.sqlite")).value("SELECT COUNT(*) FROM Contacts").toInt(), 2);
        }
    }

    // Only a file (or nothing) at the path is the library's: anything else is left as it is and
    // every call fails with a warning. Connections that cannot open are closed without Qt's
    // warning about a connection still in use.
    void pathThatIsNotAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("usable");
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("named pipe") << "fifo" << false;
        QTest::newRow("link to a folder") << "link to folder" << false;
        QTest::newRow("missing folder") << "missing folder" << false;
        QTest::newRow("link to a file") << "link to file" << true;
    }

    void pathThatIsNotAFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, usable);
        QString path = file();
        const QString target = file("target");
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
            writeFile(path + "/kept", "x");
        } else if (kind == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "link to folder") {
            QVERIFY(QDir().mkpath(target));
            QVERIFY(QFile::link(target, path));
        } else if (kind == "link to file") {
            validDatabaseWithData(target);
            QVERIFY(QFile::link(target, path));
        } else {
            path = file("missing/context.v2.db.sqlite");
        }
        const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

        {
            LogCapture log;
            ContextDatabase db(path);
            PhoneNumber number = phone("+49301234");
            QCOMPARE(db.insert(number, &PhoneNumber::staticMetaObject), usable);
            QCOMPARE(db.count("Contacts"), usable ? 1 : -1);
            QCOMPARE(db.find(number, &PhoneNumber::staticMetaObject, false).size(), usable ? 1 : 0);
            db.transaction();
            QCOMPARE(db.commit(), usable);
            if (kind == "folder" || kind == "fifo" || kind == "link to folder") {
                QVERIFY(!db.initialize());
                QVERIFY(log.containsPart(QtWarningMsg, "is not a file; it is left alone:"));
                // One warning for each refused call.
                QCOMPARE(log.messages(QtWarningMsg).filter("nothing is read or written").size(), 5);
                QVERIFY(!log.containsPart(QtWarningMsg, RecreateMessage));
                db.remove();
            }
            QVERIFY2(!log.containsPart(QtWarningMsg, "still in use"), qPrintable(log.messages().join('\n')));
        }

        // Nothing was moved aside, replaced or created.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
        const QFileInfo info(path);
        if (kind == "folder") {
            QVERIFY(info.isDir());
            QVERIFY(QFile::exists(path + "/kept"));
            QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"kept"});
        } else if (kind == "fifo") {
            struct stat status;
            QCOMPARE(stat(QFile::encodeName(path).constData(), &status), 0);
            QVERIFY(S_ISFIFO(status.st_mode));
        } else if (kind == "link to folder") {
            QVERIFY(info.isSymLink());
            QVERIFY(QDir(target).isEmpty());
        } else if (kind == "missing folder") {
            QVERIFY(!QFileInfo::exists(info.path()));
        }
    }

    void defaultPathAndOutdatedFile_data()
    {
        QTest::addColumn<bool>("outdatedFile");
        QTest::newRow("first version's file beside it") << true;
        QTest::newRow("no other file") << false;
    }

    // The first version's file goes, and the host is told which and why: a warning with the fixed
    // phrase and the path. Without such a file the start-up is quiet.
    void defaultPathAndOutdatedFile()
    {
        QFETCH(bool, outdatedFile);
        TempPlatformRoot root;
        const QString outdated = outdatedFile ? root.writeFile("/mnt/share/speech/context.db.sqlite", "old")
                                              : root.path("/mnt/share/speech/context.db.sqlite");
        LogCapture log;
        {
            ContextDatabase db;
            QCOMPARE(db.path(), root.path("/mnt/share/speech/context.v2.db.sqlite"));
            QCOMPARE(ContextDatabase::defaultPath(), db.path());
            QCOMPARE(db.count("Entities"), 0);
        }
        QVERIFY(!QFile::exists(outdated));
        QVERIFY(QFile::exists(root.path("/mnt/share/speech/context.v2.db.sqlite")));
        const QStringList warnings = log.texts(QtWarningMsg).filter("Removing outdated context database file:");
        if (!outdatedFile) {
            QVERIFY2(log.texts(QtWarningMsg).isEmpty(), qPrintable(log.texts(QtWarningMsg).join('\n')));
            return;
        }
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(outdated), qPrintable(warnings.first()));
        QVERIFY2(warnings.first().contains("first database version"), qPrintable(warnings.first()));
    }

    void readOnlyFolder_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("existing file") << true;
    }

    void readOnlyFolder()
    {
        // Root ignores permissions, so the scenario runs in a child that gives up its rights.
        QFETCH(bool, existing);
        const QString folder = m_dir->filePath("locked");
        const QString path = folder + "/context.v2.db.sqlite";
        QVERIFY(QDir().mkpath(folder));
        QByteArray original;
        if (existing)
            original = validDatabaseWithData(path);
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(m_dir->path(), readOnly));
        QVERIFY(QFile::setPermissions(folder, readOnly));
        if (existing)
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

        const ChildResult child = runInChildProcess(
            openInReadOnlyFolder, {folder, path, existing ? QStringLiteral("existing") : QStringLiteral("new")});
        QFile::setPermissions(m_dir->path(), readOnly | QFile::WriteOwner);
        QFile::setPermissions(folder, readOnly | QFile::WriteOwner);
        QVERIFY2(child.exited, child.stdErr.constData());
        QVERIFY2(child.exitCode == 0, qPrintable(QString::number(child.exitCode) + child.stdErr));
        // Nothing was lost.
        if (existing) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), original);
        } else {
            QVERIFY(!QFile::exists(path));
        }
    }

    // Files written before the cascade keys were typed keep their rows and get usable cascades.
    void cascadeKeysAreTypedKeepingRows()
    {
        const QString path = file();
        {
            Inspector inspect(path);
            QFile script(":/import");
            QVERIFY(script.open(QIODevice::ReadOnly | QIODevice::Text));
            for (const QByteArray& line : script.readAll().split('\n')) {
                if (!line.trimmed().isEmpty())
                    QVERIFY2(inspect.exec(QString::fromUtf8(line)), line.constData());
            }
            QVERIFY(inspect.exec("INSERT INTO Entities (Id, Type) VALUES (1, 4), (2, 2)"));
            QVERIFY(inspect.exec("INSERT INTO PhoneNumbers VALUES (1, 'a1', '+49', 4)"));
            QVERIFY(inspect.exec("INSERT INTO Contacts (Id, SourceDevicesBluetoothAddresses, FirstName) VALUES (2, 'a1', 'Ann')"));
            QVERIFY(inspect.exec("INSERT INTO EntitiesRelationships VALUES (2, 1)"));
            QVERIFY(inspect.exec("INSERT INTO Statistics (Id, Rejected, LastAccess) VALUES (1, 0, '2024-01-01T08:00:00.000')"));
            QCOMPARE(inspect.value("SELECT type FROM pragma_table_info('Statistics') WHERE name='Id'").toString(), QString());
        }
        ContextDatabase db(path);
        Inspector inspect(path);
        for (const char* table : {"Relationships", "PhoneNumbers", "Contacts", "Addresses", "Emails", "Statistics", "EntitiesRelationships"})
            QCOMPARE(inspect.value(QString("SELECT type FROM pragma_table_info('%1') WHERE name='Id'").arg(table)).toString(), QStringLiteral("INT"));
        QCOMPARE(db.count("Statistics"), 1);
        Contact ann;
        ann.setId(2);
        QCOMPARE(db.find(ann, &PhoneNumber::staticMetaObject, false).size(), 1);
        QCOMPARE(inspect.value("PRAGMA foreign_key_check").isValid(), false);
        // Deleting an entity reaches its rows through the key indexes, not by reading every row.
        QVERIFY(inspect.exec("PRAGMA foreign_keys=ON"));
        const QStringList plan = inspect.column("EXPLAIN QUERY PLAN DELETE FROM Entities WHERE Id=1", 3);
        for (const QString& step : plan)
            QVERIFY2(!step.startsWith("SCAN"), qPrintable(plan.join(" | ")));
        PhoneNumber number;
        number.setId(1);
        number.setType(EntityType_PhoneNumber);
        QVERIFY(db.remove(number, &PhoneNumber::staticMetaObject));
        QCOMPARE(db.count("Statistics"), 0);
        QCOMPARE(db.count("EntitiesRelationships"), 0);
        QCOMPARE(db.count("Contacts"), 1);
    }
};

KOV_TEST_MAIN(TestContextDatabaseStartUp)
#include "tst_contextdatabasestartup.moc"
