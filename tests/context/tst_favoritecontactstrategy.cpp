/*
 * Checks how FavoriteContactStrategy sorts the hints of intent 4180 by how often their contacts
 * were called. PimService gives the name for the contact id in slot 8193, and the manager's
 * database gives the calls of the stored contacts with that name. initTestCase() fills both once,
 * and the test functions share them. The strategy returns true when it has processed the hints,
 * even if their order stays, and false when it left them alone, so the tests check result and
 * order separately.
 */
#include "context/strategies/favoritecontactstrategy.h"
#include "context/strategies/private/favoritecontactstrategy_p.h"
#include "context/private/servicesubscription_p.h"

#include "contactfixture.h"
#include "lentrun.h"

#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

#include <memory>

namespace {

// Contacts 100 + n, called n times, to tell other contacts' scores by.
const int ReferenceScores = 10;

// Contact 100 + n is named "Ref" and n, and initTestCase() stores it with n calls, so id 107
// stands for a score of exactly 7. Scores from 0 to 9 can be told this way; a higher expected
// score needs a larger ReferenceScores.
QList<PimContact> referenceContacts()
{
    QList<PimContact> contacts;
    for (int calls = 0; calls < ReferenceScores; ++calls)
        contacts.append(PimContact(quint16(100 + calls), "Ref", QString::number(calls)));
    return contacts;
}

// Keeps the given order, which is what the positions in ordering_data() refer to.
QList<RecognizerHint> contactHints(const QList<SlotValues>& values)
{
    QList<RecognizerHint> hints;
    for (const SlotValues& v : values)
        hints.append(makeHint(v));
    return hints;
}

} // namespace

// The set-up runs once for the whole class, so a test that changes the service or the strategy has
// to put it back.
class TestFavoriteContactStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void ordering_data();
    void ordering();
    void scoreCountsEveryNumberOfEveryNamesake_data();
    void scoreCountsEveryNumberOfEveryNamesake();
    void otherIntentsAndSingleHints();
    void withoutServiceNothingMoves();

private:
    FavoriteContactStrategy* strategy() const;

    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<PimService> m_pim;
    std::unique_ptr<ContextManager> m_manager;
};

void TestFavoriteContactStrategy::initTestCase()
{
    ServiceFactory::reset();
    SystemSettings::reset();
    m_root.reset(new TempPlatformRoot);
    m_pim.reset(new PimService);
    // Contact 5 has no name at all, and 6 shares the first name of 2 but has no last name. Contact
    // 4 is left out of the database below, as the case of a contact that is in the address book
    // but not stored.
    m_pim->setContacts(QList<PimContact>{PimContact(1, "A", "One"), PimContact(2, "B", "Two"), PimContact(3, "C", "Three"),
                        PimContact(4, "D", "Four"), PimContact(5, QString(), QString()),
                        PimContact(6, "B", QString()), PimContact(7, "E", "Five"), PimContact(8, "F", "Six"),
                        PimContact(9, "G", QString()), PimContact(10, "H", "Eight"),
                        PimContact(11, "J", "Nine")}
                       + referenceContacts());
    QVERIFY(m_pim->registerService());
    // The manager is created after the service is registered, and the subscriptions are delivered
    // before the first test, so that the strategy already holds the service when it runs.
    m_manager.reset(new ContextManager);
    QVERIFY(strategy());
    deliverSubscriptions();

    ContextDatabase* db = m_manager->database();
    // Each entry is a number, its type and its calls. "One" gets 0, "Two" 4 + 3 = 7 and "Three" 3.
    QVERIFY(storeContact(db, "A", "One", {{"01", 1, 0}}));
    QVERIFY(storeContact(db, "B", "Two", {{"021", 4, 4}, {"022", 2, 3}}));
    QVERIFY(storeContact(db, "C", "Three", {{"03", 3, 3}}));
    // A stored contact without names, called often.
    QVERIFY(storeContact(db, QString(), QString(), {{"05", 1, 20}}));

    // Namesakes: every stored contact of the name counts, with each of its numbers.
    QVERIFY(storeContact(db, "E", "Five", {{"071", 4, 2}}));
    // With the 2 calls of the first "E Five", the 3 + 0 here make a score of 5.
    QVERIFY(storeContact(db, "E", "Five", {{"072", 4, 3}, {"073", 2, 0}}));
    // A number linked both ways counts once per link, as the walk over the links finds it.
    const qint64 six = storeContact(db, "F", "Six", {{"08", 4, 4}});
    QVERIFY(six);
    const qint64 sixNumber = PhoneNumber(db->find(PhoneNumber("08"), &PhoneNumber::staticMetaObject, false)
                                             .value(0)).id();
    QVERIFY(sixNumber);
    // Adds the link from the number back to the contact. The number is then found twice, and its 4
    // calls count as 8.
    EntityRelationship back;
    back.setId(sixNumber);
    back.setChildId(six);
    QVERIFY(db->insert(back, &EntityRelationship::staticMetaObject));
    // Only the stored contact without a last name is "G" without one.
    QVERIFY(storeContact(db, "G", QString(), {{"091", 4, 2}}));
    // If these 9 calls counted as well, contact 9 would score 11 and not 2.
    QVERIFY(storeContact(db, "G", "Seven", {{"092", 4, 9}}));
    // One number shared by two namesakes counts for each of them.
    const qint64 eight = storeContact(db, "H", "Eight", {{"10", 4, 3}});
    const qint64 otherEight = storeContact(db, "H", "Eight", {});
    QVERIFY(eight && otherEight);
    // Links the second "H Eight", stored without numbers, to the number of the first. Its 3 calls
    // count for both contacts, 6 together.
    EntityRelationship shared;
    shared.setId(otherEight);
    shared.setChildId(PhoneNumber(db->find(PhoneNumber("10"), &PhoneNumber::staticMetaObject, false).value(0)).id());
    QVERIFY(db->insert(shared, &EntityRelationship::staticMetaObject));
    // Stored without numbers.
    QVERIFY(storeContact(db, "J", "Nine", {}));
    for (int calls = 0; calls < ReferenceScores; ++calls)
        QVERIFY(storeContact(db, "Ref", QString::number(calls), {{QStringLiteral("9%1").arg(calls), 4, calls}}));
}

