/*
 * Checks which phone type FavoritePhoneTypeStrategy proposes in slot 8194 for hints of intent 4180
 * with a contact id in 8193. PimService gives the contact's name and numbers, and the manager's
 * database gives the stored numbers of that name with their type and calls. The most called stored
 * number that is also in the address book decides; its type is translated to the slot's own
 * numbering, and 8286=1 goes with the proposal. initTestCase() fills both sides once, and the
 * tests share them.
 */
#include "context/strategies/favoritephonetypestrategy.h"
#include "context/strategies/private/favoritephonetypestrategy_p.h"
#include "context/private/servicesubscription_p.h"

#include "contactfixture.h"
#include "databaseinspector.h"
#include "lentrun.h"

#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

#include <memory>

class TestFavoritePhoneTypeStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void proposal_data();
    void proposal();
    void storedTypeTable_data();
    void storedTypeTable();
    void everyHintIsProcessed();
    void messages();

private:
    FavoritePhoneTypeStrategy* strategy() const;

    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<PimService> m_pim;
    std::unique_ptr<ContextManager> m_manager;
};

void TestFavoritePhoneTypeStrategy::initTestCase()
{
    ServiceFactory::reset();
    SystemSettings::reset();
    m_root.reset(new TempPlatformRoot);
    m_pim.reset(new PimService);
    using N = PimPhoneNumber;
    // The address book decides which numbers may be proposed. The proposed type itself comes from
    // the database, as storedTypeTable() shows.
    m_pim->setContacts({
        PimContact(1, "Fax", "Only", {N("0100", N::Fax)}),
        PimContact(2, "Two", "Types", {N("0201", N::Mobile), N("0202", N::Work)}),
        PimContact(3, "One", "InBook", {N("0302", N::Mobile)}),
        PimContact(4, "Not", "Stored", {N("0400", N::Home)}),
        PimContact(5, "No", "Numbers"),
        PimContact(6, "Stored", "Bare", {N("0600", N::Home)}),
        PimContact(7, "Un", "Typed", {N("0701", N::Unknown), N("0702", N::Work)}),
        PimContact(8, "Other", "Format", {N("0801 1", N::Home), N("0802", N::Work)}),
        PimContact(9, "Second", "Namesake", {N("0900", N::Home)}),
        PimContact(10, "Both", "Namesakes", {N("1001", N::Work), N("1002", N::Home)}),
        PimContact(11, "Linked", "Twice", {N("1100", N::Work)}),
    });
    QVERIFY(m_pim->registerService());
    // The service is registered before the manager is created, and deliverSubscriptions() runs
    // before the first test, so the strategy can already reach the address book.
    m_manager.reset(new ContextManager);
    QVERIFY(strategy());
    deliverSubscriptions();

    ContextDatabase* db = m_manager->database();
    // Each entry is a number, its stored type and its calls. This number was never called, and 0
    // calls are still enough for a proposal.
    QVERIFY(storeContact(db, "Fax", "Only", {{"0100", 5, 0}}));
    QVERIFY(storeContact(db, "Two", "Types", {{"0201", 4, 2}, {"0202", 2, 5}}));
    // The most called number is not (or no longer) in the address book.
    QVERIFY(storeContact(db, "One", "InBook", {{"0301", 3, 10}, {"0302", 4, 1}}));
    // Stored without a number, contact 6 has to end like contact 4, which is not stored at all: no
    // proposal.
    QVERIFY(storeContact(db, "Stored", "Bare", {}));
    QVERIFY(storeContact(db, "Un", "Typed", {{"0701", 1, 3}, {"0702", 2, 1}}));
    // The address book writes the first number as "0801 1", with a space that the stored form
    // lacks. 0802 leads with 4 calls against 1.
    QVERIFY(storeContact(db, "Other", "Format", {{"08011", 3, 1}, {"0802", 2, 4}}));
    // Namesakes: the numbers of the first stored contact of the name that has any count.
    QVERIFY(storeContact(db, "Second", "Namesake", {}));
    QVERIFY(storeContact(db, "Second", "Namesake", {{"0900", 3, 1}}));
    // The first "Both Namesakes" has a number with 0 calls, the second one with 9. The first still
    // decides, because having a number matters here and not how often it was called.
    QVERIFY(storeContact(db, "Both", "Namesakes", {{"1001", 2, 0}}));
    QVERIFY(storeContact(db, "Both", "Namesakes", {{"1002", 3, 9}}));
    // One number linked both ways is found once per link.
    const qint64 twice = storeContact(db, "Linked", "Twice", {{"1100", 2, 1}});
    QVERIFY(twice);
    EntityRelationship back;
    // Links the number back to the contact, so a walk over the links meets it twice. The proposal
    // must be the same as with one link.
    back.setId(PhoneNumber(db->find(PhoneNumber("1100"), &PhoneNumber::staticMetaObject, false).value(0)).id());
    back.setChildId(twice);
    QVERIFY(back.id());
    QVERIFY(db->insert(back, &EntityRelationship::staticMetaObject));
}

