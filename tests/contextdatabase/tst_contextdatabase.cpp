#include "contextdatabase/contact.h"
#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/relationship.h"
#include "contextdatabase/sqlquerybuilder.h"
#include "contextdatabase/statistic.h"
#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/contextstatements_p.h"
#include "childprocess.h"
#include "logcapture.h"
#include "tempplatformroot.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include <QtTest>

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using Rows = QList<QMap<QString, QVariant>>;

namespace {

const char* const RecreateMessage = "Failed to open context database. Re-creating the database...";

// Reads a file with a connection of its own, as another program would.
class Inspector
{
public:
    explicit Inspector(const QString& path)
        : m_name(QStringLiteral("inspector-%1").arg(++s_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~Inspector()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QVariant value(const QString& sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (!query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }
    // The first value of a statement with one value bound, as Qt's driver binds it.
    QVariant value(const QString& sql, const QVariant& bound) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.prepare(sql);
        query.addBindValue(bound);
        if (!query.exec() || !query.next())
            return QVariant();
        return query.value(0);
    }
    QStringList column(const QString& sql, int index = 0) const
    {
        QStringList values;
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (query.exec(sql)) {
            while (query.next())
                values.append(query.value(index).toString());
        }
        return values;
    }
    bool exec(const QString& sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        return query.exec(sql);
    }

private:
    static int s_serial;
    QString m_name;
};
int Inspector::s_serial = 0;

PhoneNumber phone(const QString& number, int type = 4, const QString& addresses = "a1b2c3d4e5f6")
{
    PhoneNumber entity(number);
    entity.setPhoneType(type);
    entity.setSourceDevicesBluetoothAddresses(addresses);
    return entity;
}

Contact contact(const QString& first, const QString& last, const QString& addresses = "a1b2c3d4e5f6")
{
    Contact entity;
    entity.setFirstName(first);
    entity.setLastName(last);
    entity.setSourceDevicesBluetoothAddresses(addresses);
    return entity;
}

bool link(ContextDatabase& db, qint64 parent, qint64 child)
{
    EntityRelationship relation;
    relation.setId(parent);
    relation.setChildId(child);
    return db.insert(relation, &EntityRelationship::staticMetaObject);
}

bool addCall(ContextDatabase& db, qint64 numberId, const QDateTime& when)
{
    Statistic statistic;
    statistic.setId(numberId);
    statistic.setLastAccess(when);
    return db.insert(statistic, &Statistic::staticMetaObject);
}

QByteArray validDatabaseWithData(const QString& path)
{
    {
        ContextDatabase db(path);
        Contact c = contact("Ann", "Berg");
        db.insert(c, &Contact::staticMetaObject);
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// SQLite's open of a file while the process has no free descriptor.
int openWithoutDescriptor(const char*, int, ...)
{
    errno = EMFILE;
    return -1;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Keeps every core busy with spinning threads while it lives, as a loaded machine would.
class CpuHogs
{
public:
    CpuHogs()
    {
        for (int i = 0; i < std::max(2, QThread::idealThreadCount()); ++i) {
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~CpuHogs()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Tests of the writers' order let a writer wait for its turn as long as a loaded machine may need
// to hand turns on; a writer that waits for a turn that never comes is still refused, only later.
void waitForTurnsPatiently(ContextDatabase& db)
{
    ContextDatabasePrivate::get(&db)->writerTurn.timeoutMs = 60000;
}

// Rows of one column "where": a database file, and a memory database.
void fileAndMemoryRows()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("file") << "file";
    QTest::newRow("memory") << "memory";
}

int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

// Runs `job` on a thread that Qt did not start and waits until that thread has ended.
void runOnPlainThread(const QString& kind, const std::function<void()>& job)
{
    if (kind == QLatin1String("std::thread")) {
        std::thread(job).join();
        return;
    }
    pthread_t thread;
    auto* argument = new std::function<void()>(job);
    QCOMPARE(pthread_create(
                 &thread, nullptr,
                 [](void* data) -> void* {
                     std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
                     (*f)();
                     return nullptr;
                 },
                 argument),
             0);
    QCOMPARE(pthread_join(thread, nullptr), 0);
}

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
    if (db.initialize())
        return 2;
    if (!existing && db.count("Entities") != -1)
        return 3;
    if (existing) {
        // Still readable, and the log says how it was opened.
        Contact berg;
        berg.setLastName("Berg");
        if (db.count("Contacts") != 1 || db.find(berg, &Contact::staticMetaObject, false).size() != 1)
            return 5;
        if (!log.containsPart(QtWarningMsg, "opened it for reading only"))
            return 6;
    }
    if (log.containsPart(QtDebugMsg, "Failed to populate the database:"))
        return 4; // an unreadable file is not a file without schema
    db.remove();
    return 0;
}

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
        direct = ContextStatements::directHandle(own) != nullptr;
        reason = ContextStatements::foreignSqlite(own.driver());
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

class TestContextDatabase : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QString file(const QString& name = "context.v2.db.sqlite") const { return m_dir->filePath(name); }

private slots:
    void init() { m_dir.reset(new QTemporaryDir); }
    void cleanup() { m_dir.reset(); }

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
        QVERIFY(!log.containsPart(QtDebugMsg, "Failed to populate the database:"));

        QCOMPARE(db.count("Contacts"), contactsKept);
        PhoneNumber number = phone("+49301234");
        QVERIFY(db.insert(number, &PhoneNumber::staticMetaObject));
        QCOMPARE(number.id(), qint64(contactsKept + 1));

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

    void insertWritesEntityThenClassRow()
    {
        const QString path = file();
        ContextDatabase db(path);
        PhoneNumber number = phone("+49 30 1234");
        QVERIFY(db.insert(number, &PhoneNumber::staticMetaObject));
        QCOMPARE(number.id(), qint64(1));
        PhoneNumber second = phone("+49 30 9999");
        QVERIFY(db.insert(second, &PhoneNumber::staticMetaObject));
        QCOMPARE(second.id(), qint64(2));

        Inspector inspect(path);
        QCOMPARE(inspect.value("SELECT Type FROM Entities WHERE Id=1").toInt(), 4);
        QCOMPARE(inspect.value("SELECT PhoneNumber FROM PhoneNumbers WHERE Id=1").toString(), QStringLiteral("+49 30 1234"));

        // With an id, only the class's own level is written.
        number.setPhoneType(2);
        QVERIFY(db.update(number, &PhoneNumber::staticMetaObject));
        QCOMPARE(inspect.value("SELECT PhoneType FROM PhoneNumbers WHERE Id=1").toInt(), 2);
        number.setPhoneNumber("+1");
        QVERIFY(db.replace(number, &PhoneNumber::staticMetaObject));
        QCOMPARE(inspect.value("SELECT PhoneNumber FROM PhoneNumbers WHERE Id=1").toString(), QStringLiteral("+1"));
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Entities").toInt(), 2);
    }

    void failedInsertLeavesNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("empty phone number") << "number";
        QTest::newRow("empty bluetooth addresses") << "addresses";
        QTest::newRow("phone type 0") << "type";
        QTest::newRow("statistic without time") << "statistic";
        QTest::newRow("link to a missing entity") << "link";
    }

    void failedInsertLeavesNothing()
    {
        QFETCH(QString, what);
        const QString path = file();
        ContextDatabase db(path);
        PhoneNumber kept = phone("+4930");
        QVERIFY(db.insert(kept, &PhoneNumber::staticMetaObject));

        // Inside the caller's batch: the failed entity leaves no trace, the batch survives.
        db.transaction();
        PhoneNumber before = phone("+4940");
        QVERIFY(db.insert(before, &PhoneNumber::staticMetaObject));
        bool ok = true;
        if (what == "number" || what == "addresses" || what == "type") {
            PhoneNumber bad = phone(what == "number" ? "" : "+4950", what == "type" ? 0 : 4,
                                    what == "addresses" ? "" : "a1");
            ok = db.insert(bad, &PhoneNumber::staticMetaObject);
            QCOMPARE(bad.id(), qint64(0));
        } else if (what == "statistic") {
            ok = addCall(db, kept.id(), QDateTime());
        } else {
            ok = link(db, kept.id(), 999);
        }
        QVERIFY(!ok);
        PhoneNumber after = phone("+4960");
        QVERIFY(db.insert(after, &PhoneNumber::staticMetaObject));
        QVERIFY(db.commit());

        Inspector inspect(path);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Entities").toInt(), 3);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM PhoneNumbers").toInt(), 3);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Entities WHERE Id NOT IN (SELECT Id FROM PhoneNumbers)").toInt(), 0);
        QCOMPARE(after.id(), before.id() + 1);
    }

    // A refused write logs the driver's error text, and an insert also the values it bound, the
    // same whether the statement was prepared just now or kept from an earlier write.
    void failedWritesLogErrorAndValues_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("bound");
        QTest::newRow("new number without text")
            << "insert" << "\"NOT NULL constraint failed: PhoneNumbers.PhoneNumber Unable to fetch row\""
            << "QMap((\":id\", QVariant(qlonglong, 2))(\":phoneNumber\", QVariant(Invalid))(\":phoneType\", "
               "QVariant(int, 4))(\":sourceDevicesBluetoothAddresses\", QVariant(QString, \"a1\")))";
        QTest::newRow("statistic without time")
            << "statistic" << "\"NOT NULL constraint failed: Statistics.LastAccess Unable to fetch row\""
            << "QMap((\":id\", QVariant(qlonglong, 1))(\":lastAccess\", QVariant(Invalid))(\":rejected\", "
               "QVariant(bool, false)))";
        QTest::newRow("link to a missing entity")
            << "link" << "\"FOREIGN KEY constraint failed Unable to fetch row\""
            << "QMap((\":childId\", QVariant(qlonglong, 999))(\":id\", QVariant(qlonglong, 1)))";
        QTest::newRow("update to type 0") << "update"
                                          << "\"NOT NULL constraint failed: PhoneNumbers.PhoneType Unable to fetch row\""
                                          << QString();
    }

    void failedWritesLogErrorAndValues()
    {
        QFETCH(QString, what);
        QFETCH(QString, error);
        QFETCH(QString, bound);
        ContextDatabase db(":memory:");
        PhoneNumber kept = phone("+4930");
        QVERIFY(db.insert(kept, &PhoneNumber::staticMetaObject));
        QVERIFY(addCall(db, kept.id(), QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC)));
        QVERIFY(link(db, kept.id(), kept.id()));
        for (int round = 0; round < 2; ++round) {
            LogCapture log;
            bool ok = true;
            if (what == "insert") {
                PhoneNumber bad = phone("", 4, "a1");
                ok = db.insert(bad, &PhoneNumber::staticMetaObject);
            } else if (what == "statistic") {
                ok = addCall(db, kept.id(), QDateTime());
            } else if (what == "link") {
                ok = link(db, kept.id(), 999);
            } else {
                PhoneNumber changed = kept;
                changed.setPhoneType(0);
                ok = db.update(changed, &PhoneNumber::staticMetaObject);
            }
            QVERIFY(!ok);
            const QStringList messages = log.messages(QtDebugMsg);
            QCOMPARE(messages.size(), bound.isEmpty() ? 1 : 2);
            QVERIFY2(messages.at(0).endsWith(QLatin1Char(' ') + error), qPrintable(messages.at(0)));
            if (!bound.isEmpty())
                QVERIFY2(messages.at(1).endsWith(QLatin1Char(' ') + bound), qPrintable(messages.at(1)));
        }
        QCOMPARE(db.count("Entities"), 1);
    }

