// State machines following the speech service through the three transition classes.

#include "speech/nuance/nlu/private/nlutransitions_p.h"
#include "speech/nuance/nlu/private/nluengine_p.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "nlutestsupport.h"

#include "tempplatformroot.h"

#include <QSignalSpy>
#include <QState>
#include <QStateMachine>
#include <QtTest>

typedef NluServiceManager S;

namespace {

// A running machine with a start state and a target reached through one transition.
struct Machine
{
    // The machine is declared first because members are built in that order and both states take
    // it as their parent; its destructor then deletes them.
    QStateMachine machine;
    QState* start = new QState(&machine);
    QState* target = new QState(&machine);

    // The transition arrives without a target, since the target state exists only once this object
    // does; the test sets it before run(). addTransition() makes the start state the owner of the
    // transition.
    explicit Machine(QAbstractTransition* transition)
    {
        start->addTransition(transition);
        machine.setInitialState(start);
    }

    // The machine starts from the event loop; a signal sent before it runs would pass unseen.
    bool run()
    {
        // False means that the machine did not start before the spy's timeout. Tests stop there,
        // as a target that is never reached would then prove nothing.
        QSignalSpy started(&machine, &QStateMachine::started);
        machine.start();
        return started.wait();
    }

    // Stays true once the target has been entered, because the target has no transitions of its
    // own.
    bool reached() const { return machine.configuration().contains(target); }
};

} // namespace

class TestNluTransitions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createBindsToServiceAndTarget();
    void busyTransition_data();
    void busyTransition();
    void stateTransitionExactValue();
    void recognitionStateTransition_data();
    void recognitionStateTransition();

private:
    TempPlatformRoot* m_root = nullptr;
};

void TestNluTransitions::init()
{
    m_root = new TempPlatformRoot;
}

void TestNluTransitions::cleanup()
{
    // The service is dropped while the temporary root still exists, the reverse of the order in
    // which they were set up.
    dropService();
    delete m_root;
    m_root = nullptr;
}

// No machine runs here. The transitions are never added to a state, so nothing owns them and each
// is deleted by hand.
void TestNluTransitions::createBindsToServiceAndTarget()
{
    QState target;
    QAbstractTransition* transition = NluStateTransition::create(&target, S::Available);
    QSignalTransition* signalTransition = qobject_cast<QSignalTransition*>(transition);
    QVERIFY(signalTransition);
    QCOMPARE(signalTransition->senderObject(), static_cast<const QObject*>(S::instance()));
    // Bound by member function: the signal is named by its signature, as the meta-object has it.
    QCOMPARE(signalTransition->signal(), QMetaMethod::fromSignal(&S::stateChanged).methodSignature());
    QCOMPARE(transition->targetState(), &target);
    delete transition;

    transition = BusyStateTransition::create(&target, S::Idle);
    QCOMPARE(qobject_cast<QSignalTransition*>(transition)->signal(), QByteArray("activityFlagsChanged()"));
    delete transition;
    transition = RecognitionStateTransition::create(&target, nuance_natp_SIGNAL_STATE_RECOG_END);
    QCOMPARE(qobject_cast<QSignalTransition*>(transition)->signal(), QByteArray("recognitionStateChanged(NluState)"));
    delete transition;
}

// A positive entry sets that flag and its negative clears it. {Prompting, -Prompting} ends with no
// flag set, while {Prompting, Recording, -Prompting} leaves Recording and so must not count as
// idle.
void TestNluTransitions::busyTransition_data()
{
    QTest::addColumn<int>("waitFor");
    QTest::addColumn<QList<int>>("flagsToSet"); // set one after another, each announced
    QTest::addColumn<bool>("fires");

    QTest::newRow("recognizing among others") << int(S::Recognizing)
                                              << QList<int>{S::PhonetizingAddressBook, S::Recognizing} << true;
    QTest::newRow("recognizing, other flag only") << int(S::Recognizing) << QList<int>{S::PhonetizingAddressBook}
                                                  << false;
    QTest::newRow("idle after a flag is cleared") << int(S::Idle) << QList<int>{S::Prompting, -S::Prompting} << true;
    QTest::newRow("idle while a flag remains") << int(S::Idle)
                                               << QList<int>{S::Prompting, S::Recording, -S::Prompting} << false;
}

