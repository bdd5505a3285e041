/*
 * Checks how ContactDetailsStrategy completes the hints of an intent from the address book, and
 * when it merges, drops or reorders them. Before each test a new PimService with four contacts is
 * registered; the test then builds its own strategy, gives it an intent and compares the hints in
 * text form. In that text the origin and the number given to makeHint come first, followed by
 * slot=value pairs, so "onboard/5 8193=12" is a hint made with 5 whose slot 8193 holds contact id
 * 12. The last test shares one strategy between two threads.
 */
#include "context/strategies/contactdetailsstrategy.h"

#include "contactfixture.h"

#include "services/pimservice.h"
#include "services/servicefactory.h"

#include "logcapture.h"

#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {

// Ann and Bob are mostly reached by their own ids, Mum and Dad through an assigned relation. The
// names come back in slots 8259 and 8260, so id 12 yields 8259=Ann and 8260=Lee.
const PimContact ann(12, QStringLiteral("Ann"), QStringLiteral("Lee"));
const PimContact bob(40, QStringLiteral("Bob"), QStringLiteral("Ray"));
const PimContact mum(7, QStringLiteral("Mum"), QStringLiteral("Lee"));
const PimContact dad(8, QStringLiteral("Dad"), QStringLiteral("Lee"));
const PimContact gone(99, QStringLiteral("Gone"), QString()); // not in the address book

} // namespace

class TestContactDetailsStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void resolution_data();
    void resolution();
    void intentsLeftAlone_data();
    void intentsLeftAlone();
    void withoutServiceNothingChanges();
    void warnings();
    void relationsReplacedWhileRunsGoOn();

private:
    std::unique_ptr<PimService> m_pim;
};

void TestContactDetailsStrategy::init()
{
    ServiceFactory::reset();
    m_pim.reset(new PimService);
    m_pim->setContacts({ann, bob, mum, dad});
    // Makes the service answer id 300 with 40, so a hint for 300 has to end up as Bob, with 40
    // written back into slot 8193.
    m_pim->setValidatedId(300, 40);
    QVERIFY(m_pim->registerService());
}

void TestContactDetailsStrategy::cleanup()
{
    // The service goes first, then the factory's state, so the next init() starts with nothing
    // registered.
    m_pim.reset();
    ServiceFactory::reset();
}

