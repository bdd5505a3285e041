// Storing, finding, counting and purging entities.
#include "support/contextdatabasefixture.h"
#include "support/contextdatabasetest.h"
#include "childprocess.h"
#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

// Runs one object under test per function and checks it from two sides: through its own calls, and
// through an Inspector that reads the raw rows from the same path. Functions that need the
// Inspector therefore use file(), while others can work on ":memory:". Qt Test calls a function
// once for each row its _data twin adds, and each run starts with an empty database.
class TestContextDatabase : public ContextDatabaseTest
{
    Q_OBJECT

private slots:
    void insertWritesEntityThenClassRow()
    {
        // Nothing has been stored in the new file yet, so the ids are predictable: insert() writes
        // 1 back into the first object and 2 into the second.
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
        // Still two: update() and replace() were given a number that has an id, so neither added a
        // row to Entities.
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Entities").toInt(), 2);
    }

    // The phones that delivered an entry may be unknown: an empty address list is stored as the
    // empty text its column takes (never null, which the column refuses), and read back empty.
    void unknownDevicesAreStoredEmpty_data()
    {
        QTest::addColumn<QString>("call");
        // The first word of a row selects the method under test, the last one the class.
        for (const char* call : {"insert contact", "insert number", "replace number", "update contact", "update number"})
            QTest::newRow(call) << call;
    }
    void unknownDevicesAreStoredEmpty()
    {
        QFETCH(QString, call);
        const QString path = file();
        ContextDatabase db(path);
        const bool isContact = call.endsWith(QLatin1String("contact"));
        // The update cases start with an address, so that the update has something to clear. The
        // others are written without one from the start.
        Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"), call.startsWith("update") ? "a1" : "");
        PhoneNumber number = phone("+4930", 4, call.startsWith("update") ? "a1" : "");
        // Both objects are made in each run, but only the one behind this reference is written,
        // read and counted.
        Entity& entity = isContact ? static_cast<Entity&>(ann) : number;
        const QMetaObject* meta = isContact ? &Contact::staticMetaObject : &PhoneNumber::staticMetaObject;
        // The update cases insert here too, since update() refuses an entity with id 0.
        bool ok = call.startsWith("replace") ? db.replace(entity, meta) : db.insert(entity, meta);
        QVERIFY2(ok, qPrintable(db.lastError()));
        if (call.startsWith("update")) {
            // This is a null QString, and it still has to arrive in the column as empty text and
            // not as NULL.
            ann.setSourceDevicesBluetoothAddresses(QString());
            number.setSourceDevicesBluetoothAddresses(QString());
            QVERIFY2(db.update(entity, meta), qPrintable(db.lastError()));
        }
        const QString table = isContact ? QStringLiteral("Contacts") : QStringLiteral("PhoneNumbers");
        Inspector inspect(path);
        // In SQL, NULL='' is not true, so a count of 1 proves that the column holds an empty text
        // and not NULL.
        QCOMPARE(inspect.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SourceDevicesBluetoothAddresses=''").arg(table)).toInt(), 1);
        const Rows rows = db.find(entity, meta, false);
        QCOMPARE(rows.size(), 1);
        // A Contact is built even from a PhoneNumbers row. That works here because only the
        // addresses are read, and both tables name that column alike.
        QVERIFY(Contact(rows.first()).getBluetoothAddresses().isEmpty());
    }

    void failedInsertLeavesNothing_data()
    {
        // The two phone number cases fail after the insert has already drawn an id from Entities,
        // so there is a finished step to undo. The other two are refused on a row that refers to
        // an entity already stored.
        QTest::addColumn<QString>("what");
        QTest::newRow("empty phone number") << "number";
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
        if (what == "number" || what == "type") {
            // An empty text and a type of 0 are both bound as NULL, which their columns refuse.
            // Each case spoils one of the two values and leaves the other valid.
            PhoneNumber bad = phone(what == "number" ? "" : "+4950", what == "type" ? 0 : 4, "a1");
            ok = db.insert(bad, &PhoneNumber::staticMetaObject);
            // The object must not keep the id it was given on the way, or the caller would take it
            // for a stored entity.
            QCOMPARE(bad.id(), qint64(0));
        } else if (what == "statistic") {
            ok = addCall(db, kept.id(), QDateTime());
        } else {
            ok = link(db, kept.id(), 999);
        }
        QVERIFY(!ok);
        // A further insert and the commit show that the failure undid its own steps and not the
        // batch around it.
        PhoneNumber after = phone("+4960");
        QVERIFY(db.insert(after, &PhoneNumber::staticMetaObject));
        QVERIFY(db.commit());

        Inspector inspect(path);
        // The three are kept, before and after.
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Entities").toInt(), 3);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM PhoneNumbers").toInt(), 3);
        // An Entities row without its PhoneNumbers row would be the trace of an insert undone by
        // half.
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Entities WHERE Id NOT IN (SELECT Id FROM PhoneNumbers)").toInt(), 0);
        // The id drawn by a failed insert is free again. In the phone number cases kept has 1 and
        // before has 2, the refused number drew 3, and after gets 3 once more.
        QCOMPARE(after.id(), before.id() + 1);
    }

    // A refused write is a warning with the driver's error text, and an insert also the values it bound, the
    // same whether the statement was prepared just now or kept from an earlier write.
    void failedWritesLogErrorAndValues_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("bound");
        // The bound id is 2 because kept has 1. It is 2 in both rounds, since the first refusal
        // gives the id back.
        QTest::newRow("new number without text")
            << "insert" << "NOT NULL constraint failed: PhoneNumbers.PhoneNumber Unable to fetch row"
            << "QMap((\":id\", QVariant(qlonglong, 2))(\":phoneNumber\", QVariant(Invalid))(\":phoneType\", "
               "QVariant(int, 4))(\":sourceDevicesBluetoothAddresses\", QVariant(QString, \"a1\")))";
        QTest::newRow("statistic without time")
            << "statistic" << "NOT NULL constraint failed: Statistics.LastAccess Unable to fetch row"
            << "QMap((\":id\", QVariant(qlonglong, 1))(\":lastAccess\", QVariant(Invalid))(\":rejected\", "
               "QVariant(bool, false)))";
        // QMap prints its entries in key order, which is why ":childId" stands before ":id"
        // whatever order they were bound in.
        QTest::newRow("link to a missing entity")
            << "link" << "FOREIGN KEY constraint failed Unable to fetch row"
            << "QMap((\":childId\", QVariant(qlonglong, 999))(\":id\", QVariant(qlonglong, 1)))";
        // An update logs the error without the values. The empty text here makes the test skip
        // that check.
        QTest::newRow("update to type 0") << "update"
                                          << "NOT NULL constraint failed: PhoneNumbers.PhoneType Unable to fetch row"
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
        // Linking the number to itself satisfies the foreign keys without a second entity, so the
        // count at the end can stay at 1.
        QVERIFY(link(db, kept.id(), kept.id()));
        // The same write is refused twice, so the second round can meet a statement kept from the
        // first. The log is captured anew in each round, which lets both expect exactly one
        // warning.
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
                // The change is made to a copy, so that kept still matches its stored row in the
                // second round.
                PhoneNumber changed = kept;
                changed.setPhoneType(0);
                ok = db.update(changed, &PhoneNumber::staticMetaObject);
            }
            QVERIFY(!ok);
            QCOMPARE(db.lastErrorKind(), ContextDatabase::ConstraintViolation);
            const QStringList messages = log.messages(QtWarningMsg);
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages.at(0).contains(error), qPrintable(messages.at(0)));
            // The values have to be the last part of the message, with a space before them.
            if (!bound.isEmpty())
                QVERIFY2(messages.at(0).endsWith(QLatin1Char(' ') + bound), qPrintable(messages.at(0)));
        }
        // Only kept is left: neither round added an entity.
        QCOMPARE(db.count("Entities"), 1);
    }

    // Every thread's connection checks references at once, also in its first transaction.
    void danglingLinkFailsAtOnceOnAnyThread()
    {
        const QString path = file();
        ContextDatabase db(path);
        // These start as the opposite of what is expected, so a worker that does not get as far as
        // setting them fails the test.
        bool linked = true;
        bool committed = false;
        qint64 numberId = 0;
        // The worker only records its results. A QVERIFY in there would merely return from the
        // lambda, so the checks follow after wait(), when the worker no longer writes to the
        // variables.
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
        // The link itself has to report the missing entity 999. If references were checked as late
        // as the commit, link() would succeed and commit() would fail, the reverse of what is
        // checked here.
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
        // The first id goes to the link's Id and the second to its ChildId. Ann is therefore the
        // Id of one link and the ChildId of another, and removing her has to take both, while
        // bob's link to the shared number does not mention her.
        QVERIFY(link(db, ann.id(), annMobile.id()));
        QVERIFY(link(db, shared.id(), ann.id())); // the other direction
        QVERIFY(link(db, bob.id(), shared.id()));
        Relationship relationship(ann.id(), RelationshipType_Sister);
        QVERIFY(db.insert(relationship, &Relationship::staticMetaObject));
        // The call belongs to the number and not to ann, so it has to outlive her and go with the
        // number.
        QVERIFY(addCall(db, annMobile.id(), QDateTime::currentDateTime()));

        // Linked numbers are entities of their own: only ann's rows and her links go, and both
        // numbers stay.
        QVERIFY(db.remove(ann, &Contact::staticMetaObject));

        Inspector inspect(path);
        QCOMPARE(inspect.value(QString("SELECT COUNT(*) FROM Entities WHERE Id=%1").arg(ann.id())).toInt(), 0);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Contacts").toInt(), 1);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Relationships").toInt(), 0);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM EntitiesRelationships").toInt(), 1); // bob's link
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Statistics").toInt(), 1);           // the number's own

        QVERIFY(db.remove(annMobile, &PhoneNumber::staticMetaObject));
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Statistics").toInt(), 0);
        // The shared number is left.
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM PhoneNumbers").toInt(), 1);

        // A data-only entity is removed by its values.
        EntityRelationship bobLink;
        // A link has no id of its own, so Id and ChildId together name the row to remove.
        bobLink.setId(bob.id());
        bobLink.setChildId(shared.id());
        QVERIFY(db.remove(bobLink, &EntityRelationship::staticMetaObject));
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM EntitiesRelationships").toInt(), 0);
        // The link carried bob's id, yet removing it must not touch bob himself.
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Contacts").toInt(), 1);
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

        // The example is a contact and the wanted class is a number, so the search goes through
        // the links. Ann is the Id of her link to the first number and the ChildId of the one from
        // the second, and both must be found.
        const Rows annNumbers = db.find(ann, &PhoneNumber::staticMetaObject, false);
        QCOMPARE(annNumbers.size(), 2);
        QSet<qint64> ids;
        // The rows come in no promised order, so their ids are compared as a set.
        for (const auto& row : annNumbers)
            ids.insert(PhoneNumber(row).id());
        QCOMPARE(ids, (QSet<qint64>{first.id(), second.id()}));

        // This example has no id, only the text of the second number. Both contacts linked to that
        // number are found, again in either direction.
        PhoneNumber example("+492");
        const Rows owners = db.find(example, &Contact::staticMetaObject, false);
        QCOMPARE(owners.size(), 2);

        // Only the last name is set. Fields left unset do not narrow the search, so the first name
        // and the addresses play no part.
        Contact byName;
        byName.setLastName("Lund");
        const Rows lund = db.find(byName, &Contact::staticMetaObject, false);
        QCOMPARE(lund.size(), 1);
        const Contact found(lund.first());
        QCOMPARE(found.id(), bob.id());
        QCOMPARE(found.firstName(), QStringLiteral("Bob"));
        // This is the address contact() fills in when the caller gives none.
        QCOMPARE(found.sourceDevicesBluetoothAddresses(), QStringLiteral("a1b2c3d4e5f6"));
        QVERIFY(found.name().isEmpty());
        // The column can be looked up in a row by its name in lower case.
        QVERIFY(lund.first().contains("sourcedevicesbluetoothaddresses"));

        // The time has 89 milliseconds, so the exact search and the comparison below fail if a
        // time loses its fraction on the way in or out.
        const QDateTime when(QDate(2024, 3, 4), QTime(5, 6, 7, 89));
        QVERIFY(addCall(db, first.id(), when));
        QVERIFY(addCall(db, first.id(), when.addSecs(60)));
        Statistic calls;
        calls.setId(first.id());
        // With the number's id alone both calls match. Adding the time narrows the result to the
        // one call made then.
        QCOMPARE(db.find(calls, &Statistic::staticMetaObject, false).size(), 2);
        calls.setLastAccess(when);
        const Rows exact = db.find(calls, &Statistic::staticMetaObject, false);
        QCOMPARE(exact.size(), 1);
        QCOMPARE(Statistic(exact.first()).lastAccess(), when);
        // The number itself serves as an example for its calls just as a Statistic with its id
        // does.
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
        // With false the example's empty name is ignored and both Bergs match. With true it
        // becomes a condition of its own, which "Ann Berg" does not meet, so one row is left.
        QCOMPARE(db.find(example, &Contact::staticMetaObject, false).size(), 2);
        const Rows rows = db.find(example, &Contact::staticMetaObject, true);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(Contact(rows.first()).id(), withoutName.id());
    }

    void quotesAndSqlTextAreData()
    {
        const QString path = file();
        ContextDatabase db(path);
        // Pasted into a statement, this text would close the string and drop the table. Bound as a
        // value it is stored, found and read back unchanged.
        const QString hostile = "Robert'); DROP TABLE Contacts; --";
        Contact c = contact(hostile, "O'Brien \"Jr\"");
        QVERIFY(db.insert(c, &Contact::staticMetaObject));
        Contact example;
        example.setFirstName(hostile);
        example.setLastName("O'Brien \"Jr\"");
        const Rows rows = db.find(example, &Contact::staticMetaObject, false);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(Contact(rows.first()).firstName(), hostile);
        // The table still stands and holds its one row.
        QCOMPARE(db.count("Contacts"), 1);
    }

    void textsKeepTheirCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("Anna Berg");
        // The UTF-8 bytes are written as escapes, so the text does not depend on the encoding in
        // which the compiler reads this source.
        QTest::newRow("latin") << QString::fromUtf8("J\xc3\xbcrgen");
        QTest::newRow("cjk") << QString::fromUtf8("\xe5\xbc\xa0\xe4\xbc\x9f");
        // This character takes four bytes in UTF-8 and two QChars in a QString, so a conversion
        // that goes QChar by QChar would break it.
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xf0\x9f\x98\x80 Smile");
        // Half a surrogate pair is not valid UTF-16 and has no proper UTF-8 form. What the file
        // should hold is therefore whatever SQLite itself makes of it.
        QTest::newRow("lone surrogate") << QStringLiteral("Ann") + QChar(0xD800) + QStringLiteral("a");
        QTest::newRow("controls") << QStringLiteral("A\tB\x7f");
        // Code that took the text for a C string would stop after the A.
        QTest::newRow("nul inside") << QStringLiteral("A") + QChar(0) + QStringLiteral("B");
        QTest::newRow("long ascii") << QString(300, QLatin1Char('x'));
        // The one character outside ASCII comes last, so a check that gave up before the end would
        // take the whole text for ASCII.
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
        // hex() shows the stored bytes. The expected bytes are not spelled out but made by SQLite
        // from the same text bound to a query, so the rule holds for the lone surrogate as well.
        QCOMPARE(inspect.value("SELECT hex(FirstName) FROM Contacts").toString(),
                 inspect.value("SELECT hex(?)", text).toString());
        Contact example;
        example.setFirstName(text);
        example.setLastName(QStringLiteral("Berg"));
        const Rows rows = db.find(example, &Contact::staticMetaObject, false);
        // The search has to convert its text just as the insert did, or the contact would not
        // match itself.
        QCOMPARE(rows.size(), 1);
        // The comparison is with what the Inspector reads and not with the original text, because
        // a lone surrogate cannot survive the way through UTF-8.
        QCOMPARE(Contact(rows.first()).firstName(), inspect.value("SELECT FirstName FROM Contacts").toString());
        QCOMPARE(db.count(example, &Contact::staticMetaObject, false), 1);
    }

    void tableAndColumnNamesAreChecked_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        // "Id" is a real column, so in the rows that use it the table name alone is the reason for
        // the refusal.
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
        // count() and removeAll() take no column, so they are tried where the column is "Id". The
        // other rows go through removeFirst() alone.
        if (column == "Id") {
            QCOMPARE(db.count(table), -1);
            QVERIFY(!db.removeAll(table));
        }
        // The limit of 1 is valid, which leaves the names as the reason to refuse.
        QVERIFY(!db.removeFirst(table, column, 1));
        QVERIFY(log.count(QtWarningMsg) >= 1);
        Inspector inspect(path);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Entities").toInt(), 1);
        // The start-up filled this table with four rows, and they must all be there still.
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM EntityTypes").toInt(), 4);
        QCOMPARE(inspect.value("SELECT COUNT(*) FROM Statistics").toInt(), 1);
    }

    void countRemoveAllAndPurge()
    {
        ContextDatabase db(file());
        // A call that cannot count answers -1, so a caller can tell it from the 0 of an empty
        // table.
        QCOMPARE(db.count(QString()), -1);
        QCOMPARE(db.count<Statistic>(), 0);
        PhoneNumber number = phone("+49");
        QVERIFY(db.insert(number, &PhoneNumber::staticMetaObject));

        const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
        db.transaction();
        // The ten calls lie one second apart, from base to base plus 9 seconds.
        for (int i = 0; i < 10; ++i)
            QVERIFY(addCall(db, number.id(), base.addSecs(i)));
        QVERIFY(db.commit());
        QCOMPARE(db.count<Statistic>(), 10);
        // A limit of 0 is refused as an error and removes nothing.
        QVERIFY(!db.removeFirst<Statistic>(0));
        QCOMPARE(db.count<Statistic>(), 10);
        QVERIFY(db.removeFirst<Statistic>(3));
        QCOMPARE(db.count<Statistic>(), 7);
        Statistic oldest;
        oldest.setId(number.id());
        // The purge of three took the calls at 0, 1 and 2 seconds, so the one at 3 seconds is now
        // the oldest.
        oldest.setLastAccess(base.addSecs(3));
        QCOMPARE(db.find(oldest, &Statistic::staticMetaObject, false).size(), 1); // the 4th oldest is kept

        Relationship relationship(number.id(), RelationshipType_Office);
        QVERIFY(db.insert(relationship, &Relationship::staticMetaObject));
        QVERIFY(db.removeAll<Relationship>());
        // The table name is accepted in any case: the answer is the 0 of the emptied table and not
        // the -1 of an unknown one.
        QCOMPARE(db.count("RELATIONSHIPS"), 0);
    }

    void purgeTakesTiesTogether()
    {
        ContextDatabase db(":memory:");
        const QDateTime when(QDate(2024, 1, 1), QTime(8, 0));
        db.transaction();
        // Fifty numbers each get one call at the very same time.
        for (int i = 0; i < 50; ++i) {
            PhoneNumber number = phone(QString("+49%1").arg(i));
            QVERIFY(db.insert(number, &PhoneNumber::staticMetaObject));
            QVERIFY(addCall(db, number.id(), when));
        }
        QVERIFY(db.commit());
        QCOMPARE(db.count<Statistic>(), 50);
        // A purge picks times and then deletes the rows that have them. One row is asked for, but
        // its time is shared by all fifty, so all fifty go.
        QVERIFY(db.removeFirst<Statistic>(1));
        QCOMPARE(db.count<Statistic>(), 0);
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
        // The same instant is written in the zone of the machine running the test, so the expected
        // order must hold wherever that is.
        const QDateTime local = QDateTime(day, QTime(7, 30), Qt::UTC).toLocalTime(); // 07:30 UTC
        // The calls are stored out of order. Sorting by wall clock would also go wrong: it puts
        // the 06:00 call first, although the one written as 10:00 at five hours ahead is older.
        for (const QDateTime& when : {newest, local, oldest, middle})
            QVERIFY(addCall(db, number.id(), when));
        // Reads the calls left as sorted milliseconds since the epoch, so that the checks compare
        // instants and neither the zone nor the row order matters.
        auto remaining = [&] {
            QList<qint64> times;
            Statistic calls;
            calls.setId(number.id());
            for (const auto& row : db.find(calls, &Statistic::staticMetaObject, false))
                times.append(Statistic(row).lastAccess().toMSecsSinceEpoch());
            std::sort(times.begin(), times.end());
            return times;
        };
        // This takes the call at 05:00 UTC, leaving those at 06:00, 07:00 and 07:30.
        QVERIFY(db.removeFirst<Statistic>(1));
        QCOMPARE(remaining(), (QList<qint64>{middle.toMSecsSinceEpoch(), newest.toMSecsSinceEpoch(), local.toMSecsSinceEpoch()}));
        // The next two, at 06:00 and 07:00 UTC, go and leave 07:30.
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
        // The example's name selects the entity built in the test, and "wanted" selects the class
        // whose rows are searched with it.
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
        // This contact has no field set at all. The test fixes no number for it, only that
        // counting and finding agree.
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
        // The first number gets seven calls and the shared one a single call at the same time as
        // the first of them, so a search that lost the number's id would count eight.
        for (int i = 0; i < 7; ++i)
            QVERIFY(addCall(db, first.id(), when.addSecs(i)));
        QVERIFY(addCall(db, shared.id(), when));

        std::unique_ptr<Entity> entity;
        if (example == "calls" || example == "callAt") {
            auto* calls = new Statistic;
            calls->setId(first.id());
            // This is the time of the fourth of the seven calls.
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
            // The example is the same contact as for "ann", but here her relationships are
            // searched and not her numbers.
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
        // The number of rows found is the measure, and each way of counting below has to give the
        // same.
        const int found = db.find(*entity, meta, emptyStringsCount).size();
        QCOMPARE(db.count(*entity, meta, emptyStringsCount), found);
        // Again from the cache, and through the typed form.
        QCOMPARE(db.count(*entity, meta, emptyStringsCount), found);
        if (wanted == "Statistic")
            QCOMPARE(db.count<Statistic>(*entity, emptyStringsCount), found);
        // Equal results could also mean that both sides found nothing, so two cases fix the number
        // too: seven calls for the first number, and two numbers for ann, one for each link
        // direction.
        if (example == "calls")
            QCOMPARE(found, 7);
        if (example == "ann")
            QCOMPARE(found, 2);
    }

    void countByExampleUsesIndexes()
    {
        // Opening the database once puts the tables and indexes into the file, and the scope
        // closes it again before the Inspector reads. No rows are needed, since only the query
        // plan is looked at.
        const QString path = file();
        { ContextDatabase db(path); }
        Statistic calls;
        calls.setId(5);
        const QString statement = "SELECT COUNT(*) FROM ("
            + SqlQueryBuilder::build(calls, &Statistic::staticMetaObject, SqlQueryBuilder::Find, false) + ")";
        Inspector inspect(path);
        // Nothing is bound to the statement, so each placeholder is replaced by 1: "=:id" becomes
        // "=1". The replacement works on a copy, as it changes the string in place. Column 3 of
        // the plan holds the description of a step.
        const QStringList plan = inspect.column(
            "EXPLAIN QUERY PLAN " + QString(statement).replace(QRegularExpression(":\\w+"), "1"), 3);
        // An empty plan would let the loop below pass without checking anything.
        QVERIFY(!plan.isEmpty());
        // SQLite describes a step that walks a whole table or index as SCAN, and one that goes
        // straight to the matching rows as SEARCH. Counting must not need a walk of either kind.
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
        // The first name alone has to be served by an index too, not just together with the last
        // name.
        Contact byFirstName;
        byFirstName.setFirstName("Ann");
        QTest::newRow("contacts by first name") << SqlQueryBuilder::build(byFirstName, &Contact::staticMetaObject, SqlQueryBuilder::Find, false);
        PhoneNumber number("+49");
        number.setPhoneType(4);
        QTest::newRow("numbers by number") << SqlQueryBuilder::build(number, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Find, false);
        // The same number now looks for contacts, so the plan also covers the way through the
        // links.
        QTest::newRow("contacts linked to a number") << SqlQueryBuilder::build(number, &Contact::staticMetaObject, SqlQueryBuilder::Find, false);
        Contact stored;
        stored.setId(5);
        QTest::newRow("numbers linked to a contact") << SqlQueryBuilder::build(stored, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Find, false);
        // This statement is spelled out here and not built by SqlQueryBuilder, so a change to how
        // the purge is worded has to be carried over by hand.
        QTest::newRow("oldest statistics") << "DELETE FROM Statistics WHERE LastAccess IN (SELECT LastAccess FROM Statistics ORDER BY LastAccess ASC LIMIT 0, 10)";
    }

    void findsUseIndexes()
    {
        QFETCH(QString, statement);
        // As above, the database is opened once for its schema and closed before the plan is read.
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
};

// The .moc file has to be included below because a class with Q_OBJECT is defined in this source
// and not in a header. Without it the class's meta-object would be missing at link time.
KOV_TEST_MAIN(TestContextDatabase)
#include "tst_contextdatabase.moc"