void TestFavoriteContactStrategy::cleanupTestCase()
{
    // The manager goes before the service its strategy subscribed to, and the temporary root goes
    // last.
    m_manager.reset();
    m_pim.reset();
    ServiceFactory::reset();
    m_root.reset();
}

FavoriteContactStrategy* TestFavoriteContactStrategy::strategy() const
{
    // The cast gives null if the manager has no such strategy or one of another class.
    // initTestCase() checks this once, so the tests use the result directly.
    return dynamic_cast<FavoriteContactStrategy*>(m_manager->strategy(ContextManager::StrategyFavoriteContact));
}

void TestFavoriteContactStrategy::ordering_data()
{
    QTest::addColumn<QList<RecognizerHint>>("hints");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QList<int>>("order"); // positions of the input hints after the run

    QTest::newRow("most called first (0, 7, 3)")
        << contactHints({{{8193, "1"}}, {{8193, "2"}}, {{8193, "3"}}}) << true << QList<int>{1, 2, 0};
    // Contact 4 is not stored and scores 0, the same as contact 1. Contact 3 moves to the front
    // and the two keep their order.
    QTest::newRow("equal counts keep their order")
        << contactHints({{{8193, "4"}}, {{8193, "1"}}, {{8193, "3"}}}) << true << QList<int>{2, 0, 1};
    // Contact 77 is not in the address book, but unlike 99 below it does not stop the sort: a hint
    // with 8198 goes first without a known contact.
    QTest::newRow("a relation hint goes first")
        << contactHints({{{8193, "2"}}, {{8193, "77"}, {8198, "1"}}}) << true << QList<int>{1, 0};
    // Id 0 counts as no contact id. One such hint keeps the whole list in place, although contact
    // 2 with 7 calls would otherwise lead.
    QTest::newRow("a hint without contact id: nothing moves")
        << contactHints({{{8193, "1"}}, {{8193, "0"}}, {{8193, "2"}}}) << false << QList<int>{0, 1, 2};
    QTest::newRow("an unknown contact: nothing moves")
        << contactHints({{{8193, "1"}}, {{8193, "99"}}, {{8193, "2"}}}) << false << QList<int>{0, 1, 2};
    QTest::newRow("a name affix: nothing moves")
        << contactHints({{{8193, "1"}, {8286, "5"}}, {{8193, "2"}, {8377, "Dr"}}}) << false << QList<int>{0, 1};
    QTest::newRow("a suffix: nothing moves")
        << contactHints({{{8193, "1"}}, {{8193, "2"}, {8378, "san"}}}) << false << QList<int>{0, 1};
    // Without names no stored contact is this contact: it scores 0, not the calls of all.
    QTest::newRow("a contact without names scores 0")
        << contactHints({{{8193, "1"}}, {{8193, "5"}}}) << true << QList<int>{0, 1};
    // "B" alone is not "B Two".
    QTest::newRow("only equal first and last names count")
        << contactHints({{{8193, "6"}}, {{8193, "3"}}}) << true << QList<int>{1, 0};
}

