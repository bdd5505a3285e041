// The database's writer behind the call's gate, without the facade: the facade turns a false
// without a reason into its general refusal text and a missing row into a count, so a write that
// fails silently, says the wrong thing or leaves part of an entity would hide behind it.
#include "support/contextdatabasefixture.h"
#include "support/contextdatabasetest.h"
#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/entitywriter_p.h"
#include "childprocess.h"
#include "logcapture.h"

#include <QtTest>

class TestEntityWriter : public ContextDatabaseTest
{
    Q_OBJECT

private slots:
    // Every refused write says why, of a kind a host can branch on and with SQLite's code where
    // SQLite refused it, with a warning; it leaves the file as it was and the entity's id as it was.
    void refusedWriteSaysWhyAndLeavesNothing_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<ContextDatabase::ErrorKind>("kind");
        QTest::addColumn<int>("code");
        const auto invalid = ContextDatabase::InvalidArgument;
        const auto constraint = ContextDatabase::ConstraintViolation;
        QTest::newRow("insert without its number") << "insert empty number" << constraint << SQLITE_CONSTRAINT_NOTNULL;
        QTest::newRow("insert of type 0") << "insert type 0" << constraint << SQLITE_CONSTRAINT_NOTNULL;
        QTest::newRow("insert as another class") << "insert other class" << invalid << 0;
        QTest::newRow("link to a missing entity") << "insert dangling link" << constraint << SQLITE_CONSTRAINT_FOREIGNKEY;
        QTest::newRow("update of id 0") << "update id 0" << invalid << 0;
        QTest::newRow("update to type 0") << "update type 0" << constraint << SQLITE_CONSTRAINT_NOTNULL;
        QTest::newRow("remove as another class") << "remove other class" << invalid << 0;
        QTest::newRow("remove all of no table") << "remove all unknown" << invalid << 0;
        QTest::newRow("purge by no column") << "purge unknown" << invalid << 0;
        QTest::newRow("purge of no rows") << "purge 0" << invalid << 0;
        QTest::newRow("write after removal") << "insert removed" << ContextDatabase::NotOpen << 0;
    }
    void refusedWriteSaysWhyAndLeavesNothing()
    {
        QFETCH(QString, call);
        QFETCH(ContextDatabase::ErrorKind, kind);
        QFETCH(int, code);
        const QString path = file();
        ContextDatabase db(path);
        PhoneNumber kept = phone("+4930");
        QVERIFY(db.insert(kept, &PhoneNumber::staticMetaObject));
        const bool extended = runsOnSqlite();
        ContextDatabasePrivate* d = ContextDatabasePrivate::get(&db);
        EntityWriter& writer = d->writer;
        const QStringList before = dump(path);

        LogCapture log;
        CallFailure::begin();
        bool ok = true;
        qint64 idBefore = 0;
        qint64 idAfter = 0;
        if (call.startsWith("insert")) {
            PhoneNumber number = phone(call == "insert empty number" ? "" : "+4940", call == "insert type 0" ? 0 : 4);
            EntityRelationship dangling;
            dangling.setId(kept.id());
            dangling.setChildId(999);
            Entity& entity = call == "insert dangling link" ? static_cast<Entity&>(dangling) : number;
            const QMetaObject* meta = call == "insert other class" ? &Contact::staticMetaObject
                : call == "insert dangling link"                    ? &EntityRelationship::staticMetaObject
                                                                     : &PhoneNumber::staticMetaObject;
            if (call == "insert removed")
                db.remove();
            idBefore = entity.id();
            ok = write(d, [&](ContextConnection& c) { return writer.insertOrReplace(c, entity, meta, SqlQueryBuilder::Insert); });
            idAfter = entity.id();
        } else if (call.startsWith("update")) {
            PhoneNumber number = call == "update id 0" ? phone("+4950") : kept;
            if (call == "update type 0")
                number.setPhoneType(0);
            ok = write(d, [&](ContextConnection& c) { return writer.queryDatabase(c, number, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Update); });
        } else if (call == "remove other class") {
            ok = write(d, [&](ContextConnection& c) { return writer.queryDatabase(c, kept, &Contact::staticMetaObject, SqlQueryBuilder::Delete); });
        } else if (call == "remove all unknown") {
            ok = removeWith(d, EntityWriter::removeAllText(QStringLiteral("Nope")));
        } else if (call == "purge unknown") {
            ok = removeWith(d, EntityWriter::removeFirstText(QStringLiteral("statistics"), QStringLiteral("nope"), 1));
        } else if (call == "purge 0") {
            ok = removeWith(d, EntityWriter::removeFirstText(QStringLiteral("statistics"), QStringLiteral("lastAccess"), 0));
        }
        QVERIFY(!ok);
        QVERIFY(CallFailure::pending());
        const CallError noted = CallFailure::take();
        QVERIFY(!noted.text.isEmpty());
        QCOMPARE(noted.kind, kind);
        QCOMPARE(noted.nativeCode & 0xff, code & 0xff);
        // The extended code, where the statements run through SQLite itself.
        if (extended)
            QCOMPARE(noted.nativeCode, code);
        QCOMPARE(idAfter, idBefore);
        if (call != QLatin1String("purge 0"))
            QVERIFY2(log.count(QtWarningMsg) > 0, qPrintable(noted.text));
        if (call != "insert removed")
            QCOMPARE(dump(path), before);
    }

    // A write that succeeds notes nothing and warns of nothing, whichever call it is.
    void writeThatSucceedsIsQuiet()
    {
        ContextDatabase db(file());
        ContextDatabasePrivate* d = ContextDatabasePrivate::get(&db);
        EntityWriter& writer = d->writer;
        LogCapture log;
        CallFailure::begin();
        PhoneNumber number = phone("+4930");
        QVERIFY(write(d, [&](ContextConnection& c) { return writer.insertOrReplace(c, number, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Insert); }));
        QVERIFY(number.id() != 0);
        Contact unknownPhone = contact(QStringLiteral("Ann"), QStringLiteral("Berg"), QString());
        QVERIFY(write(d, [&](ContextConnection& c) { return writer.insertOrReplace(c, unknownPhone, &Contact::staticMetaObject, SqlQueryBuilder::Insert); }));
        number.setPhoneType(2);
        QVERIFY(write(d, [&](ContextConnection& c) { return writer.queryDatabase(c, number, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Update); }));
        QVERIFY(write(d, [&](ContextConnection& c) { return writer.insertOrReplace(c, number, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Replace); }));
        QVERIFY(addCall(db, number.id(), QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC)));
        CallFailure::begin();
        QVERIFY(removeWith(d, EntityWriter::removeFirstText(QStringLiteral("statistics"), QStringLiteral("lastAccess"), 1)));
        QVERIFY(removeWith(d, EntityWriter::removeAllText(QStringLiteral("relationships"))));
        QVERIFY(write(d, [&](ContextConnection& c) { return writer.queryDatabase(c, number, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Delete); }));
        QVERIFY2(!CallFailure::pending(), qPrintable(CallFailure::take().text));
        QCOMPARE(log.count(QtWarningMsg), 0);
        QCOMPARE(db.count(QStringLiteral("PhoneNumbers")), 0);
        QCOMPARE(db.count(QStringLiteral("Contacts")), 1);
    }

    // Inside a batch, a write refused by a constraint leaves the batch going; one refused because
    // the thread's batch was ended under it refuses every later write, and the batch's commit
    // reports it, so nothing is kept that the caller believes lost or the other way round.
    void batchKnowsWhatItsWritesMet()
    {
        ContextDatabase db(file());
        ContextDatabasePrivate* d = ContextDatabasePrivate::get(&db);
        db.transaction();
        PhoneNumber bad = phone("");
        CallFailure::begin();
        QVERIFY(!write(d, [&](ContextConnection& c) { return d->writer.insertOrReplace(c, bad, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Insert); }));
        PhoneNumber good = phone("+4930");
        QVERIFY(write(d, [&](ContextConnection& c) { return d->writer.insertOrReplace(c, good, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Insert); }));
        QVERIFY(db.commit());
        QCOMPARE(db.count(QStringLiteral("PhoneNumbers")), 1);

        db.transaction();
        PhoneNumber lost = phone("+4940");
        QVERIFY(write(d, [&](ContextConnection& c) { return d->writer.insertOrReplace(c, lost, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Insert); }));
        // A start-up through the object ends the batch under its thread.
        QVERIFY(db.initialize());
        LogCapture log;
        CallFailure::begin();
        PhoneNumber later = phone("+4950");
        QVERIFY(!write(d, [&](ContextConnection& c) { return d->writer.insertOrReplace(c, later, &PhoneNumber::staticMetaObject, SqlQueryBuilder::Insert); }));
        QCOMPARE(CallFailure::take().kind, ContextDatabase::BatchFailed);
        QVERIFY(!db.commit());
        QCOMPARE(db.count(QStringLiteral("PhoneNumbers")), 1);
    }

private:
    // Runs `run` as a write's call: through the gate, which hands it the thread's connection or
    // refuses it with the reason noted, without the facade's report.
    template <class Write>
    static bool write(ContextDatabasePrivate* d, Write run)
    {
        ContextDatabasePrivate::CallGate call(*d, ContextDatabasePrivate::CallGate::Write);
        ContextConnection* const connection = call.connection();
        return connection && run(*connection);
    }
    // Runs a whole table's write of `text` as the facade does: a text that the names' check left
    // empty takes no connection.
    static bool removeWith(ContextDatabasePrivate* d, const QString& text)
    {
        return !text.isEmpty()
            && write(d, [&](ContextConnection& c) { return d->writer.runOnce(c, text); });
    }

    // Every row of the entity tables, as another program reads the file.
    static QStringList dump(const QString& path)
    {
        Inspector inspect(path);
        QStringList rows;
        for (const char* table : {"Entities", "PhoneNumbers", "Contacts", "Statistics", "EntitiesRelationships"})
            rows += inspect.column(QStringLiteral("SELECT group_concat(quote(Id)) FROM %1").arg(QLatin1String(table)));
        return rows;
    }
};

KOV_TEST_MAIN(TestEntityWriter)
#include "tst_entitywriter.moc"
