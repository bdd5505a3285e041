/*
 * Checks the navigation proxy through its public calls and signals. One test has it write an
 * orthography table and reads the file back with EcoFile; the path carried by the success signal
 * links the two. The other test sends two requests under different pairs of scripted answer and
 * delivery, with signal spies counting what comes back. Each test builds its own proxy and sets
 * the scripts before the requests they govern.
 */
#include "services/navigationproxy.h"

#include "core/parsers/ecofile.h"

#include "tempplatformroot.h"

#include <QtTest>

class TestNavigationProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orthographyFileNamesTheRequestedRows();
    void answersAsScripted_data();
    void answersAsScripted();
};

void TestNavigationProxy::orthographyFileNamesTheRequestedRows()
{
    // The path check below expects /dev/shmem under this root, so the root is set up before the
    // proxy and outlives it.
    TempPlatformRoot root;
    NavigationProxy proxy;
    // The semicolon is there to test the round trip: Entry_Ortho must come back from the parser as
    // one field.
    proxy.setOrthographies({{"C1", {"Berlin; Mitte", "b E6 \"l\"", "7"}}, {"S1", {"Haupt", "h", "8"}}});
    QSignalSpy succeeded(&proxy, &NavigationProxy::getSpeechOrthographiesSucceeded);
    proxy.getSpeechOrthographies({"C1", "unknown"});
    // Read with no wait in between, so the test relies on delivery inside the call being the
    // default.
    QCOMPARE(succeeded.count(), 1);
    const QString path = succeeded.at(0).at(0).toString();
    QVERIFY(path.startsWith(root.path(QStringLiteral("/dev/shmem"))));
    QCOMPARE(proxy.lastOrthographyFile(), path);

    EcoFile eco;
    QVERIFY(eco.parse(path));
    QCOMPARE(eco.header().columns(), (QStringList{"Entry_ID", "Entry_Ortho", "Entry_Pho", "Entry_namedObjID"}));
    // The id without an orthography is left out and does not make the request fail.
    QCOMPARE(eco.rows().size(), 1);
    QCOMPARE(eco.rows().at(0)["Entry_ID"], QStringLiteral("C1"));
    QCOMPARE(eco.rows().at(0)["Entry_Ortho"], QStringLiteral("Berlin; Mitte"));
    QCOMPARE(eco.rows().at(0)["Entry_namedObjID"], QStringLiteral("7"));

    proxy.setOrthographyColumns({"Entry_ID", "Entry_Ortho"});
    proxy.getSpeechOrthographies({"S1"});
    EcoFile second;
    QVERIFY(second.parse(succeeded.at(1).at(0).toString()));
    QCOMPARE(second.header().columns(), (QStringList{"Entry_ID", "Entry_Ortho"}));
    QCOMPARE(second.rows().at(0)["Entry_Ortho"], QStringLiteral("Haupt"));
    QVERIFY(succeeded.at(1).at(0).toString() != path);
}

void TestNavigationProxy::answersAsScripted_data()
{
    QTest::addColumn<NavigationProxy::Answer>("answer");
    QTest::addColumn<QueryService::Delivery>("delivery");
    QTest::addColumn<int>("successes");
    QTest::addColumn<int>("failures");
    QTest::newRow("succeed inside the call") << NavigationProxy::Succeed << QueryService::Synchronous << 1 << 0;
    QTest::newRow("fail later") << NavigationProxy::Fail << QueryService::Later << 0 << 1;
    // Ignore and Never both end in silence, so neither a success nor a failure may be counted.
    QTest::newRow("ignore") << NavigationProxy::Ignore << QueryService::Synchronous << 0 << 0;
    QTest::newRow("never delivered") << NavigationProxy::Succeed << QueryService::Never << 0 << 0;
}

void TestNavigationProxy::answersAsScripted()
{
    QFETCH(NavigationProxy::Answer, answer);
    QFETCH(QueryService::Delivery, delivery);
    QFETCH(int, successes);
    QFETCH(int, failures);
    TempPlatformRoot root;
    NavigationProxy proxy;
    proxy.setDelivery(delivery);
    proxy.setFailureResult(VYQ::RESULT_REJECTED);
    proxy.setAnswer(NavigationProxy::StartSpeechInput, answer);
    proxy.setAnswer(NavigationProxy::SetRecognizedSpeechInput, answer);
    QSignalSpy started(&proxy, &NavigationProxy::fakeStartSpeechInputSucceeded);
    QSignalSpy startFailed(&proxy, &NavigationProxy::fakeStartSpeechInputFailed);
    QSignalSpy set(&proxy, &NavigationProxy::setRecognizedSpeechInputSucceeded);
    QSignalSpy setFailed(&proxy, &NavigationProxy::setRecognizedSpeechInputFailed);
    proxy.startSpeechInput(NavigationContext(), true);
    proxy.setRecognizedSpeechInput({});
    // Needed for the Later row, whose signals come after the calls have returned. It must also
    // return true when nothing is due.
    QVERIFY(proxy.waitForDeliveries());
    QCOMPARE(started.count(), successes);
    QCOMPARE(set.count(), successes);
    QCOMPARE(startFailed.count(), failures);
    QCOMPARE(setFailed.count(), failures);
    if (failures)
        QCOMPARE(startFailed.at(0).at(0).value<VYQ::ResultType>(), VYQ::RESULT_REJECTED);
    // Calls are counted whatever the answer, even when none is delivered.
    QCOMPARE(proxy.callCount("startSpeechInput"), 1);
    QCOMPARE(proxy.callCount("setRecognizedSpeechInput"), 1);
}

QTEST_GUILESS_MAIN(TestNavigationProxy)
#include "tst_navigationproxy.moc"