void TestContactDetailsStrategy::resolution_data()
{
    QTest::addColumn<QList<RecognizerHint>>("hints");
    QTest::addColumn<QStringList>("expected");

    const QString ann12 = "onboard/0 8193=12 8259=Ann 8260=Lee";
    const QString bob40 = "onboard/0 8193=40 8259=Bob 8260=Ray";

    QTest::newRow("names written in")
        << QList<RecognizerHint>{makeHint({{8193, "12"}, {8259, "A"}})} << QStringList{ann12};
    // The second hint has two slots against one, so it replaces the first but takes its position
    // ahead of contact 40. The 9 and the slot 8194 show that the whole hint was taken over, not
    // only its contact.
    QTest::newRow("ids 12, 12, 40: the one with more slots wins, in the first one's place")
        << QList<RecognizerHint>{makeHint({{8193, "12"}}, 5), makeHint({{8193, "12"}, {8194, "3"}}, 9),
                                 makeHint({{8193, "40"}})}
        << QStringList{"onboard/9 8193=12 8194=3 8259=Ann 8260=Lee", bob40};
    QTest::newRow("same contact with as many slots: the earlier stays")
        << QList<RecognizerHint>{makeHint({{8193, "12"}}, 5), makeHint({{8193, "12"}}, 9)}
        << QStringList{"onboard/5 8193=12 8259=Ann 8260=Lee"};
    QTest::newRow("identical hints merge")
        << QList<RecognizerHint>{makeHint({{8193, "12"}}), makeHint({{8193, "12"}})} << QStringList{ann12};
    QTest::newRow("a validated id other than the recognised one")
        << QList<RecognizerHint>{makeHint({{8193, "300"}})} << QStringList{bob40};
    QTest::newRow("contact id 0 with a relation is dropped")
        << QList<RecognizerHint>{makeHint({{8193, "0"}, {8198, "1"}})} << QStringList();
    QTest::newRow("contact id that is no number is dropped")
        << QList<RecognizerHint>{makeHint({{8193, "x1"}}), makeHint({{8193, "40"}})} << QStringList{bob40};
    QTest::newRow("relation without contact id is filtered out")
        << QList<RecognizerHint>{makeHint({{8198, "1"}}), makeHint({{8193, "12"}})} << QStringList{ann12};
    QTest::newRow("unknown contact without relation is dropped")
        << QList<RecognizerHint>{makeHint({{8193, "99"}}), makeHint({{8193, "12"}})} << QStringList{ann12};
    QTest::newRow("unknown contact with relation kind 0 is dropped")
        << QList<RecognizerHint>{makeHint({{8193, "99"}, {8198, "x"}})} << QStringList();
    QTest::newRow("assigned relation: one hint per assigned contact")
        << QList<RecognizerHint>{makeHint({{8193, "99"}, {8198, "1"}}, 3)}
        << QStringList{"onboard/3 8193=7 8198=1 8259=Mum 8260=Lee", "onboard/3 8193=8 8198=1 8259=Dad 8260=Lee"};
    // Relation 2 is assigned to Gone and Ann. Gone is skipped, Ann becomes a hint with slots 8193
    // and 8198, and that outnumbers the plain hint for 12, so the two merge into the richer one.
    QTest::newRow("assigned relation: unknown assigned contacts skipped, known ones merge")
        << QList<RecognizerHint>{makeHint({{8193, "12"}}), makeHint({{8193, "99"}, {8198, "2"}})}
        << QStringList{"onboard/0 8193=12 8198=2 8259=Ann 8260=Lee"};
    // Relation 3 has an empty contact list, which counts as unassigned: the hint stays with
    // contact id 0 and empty names, and goes ahead of Ann and Bob although it arrived last.
    QTest::newRow("unassigned relation moves in front of contact hints")
        << QList<RecognizerHint>{makeHint({{8193, "12"}}), makeHint({{8193, "40"}}),
                                 makeHint({{8193, "99"}, {8198, "3"}})}
        << QStringList{"onboard/0 8193=0 8198=3 8259= 8260=", ann12, bob40};
    // Relation 4 is not in the table at all and is treated like relation 3 with its empty list.
    // Both move to the front without changing places with each other.
    QTest::newRow("relations keep their arrival order")
        << QList<RecognizerHint>{makeHint({{8193, "12"}}), makeHint({{8193, "98"}, {8198, "3"}}),
                                 makeHint({{8193, "99"}, {8198, "4"}})}
        << QStringList{"onboard/0 8193=0 8198=3 8259= 8260=", "onboard/0 8193=0 8198=4 8259= 8260=", ann12};
    QTest::newRow("a hint without contact keeps its place behind a relation")
        << QList<RecognizerHint>{makeHint({{8286, "body"}}), makeHint({{8193, "99"}, {8198, "3"}})}
        << QStringList{"onboard/0 8193=0 8198=3 8259= 8260=", "onboard/0 8286=body"};
}

void TestContactDetailsStrategy::resolution()
{
    QFETCH(QList<RecognizerHint>, hints);
    QFETCH(QStringList, expected);
    ContactDetailsStrategy strategy;
    deliverSubscriptions();
    QHash<unsigned char, QList<PimContact>> relations;
    relations.insert(1, {mum, dad});
    relations.insert(2, {gone, ann});
    relations.insert(3, {});
    strategy.setAssignedRelations(relations);
    // Every row must hold for all seven intent ids. The intent is built anew each time because
    // run() rewrites its hints.
    for (int id : {4280, 4278, 4279, 4281, 4107, 4180, 4550}) {
        RecognizerIntent intent = intentWith(id, hints);
        QVERIFY(strategy.run(intent));
        QCOMPARE(describeHints(intent.hints), expected);
    }
}

