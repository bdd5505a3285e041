// Files of other releases: the schema's version is named in the file; an older one is upgraded
// in place keeping every row, a later one that only added to it is used as it is, and a file of
// another program is moved aside only with a warning and an error a host can read.
#include "support/contextdatabasefixture.h"
#include "support/contextdatabasetest.h"
#include "childprocess.h"
#include "logcapture.h"

#include <QtTest>

namespace {

// The rows every fixture holds: two contacts, each with a number, a link and two calls.
const char* const Rows[] = {
    "INSERT INTO Entities (Id, Type) VALUES (1, 2), (2, 4), (3, 2), (4, 4)",
    "INSERT INTO Contacts (Id, SourceDevicesBluetoothAddresses, FirstName, LastName) VALUES "
    "(1, 'a1b2c3d4e5f6', 'Ann', 'Berg'), (3, 'a1b2c3d4e5f6', 'Bo', 'Dahl')",
    "INSERT INTO PhoneNumbers (Id, SourceDevicesBluetoothAddresses, PhoneNumber, PhoneType) VALUES "
    "(2, 'a1b2c3d4e5f6', '+4930111', 4), (4, 'a1b2c3d4e5f6', '+4930222', 4)",
    "INSERT INTO EntitiesRelationships (Id, ChildId) VALUES (1, 2), (3, 4)",
    "INSERT INTO Statistics (Id, Rejected, LastAccess) VALUES (2, 0, '2026-01-01T10:00:00Z'), "
    "(2, 0, '2026-01-02T10:00:00Z'), (4, 1, '2026-01-03T10:00:00Z'), (4, 0, '2026-01-04T10:00:00Z')",
    "UPDATE sqlite_sequence SET seq=4 WHERE name='Entities'",
};

// The schema script as the releases 1.0.0 and 2.0.0 ran it line by line on a new file (the script
// has not changed since), with the fixture's rows: the file those releases' first start-up
// leaves before it types the cascade keys and adds the indexes.
void writeScriptFile(const QString& path)
{
    QFile script(QStringLiteral(":/import"));
    QVERIFY(script.open(QIODevice::ReadOnly | QIODevice::Text));
    Inspector db(path);
    for (const QByteArray& line : script.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            QVERIFY2(db.exec(QString::fromUtf8(line)), line.constData());
    }
    for (const char* row : Rows)
        QVERIFY2(db.exec(QLatin1String(row)), row);
}

} // namespace