void TestFavoriteContactStrategy::ordering()
{
    QFETCH(QList<RecognizerHint>, hints);
    QFETCH(bool, changed);
    QFETCH(QList<int>, order);
    RecognizerIntent intent;
    intent.id = 4180;
    intent.hints = hints;
    // Copied before the first run, which sorts intent in place, so that the second run starts from
    // the same input.
    RecognizerIntent alone = intent;
    QCOMPARE(runWith(*m_manager, strategy(), intent), changed);
    QList<RecognizerHint> expected;
    for (int i : order) {
        RecognizerHint hint = hints.at(i);
        // Hints that were processed must come back without 8286. When the strategy leaves the list
        // alone the slot stays, as in the row with 8286=5.
        if (changed)
            hint.values.remove(8286);
        expected.append(hint);
    }
    QCOMPARE(describeHints(intent.hints), describeHints(expected));
    // On its own, as a host's test calls it, the strategy reads its manager's database the same.
    QCOMPARE(strategy()->run(alone), changed);
    QCOMPARE(describeHints(alone.hints), describeHints(expected));
}

// The scores follow from the counts stored in initTestCase(), for example 4 + 3 for contact 2.
void TestFavoriteContactStrategy::scoreCountsEveryNumberOfEveryNamesake_data()
{
    QTest::addColumn<int>("contactId");
    QTest::addColumn<int>("score");

    QTest::newRow("one contact, two numbers") << 2 << 7;
    QTest::newRow("two namesakes") << 7 << 5;
    QTest::newRow("a number linked both ways") << 8 << 8;
    QTest::newRow("an empty last name matches only an empty one") << 9 << 2;
    QTest::newRow("a number shared by two namesakes") << 10 << 6;
    QTest::newRow("stored without numbers") << 11 << 0;
    QTest::newRow("not stored") << 4 << 0;
}

// The score is told by the sort: a contact that stays behind the reference of a score, and
// stays in front of it too, has that very score (equal scores keep their order).
void TestFavoriteContactStrategy::scoreCountsEveryNumberOfEveryNamesake()
{
    QFETCH(int, contactId);
    QFETCH(int, score);
    const QString id = QString::number(contactId);
    const QString reference = QString::number(100 + score);
    // Contact 2 is compared with 107 in both orders. With a score of 8 it would move ahead in the
    // first list, and with 6 it would fall behind in the second, so only 7 leaves both as they
    // are.
    for (const QList<RecognizerHint>& hints : {contactHints({{{8193, reference}}, {{8193, id}}}),
                                               contactHints({{{8193, id}}, {{8193, reference}}})}) {
        RecognizerIntent intent;
        intent.id = 4180;
        intent.hints = hints;
        // The result has to be true, because a list the strategy refuses to sort would keep its
        // order too and prove nothing about the score.
        QVERIFY(runWith(*m_manager, strategy(), intent));
        QCOMPARE(describeHints(intent.hints), describeHints(hints));
    }
}

void TestFavoriteContactStrategy::otherIntentsAndSingleHints()
{
    RecognizerIntent single;
    single.id = 4180;
    // One hint leaves nothing to sort, so the strategy does not touch it and even 8286 stays.
    single.hints = contactHints({{{8193, "2"}, {8286, "3"}}});
    QVERIFY(!runWith(*m_manager, strategy(), single));
    QCOMPARE(single.hints.at(0).values.value(8286), QStringLiteral("3"));

    RecognizerIntent other;
    other.id = 4107;
    // Under intent 4180 these two would change places, with 0 calls against 7.
    other.hints = contactHints({{{8193, "1"}}, {{8193, "2"}}});
    QVERIFY(!runWith(*m_manager, strategy(), other));
    QCOMPARE(other.hints.at(0).values.value(8193), QStringLiteral("1"));
}

void TestFavoriteContactStrategy::withoutServiceNothingMoves()
{
    LogCapture log;
    FavoriteContactStrategyPrivate* held = FavoriteContactStrategyPrivate::get(strategy());
    // Takes the service away from the strategy through its private class, with the same mutex and
    // pointer the strategy uses itself. Without names from the address book no score can be found,
    // so the list must stay unsorted.
    Kov::unsubscribeService(held->mutex, held->pim, strategy());
    RecognizerIntent intent;
    intent.id = 4180;
    intent.hints = contactHints({{{8193, "1"}}, {{8193, "2"}}});
    QVERIFY(!runWith(*m_manager, strategy(), intent));
    QCOMPARE(intent.hints.at(0).values.value(8193), QStringLiteral("1"));
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("PimService not available")));
    // Gives the service back, since the manager and its strategy are shared by the whole class.
    Kov::takeService(strategy(), held->mutex, held->pim);
}

QTEST_GUILESS_MAIN(TestFavoriteContactStrategy)
#include "tst_favoritecontactstrategy.moc"