void TestContactDetailsStrategy::intentsLeftAlone_data()
{
    QTest::addColumn<int>("intentId");
    QTest::addColumn<QList<RecognizerHint>>("hints");
    QTest::newRow("another intent") << 4178 << QList<RecognizerHint>{makeHint({{8193, "12"}})};
    QTest::newRow("no hints") << 4180 << QList<RecognizerHint>();
}

void TestContactDetailsStrategy::intentsLeftAlone()
{
    QFETCH(int, intentId);
    QFETCH(QList<RecognizerHint>, hints);
    ContactDetailsStrategy strategy;
    deliverSubscriptions();
    RecognizerIntent intent = intentWith(intentId, hints);
    QVERIFY(!strategy.run(intent));
    QCOMPARE(describeHints(intent.hints), describeHints(hints));
    // An intent left alone must not cost a lookup either.
    QCOMPARE(m_pim->callCount("contactById"), 0);
}

void TestContactDetailsStrategy::withoutServiceNothingChanges()
{
    // The service has to be gone before the strategy is built, so that the strategy never sees
    // one.
    m_pim.reset();
    ContactDetailsStrategy strategy;
    deliverSubscriptions();
    RecognizerIntent intent = intentWith(4180, {makeHint({{8193, "12"}})});
    QVERIFY(!strategy.run(intent));
    QCOMPARE(describeHints(intent.hints), QStringList{"onboard/0 8193=12"});
}

void TestContactDetailsStrategy::warnings()
{
    ContactDetailsStrategy strategy;
    deliverSubscriptions();
    LogCapture log;
    // Four hints, one per case: a relation without a contact id, an unknown contact, and two for
    // contact 12 with two slots and one slot.
    RecognizerIntent intent = intentWith(4180, {makeHint({{8198, "1"}}), makeHint({{8193, "99"}}),
                                                makeHint({{8193, "12"}, {8194, "1"}}), makeHint({{8193, "12"}})});
    QVERIFY(strategy.run(intent));
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Filtering out hint with ContactRelation but no ContactID:")));
    // The hint asked for 99, yet the warning names id 0.
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Invalid contact with id 0")));
    // Of the two hints of contact 12 the one with fewer slots is dropped; so are the relation
    // without a contact and the contact the address book lacks.
    QCOMPARE(intent.hints.size(), 1);
    QCOMPARE(intent.hints.at(0).values.value(8193), QStringLiteral("12"));
    QCOMPARE(intent.hints.at(0).values.value(8194), QStringLiteral("1"));
}

void TestContactDetailsStrategy::relationsReplacedWhileRunsGoOn()
{
    // The host replaces the table in its thread while runs read it in another.
    ContactDetailsStrategy strategy;
    deliverSubscriptions();
    QHash<unsigned char, QList<PimContact>> one{{1, {mum}}};
    QHash<unsigned char, QList<PimContact>> two{{1, {mum, dad}}};
    // The worker uses the strategy by reference, so the strategy must outlive it. No check that
    // could leave the test early stands between here and the wait for the result.
    auto runs = QtConcurrent::run([&strategy] {
        QSet<int> sizes;
        for (int i = 0; i < 300; ++i) {
            RecognizerIntent intent = intentWith(4180, {makeHint({{8193, "99"}, {8198, "1"}})});
            strategy.run(intent);
            sizes.insert(intent.hints.size());
        }
        return sizes;
    });
    // Odd rounds set the table with one contact and even rounds the one with two. A run must see
    // either table whole, giving one hint or two.
    for (int i = 0; i < 300; ++i)
        strategy.setAssignedRelations(i % 2 ? one : two);
    // Blocks until the worker has finished all its runs.
    const QSet<int> sizes = runs.result();
    QVERIFY(sizes.size() >= 1);
    for (int size : sizes)
        QVERIFY(size == 1 || size == 2);
}

QTEST_GUILESS_MAIN(TestContactDetailsStrategy)
#include "tst_contactdetailsstrategy.moc"