void TestFavoritePhoneTypeStrategy::cleanupTestCase()
{
    // The manager goes before the service its strategy subscribed to, and the temporary root goes
    // last.
    m_manager.reset();
    m_pim.reset();
    ServiceFactory::reset();
    m_root.reset();
}

FavoritePhoneTypeStrategy* TestFavoritePhoneTypeStrategy::strategy() const
{
    // Null if the manager has no such strategy or one of another class; initTestCase() checks it
    // once for all tests.
    return dynamic_cast<FavoritePhoneTypeStrategy*>(m_manager->strategy(ContextManager::StrategyFavoritePhoneType));
}

void TestFavoritePhoneTypeStrategy::proposal_data()
{
    QTest::addColumn<SlotValues>("values");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("phoneType"); // 8194 afterwards; empty: no proposal

    QTest::newRow("one stored number of type fax: other") << SlotValues{{8193, "1"}} << true << "4";
    // 0202 with 5 calls beats 0201 with 2, and its stored type 2 becomes 1 in the slot.
    QTest::newRow("two numbers: the most called (work)") << SlotValues{{8193, "2"}} << true << "1";
    // 0301 has 10 calls but is missing from the address book, so 0302 with a single call decides:
    // stored type 4 becomes 3.
    QTest::newRow("only a number in the address book counts") << SlotValues{{8193, "3"}} << true << "3";
    QTest::newRow("the phone's no-type is stored as other") << SlotValues{{8193, "7"}} << true << "4";
    QTest::newRow("numbers are compared as numbers") << SlotValues{{8193, "8"}} << true << "1";
    // A type already in the hint is kept and the result is false, although contact 2 would
    // otherwise get 1.
    QTest::newRow("a phone type named by the driver") << SlotValues{{8193, "2"}, {8194, "2"}} << false << "2";
    // A slot 8366 or 8367 stops the proposal even for contact 2, which gets one without them.
    QTest::newRow("a number prefix") << SlotValues{{8193, "2"}, {8366, "1"}} << false << "";
    QTest::newRow("a number suffix") << SlotValues{{8193, "2"}, {8367, "1"}} << false << "";
    QTest::newRow("no contact id") << SlotValues{{8196, "x"}} << false << "";
    QTest::newRow("unknown contact") << SlotValues{{8193, "99"}} << false << "";
    QTest::newRow("contact without numbers") << SlotValues{{8193, "5"}} << false << "";
    QTest::newRow("contact never stored") << SlotValues{{8193, "4"}} << false << "";
    QTest::newRow("stored contact without numbers") << SlotValues{{8193, "6"}} << false << "";
    // The search passes over a namesake without numbers and goes on to the next, whose type 3
    // becomes 2.
    QTest::newRow("the first namesake has no number") << SlotValues{{8193, "9"}} << true << "2";
    QTest::newRow("the first namesake with numbers decides") << SlotValues{{8193, "10"}} << true << "1";
    QTest::newRow("a number linked both ways") << SlotValues{{8193, "11"}} << true << "1";
}

void TestFavoritePhoneTypeStrategy::proposal()
{
    QFETCH(SlotValues, values);
    QFETCH(bool, changed);
    QFETCH(QString, phoneType);
    RecognizerIntent intent;
    intent.id = 4180;
    intent.hints = {makeHint(values)};
    QCOMPARE(runWith(*m_manager, strategy(), intent), changed);
    const RecognizerHint& hint = intent.hints.at(0);
    // value() gives an empty string for a missing slot, so the rows without a proposal need no
    // case of their own.
    QCOMPARE(hint.values.value(8194), phoneType);
    // 8286=1 appears together with a new proposal. When the strategy leaves the hint alone, it
    // must not add the slot.
    if (changed && !values.contains(8194))
        QCOMPARE(hint.values.value(8286), QStringLiteral("1"));
    else
        QVERIFY(!hint.values.contains(8286));
}

void TestFavoritePhoneTypeStrategy::storedTypeTable_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("slot");
    // Stored types 1, 5 and 6 share slot value 4. 0 and numbers outside the table, here 7 and -1,
    // give 0, which is still written as a proposal.
    const QList<QPair<int, QString>> table = {{0, "0"}, {1, "4"}, {2, "1"}, {3, "2"}, {4, "3"},
                                              {5, "4"}, {6, "4"}, {7, "0"}, {-1, "0"}};
    for (const auto& row : table)
        QTest::newRow(qPrintable(QString::number(row.first))) << row.first << row.second;
}

