/*
 * Tests how the strategy base class walks the intents of a result: in which order, through which
 * overload, and when it stops or does not start. A journaling strategy is registered as the
 * manager's only one, or run directly with or without a lent run, and its journal entries are
 * compared with the expected visits. Tests that go through analyze() wait for the manager's
 * signals, as the strategy works in another thread. Two further subjects are a service that
 * disappears during a run and the reading of numbers from slot texts.
 */
#include "context/strategies/abstractstrategy.h"
#include "context/strategies/private/hintslot_p.h"

#include "lentrun.h"
#include "strategyfixture.h"

#include "services/queryservice.h"
#include "services/servicefactory.h"

#include "tempplatformroot.h"

#include <QMutex>
#include <QPointer>
#include <QWaitCondition>
#include <QtTest>

#include <memory>

namespace {

// An address-book-like service that answers one query.
class LookupService : public QueryService
{
    Q_OBJECT

public:
    // Called here, while the object is still a whole LookupService; in a base destructor this part
    // would already be gone.
    ~LookupService() override { stopDeliveries(); }

    QString lookup(int id) const
    {
        // Journals the call, which is what waitForCall("lookup") in the test waits for.
        record("lookup", {id});
        return QString::number(id);
    }
};

// A strategy that finds LookupService the way every strategy finds its service, asks it once
// per intent and then waits for an answer that never comes until the run is aborted or the
// service goes away.
class SubscribingStrategy : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    explicit SubscribingStrategy(RunJournal* journal)
        : AbstractStrategy(nullptr, false)
        , m_journal(journal)
    {
        // The subscription arrives later through the event loop, so a new strategy has no service
        // yet and a test must wait for isSubscribed().
        ServiceFactory::watchForService(LookupService::staticMetaObject.className(), this,
                                        SLOT(subscribeToService()));
    }
    // Cuts the connection while the mutex and the other members still exist; the QObject base
    // would do so only after they are destroyed.
    ~SubscribingStrategy() override { unsubscribeFromService(); }

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override
    {
        // Held for the whole run except while waiting, so the service cannot be unsubscribed
        // between the null check and the lookup.
        QMutexLocker locker(&m_mutex);
        if (!m_service) {
            m_journal->append(QStringLiteral("unavailable@%1").arg(intent.id));
            return false;
        }
        intent.orthography = m_service->lookup(intent.id);
        m_waitingFor = m_service;
        // Ends when unsubscribeFromService() clears m_waitingFor or when waitUnlessAborted()
        // returns false. Any other wake-up goes back to waiting.
        while (m_waitingFor && waitUnlessAborted(m_wake, m_mutex, 60000)) {
        }
        m_journal->append(QStringLiteral("woken@%1").arg(intent.id));
        return true;
    }
    ContextManager::StrategyType id() const override { return ContextManager::StrategyContactDetails; }
    void abort() override
    {
        // Taking the mutex keeps the wake-up from falling between the check and the wait in run().
        // Nothing is cleared here: the run notices the abort through waitUnlessAborted().
        QMutexLocker locker(&m_mutex);
        m_wake.wakeAll();
    }

    bool isSubscribed() const
    {
        QMutexLocker locker(&m_mutex);
        return m_service != nullptr;
    }

public Q_SLOTS:
    void subscribeToService()
    {
        // The factory is asked before the mutex is taken, so the strategy's lock is not held
        // during that call. Null, when nothing suitable is registered, leaves the strategy
        // unsubscribed.
        auto* service = qobject_cast<LookupService*>(
            ServiceFactory::instanceOf(LookupService::staticMetaObject.className()));
        QMutexLocker locker(&m_mutex);
        m_service = service;
        if (m_service)
            connect(m_service, &QObject::destroyed, this, &SubscribingStrategy::unsubscribeFromService);
    }
    // Runs on the service's destroyed() signal and again from the destructor; with m_service
    // already null, the second call has nothing to disconnect.
    void unsubscribeFromService()
    {
        QMutexLocker locker(&m_mutex);
        // When destroyed() is emitted only the QObject part of the service is left, which is all
        // that disconnect() needs.
        if (m_service)
            disconnect(m_service, nullptr, this, nullptr);
        m_service = nullptr;
        m_waitingFor = nullptr;
        m_wake.wakeAll();
    }

private:
    RunJournal* const m_journal;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    // Not owned, and guarded by m_mutex like m_waitingFor.
    LookupService* m_service = nullptr;
    // Serves only as a mark that run() is waiting; it is compared with null and never
    // dereferenced.
    LookupService* m_waitingFor = nullptr;
};

