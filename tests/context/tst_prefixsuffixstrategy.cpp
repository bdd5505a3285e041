/*
 * Checks a strategy that handles a name prefix (slot 8377) or suffix (slot 8378) in Mandarin
 * contact hints. It strips the affix, resolves the hinted contact ids through the PimService and
 * asks the context database which of these contacts is stored with that affix. A match goes to the
 * front with the affix put back; without one, an empty hint carrying the affix is placed there.
 * One manager, database and PimService serve all the tests, so a test that changes the
 * subscription or a table has to restore it.
 */
#include "context/strategies/prefixsuffixstrategy.h"
#include "context/strategies/private/prefixsuffixstrategy_p.h"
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

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// An affixSlot of 0 means no affix. The names "f" and "l" are those of no stored contact, so a
// match can come only through the id in 8193: "3" leads to Min Chen in the PimService, and that
// name to the database row with "Lao".
RecognizerHint contactHint(int id, int affixSlot = 0, const QString& affix = QString())
{
    RecognizerHint hint = makeHint({{8193, QString::number(id)}, {8259, "f"}, {8260, "l"}}, quint16(id));
    if (affixSlot)
        hint.values.insert(affixSlot, affix);
    return hint;
}

// All stored contacts share one Bluetooth address and differ only in names and affix. Returns
// false if the insert fails.
bool storeWithAffix(ContextDatabase* db, const QString& first, const QString& last, const QString& prefix,
                    const QString& suffix)
{
    Contact contact;
    contact.setFirstName(first);
    contact.setLastName(last);
    contact.setPrefixName(prefix);
    contact.setSuffixName(suffix);
    contact.setBluetoothAddresses({QByteArray::fromHex("a1a2a3a4a5a6")});
    return db->insert(contact, &Contact::staticMetaObject);
}

} // namespace

class TestPrefixSuffixStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void affix_data();
    void affix();
    void otherLanguagesAndIntents();
    void withoutService();
    void runWithoutManager_data();
    void runWithoutManager();
    void callsFromSeveralThreads();
    void unreadableDatabase();

private:
    // Looks the strategy up in the manager on each call. The result is null if the manager has no
    // such strategy or one of another type, which initTestCase() rules out once for all tests.
    PrefixSuffixStrategy* strategy() const;

    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<PimService> m_pim;
    std::unique_ptr<ContextManager> m_manager;
};

void TestPrefixSuffixStrategy::initTestCase()
{
    ServiceFactory::reset();
    SystemSettings::reset();
    m_root.reset(new TempPlatformRoot);
    m_pim.reset(new PimService);
    // The ids are the ones contactHint() refers to. The names of 1 to 3 reappear in the database
    // below, which is how a hint's contact and its stored affix are brought together.
    m_pim->setContacts({PimContact(1, "Wei", "Zhang"), PimContact(2, "Li", "Wang"), PimContact(3, "Min", "Chen"),
                        PimContact(4, QString(), QString())});
    QVERIFY(m_pim->registerService());
    m_manager.reset(new ContextManager);
    QVERIFY(strategy());
    // Has to follow the look-up above, so that the strategy exists when its subscription to the
    // PimService is delivered.
    deliverSubscriptions();
    ContextDatabase* db = m_manager->database();
    QVERIFY(storeWithAffix(db, "Wei", "Zhang", QString(), QString()));
    QVERIFY(storeWithAffix(db, "Min", "Chen", "Lao", QString()));
    QVERIFY(storeWithAffix(db, "Li", "Wang", QString(), "Xiansheng"));
    // A stored contact without names but with a prefix.
    QVERIFY(storeWithAffix(db, QString(), QString(), "Xiao", QString()));
}

void TestPrefixSuffixStrategy::cleanupTestCase()
{
    // The manager goes first, while the service and the platform root its strategy and database
    // rely on still exist.
    m_manager.reset();
    m_pim.reset();
    ServiceFactory::reset();
    m_root.reset();
}

void TestPrefixSuffixStrategy::init()
{
    // Needed before each test and row, since runWithoutManager() leaves the manager with another
    // language, under which the strategy does nothing.
    m_manager->setLanguage(Language_cmn_CN);
}