void TestNluTransitions::busyTransition()
{
    QFETCH(int, waitFor);
    QFETCH(QList<int>, flagsToSet);
    QFETCH(bool, fires);

    S* service = S::instance();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service);
    d->activity.setState(S::Available, false);
    Machine m(BusyStateTransition::create(nullptr, static_cast<S::ActivityFlag>(waitFor)));
    // Without a target the transition could fire, but start would stay active and reached() could
    // not turn true.
    m.start->transitions().first()->setTargetState(m.target);
    QVERIFY(m.run());

    for (int flag : flagsToSet) {
        // qAbs() recovers the flag and the sign becomes the on/off argument. The last argument
        // announces the change, which is what the transition listens to.
        d->activity.setActivityFlag(static_cast<S::ActivityFlag>(qAbs(flag)), true, flag > 0, true);
        QCoreApplication::processEvents();
        // Nothing may have fired before the last entry. Entries are compared by value, so a row
        // must not repeat its last one earlier.
        if (flag != flagsToSet.last())
            QVERIFY(!m.reached());
    }
    // Success is polled for, while the negative case is read once, after the events of each change
    // have been processed.
    if (fires)
        QTRY_VERIFY(m.reached());
    else
        QVERIFY(!m.reached());
    d->activity.setState(S::Disconnected, false);
}

// Goes from Preparing to Busy, silently out of Busy, then through Prompting on and off. The
// transition has to compare the whole state, and to look at it when a change is announced.
void TestNluTransitions::stateTransitionExactValue()
{
    S* service = S::instance();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service);
    d->activity.setState(S::Preparing, false);
    Machine m(NluStateTransition::create(nullptr, S::Available));
    m.start->transitions().first()->setTargetState(m.target);
    QVERIFY(m.run());

    // Busy carries the initialised bits too, but is not Available.
    d->activity.setActivityFlag(S::StaticVocabulariesChanging, true, true, true);
    QCOMPARE(service->state(), S::Busy);
    QCoreApplication::processEvents();
    QVERIFY(!m.reached());
    // A silent change is not seen until a change is announced.
    d->activity.setActivityFlag(S::StaticVocabulariesChanging, true, false, false);
    QCoreApplication::processEvents();
    QVERIFY(!m.reached());
    // Setting Prompting makes the service busy again; clearing it announces a state that is
    // Available, and that fires the transition.
    d->activity.setActivityFlag(S::Prompting, true, true, true);
    d->activity.setActivityFlag(S::Prompting, true, false, true);
    QTRY_VERIFY(m.reached());
    d->activity.setState(S::Disconnected, false);
}

void TestNluTransitions::recognitionStateTransition_data()
{
    QTest::addColumn<int>("waitFor");
    QTest::addColumn<int>("reported");
    QTest::addColumn<bool>("fires");
    // End is 0, so equality has to decide: testing bits against 0 would be false for every report.
    QTest::newRow("end on end") << 0 << 0 << true;
    QTest::newRow("end on start") << 0 << 1 << false;
    QTest::newRow("speech on speech") << 2 << 2 << true;
}

void TestNluTransitions::recognitionStateTransition()
{
    QFETCH(int, waitFor);
    QFETCH(int, reported);
    QFETCH(bool, fires);

    // Whatever the service's state: here it is not even connected.
    S* service = S::instance();
    Machine m(RecognitionStateTransition::create(nullptr, static_cast<NluState>(waitFor)));
    m.start->transitions().first()->setTargetState(m.target);
    QVERIFY(m.run());
    // The server's report, as the vendor's callback hands it over.
    QSignalSpy spy(service, &S::recognitionStateChanged);
    NluEngine::Callbacks::stateSet(static_cast<nuance_natp_Signal_State_enum_>(reported),
                                   &NluServiceManagerPrivate::get(service)->engine);
    // wait() counts signals emitted after it begins, so the report has to reach the service
    // through the event loop. An emission made inside stateSet() would leave this waiting until it
    // times out.
    QVERIFY(spy.wait());
    QCoreApplication::processEvents();
    if (fires)
        QTRY_VERIFY(m.reached());
    else
        QVERIFY(!m.reached());
}

QTEST_GUILESS_MAIN(TestNluTransitions)
#include "tst_nlutransitions.moc"