void TestFavoritePhoneTypeStrategy::storedTypeTable()
{
    QFETCH(int, stored);
    QFETCH(QString, slot);
    // A contact whose one stored number has the type; the proposal shows the table.
    const QString name = QStringLiteral("Type%1").arg(stored + 10);
    // Adding 10 keeps the minus sign of -1 out of name and number: it becomes "Type9" and "099".
    const QString number = QStringLiteral("09%1").arg(stored + 10);
    QVERIFY(storeContact(m_manager->database(), name, "T", {{number, 1, 1}}));
    // Types the schema would refuse (0, unknown ids) are written past its checks.
    DatabaseInspector inspector(ContextDatabase::defaultPath());
    // The contact is stored with type 1 first, since the update needs an existing row. It goes
    // through a connection of its own to the database file at the default path.
    QVERIFY(inspector.exec(QStringLiteral("UPDATE PhoneNumbers SET PhoneType=%1 WHERE PhoneNumber='%2'").arg(stored).arg(number)));
    QList<PimContact> book = m_pim->contacts();
    // The address book type is 1 in each row, so a slot value that changes from row to row can
    // only come from the stored type. The contact is added to the current list, because
    // setContacts() gets the whole book and the other tests need their contacts.
    book.append(PimContact(quint16(200 + stored), name, "T", {PimPhoneNumber(number, 1)}));
    m_pim->setContacts(book);
    RecognizerIntent intent;
    intent.id = 4180;
    intent.hints = {makeHint({{8193, QString::number(200 + stored)}})};
    QVERIFY(runWith(*m_manager, strategy(), intent));
    QCOMPARE(intent.hints.at(0).values.value(8194), slot);
}

void TestFavoritePhoneTypeStrategy::everyHintIsProcessed()
{
    RecognizerIntent intent;
    intent.id = 4180;
    // Contact 4 is not stored and gets no proposal, which makes the result false. The hints behind
    // it are still processed, so false does not mean that the intent is unchanged.
    intent.hints = {makeHint({{8193, "4"}}), makeHint({{8193, "1"}}), makeHint({{8193, "2"}})};
    QVERIFY(!runWith(*m_manager, strategy(), intent));
    QVERIFY(!intent.hints.at(0).values.contains(8194));
    QCOMPARE(intent.hints.at(1).values.value(8194), QStringLiteral("4"));
    QCOMPARE(intent.hints.at(2).values.value(8194), QStringLiteral("1"));

    // With a proposal for each hint the result is true.
    intent.hints = {makeHint({{8193, "1"}}), makeHint({{8193, "2"}})};
    QVERIFY(runWith(*m_manager, strategy(), intent));

    RecognizerIntent other;
    other.id = 4107;
    other.hints = {makeHint({{8193, "1"}})};
    // Contact 1 gets a proposal under intent 4180, so an empty 8194 here is due to the intent.
    QVERIFY(!runWith(*m_manager, strategy(), other));
    QVERIFY(!other.hints.at(0).values.contains(8194));
}

void TestFavoritePhoneTypeStrategy::messages()
{
    LogCapture log;
    RecognizerIntent intent;
    intent.id = 4180;
    // A hint with a prefix or suffix, a contact the database lacks and a contact without phone
    // numbers: each hint is left as it is, quietly.
    intent.hints = {makeHint({{8193, "2"}, {8366, "1"}}), makeHint({{8193, "4"}}), makeHint({{8193, "6"}})};
    // Keeps a copy, because the run works on the intent in place. The comparison covers whole
    // hints and not just 8194.
    const QList<RecognizerHint> before = intent.hints;
    runWith(*m_manager, strategy(), intent);
    QCOMPARE(intent.hints, before);
    // Hints without a proposal are ordinary cases and must not fill the log with warnings or
    // critical messages.
    QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
    FavoritePhoneTypeStrategyPrivate* held = FavoritePhoneTypeStrategyPrivate::get(strategy());
    // Takes the service from the strategy through its private class, so that the next run has no
    // address book. Unlike the cases above, this one has to be logged.
    Kov::unsubscribeService(held->mutex, held->pim, strategy());
    runWith(*m_manager, strategy(), intent);
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("PimService is not initialized")));
    // Hands the service back, because the strategy belongs to the manager that the whole class
    // shares.
    Kov::takeService(strategy(), held->mutex, held->pim);
}

QTEST_GUILESS_MAIN(TestFavoritePhoneTypeStrategy)
#include "tst_favoritephonetypestrategy.moc"