PrefixSuffixStrategy* TestPrefixSuffixStrategy::strategy() const
{
    return dynamic_cast<PrefixSuffixStrategy*>(m_manager->strategy(ContextManager::StrategyPrefixSuffix));
}

// `changed` is the value run() returns, not whether the hints differ: the two rows with
// conflicting affixes strip the hints and still expect false. An expected hint carries the affix
// only in first place.
void TestPrefixSuffixStrategy::affix_data()
{
    QTest::addColumn<QList<RecognizerHint>>("hints");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QList<RecognizerHint>>("expected");
    QTest::addColumn<QString>("warning");

    const RecognizerHint h1 = contactHint(1), h2 = contactHint(2), h3 = contactHint(3), h4 = contactHint(4);
    // The hint expected in front when no stored contact fits: id "0", empty names and the affix
    // that was asked for.
    auto empty = [](int slot, const QString& affix) {
        RecognizerHint hint = makeHint({{8193, "0"}, {8259, ""}, {8260, ""}, {slot, affix}}, 0, "Onboard");
        return hint;
    };

    // Contact 1 is stored without an affix and contact 2 with a suffix only, so the first fit is
    // contact 3. It trades places with hint 1 while hint 2 stays, giving 3, 2, 1 and not 3, 1, 2.
    QTest::newRow("the third hint's contact has the prefix: swapped with the first")
        << QList<RecognizerHint>{contactHint(1, 8377, "Lao"), contactHint(2, 8377, "Lao"), contactHint(3, 8377, "Lao")}
        << true << QList<RecognizerHint>{contactHint(3, 8377, "Lao"), h2, h1} << "";
    QTest::newRow("a suffix")
        << QList<RecognizerHint>{contactHint(1, 8378, "Xiansheng"), contactHint(2, 8378, "Xiansheng")}
        << true << QList<RecognizerHint>{contactHint(2, 8378, "Xiansheng"), h1} << "";
    QTest::newRow("only one hint carries the prefix")
        << QList<RecognizerHint>{h1, contactHint(3, 8377, "Lao")}
        << true << QList<RecognizerHint>{contactHint(3, 8377, "Lao"), h1} << "";
    // "Da" is stored for nobody, so the list grows from two hints to three and the stripped ones
    // keep their order.
    QTest::newRow("no stored contact has it: an empty hint in front")
        << QList<RecognizerHint>{contactHint(1, 8377, "Da"), contactHint(2, 8377, "Da")}
        << true << QList<RecognizerHint>{empty(8377, "Da"), h1, h2} << "";
    // The first hint has no id to resolve. It is passed over with a warning, yet loses its affix
    // like the others and ends up second by the swap.
    QTest::newRow("a hint without contact is skipped")
        << QList<RecognizerHint>{makeHint({{8377, "Lao"}}), contactHint(3, 8377, "Lao")}
        << true << QList<RecognizerHint>{contactHint(3, 8377, "Lao"), makeHint({})} << "Skip invalid contact";
    // A contact without names is no stored contact, not every one of them.
    QTest::newRow("a contact without names matches nothing")
        << QList<RecognizerHint>{contactHint(4, 8377, "Xiao")}
        << true << QList<RecognizerHint>{empty(8377, "Xiao"), h4} << "";
    // "Lao" and "Xiao" contradict each other, so the database result does not matter: both are
    // stripped, the order stays and no empty hint is added.
    QTest::newRow("two prefixes: stripped, no further processing")
        << QList<RecognizerHint>{contactHint(1, 8377, "Lao"), contactHint(3, 8377, "Xiao")}
        << false << QList<RecognizerHint>{h1, h3} << "More than one prefix or suffix returned by Nuance. No further processing.";
    QTest::newRow("prefix and suffix: stripped, no further processing")
        << QList<RecognizerHint>{contactHint(1, 8377, "Lao"), contactHint(2, 8378, "Xiansheng")}
        << false << QList<RecognizerHint>{h1, h2} << "Mixed result with both prefix and suffix. No further processing.";
    QTest::newRow("no affix") << QList<RecognizerHint>{h1, h2} << false << QList<RecognizerHint>{h1, h2} << "";
}

