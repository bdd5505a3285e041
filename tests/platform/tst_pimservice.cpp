#include "services/hotlineservice.h"
#include "services/mobileofficecontroller.h"
#include "services/pimservice.h"
#include "services/servicefactory.h"

#include <QSignalSpy>
#include <QtConcurrent>
#include <QtTest>

class TestPimService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { ServiceFactory::reset(); }

    void comparePhoneNumbers_data();
    void comparePhoneNumbers();
    void addressBookAnswers();
    void queriesFromAnotherThreadAreJournalled();
    void hotlinesAndCalls();
};

void TestPimService::comparePhoneNumbers_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    QTest::newRow("identical") << "+4989123" << "+4989123" << true;
    QTest::newRow("spacing and dashes") << "+49 89 / 12-3" << "+4989123" << true;
    QTest::newRow("brackets and dots") << "(089) 1.23" << "089123" << true;
    QTest::newRow("different digits") << "089123" << "089124" << false;
    QTest::newRow("plus counts") << "+4989123" << "4989123" << false;
    QTest::newRow("no dialled characters") << "abc" << "def" << false;
    QTest::newRow("both empty") << "" << "" << false;
}

void TestPimService::comparePhoneNumbers()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    QCOMPARE(PimPhoneNumber::comparePhoneNumbers(first, second), same);
    QCOMPARE(PimPhoneNumber::comparePhoneNumbers(second, first), same);
}

void TestPimService::addressBookAnswers()
{
    PimService pim;
    QSignalSpy loaded(&pim, &PimService::deviceDataLoaded);
    // Nothing set: the default answers.
    QCOMPARE(pim.contactById(7).id(), quint16(0));
    QCOMPARE(pim.validateId(7), quint16(0));
    QCOMPARE(pim.phoneType(QStringLiteral("123")), -1);

    const PimContact ann(7, QStringLiteral("Ann"), QStringLiteral("Lee"),
                         {PimPhoneNumber(QStringLiteral("+49 89 1"), PimPhoneNumber::Work),
                          PimPhoneNumber(QStringLiteral("0172 2"), PimPhoneNumber::Mobile)},
                         {QStringLiteral("Main St 1, Town")});
    const PimContact bob(9, QStringLiteral("Bob"), QString(),
                         {PimPhoneNumber(QStringLiteral("01722"), PimPhoneNumber::Unknown)});
    pim.setContacts({ann, bob}, 42);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).value<quint64>(), quint64(42));

    QCOMPARE(pim.contactById(7), ann);
    QCOMPARE(pim.contactById(0).id(), quint16(0));
    QCOMPARE(pim.validateId(9), quint16(9));
    pim.setValidatedId(100, 9);
    QCOMPARE(pim.validateId(100), quint16(9));
    // The first contact in the book's order that has the number decides.
    QCOMPARE(pim.phoneType(QStringLiteral("01722")), int(PimPhoneNumber::Mobile));
    QCOMPARE(ann.phoneType(QStringLiteral("+49891")), int(PimPhoneNumber::Work));
    QCOMPARE(bob.phoneType(QStringLiteral("+49891")), -1);
    QCOMPARE(bob.phoneType(QStringLiteral("0172-2")), int(PimPhoneNumber::Unknown));
}

void TestPimService::queriesFromAnotherThreadAreJournalled()
{
    PimService pim;
    pim.setContacts({PimContact(3, QStringLiteral("Cy"), QString())});
    const Qt::HANDLE worker = QtConcurrent::run([&pim] {
        pim.contactById(3);
        return QThread::currentThreadId();
    }).result();
    const auto calls = pim.calls("contactById");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).arguments, QVariantList({quint16(3)}));
    QCOMPARE(calls.at(0).thread, worker);
}

void TestPimService::hotlinesAndCalls()
{
    HotlineService hotline;
    QVERIFY(!hotline.isValidContactId(5));
    QSignalSpy hotlinesChanged(&hotline, &HotlineService::hotlinesChanged);
    hotline.setHotlines({PimContact(5, QStringLiteral("Roadside"), QString(),
                                    {PimPhoneNumber(QStringLiteral("0800 1"), PimPhoneNumber::Other)})});
    QCOMPARE(hotlinesChanged.count(), 1);
    QVERIFY(hotline.isValidContactId(5));
    QVERIFY(!hotline.isValidContactId(0));
    QCOMPARE(hotline.contactById(5).firstName(), QStringLiteral("Roadside"));
    QCOMPARE(hotline.contactById(6).id(), quint16(0));

    MobileOfficeController office;
    office.setDelivery(QueryService::Later);
    QSignalSpy updated(&office, &MobileOfficeController::callsUpdated);
    Call call;
    call.phoneNumber = QStringLiteral("123");
    office.addCall(call);
    QVERIFY(office.waitForDeliveries());
    QVERIFY(updated.count() == 1 || updated.wait());
    QCOMPARE(office.calls().size(), 1);
    QCOMPARE(office.calls().at(0).phoneNumber, QStringLiteral("123"));
}

QTEST_GUILESS_MAIN(TestPimService)
#include "tst_pimservice.moc"