// Leaves only the given strategy registered.
void keepOnly(ContextManager& manager, RunJournal* journal, AbstractStrategy* strategy)
{
    // Putting recorders in first clears out whatever the manager held under the strategy ids; the
    // recorders are then taken out in turn.
    const auto recorders = installRecorders(manager, journal);
    for (RecordingStrategy* recorder : recorders) {
        manager.remove(recorder);
        delete recorder;
    }
    // Each deleted recorder has just appended a ":deleted" entry, which would otherwise show up in
    // the visits a test compares.
    journal->clear();
    QVERIFY(manager.add(strategy));
}

RecognizerResult resultWithOrder(const QList<int>& order)
{
    RecognizerResult result;
    for (int id : order) {
        // Ids from 4200 up stay in the order without an intent, which sets up the case of an id
        // that the result does not hold.
        if (id < 4200)
            result.intents.insert(id, makeIntent(id));
    }
    result.order = order;
    return result;
}

RecognizerResult runThrough(ContextManager& manager, const RecognizerResult& input)
{
    // The spy exists before analyze() starts, so the signal cannot be missed. Without an answer in
    // 30 s the caller gets an empty result.
    QSignalSpy spy(&manager, &ContextManager::finished);
    manager.analyze(RecognizerResult::Recognized, input);
    if (!spy.wait(30000))
        return RecognizerResult();
    return spy.at(0).at(1).value<RecognizerResult>();
}

} // namespace

class TestAbstractStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void defaultWalk_data();
    void defaultWalk();
    void walkWithoutManager_data();
    void walkWithoutManager();
    void directRunWhileIdleVisitsNothing();
    void walkInALentRun_data();
    void walkInALentRun();
    void walkStopsOnCancellation();
    void serviceDestroyedDuringARun();
    void slotNumbersReadAsToInt_data();
    void slotNumbersReadAsToInt();

private:
    std::unique_ptr<TempPlatformRoot> m_root;
};

void TestAbstractStrategy::init()
{
    m_root.reset(new TempPlatformRoot);
    ServiceFactory::reset();
}

void TestAbstractStrategy::cleanup()
{
    // The registry is reset while the platform root still exists.
    ServiceFactory::reset();
    m_root.reset();
}

void TestAbstractStrategy::defaultWalk_data()
{
    // A visit reads "tag@intent id". The tag defaults to the number of the strategy type, here 8
    // for StrategyContactDetails.
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QStringList>("visits");
    QTest::newRow("empty result") << QList<int>() << QStringList();
    // The larger id comes first, so a walk in ascending order of ids would fail this row.
    QTest::newRow("in ranking order") << QList<int>{4180, 4099} << QStringList{"8@4180", "8@4099"};
    QTest::newRow("an id named twice is visited twice")
        << QList<int>{4180, 4099, 4180} << QStringList{"8@4180", "8@4099", "8@4180"};
    // 4200 has no intent: the walk creates an empty one in the working copy.
    QTest::newRow("an id without intent") << QList<int>{4180, 4200} << QStringList{"8@4180", "8@0"};
}

void TestAbstractStrategy::defaultWalk()
{
    QFETCH(QList<int>, order);
    QFETCH(QStringList, visits);
    RunJournal journal;
    ContextManager manager;
    // At intent level the recorder passes the result to the base class, whose walk is under test;
    // at result level it would answer by itself.
    keepOnly(manager, &journal,
             new RecordingStrategy(ContextManager::StrategyContactDetails, &journal, QString(),
                                   RecordingStrategy::IntentLevel));
    const RecognizerResult output = runThrough(manager, resultWithOrder(order));
    QCOMPARE(journal.entries(), visits);
    QCOMPARE(output.order, order);
    if (order.contains(4200)) {
        QVERIFY(output.intents.contains(4200));
        QCOMPARE(output.intents.value(4200).id, 0);
        QVERIFY(output.intents.value(4200).hints.isEmpty());
    }
    // An id named twice may carry the tag twice, as each visit appends it, hence the check of the
    // start only.
    for (int id : order)
        QVERIFY(output.intents.value(id).orthography.startsWith(QStringLiteral("8")));
}