void TestPrefixSuffixStrategy::affix()
{
    QFETCH(QList<RecognizerHint>, hints);
    QFETCH(bool, changed);
    QFETCH(QList<RecognizerHint>, expected);
    QFETCH(QString, warning);
    LogCapture log;
    // The seven ids have to behave alike. Each gets a fresh copy of the hints because run()
    // changes them in place.
    for (int id : {4280, 4278, 4279, 4281, 4107, 4180, 4550}) {
        RecognizerIntent intent;
        intent.id = id;
        intent.hints = hints;
        QCOMPARE(runWith(*m_manager, strategy(), intent), changed);
        QCOMPARE(describeHints(intent.hints), describeHints(expected));
    }
    // An empty `warning` means that the log is not checked for this row, not that it has to be
    // silent.
    if (!warning.isEmpty())
        QVERIFY(log.containsPart(QtWarningMsg, warning));
}

// Here the hints must come back whole, affixes included, unlike the conflict rows of affix(),
// where false goes with stripped hints.
void TestPrefixSuffixStrategy::otherLanguagesAndIntents()
{
    const QList<RecognizerHint> hints{contactHint(1, 8377, "Lao"), contactHint(3, 8377, "Lao")};
    RecognizerIntent intent;
    intent.id = 4180;
    intent.hints = hints;
    m_manager->setLanguage(Language_00_00);
    QVERIFY(!runWith(*m_manager, strategy(), intent));
    QCOMPARE(describeHints(intent.hints), describeHints(hints));

    m_manager->setLanguage(Language_cmn_CN);
    // 4178 is not among the ids of affix(). The language is Mandarin again, so the id alone
    // accounts for the result.
    intent.id = 4178;
    QVERIFY(!runWith(*m_manager, strategy(), intent));
    QCOMPARE(describeHints(intent.hints), describeHints(hints));
}

void TestPrefixSuffixStrategy::withoutService()
{
    LogCapture log;
    PrefixSuffixStrategyPrivate* held = PrefixSuffixStrategyPrivate::get(strategy());
    // Takes the service from the manager's own strategy under the strategy's mutex. The run then
    // has to stop before stripping, so the affixes are still there afterwards.
    Kov::unsubscribeService(held->mutex, held->pim, strategy());
    const QList<RecognizerHint> hints{contactHint(1, 8377, "Lao"), contactHint(3, 8377, "Lao")};
    RecognizerIntent intent;
    intent.id = 4180;
    intent.hints = hints;
    QVERIFY(!runWith(*m_manager, strategy(), intent));
    QCOMPARE(describeHints(intent.hints), describeHints(hints));
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("PimService is not initialized here.")));
    // Gives the service back, because the later tests use this same strategy and need it to
    // resolve contact ids.
    Kov::takeService(strategy(), held->mutex, held->pim);
}

void TestPrefixSuffixStrategy::runWithoutManager_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("withDatabase");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QList<RecognizerHint>>("expected");

    const RecognizerHint h1 = contactHint(1), h3 = contactHint(3);
    RecognizerHint empty = makeHint({{8193, "0"}, {8259, ""}, {8260, ""}, {8377, "Lao"}}, 0, "Onboard");
    QTest::newRow("the run's language and database")
        << int(Language_cmn_CN) << true << true << QList<RecognizerHint>{contactHint(3, 8377, "Lao"), h1};
    // Having no database counts as finding no contact, so an empty hint is expected. A database
    // that fails to read is treated differently, see unreadableDatabase().
    QTest::newRow("a run without a database: no stored contact has it")
        << int(Language_cmn_CN) << false << true << QList<RecognizerHint>{empty, h1, h3};
    QTest::newRow("a run of another language")
        << int(Language_de_DE) << true << false
        << QList<RecognizerHint>{contactHint(1, 8377, "Lao"), contactHint(3, 8377, "Lao")};
}

