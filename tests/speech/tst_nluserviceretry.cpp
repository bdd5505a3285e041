/*
 * Checks how retries are spaced and counted after a refusal, when a burst of refusals is reported,
 * and what makes the callback run. The first tests read return values and counters without running
 * an event loop. The last two need the loop, because there the callback comes from a timer or from
 * a queued state change of the watched service.
 */
#include "nluservicefixture.h"

#include "speech/nuance/nlu/private/nluserviceretry_p.h"

#include <QTest>

using namespace NluServiceFixture;

class TestNluServiceRetry : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void intervals_data();
    void intervals();
    void burstEndsOnce();
    void retriesUntilAccepted();
    void resumesAfterStateChangeQueued();
};

void TestNluServiceRetry::cleanup()
{
    tearDown();
}

void TestNluServiceRetry::intervals_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QList<int>>("expected");

    // The wait doubles until 32000; the next step would be 64000, so the cap of 60000 takes over
    // from the seventh refusal on.
    QTest::newRow("doubling up to a minute")
        << 1000 << 60000 << QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    QTest::newRow("cap below the first doubling") << 1000 << 1500 << QList<int>{1000, 1500, 1500};
    QTest::newRow("immediate retries stay immediate") << 0 << 60000 << QList<int>{0, 0, 0};
    // The cap limits the growth and not the start, so 500 stays although the maximum is 100.
    QTest::newRow("cap below the start keeps the start") << 500 << 100 << QList<int>{500, 500};
}

void TestNluServiceRetry::intervals()
{
    QFETCH(int, initial);
    QFETCH(int, maximum);
    QFETCH(QList<int>, expected);

    NluServiceRetry retry([]() {});
    retry.initialInterval = initial;
    retry.maximumInterval = maximum;
    QList<int> waits;
    for (int refusal = 1; refusal <= expected.size(); ++refusal)
        waits.append(retry.interval(refusal));
    QCOMPARE(waits, expected);
    // Far refusals neither overflow nor pass the cap.
    QCOMPARE(retry.interval(1000000), expected.last());
}

void TestNluServiceRetry::burstEndsOnce()
{
    NluServiceRetry retry([]() {});
    // A wait of a minute keeps the timer from firing during the test, so the refusals counted are
    // the ones made here.
    retry.initialInterval = 60000;
    QList<bool> ended;
    for (int i = 0; i < 6; ++i)
        ended.append(retry.refused());
    // The first attempt and three retries refused: reported at the fourth refusal, once.
    QCOMPARE(ended, (QList<bool>{false, false, false, true, false, false}));
    QVERIFY(retry.isWaiting());
    QCOMPARE(retry.refusals(), 6);

    // Ends the burst and sets the count back to zero, so the fourth refusal after it is reported
    // again.
    retry.accepted();
    QCOMPARE(retry.refusals(), 0);
    QCOMPARE(ended.size(), 6);
    for (int i = 0; i < 3; ++i)
        QVERIFY(!retry.refused());
    QVERIFY(retry.refused());

    retry.reset();
    QVERIFY(!retry.isWaiting());
    QCOMPARE(retry.refusals(), 0);
}

void TestNluServiceRetry::retriesUntilAccepted()
{
    // A server that refuses five times: the retries never stop on their own.
    int resumes = 0;
    // The callback needs the object that is constructed from it, so it goes through a pointer that
    // is set before the first refusal starts the timer.
    NluServiceRetry* self = nullptr;
    NluServiceRetry retry([&]() {
        ++resumes;
        // The refusal below and those of resumes 1 to 4 make five; the fifth resume accepts, which
        // ends the retries.
        if (resumes < 5)
            self->refused();
        else
            self->accepted();
    });
    self = &retry;
    retry.initialInterval = 1;
    retry.maximumInterval = 2;
    retry.refused();
    QTRY_COMPARE(resumes, 5);
    QVERIFY(!retry.isWaiting());
    QCOMPARE(retry.refusals(), 0);
}

void TestNluServiceRetry::resumesAfterStateChangeQueued()
{
    int resumes = 0;
    NluServiceRetry retry([&]() { ++resumes; });
    retry.watch(service());
    // Delivered after the code that changed the state has returned, never from inside it.
    NluServiceManagerPrivate::get(service())->activity.setState(NluServiceManager::Connecting, true);
    QCOMPARE(resumes, 0);
    QTRY_COMPARE(resumes, 1);
}

QTEST_GUILESS_MAIN(TestNluServiceRetry)
#include "tst_nluserviceretry.moc"
