/*
 * Checks the SQL text that SqlQueryBuilder produces and the values it binds to placeholders. Each
 * _data function feeds rows to the test of the same name: class statements are built inside their
 * test, twice over, while value statements are built as the rows are set up and only compared
 * later. The binding tests share one in-memory SQLite connection, opened before the first test and
 * removed after the last, and each run makes its own query on it. Further tests look at the
 * warning for an unsupported type, at building from several threads at once, and at how query
 * types print.
 */
#include "contextdatabase/contact.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/sqlquerybuilder.h"
#include "contextdatabase/statistic.h"
#include "logcapture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// A class without a table of its own.
Q_DECLARE_METATYPE(const QMetaObject*)

class Untabled : public Contact
{
    Q_OBJECT
};

class TestSqlQueryBuilder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The connection is named, so it is not the default one and the binding tests must ask for
        // it as "binding". It needs no tables, because those tests select nothing but
        // placeholders.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "binding");
        db.setDatabaseName(":memory:");
        QVERIFY(db.open());
    }

    void cleanupTestCase()
    {
        // The QSqlDatabase returned here is a temporary that is gone at the end of the statement.
        // Qt warns that a connection is still in use when a copy is alive during removeDatabase(),
        // so don't hold one in a variable here.
        QSqlDatabase::database("binding").close();
        QSqlDatabase::removeDatabase("binding");
    }

    void classStatements_data()
    {
        // QTest stores columns as meta types, which is what the Q_DECLARE_METATYPE at the top is
        // for.
        QTest::addColumn<const QMetaObject*>("meta");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("select phone numbers")
            << &PhoneNumber::staticMetaObject << int(SqlQueryBuilder::Select)
            << "SELECT Id, SourceDevicesBluetoothAddresses, PhoneNumber, PhoneType FROM PhoneNumbers";
        QTest::newRow("insert entity") << &Entity::staticMetaObject << int(SqlQueryBuilder::Insert)
                                       << "INSERT INTO Entities (Id, Type) VALUES (:id, :type)";
        QTest::newRow("replace statistic")
            << &Statistic::staticMetaObject << int(SqlQueryBuilder::Replace)
            << "REPLACE INTO Statistics (Id, LastAccess, Rejected) VALUES (:id, :lastAccess, :rejected)";
        // Id is in the SET list and in the WHERE clause under the same :id, so the key written is
        // the key searched for and the statement can't renumber a row.
        QTest::newRow("update contact")
            << &Contact::staticMetaObject << int(SqlQueryBuilder::Update)
            << "UPDATE Contacts SET Id=:id, SourceDevicesBluetoothAddresses=:sourceDevicesBluetoothAddresses, "
               "Name=:name, FirstName=:firstName, LastName=:lastName, SecondName=:secondName, "
               "PrefixName=:prefixName, SuffixName=:suffixName WHERE Id=:id";
        // With a class alone there are no values to look at, so the condition is on Id only.
        // Deleting by an object adds a condition for its set properties, as valueStatements shows.
        QTest::newRow("delete without values") << &EntityRelationship::staticMetaObject
                                               << int(SqlQueryBuilder::Delete)
                                               << "DELETE FROM EntitiesRelationships WHERE Id=:id";
        // Untabled derives from Contact, yet it does not fall back to the Contacts table: the text
        // stays empty.
        QTest::newRow("class without table") << &Untabled::staticMetaObject << int(SqlQueryBuilder::Select) << "";
        QTest::newRow("unsupported type") << &Contact::staticMetaObject << 6 << "";
    }

    void classStatements()
    {
        QFETCH(const QMetaObject*, meta);
        QFETCH(int, type);
        QFETCH(QString, expected);
        // The type travels as an int, so that a number without an enumerator can be a row too. The
        // second build must equal the first, whether or not it is answered from a cache.
        const QString first = SqlQueryBuilder::build(meta, SqlQueryBuilder::QueryType(type));
        QCOMPARE(first, expected);
        QCOMPARE(SqlQueryBuilder::build(meta, SqlQueryBuilder::QueryType(type)), first);
    }

    void unsupportedTypeIsLogged()
    {
        // The capture has to exist before the call, because the warning is raised during the
        // build.
        LogCapture log;
        QVERIFY(SqlQueryBuilder::build(&Contact::staticMetaObject, SqlQueryBuilder::QueryType(7)).isEmpty());
        QVERIFY(log.containsPart(QtWarningMsg, "Unsupported query type: Unknown"));
    }

    void valueStatements_data()
    {
        // The sources are objects of different classes, so the text is built here and the test
        // itself only compares two strings.
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");

        // LastAccess is left unset and drops out of the condition. A bool has no unset state, so
        // the default false still adds "Rejected=:rejected", and a row with this Id but another
        // Rejected value is not matched.
        Statistic statistic;
        statistic.setId(7);
        QTest::newRow("delete statistic: a bool is always set")
            << SqlQueryBuilder::build(statistic, SqlQueryBuilder::Delete)
            << "DELETE FROM Statistics WHERE Id=:id AND Rejected=:rejected";

        // Source and result are the same class, so one table is enough: no join, and the condition
        // carries no alias.
        Contact byLastName;
        byLastName.setLastName("Berg");
        QTest::newRow("find contacts by name")
            << SqlQueryBuilder::build(byLastName, &Contact::staticMetaObject, SqlQueryBuilder::Find, false)
            << "SELECT r.Id AS Id, r.SourceDevicesBluetoothAddresses AS SourceDevicesBluetoothAddresses, "
               "r.Name AS Name, r.FirstName AS FirstName, r.LastName AS LastName, r.SecondName AS SecondName, "
               "r.PrefixName AS PrefixName, r.SuffixName AS SuffixName FROM Contacts AS r WHERE LastName=:lastName";

        // Two different entity classes meet through EntitiesRelationships. A link may be stored
        // with either side as the child, so both directions are accepted; r is the table returned
        // and f the one that is filtered.
        PhoneNumber number("+4930");
        QTest::newRow("find contacts linked to a number")
            << SqlQueryBuilder::build(number, &Contact::staticMetaObject, SqlQueryBuilder::Find, false)
            << "SELECT r.Id AS Id, r.SourceDevicesBluetoothAddresses AS SourceDevicesBluetoothAddresses, "
               "r.Name AS Name, r.FirstName AS FirstName, r.LastName AS LastName, r.SecondName AS SecondName, "
               "r.PrefixName AS PrefixName, r.SuffixName AS SuffixName FROM Contacts AS r, PhoneNumbers AS f, "
               "EntitiesRelationships AS er WHERE ((er.ChildId=r.Id AND er.Id=f.Id) OR (er.ChildId=f.Id AND "
               "er.Id=r.Id)) AND f.PhoneNumber=:phoneNumber";

        // Statistics share their Id with the entity they belong to, so the join is f.Id=r.Id and
        // the relationships table is left out.
        PhoneNumber numberSeven;
        numberSeven.setId(7);
        QTest::newRow("find statistics of a number")
            << SqlQueryBuilder::build(numberSeven, &Statistic::staticMetaObject, SqlQueryBuilder::Find, false)
            << "SELECT r.Id AS Id, r.LastAccess AS LastAccess, r.Rejected AS Rejected FROM Statistics AS r, "
               "PhoneNumbers AS f WHERE f.Id=:id AND f.Id=r.Id";

        // No property is set, so there is no WHERE clause at all and the statement returns every
        // contact.
        Contact everyone;
        QTest::newRow("find without values has no condition")
            << SqlQueryBuilder::build(everyone, &Contact::staticMetaObject, SqlQueryBuilder::Find, false)
            << "SELECT r.Id AS Id, r.SourceDevicesBluetoothAddresses AS SourceDevicesBluetoothAddresses, "
               "r.Name AS Name, r.FirstName AS FirstName, r.LastName AS LastName, r.SecondName AS SecondName, "
               "r.PrefixName AS PrefixName, r.SuffixName AS SuffixName FROM Contacts AS r";

        // QStringLiteral("") is empty but not null, and the last argument true makes it count as a
        // condition. IFNULL lets a stored NULL match the empty string as well, while "Berg" gets a
        // plain comparison and the unset names are still left out.
        Contact emptyName;
        emptyName.setName(QStringLiteral(""));
        emptyName.setLastName("Berg");
        QTest::newRow("find with empty strings counting")
            << SqlQueryBuilder::build(emptyName, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Find, true)
            << "SELECT r.Id AS Id, r.SourceDevicesBluetoothAddresses AS SourceDevicesBluetoothAddresses, "
               "r.PhoneNumber AS PhoneNumber, r.PhoneType AS PhoneType FROM PhoneNumbers AS r, Contacts AS f, "
               "EntitiesRelationships AS er WHERE ((er.ChildId=r.Id AND er.Id=f.Id) OR (er.ChildId=f.Id AND "
               "er.Id=r.Id)) AND IFNULL(f.Name, '')=:name AND f.LastName=:lastName";

        // The result class has a table but the source has none, which is enough to make the whole
        // text empty.
        Untabled untabled;
        QTest::newRow("find with a missing table")
            << SqlQueryBuilder::build(untabled, &Contact::staticMetaObject, SqlQueryBuilder::Find, false) << "";

        QTest::newRow("last entity id") << SqlQueryBuilder::lastEntityRowId()
                                        << "SELECT seq FROM sqlite_sequence WHERE name='Entities'";
    }

    void valueStatements()
    {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }

    void binding_data()
    {
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<bool>("emptyStringsCount");
        // An invalid QVariant means that NULL must be bound; the test then compares nullness only,
        // not the type of the null.
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("64-bit 0 is null") << ":id" << false << QVariant();
        QTest::newRow("int 0 is null") << ":phoneType" << false << QVariant();
        // False stays a value although the zeros above become NULL. This has to agree with the
        // statements, which always include the Rejected condition.
        QTest::newRow("bool false is bound") << ":rejected" << false << QVariant(false);
        QTest::newRow("invalid date is null") << ":lastAccess" << false << QVariant();
        QTest::newRow("empty text is null") << ":name" << false << QVariant();
        QTest::newRow("empty text with the flag") << ":name" << true << QVariant(QString(""));
        // FirstName is never set on the contact, so it is null rather than empty, and the flag
        // makes no difference to it.
        QTest::newRow("null text with the flag") << ":firstName" << true << QVariant();
        QTest::newRow("text") << ":lastName" << false << QVariant(QString("O'Neil"));
    }

    void binding()
    {
        QFETCH(QString, placeholder);
        QFETCH(bool, emptyStringsCount);
        QFETCH(QVariant, expected);

        // One fake class would hide type differences; bind every class that has the placeholder.
        Contact contact;
        // One contact serves several rows: an empty name, an unset first name and Id, and a last
        // name whose apostrophe needs no escaping because it is bound.
        contact.setName(QStringLiteral(""));
        contact.setLastName("O'Neil");
        PhoneNumber number;
        Statistic statistic;

        QSqlQuery query(QSqlDatabase::database("binding"));
        // Selecting the placeholder itself makes SQLite hand back what was bound, without a table.
        QVERIFY(query.prepare("SELECT " + placeholder));
        if (placeholder == ":phoneType")
            SqlQueryBuilder::bindProperties(query, number, &PhoneNumber::staticMetaObject, emptyStringsCount);
        else if (placeholder == ":rejected" || placeholder == ":lastAccess")
            SqlQueryBuilder::bindProperties(query, statistic, &Statistic::staticMetaObject, emptyStringsCount);
        else
            SqlQueryBuilder::bindProperties(query, contact, &Contact::staticMetaObject, emptyStringsCount);
        const QVariant bound = query.boundValue(placeholder);
        // Nullness is compared first because nulls of different types need not compare equal;
        // values are compared only when one is expected.
        QCOMPARE(bound.isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(bound, expected);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).isNull(), expected.isNull());
    }

    void bindingAtABaseLevel()
    {
        // The object supplies the values, but the class passed chooses the properties: at the
        // Entity level a PhoneNumber fills :id and :type. The Id was never set and arrives as
        // NULL, the type as 4.
        PhoneNumber number("1");
        number.setType(4);
        QSqlQuery query(QSqlDatabase::database("binding"));
        QVERIFY(query.prepare("SELECT :id, :type"));
        SqlQueryBuilder::bindProperties(query, number, &Entity::staticMetaObject);
        QVERIFY(query.exec() && query.next());
        QVERIFY(query.value(0).isNull());
        QCOMPARE(query.value(1).toInt(), 4);
    }

    void bindingAForeignLevelIsRefused()
    {
        // A Contact is not a PhoneNumber, so nothing is bound and exactly one warning is logged.
        LogCapture log;
        Contact contact;
        contact.setLastName("x");
        QSqlQuery query(QSqlDatabase::database("binding"));
        QVERIFY(query.prepare("SELECT :phoneNumber"));
        SqlQueryBuilder::bindProperties(query, contact, &PhoneNumber::staticMetaObject);
        QVERIFY(query.boundValue(":phoneNumber").isNull());
        QCOMPARE(log.count(QtWarningMsg), 1);
    }

    void buildFromManyThreads()
    {
        // The caches are shared; hammer them from several threads (the sanitizers watch).
        QList<QThread*> threads;
        // Four threads run 200 rounds of three builds each, 2400 in total, over the same three
        // statements, so first builds and repeated ones can overlap.
        for (int t = 0; t < 4; ++t) {
            threads.append(QThread::create([] {
                for (int i = 0; i < 200; ++i) {
                    QVERIFY(!SqlQueryBuilder::build(&Contact::staticMetaObject, SqlQueryBuilder::Update).isEmpty());
                    QVERIFY(!SqlQueryBuilder::build(&EntityRelationship::staticMetaObject, SqlQueryBuilder::Insert).isEmpty());
                    PhoneNumber number("1");
                    QVERIFY(!SqlQueryBuilder::build(number, &Statistic::staticMetaObject, SqlQueryBuilder::Find, false).isEmpty());
                }
            }));
            threads.last()->start();
        }
        for (QThread* thread : threads) {
            // A QThread must have finished before it is deleted, hence the wait, limited to 30
            // seconds.
            QVERIFY(thread->wait(30000));
            delete thread;
        }
    }

    void queryTypeNames()
    {
        QString text;
        // The temporary QDebug ends with this statement, so the text is complete on the next line.
        // It puts a space after each item, which is why the result is trimmed.
        QDebug(&text) << SqlQueryBuilder::Select << SqlQueryBuilder::Find << SqlQueryBuilder::QueryType(6);
        QCOMPARE(text.trimmed(), QStringLiteral("Select Find Unknown"));
    }
};

QTEST_GUILESS_MAIN(TestSqlQueryBuilder)
#include "tst_sqlquerybuilder.moc"
