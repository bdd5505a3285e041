/*
 * Covers the address book of PimService and, more briefly, HotlineService and
 * MobileOfficeController. Contacts go in through a setter, and the tests then ask by id or by
 * phone number, where a miss gives a contact with id 0, the id 0 or the type -1. Numbers are
 * compared by their dialled characters, and the first match in book order wins. Further tests
 * replace the book, query it from a pool thread and wait for a signal that is delivered later.
 */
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
    // Runs after each test function, and after each row of a data-driven one, so that no
    // registration is carried into the next.
    void cleanup() { ServiceFactory::reset(); }

    void comparePhoneNumbers_data();
    void comparePhoneNumbers();
    void addressBookAnswers();
    void lookupsFindTheFirstInBookOrder_data();
    void lookupsFindTheFirstInBookOrder();
    void replacedBookIsAskedAnew();
    void queriesFromAnotherThreadAreJournalled();
    void hotlinesAndCalls();
};

// Formatting is ignored but a leading plus is not: "+49 89 / 12-3" reduces to "+4989123", which
// differs from "4989123". Two numbers that reduce to nothing are not the same, so "abc" does not
// match "def" and an empty number does not even match itself.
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
    // The comparison has to be symmetric, so each row is also checked with its arguments swapped.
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
    // The second argument comes back as the argument of deviceDataLoaded. The signal is expected
    // by the time setContacts() returns, as no event loop runs before the count is checked.
    pim.setContacts({ann, bob}, 42);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).value<quint64>(), quint64(42));

    QCOMPARE(pim.contactById(7), ann);
    QCOMPARE(pim.contactById(0).id(), quint16(0));
    QCOMPARE(pim.validateId(9), quint16(9));
    // Id 100 is in no contact; the explicit mapping alone makes validateId(100) answer 9.
    pim.setValidatedId(100, 9);
    QCOMPARE(pim.validateId(100), quint16(9));
    // The first contact in the book's order that has the number decides.
    QCOMPARE(pim.phoneType(QStringLiteral("01722")), int(PimPhoneNumber::Mobile));
    QCOMPARE(ann.phoneType(QStringLiteral("+49891")), int(PimPhoneNumber::Work));
    QCOMPARE(bob.phoneType(QStringLiteral("+49891")), -1);
    QCOMPARE(bob.phoneType(QStringLiteral("0172-2")), int(PimPhoneNumber::Unknown));
}

using Book = QList<PimContact>;

// Each row gives a book, an id with the index of the contact expected for it, and a number with
// the type expected for it. The two lookups are independent: a row may find one and miss the
// other.
void TestPimService::lookupsFindTheFirstInBookOrder_data()
{
    QTest::addColumn<Book>("book");
    QTest::addColumn<quint16>("id");
    QTest::addColumn<int>("contactIndex"); // in the book; -1: none
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("type");

    // The second and third numbers both reduce to "01722" but differ in type, so the order within
    // one contact matters too: Mobile is expected, not Fax.
    const PimContact ann(7, QStringLiteral("Ann"), QString(),
                         {PimPhoneNumber(QStringLiteral("+49 (89) 1-2"), PimPhoneNumber::Work),
                          PimPhoneNumber(QStringLiteral("0172 2"), PimPhoneNumber::Mobile),
                          PimPhoneNumber(QStringLiteral("0172/2"), PimPhoneNumber::Fax)});
    // "n/a" has no dialled characters. It must not be found as Home by "n/b" or by an empty
    // number, although all three reduce to the same empty text.
    const PimContact bob(9, QStringLiteral("Bob"), QString(),
                         {PimPhoneNumber(QStringLiteral("01722"), PimPhoneNumber::Unknown),
                          PimPhoneNumber(QStringLiteral("n/a"), PimPhoneNumber::Home)});
    const PimContact annAgain(7, QStringLiteral("Ann"), QStringLiteral("Other"),
                              {PimPhoneNumber(QStringLiteral("555"), PimPhoneNumber::Pager)});
    const PimContact nobody(0, QStringLiteral("Nobody"), QString(),
                            {PimPhoneNumber(QStringLiteral("999"), PimPhoneNumber::Other)});

    QTest::newRow("formatting left out") << Book{ann, bob} << quint16(7) << 0 << "+498912" << int(PimPhoneNumber::Work);
    QTest::newRow("first contact with the number") << Book{bob, ann} << quint16(9) << 0 << "0172-2" << int(PimPhoneNumber::Unknown);
    QTest::newRow("first number of the contact") << Book{ann, bob} << quint16(9) << 1 << "(0172) 2" << int(PimPhoneNumber::Mobile);
    // Id 7 gives the contact at index 1, the first of the two that share it. The later one is
    // hidden from the id lookup only: its number 555 is still found and answers Pager.
    QTest::newRow("duplicate id: the first") << Book{bob, ann, annAgain} << quint16(7) << 1 << "555" << int(PimPhoneNumber::Pager);
    QTest::newRow("unknown id and number") << Book{ann} << quint16(8) << -1 << "0172 3" << -1;
    QTest::newRow("plus counts") << Book{ann} << quint16(7) << 0 << "498912" << -1;
    QTest::newRow("no dialled characters") << Book{bob} << quint16(9) << 0 << "n/b" << -1;
    QTest::newRow("empty number") << Book{bob} << quint16(9) << 0 << "" << -1;
    // Id 0 stands for "no contact", so a contact stored with it cannot be fetched by id. Its
    // number still takes part in the number lookup.
    QTest::newRow("id 0 is never a contact") << Book{nobody} << quint16(0) << -1 << "999" << int(PimPhoneNumber::Other);
    QTest::newRow("empty book") << Book{} << quint16(7) << -1 << "01722" << -1;
}