// A strategy that no manager knows reads the language and the database of the run it is lent,
// whatever language the manager has.
void TestPrefixSuffixStrategy::runWithoutManager()
{
    QFETCH(int, language);
    QFETCH(bool, withDatabase);
    QFETCH(bool, changed);
    QFETCH(QList<RecognizerHint>, expected);
    // Set apart from the languages of the rows: a strategy that read the manager's language would
    // leave the first row's hints alone and fail it.
    m_manager->setLanguage(Language_00_00);
    PrefixSuffixStrategy standalone;
    // Delivers the subscription of the strategy just created. Without the service, run() would
    // return false, as withoutService() shows.
    deliverSubscriptions();
    QCOMPARE(standalone.contextManager(), nullptr);
    RecognizerIntent intent;
    intent.id = 4180;
    intent.hints = {contactHint(1, 8377, "Lao"), contactHint(3, 8377, "Lao")};
    {
        // The loan lasts until the closing brace, so the second run further down finds neither
        // language nor database.
        const LentRun lent(&standalone, withDatabase ? m_manager->database() : nullptr, Language(language));
        QCOMPARE(standalone.run(intent), changed);
    }
    QCOMPARE(describeHints(intent.hints), describeHints(expected));
    // Without a run it has no language: nothing to do.
    RecognizerIntent again;
    again.id = 4180;
    again.hints = {contactHint(1, 8377, "Lao"), contactHint(3, 8377, "Lao")};
    QVERIFY(!standalone.run(again));
}

// Direct calls (each with a run of its own) from several threads, while this thread runs the
// strategy under lent runs: every call sees its own run, and once they have all ended a call
// still does, never a run of a call that has returned.
void TestPrefixSuffixStrategy::callsFromSeveralThreads()
{
    PrefixSuffixStrategy* shared = strategy();
    const QList<RecognizerHint> expected{contactHint(3, 8377, "Lao"), contactHint(1)};
    const QStringList wanted = describeHints(expected);
    // Every call builds its own intent, which leaves the strategy as the thing the threads share.
    // With `lend` false, run() is called directly and still succeeds, because this strategy
    // belongs to a manager, unlike the one in runWithoutManager().
    auto callOnce = [&](bool lend) {
        RecognizerIntent intent;
        intent.id = 4180;
        intent.hints = {contactHint(1, 8377, "Lao"), contactHint(3, 8377, "Lao")};
        const bool changed = lend ? runWith(*m_manager, shared, intent) : shared->run(intent);
        return changed && describeHints(intent.hints) == wanted;
    };
    constexpr int Threads = 3;
    constexpr int Calls = 150;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < Calls; ++i) {
                // Failures are counted in an atomic and compared at the end, since QVERIFY in a
                // worker would only return from the lambda.
                if (!callOnce(false))
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < Calls; ++i) {
        // Even rounds use a lent run and odd ones a direct call, 75 of each, while the three
        // threads make 450 direct calls.
        if (!callOnce(i % 2 == 0))
            ++wrong;
    }
    // The joins come before the comparison: a failing QCOMPARE returns at once, and destroying a
    // std::thread that is still joinable ends the program.
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
    QVERIFY(callOnce(false));
}

// A database that could not be read is no proof that no stored contact has the affix: nothing is
// put in front, and a warning gives the database's reason.
void TestPrefixSuffixStrategy::unreadableDatabase()
{
    DatabaseInspector inspector(ContextDatabase::defaultPath());
    // Renaming the table makes reads of Contacts fail but keeps its rows, so the second rename
    // restores everything.
    QVERIFY(inspector.exec(QStringLiteral("ALTER TABLE Contacts RENAME TO ContactsAside")));
    LogCapture log;
    RecognizerIntent intent;
    intent.id = 4180;
    intent.hints = {contactHint(1, 8377, "Lao"), contactHint(3, 8377, "Lao")};
    const bool changed = runWith(*m_manager, strategy(), intent);
    // Undone before the first check of the result, because a failing check would leave the
    // function with the table still renamed.
    QVERIFY(inspector.exec(QStringLiteral("ALTER TABLE ContactsAside RENAME TO Contacts")));
    QVERIFY(!changed);
    // The affixes were stripped before the database was asked, so they are gone although run()
    // returned false.
    QCOMPARE(describeHints(intent.hints), describeHints({contactHint(1), contactHint(3)}));
    QVERIFY2(log.containsPart(QtWarningMsg, QStringLiteral("The context database could not be read")),
             qPrintable(log.messages().join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestPrefixSuffixStrategy)
#include "tst_prefixsuffixstrategy.moc"
