/*
 * Runs DestinationByContactStrategy over hand-built recognizer results and compares the intents
 * and order it leaves with what went in. init() registers a PimService holding three contacts, of
 * which contact 1 alone has an address, and the table rows refer to them by id. Each test
 * constructs its strategy, calls deliverSubscriptions() and only then calls run(), with the log
 * captured around it. withoutService() removes the service first and checks the warnings instead.
 */
#include "context/strategies/destinationbycontactstrategy.h"

#include "contactfixture.h"

#include "services/pimservice.h"
#include "services/servicefactory.h"

#include "logcapture.h"

#include <QtTest>

#include <memory>

namespace {

// Both constants carry a hint with a value. That matters, because an intent 4104 with an empty
// hint does not count as an alternative.
const RecognizerIntent address = intentWith(4104, {makeHint({{8199, "Main St"}})});
const RecognizerIntent place = intentWith(4106, {makeHint({{8379, "station"}})});

} // namespace

class TestDestinationByContactStrategy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void contactAlternative_data();
    void contactAlternative();
    void withoutService();

private:
    std::unique_ptr<PimService> m_pim;
};

void TestDestinationByContactStrategy::init()
{
    ServiceFactory::reset();
    m_pim.reset(new PimService);
    // Ids 2 and 3 together give no address at all, while 2 and 1 together give one, which is
    // enough to keep the intent.
    m_pim->setContacts({PimContact(1, "Has", "Address", {}, {"Main St 1, Town"}), PimContact(2, "No", "Address"),
                        PimContact(3, "None", "Either")});
    QVERIFY(m_pim->registerService());
}

void TestDestinationByContactStrategy::cleanup()
{
    // Resetting is harmless after withoutService(), which has already emptied the pointer.
    m_pim.reset();
    ServiceFactory::reset();
}

void TestDestinationByContactStrategy::contactAlternative_data()
{
    QTest::addColumn<RecognizerResult>("input");
    // This is the value run() returns, not whether the result differs: the kept rows expect true
    // with an output equal to the input.
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("message"); // the error a malformed result is reported with

    const RecognizerIntent noAddresses = intentWith(4107, {makeHint({{8193, "2"}}), makeHint({{8193, "3"}})});
    const RecognizerIntent oneAddress = intentWith(4107, {makeHint({{8193, "2"}}), makeHint({{8193, "1"}})});

    // 4107 stands twice in the order, so {4107, 4106, 4107} has to become {4106}.
    QTest::newRow("contacts without addresses beside a place: dropped")
        << makeResult({noAddresses, place}, {4107, 4106, 4107}) << true << true << "";
    QTest::newRow("contacts without addresses beside an address: dropped")
        << makeResult({address, noAddresses}, {4104, 4107}) << true << true << "";
    QTest::newRow("a contact with an address: kept")
        << makeResult({oneAddress, place}, {4107, 4106}) << true << false << "";
    QTest::newRow("address hints without values: kept")
        << makeResult({noAddresses, intentWith(4104, {makeHint({})})}, {4107, 4104}) << true << false << "";
    QTest::newRow("no place or address: kept") << makeResult({noAddresses}, {4107}) << true << false << "";
    // The hint has a value under 8259 but none under 8193, so the id reads as 0 and run() gives
    // up.
    QTest::newRow("a hint without contact id stops")
        << makeResult({intentWith(4107, {makeHint({{8259, "x"}})}), place}, {4107, 4106}) << false << false
        << "Got contactId 0. Stopping.";
    QTest::newRow("no hints stops") << makeResult({intentWith(4107, {}), place}, {4107, 4106}) << false << false
                                    << "No slots found. Stopping.";
    QTest::newRow("no contact intent") << makeResult({place}, {4106}) << false << false << "";
    // Both intents are present, yet with an empty order run() returns false and reports nothing.
    QTest::newRow("empty order") << makeResult({noAddresses, place}, {}) << false << false << "";
}

void TestDestinationByContactStrategy::contactAlternative()
{
    QFETCH(RecognizerResult, input);
    QFETCH(bool, changed);
    QFETCH(bool, removed);
    QFETCH(QString, message);
    DestinationByContactStrategy strategy;
    deliverSubscriptions();
    LogCapture log;
    RecognizerResult output = input;
    QCOMPARE(strategy.run(output, RecognizerResult::Recognized), changed);
    if (removed) {
        // Derived from the input, so the other intents have to survive unchanged.
        RecognizerResult expected = input;
        expected.intents.remove(4107);
        expected.order.removeAll(4107);
        QCOMPARE(describeResult(output), describeResult(expected));
        QVERIFY(!output.intents.contains(4107));
    } else {
        QCOMPARE(describeResult(output), describeResult(input));
        QCOMPARE(output.intents.contains(4107), input.intents.contains(4107));
    }
    if (!message.isEmpty())
        QVERIFY(log.containsPart(QtCriticalMsg, message));
    else
        QCOMPARE(log.count(QtCriticalMsg), 0);
}

void TestDestinationByContactStrategy::withoutService()
{
    // The service has to go before the strategy is constructed, so that the strategy never finds
    // one.
    m_pim.reset();
    DestinationByContactStrategy strategy;
    deliverSubscriptions();
    LogCapture log;
    RecognizerResult output = makeResult({intentWith(4107, {makeHint({{8193, "2"}})}), place}, {4107, 4106});
    QVERIFY(!strategy.run(output, RecognizerResult::Recognized));
    QCOMPARE(output.order, QList<int>({4107, 4106}));
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("PimService is not initialized here.")));

    // The host learns once what is missing and how it provides it.
    RecognizerResult again = makeResult({intentWith(4107, {makeHint({{8193, "2"}})}), place}, {4107, 4106});
    QVERIFY(!strategy.run(again, RecognizerResult::Recognized));
    // The log spans both runs, so a repeated hint in the second would make this two.
    const QStringList told = log.messages(QtWarningMsg).filter(QStringLiteral("ServiceFactory::registerService()"));
    QCOMPARE(told.size(), 1);
    QVERIFY(told.first().contains(QStringLiteral("PimService")));
}

QTEST_GUILESS_MAIN(TestDestinationByContactStrategy)
#include "tst_destinationbycontactstrategy.moc"