    // Every thread's connection checks references at once, also in its first transaction.
    void danglingLinkFailsAtOnceOnAnyThread()
    {
        const QString path = file();
        ContextDatabase db(path);
        bool linked = true;
        bool committed = false;
        qint64 numberId = 0;
        QScopedPointer<QThread> worker(QThread::create([&] {
            db.transaction();
            PhoneNumber number = phone("+4930");
            db.insert(number, &PhoneNumber::staticMetaObject);
            numberId = number.id();
            linked = link(db, number.id(), 999);
            committed = db.commit();
        }));
        worker->start();
        QVERIFY(worker->wait(30000));
        QVERIFY(!linked);
        QVERIFY(committed);
        QVERIFY(numberId != 0);
        Inspector inspect(path);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM PhoneNumbers").toInt(), 1);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM EntitiesRelationships").toInt(), 0);
    }

    void cascadeDeleteRemovesRowsAndLinksBothWays()
    {
        const QString path = file();
        ContextDatabase db(path);
        Contact ann = contact("Ann", "Berg");
        Contact bob = contact("Bob", "Berg");
        PhoneNumber annMobile = phone("+491");
        PhoneNumber shared = phone("+492");
        for (Contact* c : {&ann, &bob})
            QVERIFY(db.insert(*c, &Contact::staticMetaObject));
        for (PhoneNumber* p : {&annMobile, &shared})
            QVERIFY(db.insert(*p, &PhoneNumber::staticMetaObject));
        QVERIFY(link(db, ann.id(), annMobile.id()));
        QVERIFY(link(db, shared.id(), ann.id())); // the other direction
        QVERIFY(link(db, bob.id(), shared.id()));
        Relationship relationship(ann.id(), RelationshipType_Sister);
        QVERIFY(db.insert(relationship, &Relationship::staticMetaObject));
        QVERIFY(addCall(db, annMobile.id(), QDateTime::currentDateTime()));

        QVERIFY(db.remove(ann, &Contact::staticMetaObject));

        Inspector inspect(path);
        QCOMPARE(inspect.value(QString("SELECT COUNT(*) FROM Entities WHERE Id=%1").arg(ann.id())).toInt(), 0);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Contacts").toInt(), 1);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Relationships").toInt(), 0);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM EntitiesRelationships").toInt(), 1); // bob's link
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Statistics").toInt(), 1);           // the number's own

        QVERIFY(db.remove(annMobile, &PhoneNumber::staticMetaObject));
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Statistics").toInt(), 0);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM PhoneNumbers").toInt(), 1);

        // A data-only entity is removed by its values.
        EntityRelationship bobLink;
        bobLink.setId(bob.id());
        bobLink.setChildId(shared.id());
        QVERIFY(db.remove(bobLink, &EntityRelationship::staticMetaObject));
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM EntitiesRelationships").toInt(), 0);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Contacts").toInt(), 1);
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

    void findByLinkAndStatistics()
    {
        ContextDatabase db(file());
        Contact ann = contact("Ann", "Berg");
        Contact bob = contact("Bob", "Lund");
        PhoneNumber first = phone("+491");
        PhoneNumber second = phone("+492", 3);
        QVERIFY(db.insert(ann, &Contact::staticMetaObject));
        QVERIFY(db.insert(bob, &Contact::staticMetaObject));
        QVERIFY(db.insert(first, &PhoneNumber::staticMetaObject));
        QVERIFY(db.insert(second, &PhoneNumber::staticMetaObject));
        QVERIFY(link(db, ann.id(), first.id()));
        QVERIFY(link(db, second.id(), ann.id()));
        QVERIFY(link(db, bob.id(), second.id()));

        const Rows annNumbers = db.find(ann, &PhoneNumber::staticMetaObject, false);
        QCOMPARE(annNumbers.size(), 2);
        QSet<qint64> ids;
        for (const auto& row : annNumbers)
            ids.insert(PhoneNumber(row).id());
        QCOMPARE(ids, (QSet<qint64>{first.id(), second.id()}));

        PhoneNumber example("+492");
        const Rows owners = db.find(example, &Contact::staticMetaObject, false);
        QCOMPARE(owners.size(), 2);

        Contact byName;
        byName.setLastName("Lund");
        const Rows lund = db.find(byName, &Contact::staticMetaObject, false);
        QCOMPARE(lund.size(), 1);
        const Contact found(lund.first());
        QCOMPARE(found.id(), bob.id());
        QCOMPARE(found.firstName(), QStringLiteral("Bob"));
        QCOMPARE(found.sourceDevicesBluetoothAddresses(), QStringLiteral("a1b2c3d4e5f6"));
        QVERIFY(found.name().isEmpty());
        QVERIFY(lund.first().contains("sourcedevicesbluetoothaddresses"));

        const QDateTime when(QDate(2024, 3, 4), QTime(5, 6, 7, 89));
        QVERIFY(addCall(db, first.id(), when));
        QVERIFY(addCall(db, first.id(), when.addSecs(60)));
        Statistic calls;
        calls.setId(first.id());
        QCOMPARE(db.find(calls, &Statistic::staticMetaObject, false).size(), 2);
        calls.setLastAccess(when);
        const Rows exact = db.find(calls, &Statistic::staticMetaObject, false);
        QCOMPARE(exact.size(), 1);
        QCOMPARE(Statistic(exact.first()).lastAccess(), when);
        QCOMPARE(db.find(first, &Statistic::staticMetaObject, false).size(), 2);

        Contact nobody;
        nobody.setLastName("Nobody");
        QVERIFY(db.find(nobody, &Contact::staticMetaObject, false).isEmpty());
    }

    void emptyStringsCountMatchesEmptyColumns()
    {
        ContextDatabase db(":memory:");
        Contact withoutName = contact("Ann", "Berg");
        Contact withName = contact("Ann", "Berg");
        withName.setName("Ann Berg");
        QVERIFY(db.insert(withoutName, &Contact::staticMetaObject));
        QVERIFY(db.insert(withName, &Contact::staticMetaObject));
        Contact example;
        example.setLastName("Berg");
        example.setName(QStringLiteral(""));
        QCOMPARE(db.find(example, &Contact::staticMetaObject, false).size(), 2);
        const Rows rows = db.find(example, &Contact::staticMetaObject, true);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(Contact(rows.first()).id(), withoutName.id());
    }

    void quotesAndSqlTextAreData()
    {
        const QString path = file();
        ContextDatabase db(path);
        const QString hostile = "Robert'); DROP TABLE Contacts; --";
        Contact c = contact(hostile, "O'Brien \"Jr\"");
        QVERIFY(db.insert(c, &Contact::staticMetaObject));
        Contact example;
        example.setFirstName(hostile);
        example.setLastName("O'Brien \"Jr\"");
        const Rows rows = db.find(example, &Contact::staticMetaObject, false);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(Contact(rows.first()).firstName(), hostile);
        QCOMPARE(db.count("Contacts"), 1);
    }

    void textsKeepTheirCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("Anna Berg");
        QTest::newRow("latin") << QString::fromUtf8("J\xc3\xbcrgen");
        QTest::newRow("cjk") << QString::fromUtf8("\xe5\xbc\xa0\xe4\xbc\x9f");
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xf0\x9f\x98\x80 Smile");
        QTest::newRow("lone surrogate") << QStringLiteral("Ann") + QChar(0xD800) + QStringLiteral("a");
        QTest::newRow("controls") << QStringLiteral("A\tB\x7f");
        QTest::newRow("nul inside") << QStringLiteral("A") + QChar(0) + QStringLiteral("B");
        QTest::newRow("long ascii") << QString(300, QLatin1Char('x'));
        QTest::newRow("long, last not ascii") << QString(300, QLatin1Char('x')) + QChar(0xE9);
    }

    // Text is stored as SQLite makes UTF-8 of it, found by itself and read back as another program
    // reading the file reads it, whatever its characters.
    void textsKeepTheirCharacters()
    {
        QFETCH(QString, text);
        const QString path = file();
        ContextDatabase db(path);
        Contact stored = contact(text, QStringLiteral("Berg"));
        QVERIFY(db.insert(stored, &Contact::staticMetaObject));
        Inspector inspect(path);
        QCOMPARE(inspect.value("SELECT hex(FirstName) FROM Contacts").toString(),
                 inspect.value("SELECT hex(?)", text).toString());
        Contact example;
        example.setFirstName(text);
        example.setLastName(QStringLiteral("Berg"));
        const Rows rows = db.find(example, &Contact::staticMetaObject, false);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(Contact(rows.first()).firstName(), inspect.value("SELECT FirstName FROM Contacts").toString());
        QCOMPARE(db.count(example, &Contact::staticMetaObject, false), 1);
    }

    void tableAndColumnNamesAreChecked_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("sql in the table name") << "Contacts; DROP TABLE Entities" << "Id";
        QTest::newRow("not an entity table") << "EntityTypes" << "Id";
        QTest::newRow("sqlite's own table") << "sqlite_master" << "name";
        QTest::newRow("sql in the column name") << "Statistics" << "LastAccess) OR 1=1; --";
        QTest::newRow("column of another table") << "Statistics" << "PhoneNumber";
    }

    void tableAndColumnNamesAreChecked()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        const QString path = file();
        ContextDatabase db(path);
        PhoneNumber number = phone("+49");
        QVERIFY(db.insert(number, &PhoneNumber::staticMetaObject));
        QVERIFY(addCall(db, number.id(), QDateTime::currentDateTime()));
        LogCapture log;
        if (column == "Id") {
            QCOMPARE(db.count(table), -1);
            QVERIFY(!db.removeAll(table));
        }
        QVERIFY(!db.removeFirst(table, column, 1));
        QVERIFY(log.count(QtWarningMsg) >= 1);
        Inspector inspect(path);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Entities").toInt(), 1);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM EntityTypes").toInt(), 4);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Statistics").toInt(), 1);
    }

    void countRemoveAllAndPurge()
    {
        ContextDatabase db(file());
        QCOMPARE(db.count(QString()), -1);
        QCOMPARE(db.count<Statistic>(), 0);
        PhoneNumber number = phone("+49");
        QVERIFY(db.insert(number, &PhoneNumber::staticMetaObject));

        const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
        db.transaction();
        for (int i = 0; i < 10; ++i)
            QVERIFY(addCall(db, number.id(), base.addSecs(i)));
        QVERIFY(db.commit());
        QCOMPARE(db.count<Statistic>(), 10);
        QVERIFY(!db.removeFirst<Statistic>(0));
        QCOMPARE(db.count<Statistic>(), 10);
        QVERIFY(db.removeFirst<Statistic>(3));
        QCOMPARE(db.count<Statistic>(), 7);
        Statistic oldest;
        oldest.setId(number.id());
        oldest.setLastAccess(base.addSecs(3));
        QCOMPARE(db.find(oldest, &Statistic::staticMetaObject, false).size(), 1); // the 4th oldest is kept

        Relationship relationship(number.id(), RelationshipType_Office);
        QVERIFY(db.insert(relationship, &Relationship::staticMetaObject));
        QVERIFY(db.removeAll<Relationship>());
        QCOMPARE(db.count("RELATIONSHIPS"), 0);
    }

    void purgeTakesTiesTogether()
    {
        ContextDatabase db(":memory:");
        const QDateTime when(QDate(2024, 1, 1), QTime(8, 0));
        db.transaction();
        for (int i = 0; i < 50; ++i) {
            PhoneNumber number = phone(QString("+49%1").arg(i));
            QVERIFY(db.insert(number, &PhoneNumber::staticMetaObject));
            QVERIFY(addCall(db, number.id(), when));
        }
        QVERIFY(db.commit());
        QCOMPARE(db.count<Statistic>(), 50);
        QVERIFY(db.removeFirst<Statistic>(1));
        QCOMPARE(db.count<Statistic>(), 0);
    }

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
        ContextDatabasePrivate::get(&other)->writerTurn.timeoutMs = 100;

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

    void defaultPathAndOutdatedFile()
    {
        TempPlatformRoot root;
        const QString outdated = root.writeFile("/mnt/share/speech/context.db.sqlite", "old");
        LogCapture log;
        {
            ContextDatabase db;
            QCOMPARE(db.path(), root.path("/mnt/share/speech/context.v2.db.sqlite"));
            QCOMPARE(ContextDatabase::defaultPath(), db.path());
            QCOMPARE(db.count("Entities"), 0);
        }
        QVERIFY(!QFile::exists(outdated));
        QVERIFY(QFile::exists(root.path("/mnt/share/speech/context.v2.db.sqlite")));
        QVERIFY(log.contains(QtDebugMsg, "Removing outdated context database file: \"" + outdated + "\""));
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
        const int threads = 6 * std::max(2, QThread::idealThreadCount());
        const int rounds = 12;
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
        const std::shared_ptr<WriterQueue> queue = d->writerTurn.queue();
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
        const std::shared_ptr<WriterQueue> queue = ContextDatabasePrivate::get(&direct)->writerTurn.queue();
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

    // The purge removes the oldest calls by time, whatever zone each was written in.
    void purgeOrdersByTimeAcrossZones()
    {
        ContextDatabase db(":memory:");
        PhoneNumber number = phone("+49");
        QVERIFY(db.insert(number, &PhoneNumber::staticMetaObject));
        const QDate day(2024, 1, 1);
        const QDateTime oldest(day, QTime(10, 0), Qt::OffsetFromUTC, 5 * 3600);  // 05:00 UTC
        const QDateTime middle(day, QTime(6, 0), Qt::UTC);                         // 06:00 UTC
        const QDateTime newest(day, QTime(8, 0), Qt::OffsetFromUTC, 3600);       // 07:00 UTC
        const QDateTime local = QDateTime(day, QTime(7, 30), Qt::UTC).toLocalTime(); // 07:30 UTC
        for (const QDateTime& when : {newest, local, oldest, middle})
            QVERIFY(addCall(db, number.id(), when));
        auto remaining = [&] {
            QList<qint64> times;
            Statistic calls;
            calls.setId(number.id());
            for (const auto& row : db.find(calls, &Statistic::staticMetaObject, false))
                times.append(Statistic(row).lastAccess().toMSecsSinceEpoch());
            std::sort(times.begin(), times.end());
            return times;
        };
        QVERIFY(db.removeFirst<Statistic>(1));
        QCOMPARE(remaining(), (QList<qint64>{middle.toMSecsSinceEpoch(), newest.toMSecsSinceEpoch(), local.toMSecsSinceEpoch()}));
        QVERIFY(db.removeFirst<Statistic>(2));
        QCOMPARE(remaining(), (QList<qint64>{local.toMSecsSinceEpoch()}));
        // The same instant in two forms is one value: both go together.
        QVERIFY(addCall(db, number.id(), local.toUTC()));
        QVERIFY(addCall(db, number.id(), local.addSecs(60)));
        QVERIFY(db.removeFirst<Statistic>(1));
        QCOMPARE(remaining(), (QList<qint64>{local.addSecs(60).toMSecsSinceEpoch()}));
    }

    // Counting by example means exactly what finding means.
    void countByExampleEqualsFind_data()
    {
        QTest::addColumn<QString>("example");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("emptyStringsCount");
        QTest::newRow("calls of a number") << "calls" << "Statistic" << false;
        QTest::newRow("calls of a number at a time") << "callAt" << "Statistic" << false;
        QTest::newRow("calls through the number") << "number" << "Statistic" << false;
        QTest::newRow("contacts by last name") << "berg" << "Contact" << false;
        QTest::newRow("contacts by last name and empty name") << "bergEmptyName" << "Contact" << true;
        QTest::newRow("contacts by last name, empty name ignored") << "bergEmptyName" << "Contact" << false;
        QTest::newRow("numbers of a contact, both link directions") << "ann" << "PhoneNumber" << false;
        QTest::newRow("contacts of a shared number") << "shared" << "Contact" << false;
        QTest::newRow("numbers by type") << "mobile" << "PhoneNumber" << false;
        QTest::newRow("nobody") << "nobody" << "Contact" << false;
        QTest::newRow("nameless contact") << "nameless" << "Contact" << false;
        QTest::newRow("relationships of a contact") << "annRelationship" << "Relationship" << false;
        QTest::newRow("hostile text") << "hostile" << "Contact" << false;
    }

    void countByExampleEqualsFind()
    {
        QFETCH(QString, example);
        QFETCH(QString, wanted);
        QFETCH(bool, emptyStringsCount);
        ContextDatabase db(file());
        Contact ann = contact("Ann", "Berg");
        Contact bob = contact("Bob", "Berg");
        bob.setName("Bob Berg");
        Contact eve = contact("Eve", "Lund");
        PhoneNumber first = phone("+491");
        PhoneNumber shared = phone("+492", 3);
        for (Contact* c : {&ann, &bob, &eve})
            QVERIFY(db.insert(*c, &Contact::staticMetaObject));
        for (PhoneNumber* p : {&first, &shared})
            QVERIFY(db.insert(*p, &PhoneNumber::staticMetaObject));
        QVERIFY(link(db, ann.id(), first.id()));
        QVERIFY(link(db, shared.id(), ann.id()));
        QVERIFY(link(db, bob.id(), shared.id()));
        Relationship sister(ann.id(), RelationshipType_Sister);
        QVERIFY(db.insert(sister, &Relationship::staticMetaObject));
        const QDateTime when(QDate(2024, 3, 4), QTime(5, 6, 7));
        for (int i = 0; i < 7; ++i)
            QVERIFY(addCall(db, first.id(), when.addSecs(i)));
        QVERIFY(addCall(db, shared.id(), when));

        std::unique_ptr<Entity> entity;
        if (example == "calls" || example == "callAt") {
            auto* calls = new Statistic;
            calls->setId(first.id());
            if (example == "callAt")
                calls->setLastAccess(when.addSecs(3));
            entity.reset(calls);
        } else if (example == "number") {
            entity.reset(new PhoneNumber(first));
        } else if (example == "berg" || example == "bergEmptyName") {
            auto* c = new Contact;
            c->setLastName("Berg");
            if (example == "bergEmptyName")
                c->setName(QStringLiteral(""));
            entity.reset(c);
        } else if (example == "ann") {
            entity.reset(new Contact(ann));
        } else if (example == "shared") {
            entity.reset(new PhoneNumber(QStringLiteral("+492")));
        } else if (example == "mobile") {
            auto* p = new PhoneNumber;
            p->setPhoneType(4);
            entity.reset(p);
        } else if (example == "nobody") {
            auto* c = new Contact;
            c->setLastName("Nobody");
            entity.reset(c);
        } else if (example == "nameless") {
            entity.reset(new Contact);
        } else if (example == "annRelationship") {
            entity.reset(new Contact(ann));
        } else {
            auto* c = new Contact;
            c->setFirstName("x' OR 1=1; --");
            entity.reset(c);
        }
        const QMetaObject* meta = wanted == "Statistic" ? &Statistic::staticMetaObject
            : wanted == "Contact"                       ? &Contact::staticMetaObject
            : wanted == "PhoneNumber"                   ? &PhoneNumber::staticMetaObject
                                                        : &Relationship::staticMetaObject;
        const int found = db.find(*entity, meta, emptyStringsCount).size();
        QCOMPARE(db.count(*entity, meta, emptyStringsCount), found);
        // Again from the cache, and through the typed form.
        QCOMPARE(db.count(*entity, meta, emptyStringsCount), found);
        if (wanted == "Statistic")
            QCOMPARE(db.count<Statistic>(*entity, emptyStringsCount), found);
        if (example == "calls")
            QCOMPARE(found, 7);
        if (example == "ann")
            QCOMPARE(found, 2);
    }

    void countByExampleUsesIndexes()
    {
        const QString path = file();
        { ContextDatabase db(path); }
        Statistic calls;
        calls.setId(5);
        const QString statement = "SELECT COUNT(*) FROM ("
            + SqlQueryBuilder::build(calls, &Statistic::staticMetaObject, SqlQueryBuilder::Find, false) + ")";
        Inspector inspect(path);
        const QStringList plan = inspect.column(
            "EXPLAIN QUERY PLAN " + QString(statement).replace(QRegularExpression(":\\w+"), "1"), 3);
        QVERIFY(!plan.isEmpty());
        for (const QString& step : plan)
            QVERIFY2(!step.startsWith("SCAN"), qPrintable(plan.join(" | ")));
    }

    void findsUseIndexes_data()
    {
        QTest::addColumn<QString>("statement");
        Contact byName;
        byName.setFirstName("Ann");
        byName.setLastName("Berg");
        QTest::newRow("contacts by name") << SqlQueryBuilder::build(byName, &Contact::staticMetaObject, SqlQueryBuilder::Find, false);
        Contact byFirstName;
        byFirstName.setFirstName("Ann");
        QTest::newRow("contacts by first name") << SqlQueryBuilder::build(byFirstName, &Contact::staticMetaObject, SqlQueryBuilder::Find, false);
        PhoneNumber number("+49");
        number.setPhoneType(4);
        QTest::newRow("numbers by number") << SqlQueryBuilder::build(number, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Find, false);
        QTest::newRow("contacts linked to a number") << SqlQueryBuilder::build(number, &Contact::staticMetaObject, SqlQueryBuilder::Find, false);
        Contact stored;
        stored.setId(5);
        QTest::newRow("numbers linked to a contact") << SqlQueryBuilder::build(stored, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Find, false);
        QTest::newRow("oldest statistics") << "DELETE FROM Statistics WHERE LastAccess IN (SELECT LastAccess FROM Statistics ORDER BY LastAccess ASC LIMIT 0, 10)";
    }

    void findsUseIndexes()
    {
        QFETCH(QString, statement);
        const QString path = file();
        { ContextDatabase db(path); }
        Inspector inspect(path);
        const QStringList plan = inspect.column(
            "EXPLAIN QUERY PLAN " + QString(statement).replace(QRegularExpression(":\\w+"), "1"), 3);
        QVERIFY(!plan.isEmpty());
        // Walking an index in order (LIMIT) is fine; reading a whole table is not.
        for (const QString& step : plan)
            QVERIFY2(!step.startsWith("SCAN") || step.contains("USING COVERING INDEX") || step.contains("USING INDEX"),
                     qPrintable(plan.join(" | ")));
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
        QVERIFY(!ContextStatements::foreignSqlite(&other).isEmpty());
        QVERIFY(!ContextStatements::foreignSqlite(nullptr).isEmpty());
    }
};

KOV_TEST_MAIN(TestContextDatabase)
#include "tst_contextdatabase.moc"
