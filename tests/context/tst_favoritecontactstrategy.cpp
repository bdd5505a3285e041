#include "context/strategies/favoritecontactstrategy.h"

#include "contactfixture.h"

#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

#include <memory>

namespace {

QList<RecognizerHint> contactHints(const QList<SlotValues>& values)
{
    QList<RecognizerHint> hints;
    for (const SlotValues& v : values)
        hints.append(makeHint(v));
    return hints;
}

} // namespace

class TestFavoriteContactStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void ordering_data();
    void ordering();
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
    m_pim->setContacts({PimContact(1, "A", "One"), PimContact(2, "B", "Two"), PimContact(3, "C", "Three"),
                        PimContact(4, "D", "Four"), PimContact(5, QString(), QString()),
                        PimContact(6, "B", QString())});
    QVERIFY(m_pim->registerService());
    m_manager.reset(new ContextManager);
    QVERIFY(strategy());
    deliverSubscriptions();

    ContextDatabase* db = m_manager->database();
    QVERIFY(storeContact(db, "A", "One", {{"01", 1, 0}}));
    QVERIFY(storeContact(db, "B", "Two", {{"021", 4, 4}, {"022", 2, 3}}));
    QVERIFY(storeContact(db, "C", "Three", {{"03", 3, 3}}));
    // A stored contact without names, called often.
    QVERIFY(storeContact(db, QString(), QString(), {{"05", 1, 20}}));
}

void TestFavoriteContactStrategy::cleanupTestCase()
{
    m_manager.reset();
    m_pim.reset();
    ServiceFactory::reset();
    m_root.reset();
}

FavoriteContactStrategy* TestFavoriteContactStrategy::strategy() const
{
    return dynamic_cast<FavoriteContactStrategy*>(m_manager->strategy(ContextManager::StrategyFavoriteContact));
}

void TestFavoriteContactStrategy::ordering_data()
{
    QTest::addColumn<QList<RecognizerHint>>("hints");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QList<int>>("order"); // positions of the input hints after the run

    QTest::newRow("most called first (0, 7, 3)")
        << contactHints({{{8193, "1"}}, {{8193, "2"}}, {{8193, "3"}}}) << true << QList<int>{1, 2, 0};
    QTest::newRow("equal counts keep their order")
        << contactHints({{{8193, "4"}}, {{8193, "1"}}, {{8193, "3"}}}) << true << QList<int>{2, 0, 1};
    QTest::newRow("a relation hint goes first")
        << contactHints({{{8193, "2"}}, {{8193, "77"}, {8198, "1"}}}) << true << QList<int>{1, 0};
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
    QCOMPARE(strategy()->run(intent), changed);
    QList<RecognizerHint> expected;
    for (int i : order) {
        RecognizerHint hint = hints.at(i);
        if (changed)
            hint.values.remove(8286);
        expected.append(hint);
    }
    QCOMPARE(describeHints(intent.hints), describeHints(expected));
}

void TestFavoriteContactStrategy::otherIntentsAndSingleHints()
{
    RecognizerIntent single;
    single.id = 4180;
    single.hints = contactHints({{{8193, "2"}, {8286, "3"}}});
    QVERIFY(!strategy()->run(single));
    QCOMPARE(single.hints.at(0).values.value(8286), QStringLiteral("3"));

    RecognizerIntent other;
    other.id = 4107;
    other.hints = contactHints({{{8193, "1"}}, {{8193, "2"}}});
    QVERIFY(!strategy()->run(other));
    QCOMPARE(other.hints.at(0).values.value(8193), QStringLiteral("1"));
}

void TestFavoriteContactStrategy::withoutServiceNothingMoves()
{
    LogCapture log;
    strategy()->unsubscribeFromPimService();
    RecognizerIntent intent;
    intent.id = 4180;
    intent.hints = contactHints({{{8193, "1"}}, {{8193, "2"}}});
    QVERIFY(!strategy()->run(intent));
    QCOMPARE(intent.hints.at(0).values.value(8193), QStringLiteral("1"));
    QVERIFY(log.containsPart(QtDebugMsg, QStringLiteral("PimService not available.")));
    strategy()->subscribeToPimService();
}

QTEST_GUILESS_MAIN(TestFavoriteContactStrategy)
#include "tst_favoritecontactstrategy.moc"