void TestAbstractStrategy::walkWithoutManager_data()
{
    QTest::addColumn<bool>("resultTypeNeeded");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("visits");
    QTest::newRow("recognized") << false << 1 << true << QStringList{"8@4180", "8@4099"};
    QTest::newRow("timed out is left alone") << false << 2 << false << QStringList();
    // The suffix "/3" is the result type, which only the overload taking a type writes; it shows
    // which of the two was called.
    QTest::newRow("type needed sees every type") << true << 3 << true << QStringList{"8@4180/3", "8@4099/3"};
}

// Neither a manager nor a lent run is present here: the strategy counts as not aborted and walks
// all the same.
void TestAbstractStrategy::walkWithoutManager()
{
    QFETCH(bool, resultTypeNeeded);
    QFETCH(int, type);
    QFETCH(bool, changed);
    QFETCH(QStringList, visits);
    RunJournal journal;
    RecordingStrategy strategy(ContextManager::StrategyContactDetails, &journal, QString(),
                               RecordingStrategy::IntentLevel, resultTypeNeeded);
    QCOMPARE(strategy.isResultTypeNeeded(), resultTypeNeeded);
    QVERIFY(!strategy.isAborted());
    RecognizerResult result = resultWithOrder({4180, 4099});
    QCOMPARE(strategy.run(result, RecognizerResult::ResultType(type)), changed);
    QCOMPARE(journal.entries(), visits);
}

// The counterpart of walkWithoutManager(): once registered, a strategy depends on a run being lent
// to it, so a direct call with an idle manager returns false and visits nothing.
void TestAbstractStrategy::directRunWhileIdleVisitsNothing()
{
    RunJournal journal;
    ContextManager manager;
    auto* strategy = new RecordingStrategy(ContextManager::StrategyContactDetails, &journal, QString(),
                                           RecordingStrategy::IntentLevel);
    keepOnly(manager, &journal, strategy);
    RecognizerResult result = resultWithOrder({4180, 4099});
    QVERIFY(!strategy->run(result, RecognizerResult::Recognized));
    QVERIFY(journal.entries().isEmpty());
}

void TestAbstractStrategy::walkInALentRun_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QStringList>("visits");

    QTest::newRow("on its own") << false << false << QStringList{"8@4180", "8@4099"};
    QTest::newRow("registered with an idle manager") << true << false << QStringList{"8@4180", "8@4099"};
    QTest::newRow("a cancelled run") << false << true << QStringList();
    QTest::newRow("a cancelled run, registered") << true << true << QStringList();
}

// A run lent by someone other than the manager drives the walk: its cancellation stops it, and
// while it is lent a registered strategy walks although its manager is idle.
void TestAbstractStrategy::walkInALentRun()
{
    QFETCH(bool, registered);
    QFETCH(bool, cancelled);
    QFETCH(QStringList, visits);
    // Declared first and so destroyed last, because the strategy still appends to it when it is
    // deleted.
    RunJournal journal;
    std::unique_ptr<ContextManager> manager;
    auto* strategy = new RecordingStrategy(ContextManager::StrategyContactDetails, &journal, QString(),
                                           RecordingStrategy::IntentLevel);
    // Deletes the strategy in the rows without a manager; in the others release() gives it up
    // before it is registered. The plain pointer is used in both cases.
    std::unique_ptr<RecordingStrategy> own(strategy);
    if (registered) {
        manager.reset(new ContextManager);
        keepOnly(*manager, &journal, own.release());
    }
    RecognizerResult result = resultWithOrder({4180, 4099});
    {
        // The walk itself needs no database, so null will do. The inner block ends the loan before
        // the checks that follow it.
        LentRun lent(strategy, nullptr, Language_de_DE);
        if (cancelled)
            lent.cancel();
        QCOMPARE(strategy->isAborted(), cancelled);
        // A run cancelled beforehand gives false and no visits, whether or not the strategy is
        // registered.
        QCOMPARE(strategy->run(result, RecognizerResult::Recognized), !visits.isEmpty());
        QCOMPARE(journal.entries(), visits);
    }
    // Taken back: no cancellation is seen any more, and a registered strategy visits nothing again.
    QVERIFY(!strategy->isAborted());
    journal.clear();
    // On its own the strategy walks again, even in the row whose lent run was cancelled; a
    // registered one returns false, as its manager is idle.
    QCOMPARE(strategy->run(result, RecognizerResult::Recognized), !registered);
    QCOMPARE(journal.entries().isEmpty(), registered);
}