void TestPimService::lookupsFindTheFirstInBookOrder()
{
    QFETCH(Book, book);
    QFETCH(quint16, id);
    QFETCH(int, contactIndex);
    QFETCH(QString, number);
    QFETCH(int, type);
    PimService pim;
    pim.setContacts(book);
    // An index of -1 stands for a miss, for which a default constructed contact and the id 0 are
    // expected. The check on the index must come first, since book.at(-1) is out of range.
    QCOMPARE(pim.contactById(id), contactIndex < 0 ? PimContact() : book.at(contactIndex));
    QCOMPARE(pim.validateId(id), contactIndex < 0 ? quint16(0) : id);
    QCOMPARE(pim.phoneType(number), type);
}

// A new book replaces every answer of the old one: removed contacts and numbers are gone, a
// number that moved answers with its new type.
void TestPimService::replacedBookIsAskedAnew()
{
    PimService pim;
    pim.setContacts({PimContact(1, QStringLiteral("Ann"), QString(), {PimPhoneNumber(QStringLiteral("111"), PimPhoneNumber::Home)}),
                     PimContact(2, QStringLiteral("Bob"), QString(), {PimPhoneNumber(QStringLiteral("222"), PimPhoneNumber::Work)})});
    // Asking before the book is replaced matters: an answer or index kept from this query would
    // show up below as Home instead of Mobile.
    QCOMPARE(pim.phoneType(QStringLiteral("111")), int(PimPhoneNumber::Home));
    const PimContact bob(2, QStringLiteral("Bob"), QString(),
                         {PimPhoneNumber(QStringLiteral("1-1-1"), PimPhoneNumber::Mobile)});
    // Bob keeps his id but now has Ann's old number, written "1-1-1". So 111 has to change from
    // Home to Mobile, while Ann's id 1 and Bob's former number 222 have to be gone.
    pim.setContacts({bob});
    QCOMPARE(pim.contactById(1).id(), quint16(0));
    QCOMPARE(pim.validateId(1), quint16(0));
    QCOMPARE(pim.contactById(2), bob);
    QCOMPARE(pim.phoneType(QStringLiteral("111")), int(PimPhoneNumber::Mobile));
    QCOMPARE(pim.phoneType(QStringLiteral("222")), -1);
    pim.setContacts({});
    QCOMPARE(pim.contactById(2).id(), quint16(0));
    QCOMPARE(pim.phoneType(QStringLiteral("111")), -1);
}

void TestPimService::queriesFromAnotherThreadAreJournalled()
{
    PimService pim;
    pim.setContacts({PimContact(3, QStringLiteral("Cy"), QString())});
    // result() waits for the pool thread, so the journal entry is complete before it is read. The
    // returned thread id shows that the journal names the calling thread, not the one the service
    // lives in.
    const Qt::HANDLE worker = QtConcurrent::run([&pim] {
        pim.contactById(3);
        return QThread::currentThreadId();
    }).result();
    const auto calls = pim.calls("contactById");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).arguments, QVariantList{QVariant::fromValue(quint16(3))});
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
    // With Later the signal is emitted from the delivery thread, not from within addCall().
    office.setDelivery(QueryService::Later);
    QSignalSpy updated(&office, &MobileOfficeController::callsUpdated);
    Call call;
    call.phoneNumber = QStringLiteral("123");
    office.addCall(call);
    QVERIFY(office.waitForDeliveries());
    // Waiting for the deliveries covers the emission, but the spy may get the signal before or
    // after that. The count is looked at first because wait() waits for a further signal and would
    // time out if the one expected had already arrived.
    QVERIFY(updated.count() == 1 || updated.wait());
    QCOMPARE(office.calls().size(), 1);
    QCOMPARE(office.calls().at(0).phoneNumber, QStringLiteral("123"));
}

QTEST_GUILESS_MAIN(TestPimService)
#include "tst_pimservice.moc"