class TestContextDatabaseSchema : public ContextDatabaseTest
{
    Q_OBJECT

private slots:
    // Every kind of file of our line of releases keeps every row and is reported as opened; an
    // older schema is upgraded to this release's version, a later one's version stays.
    void filesOfOtherReleasesKeepEveryRow_data()
    {
        QTest::addColumn<QString>("change"); // made to the file of 1.0.0's script
        QTest::addColumn<int>("version");    // the file's version afterwards
        QTest::newRow("1.0.0's script, as its first start-up left it") << "" << 1;
        QTest::newRow("as 1.0.0 and 2.0.0 leave it (typed keys, indexes)") << "started" << 1;
        QTest::newRow("a later release's added column") << "column" << 1;
        QTest::newRow("a later release's added table") << "table" << 1;
        QTest::newRow("a later release's added index") << "index" << 1;
        QTest::newRow("a later version, with a column, a table and an index") << "later" << 7;
    }
    void filesOfOtherReleasesKeepEveryRow()
    {
        QFETCH(QString, change);
        QFETCH(int, version);
        const QString path = file();
        writeScriptFile(path);
        if (change == "started") {
            {
                ContextDatabase db(path);
                QCOMPARE(db.count(QStringLiteral("Contacts")), 2);
            }
            // What the releases before the version was named leave behind.
            QVERIFY(Inspector(path).exec("PRAGMA user_version=0"));
        } else if (change == "column" || change == "later") {
            QVERIFY(Inspector(path).exec("ALTER TABLE Contacts ADD COLUMN Nickname TEXT DEFAULT ''"));
            QVERIFY(Inspector(path).exec("UPDATE Contacts SET Nickname='Annie' WHERE Id=1"));
        }
        if (change == "table" || change == "later") {
            QVERIFY(Inspector(path).exec("CREATE TABLE Ringtones (Id INTEGER PRIMARY KEY, Tone TEXT)"));
            QVERIFY(Inspector(path).exec("INSERT INTO Ringtones VALUES (1, 'bell')"));
        }
        if (change == "index" || change == "later")
            QVERIFY(Inspector(path).exec("CREATE INDEX ContactsLastNameOnly ON Contacts(LastName)"));
        if (change == "later")
            QVERIFY(Inspector(path).exec("PRAGMA user_version=7"));

        LogCapture log;
        {
            ContextDatabase db(path);
            QVERIFY2(db.lastError().isEmpty(), qPrintable(db.lastError()));
            QCOMPARE(db.startUpResult(), ContextDatabase::StartUpOpened);
            QVERIFY(db.movedAsidePath().isEmpty());
            QCOMPARE(db.count(QStringLiteral("Contacts")), 2);
            QCOMPARE(db.count(QStringLiteral("PhoneNumbers")), 2);
            QCOMPARE(db.count(QStringLiteral("EntitiesRelationships")), 2);
            QCOMPARE(db.count<Statistic>(), 4);
            // Found through the links, and written on: new ids follow the kept ones.
            Contact ann;
            ann.setId(1);
            QCOMPARE(db.count(ann, &PhoneNumber::staticMetaObject, false), 1);
            Contact cy = contact(QStringLiteral("Cy"), QStringLiteral("Falk"));
            QVERIFY2(db.insert(cy, &Contact::staticMetaObject), qPrintable(db.lastError()));
            QCOMPARE(cy.id(), qint64(5));
            Contact bo;
            bo.setId(3);
            QVERIFY(db.remove(bo, &Contact::staticMetaObject));
            QCOMPARE(db.count(QStringLiteral("EntitiesRelationships")), 1);
        }
        // Nothing about the file was worth a warning (the one naming how statements run may come).
        QVERIFY2(log.messages(QtWarningMsg).filter(path).isEmpty(), qPrintable(log.messages(QtWarningMsg).join('\n')));
        QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("*.backup-*")}, QDir::Files).isEmpty());
        Inspector inspect(path);
        QCOMPARE(inspect.value("PRAGMA user_version").toInt(), version);
        QCOMPARE(inspect.value("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        if (change == "column" || change == "later")
            QCOMPARE(inspect.value("SELECT Nickname FROM Contacts WHERE Id=1").toString(), QStringLiteral("Annie"));
        if (change == "table" || change == "later")
            QCOMPARE(inspect.value("SELECT Tone FROM Ringtones").toString(), QStringLiteral("bell"));
        if (change == "later") // a later schema is not rebuilt
            QVERIFY(!inspect.value("SELECT sql FROM sqlite_master WHERE name='Contacts'").toString().contains("Id INT NOT NULL"));
        else
            QVERIFY(inspect.value("SELECT sql FROM sqlite_master WHERE name='Contacts'").toString().contains("Id INT NOT NULL"));
    }

    // A file the library cannot use (tables of our names without our columns, or no database at
    // all) is never replaced without a word: it is moved aside whole, with a warning, and the
    // start-up says so through its result, lastError() and initialize()'s false.
    void unusableFileIsMovedAsideWithAWord_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("another program's tables of our names") << "foreign";
        QTest::newRow("not a database") << "text";
    }
    void unusableFileIsMovedAsideWithAWord()
    {
        QFETCH(QString, kind);
        const QString path = file();
        if (kind == "foreign") {
            QVERIFY(Inspector(path).exec("CREATE TABLE Contacts (Text TEXT)"));
            QVERIFY(Inspector(path).exec("INSERT INTO Contacts VALUES ('kept')"));
        } else {
            writeFile(path, QByteArray("a shopping list, not a database\n").repeated(200));
        }
        QByteArray original;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            original = f.readAll();
        }
        LogCapture log;
        ContextDatabase db(path);
        QCOMPARE(db.startUpResult(), ContextDatabase::StartUpRecreated);
        QCOMPARE(db.recoveredRows(), qint64(0));
        const QString moved = db.movedAsidePath();
        QVERIFY(!moved.isEmpty());
        QCOMPARE(db.lastErrorKind(), ContextDatabase::FileReplaced);
        QVERIFY(db.lastError().contains(moved));
        QVERIFY(log.containsPart(QtWarningMsg, moved));
        QFile kept(moved);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), original);
        // The new file is usable; a start-up again finds it ours, and says nothing more.
        QCOMPARE(db.count(QStringLiteral("Contacts")), 0);
        QVERIFY(db.initialize());
        QCOMPARE(db.startUpResult(), ContextDatabase::StartUpOpened);
        QVERIFY(db.movedAsidePath().isEmpty());
    }

    // A damaged file: the rows on its readable pages are kept in the new one, those that depended
    // on lost rows go, and the host is told how many were kept.
    void damagedFileKeepsWhatCanBeRead()
    {
        const QString path = file();
        {
            ContextDatabase db(path);
            db.transaction();
            for (int i = 0; i < 300; ++i) {
                Contact c = contact(QStringLiteral("First%1").arg(i), QStringLiteral("Last%1").arg(i));
                PhoneNumber n = phone(QStringLiteral("+49%1").arg(i));
                QVERIFY(db.insert(c, &Contact::staticMetaObject));
                QVERIFY(db.insert(n, &PhoneNumber::staticMetaObject));
                QVERIFY(link(db, c.id(), n.id()));
            }
            QVERIFY(db.commit());
            QVERIFY(db.sync());
        }
        int rootPage = 0;
        int pageSize = 0;
        int pages = 0;
        {
            Inspector inspect(path);
            rootPage = inspect.value("SELECT rootpage FROM sqlite_master WHERE name='PhoneNumbers'").toInt();
            pageSize = inspect.value("PRAGMA page_size").toInt();
            pages = inspect.value("PRAGMA page_count").toInt();
        }
        // One leaf page of the numbers' table is overwritten: its rows are lost, the rest readable.
        {
            Inspector inspect(path);
            const QStringList leaves = inspect.column(
                QStringLiteral("SELECT pageno FROM dbstat WHERE name='PhoneNumbers' AND pagetype='leaf'"));
            QVERIFY(leaves.size() > 2 || rootPage > 0);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const int leaf = leaves.size() > 2 ? leaves.at(leaves.size() / 2).toInt() : rootPage;
            QVERIFY(leaf > 1 && leaf <= pages);
            f.seek(qint64(leaf - 1) * pageSize);
            f.write(QByteArray(pageSize, '\xff'));
        }
        ContextDatabase db(path);
        QCOMPARE(db.startUpResult(), ContextDatabase::StartUpRecovered);
        QCOMPARE(db.lastErrorKind(), ContextDatabase::FileReplaced);
        QVERIFY(db.lastError().contains(db.movedAsidePath()));
        const int contacts = db.count(QStringLiteral("Contacts"));
        const int numbers = db.count(QStringLiteral("PhoneNumbers"));
        QCOMPARE(contacts, 300);
        QVERIFY2(numbers > 0 && numbers < 300, qPrintable(QString::number(numbers)));
        // Links to lost numbers went with them.
        QCOMPARE(db.count(QStringLiteral("EntitiesRelationships")), numbers);
        QCOMPARE(db.count(QStringLiteral("Entities")), contacts + numbers);
        QCOMPARE(db.recoveredRows(), qint64(2 * contacts + 3 * numbers));
        QCOMPARE(Inspector(path).value("PRAGMA foreign_key_check").toString(), QString());
        QCOMPARE(Inspector(path).value("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    }
};

KOV_TEST_MAIN(TestContextDatabaseSchema)
#include "tst_contextdatabaseschema.moc"