void TestAbstractStrategy::walkStopsOnCancellation()
{
    RunJournal journal;
    ContextManager manager;
    auto* strategy = new RecordingStrategy(ContextManager::StrategyContactDetails, &journal, QString(),
                                           RecordingStrategy::IntentLevel);
    // Only the first visit waits, so the abort arrives at intent 4180 with 4099 and 4098 still to
    // come.
    strategy->setWaitingRuns(1);
    keepOnly(manager, &journal, strategy);
    QSignalSpy aborted(&manager, &ContextManager::aborted);
    manager.analyze(RecognizerResult::Recognized, resultWithOrder({4180, 4099, 4098}));
    // Makes sure that the abort meets a run in progress and not one that has yet to start.
    QVERIFY(journal.waitFor(QStringLiteral("8:waiting")));
    manager.abort();
    // Compared as soon as abort() returns, so abort() is expected to come back only after the
    // strategy has left its wait. No entry for 4099 or 4098 may follow.
    QCOMPARE(journal.entries(), QStringList({"8@4180", "8:waiting", "8:aborted"}));
    QVERIFY(aborted.wait(30000));
}

void TestAbstractStrategy::serviceDestroyedDuringARun()
{
    RunJournal journal;
    auto* service = new LookupService;
    // No answer is ever delivered, so the strategy stays in its wait until the service goes away.
    service->setDelivery(QueryService::Never);
    QVERIFY(service->registerService());
    ContextManager manager;
    auto* strategy = new SubscribingStrategy(&journal);
    keepOnly(manager, &journal, strategy);
    // qWaitFor() processes events, which lets the queued subscription arrive.
    QVERIFY(QTest::qWaitFor([&] { return strategy->isSubscribed(); }, 30000));

    QSignalSpy finished(&manager, &ContextManager::finished);
    manager.analyze(RecognizerResult::Recognized, resultWithOrder({4180, 4099}));
    // The strategy keeps its mutex from the lookup until it waits, so the unsubscription set off
    // by the deletion below cannot get in between.
    QVERIFY(service->waitForCall("lookup"));
    // Against the host's rule: the service goes away while the strategy waits for it.
    delete service;
    QVERIFY(finished.wait(30000));
    // The first intent is woken by the loss of the service; the walk then goes on, and the second
    // finds none.
    QCOMPARE(journal.entries(), QStringList({"woken@4180", "unavailable@4099"}));
    QCOMPARE(ServiceFactory::instanceOf("LookupService"), nullptr);
    QVERIFY(!strategy->isSubscribed());
}

void TestAbstractStrategy::slotNumbersReadAsToInt_data()
{
    QTest::addColumn<QString>("text");
    // Covers null and empty text, leading zeros, signs, spaces and the limit of int: 2147483647
    // still fits, 2147483648 does not and reads as 0. The characters '/' and ':' stand directly
    // before '0' and after '9' in ASCII.
    const QStringList texts = {QString(), QStringLiteral(""), QStringLiteral("0"), QStringLiteral("17"),
                               QStringLiteral("007"), QStringLiteral("123456789"), QStringLiteral("1234567890"),
                               QStringLiteral("2147483647"), QStringLiteral("2147483648"), QStringLiteral("99999999999"),
                               QStringLiteral("-5"), QStringLiteral("+5"), QStringLiteral(" 5"), QStringLiteral("5 "),
                               QStringLiteral("5a"), QStringLiteral("0x10"), QStringLiteral("1e3"), QStringLiteral("/"),
                               QStringLiteral(":"), QString::fromUtf8("\xd9\xa3"), QString::fromUtf8("\xef\xbc\x91")};
    // Null and empty text get different row names, null and "", so a failure tells them apart.
    for (const QString& text : texts)
        QTest::newRow(qPrintable(text.isNull() ? QStringLiteral("null") : QLatin1Char('"') + text + QLatin1Char('"')))
            << text;
}

// The strategies read contact ids and scores from slot texts exactly as QString::toInt() does.
void TestAbstractStrategy::slotNumbersReadAsToInt()
{
    QFETCH(QString, text);
    RecognizerHint hint;
    hint.values.insert(8193, text);
    // The expected value is computed by toInt() itself, so the two must agree on malformed text as
    // well.
    QCOMPARE(Kov::slotNumber(hint, 8193), text.toInt());
    QCOMPARE(Kov::slotNumber(hint, 8194), 0); // no such slot
}

// Provides a QCoreApplication, whose event loop the queued subscriptions and the signal spies
// need, without a GUI.
QTEST_GUILESS_MAIN(TestAbstractStrategy)
#include "tst_abstractstrategy.moc"
