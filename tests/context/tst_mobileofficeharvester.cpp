#include "context/harvesters/mobileofficeharvester.h"
#include "context/harvesters/private/mobileofficeharvester_p.h"

#include "contactfixture.h"
#include "databaseinspector.h"

#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/statistic.h"

#include "services/mobileofficecontroller.h"
#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include "childprocess.h"
#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace {

const QByteArray phoneA = QByteArray::fromHex("a1a2a3a4a5a6");
const QByteArray phoneB = QByteArray::fromHex("b1b2b3b4b5b6");
const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);

Call makeCall(const QString& number, quint16 contactId, int minute, const QByteArray& device = phoneA)
{
    Call call;
    call.phoneNumber = number;
    call.contactId = contactId;
    call.dateTime = t0.addSecs(60 * minute);
    call.deviceAddress = device;
    return call;
}

const PimContact ann(12, QStringLiteral("Ann"), QStringLiteral("Lee"),
                     {PimPhoneNumber(QStringLiteral("0891"), PimPhoneNumber::Work),
                      PimPhoneNumber(QStringLiteral("0172"), PimPhoneNumber::Mobile)});
const PimContact bob(40, QStringLiteral("Bob"), QStringLiteral("Ray"),
                     {PimPhoneNumber(QStringLiteral("0301"), PimPhoneNumber::Unknown)});
const PimContact carl(60, QStringLiteral("Carl"), QStringLiteral("Day"),
                      {PimPhoneNumber(QStringLiteral("0891"), PimPhoneNumber::Work)});
const PimContact nameless(50, QString(), QString(), {PimPhoneNumber(QStringLiteral("0555"), PimPhoneNumber::Home)});

// The address book and the phone's call list the harvester reads, as services of this process.
bool registerStandIns(PimService& pim, MobileOfficeController& office)
{
    pim.setContacts({ann, bob, carl, nameless});
    return pim.registerService() && office.registerService();
}

// Harvests two calls into the database at the default path (which the process may only read),
// after giving up root's rights.
KOV_CHILD_SCENARIO(harvestIntoReadOnlyDatabase, ChildExit::Immediately)
{
    PimService pim;
    MobileOfficeController office;
    if (!registerStandIns(pim, office))
        return 20;
    office.setCalls({makeCall("0891", 12, 1), makeCall("0301", 40, 2)});
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        return 10;
    LogCapture log;
    ContextManager manager;
    deliverSubscriptions();
    if (!log.containsPart(QtWarningMsg, QStringLiteral("harvested again at the next check")))
        return 1;
    if (manager.database()->count(QStringLiteral("Statistics")) != 0)
        return 2;
    // The calls are not taken as written: the next check tries to write them again.
    auto* harvester = dynamic_cast<MobileOfficeHarvester*>(manager.harvester(ContextManager::HarvesterMobileOffice));
    if (!MobileOfficeHarvesterPrivate::get(harvester)->calls.isEmpty())
        return 5;
    log.clear();
    pim.clearCalls();
    harvester->checkAllCalls();
    // Both calls are taken up again, each asking the address book for its number's type.
    if (pim.callCount("phoneType") != 2)
        return 3;
    if (!log.containsPart(QtWarningMsg, QStringLiteral("harvested again at the next check")))
        return 4;
    return 0;
}

// Starts a manager with the address book and the call lists registered, or only the address
// book, in a fresh process (the host's warning comes once a process), and checks whether the host
// is told that the call lists are missing: 0 when the warning came as expected.
KOV_CHILD_SCENARIO(callListsWarning, ChildExit::Immediately)
{
    const bool registerCallLists = arguments.contains(QStringLiteral("--with-call-lists"));
    TempPlatformRoot root;
    PimService pim;
    MobileOfficeController office;
    if (!pim.registerService() || (registerCallLists && !office.registerService()))
        return 20;
    LogCapture log;
    ContextManager manager;
    deliverSubscriptions();
    const bool warned = log.containsPart(QtWarningMsg, QStringLiteral("No call lists"));
    if (warned == registerCallLists)
        return 1;
    // With both registered the start is quiet: no check before the call lists are subscribed to.
    if (registerCallLists && log.containsPart(QtWarningMsg, QStringLiteral("MobileOfficeController not initialized here.")))
        return 2;
    return 0;
}

} // namespace

class TestMobileOfficeHarvester : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void harvestsOnceAndThenOnlyNewCalls();
    void lastCallOfANumberDecidesDeviceAndContact();
    void invalidCallsAreSkipped();
    void numberWithoutPhoneType();
    void secondPhoneAddsItsAddress();
    void namelessContactIsNotLinked();
    void callsWithoutDeviceAddressAreStored();
    void failedWriteIsNotHarvested();
    void purge_data();
    void purge();
    void failedPurgeIsRetried();
    void failedCommitKeepsTheCallsForTheNextCheck();
    void readOnlyDatabaseKeepsTheCalls();
    void signalsFromTheServiceThread();
    void callListsMissingOnlyWhenNotRegistered_data();
    void callListsMissingOnlyWhenNotRegistered();
    void managerTellsWhenTheCallsAreIn_data();
    void managerTellsWhenTheCallsAreIn();

private:
    // Builds the manager; its harvester subscribes (and harvests) once the posted calls arrive.
    void startManager(bool subscribe = true);
    MobileOfficeHarvester* harvester() const;
    DatabaseInspector& inspect();

    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<PimService> m_pim;
    std::unique_ptr<MobileOfficeController> m_office;
    std::unique_ptr<ContextManager> m_manager;
    std::unique_ptr<DatabaseInspector> m_inspector;
};

void TestMobileOfficeHarvester::init()
{
    ServiceFactory::reset();
    SystemSettings::reset();
    m_root.reset(new TempPlatformRoot);
    m_pim.reset(new PimService);
    m_office.reset(new MobileOfficeController);
    QVERIFY(registerStandIns(*m_pim, *m_office));
}

void TestMobileOfficeHarvester::cleanup()
{
    m_inspector.reset();
    m_manager.reset();
    m_office.reset();
    m_pim.reset();
    ServiceFactory::reset();
    m_root.reset();
}

void TestMobileOfficeHarvester::startManager(bool subscribe)
{
    m_manager.reset(new ContextManager);
    QVERIFY(harvester());
    if (subscribe)
        deliverSubscriptions();
}

MobileOfficeHarvester* TestMobileOfficeHarvester::harvester() const
{
    return dynamic_cast<MobileOfficeHarvester*>(m_manager->harvester(ContextManager::HarvesterMobileOffice));
}

DatabaseInspector& TestMobileOfficeHarvester::inspect()
{
    if (!m_inspector)
        m_inspector.reset(new DatabaseInspector(ContextDatabase::defaultPath()));
    return *m_inspector;
}

void TestMobileOfficeHarvester::harvestsOnceAndThenOnlyNewCalls()
{
    m_office->setCalls({makeCall("0891", 12, 1), makeCall("0172", 12, 2), makeCall("0301", 40, 3),
                        makeCall("0891", 12, 4)});
    startManager();
    QCOMPARE(inspect().rows("SELECT FirstName, LastName, SourceDevicesBluetoothAddresses FROM Contacts ORDER BY Id"),
             QStringList({"Ann|Lee|a1a2a3a4a5a6", "Bob|Ray|a1a2a3a4a5a6"}));
    // The phone's "no type" is stored as Other.
    QCOMPARE(inspect().rows("SELECT PhoneNumber, PhoneType FROM PhoneNumbers ORDER BY PhoneNumber"),
             QStringList({"0172|4", "0301|1", "0891|2"}));
    QCOMPARE(inspect().rows("SELECT c.FirstName, p.PhoneNumber FROM EntitiesRelationships er, Contacts c, PhoneNumbers p "
                            "WHERE er.Id=c.Id AND er.ChildId=p.Id ORDER BY 1, 2"),
             QStringList({"Ann|0172", "Ann|0891", "Bob|0301"}));
    QCOMPARE(inspect().rows("SELECT p.PhoneNumber, COUNT(*) FROM Statistics s, PhoneNumbers p WHERE s.Id=p.Id "
                            "GROUP BY p.PhoneNumber ORDER BY 1"),
             QStringList({"0172|1", "0301|1", "0891|2"}));

    // The same list again: no call is taken up again (each written call asks the address book for
    // its number's type), and nothing is written.
    const QStringList before = inspect().dump();
    m_pim->clearCalls();
    m_office->clearCalls();
    harvester()->checkAllCalls();
    QVERIFY(m_office->callCount("calls") > 0);
    QCOMPARE(inspect().dump(), before);
    QCOMPARE(m_pim->callCount("phoneType"), 0);

    // The phone disconnects (no valid calls), then comes back with the same list: still nothing.
    m_office->setCalls({});
    m_office->setCalls({makeCall("0891", 12, 1), makeCall("0172", 12, 2), makeCall("0301", 40, 3),
                        makeCall("0891", 12, 4)});
    QCOMPARE(inspect().dump(), before);

    // One new call: that call alone is taken up, and gives one statistic, nothing else.
    m_pim->clearCalls();
    m_office->addCall(makeCall("0891", 12, 5));
    QCOMPARE(m_pim->callCount("phoneType"), 1);
    QCOMPARE(MobileOfficeHarvesterPrivate::get(harvester())->calls.size(), 5);
    QCOMPARE(inspect().count("Statistics"), 5);
    QCOMPARE(inspect().rows("SELECT p.PhoneNumber, COUNT(*) FROM Statistics s, PhoneNumbers p WHERE s.Id=p.Id "
                            "GROUP BY p.PhoneNumber ORDER BY 1"),
             QStringList({"0172|1", "0301|1", "0891|3"}));
    QCOMPARE(inspect().count("Contacts"), 2);
    QCOMPARE(inspect().count("PhoneNumbers"), 3);
    QCOMPARE(inspect().count("EntitiesRelationships"), 3);
}

void TestMobileOfficeHarvester::lastCallOfANumberDecidesDeviceAndContact()
{
    // Ann and Carl share an office number; Carl called from it last, with the other phone.
    m_office->setCalls({makeCall("0891", 12, 1, phoneA), makeCall("0891", 60, 2, phoneB)});
    startManager();
    QCOMPARE(inspect().rows("SELECT FirstName, SourceDevicesBluetoothAddresses FROM Contacts"),
             QStringList{"Carl|b1b2b3b4b5b6"});
    QCOMPARE(inspect().rows("SELECT PhoneNumber, SourceDevicesBluetoothAddresses FROM PhoneNumbers"),
             QStringList{"0891|b1b2b3b4b5b6,a1a2a3a4a5a6"});
    QCOMPARE(inspect().count("EntitiesRelationships"), 1);
    QCOMPARE(inspect().rows("SELECT LastAccess FROM Statistics ORDER BY LastAccess").size(), 2);
}

void TestMobileOfficeHarvester::invalidCallsAreSkipped()
{
    // No contact, and a contact that the address book does not know.
    m_office->setCalls({makeCall("0891", 0, 1), makeCall("0891", 77, 2)});
    LogCapture log;
    startManager();
    // The list was read, and no call of it was taken up (none asked for its number's type).
    QVERIFY(m_office->callCount("calls") > 0);
    QCOMPARE(m_pim->callCount("phoneType"), 0);
    QCOMPARE(inspect().count("Entities"), 0);
    QVERIFY(MobileOfficeHarvesterPrivate::get(harvester())->calls.isEmpty());
    // Quietly: such calls are no fault of the host's, and may still wait for the address book.
    QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
    QVERIFY(!m_manager->isHarvested());
}

void TestMobileOfficeHarvester::numberWithoutPhoneType()
{
    m_office->setCalls({makeCall("0999", 12, 1), makeCall("0301", 40, 2)});
    LogCapture log;
    startManager();
    QCOMPARE(log.messages(QtWarningMsg).filter(QStringLiteral("No phone type found for phone number: \"0999\"")).size(), 2);
    QCOMPARE(inspect().rows("SELECT PhoneNumber FROM PhoneNumbers"), QStringList{"0301"});
    QCOMPARE(inspect().count("Statistics"), 1);
}

void TestMobileOfficeHarvester::secondPhoneAddsItsAddress()
{
    m_office->setCalls({makeCall("0891", 12, 1, phoneA)});
    startManager();
    m_office->addCall(makeCall("0891", 12, 2, phoneB));
    QCOMPARE(inspect().rows("SELECT SourceDevicesBluetoothAddresses FROM Contacts"),
             QStringList{"a1a2a3a4a5a6,b1b2b3b4b5b6"});
    QCOMPARE(inspect().rows("SELECT SourceDevicesBluetoothAddresses FROM PhoneNumbers"),
             QStringList{"a1a2a3a4a5a6,b1b2b3b4b5b6"});
    QCOMPARE(inspect().count("Contacts"), 1);
    QCOMPARE(inspect().count("EntitiesRelationships"), 1);
    QCOMPARE(inspect().count("Statistics"), 2);
}

void TestMobileOfficeHarvester::namelessContactIsNotLinked()
{
    m_office->setCalls({makeCall("0891", 12, 1), makeCall("0301", 40, 2)});
    startManager();
    const QStringList links = inspect().rows("SELECT * FROM EntitiesRelationships ORDER BY 1, 2");
    m_office->addCall(makeCall("0555", 50, 3));
    // No contact matches a contact without names, and none is created for it ...
    QCOMPARE(inspect().count("Contacts"), 2);
    QCOMPARE(inspect().rows("SELECT * FROM EntitiesRelationships ORDER BY 1, 2"), links);
    // ... but its number's call is counted.
    QCOMPARE(inspect().rows("SELECT p.PhoneNumber, p.PhoneType FROM Statistics s, PhoneNumbers p WHERE s.Id=p.Id "
                            "AND p.PhoneNumber='0555'"),
             QStringList{"0555|3"});
}

// The call list need not say which phone a call came from: its rows are stored without a phone,
// and a phone named later is added to them.
void TestMobileOfficeHarvester::callsWithoutDeviceAddressAreStored()
{
    m_office->setCalls({makeCall("0891", 12, 1, QByteArray()), makeCall("0301", 40, 2, QByteArray())});
    LogCapture log;
    // What the harvest warns of (the process's one note on the way statements run aside).
    const auto warnings = [&log] {
        QStringList found = log.messages(QtWarningMsg);
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [](const QString& w) { return w.contains(QLatin1String("Statements go through")); }),
                    found.end());
        return found;
    };
    startManager();
    QVERIFY2(warnings().isEmpty(), qPrintable(warnings().join('\n')));
    QVERIFY(m_manager->isHarvested());
    QCOMPARE(inspect().rows("SELECT FirstName, SourceDevicesBluetoothAddresses FROM Contacts ORDER BY FirstName"),
             QStringList({"Ann|", "Bob|"}));
    QCOMPARE(inspect().rows("SELECT PhoneNumber, SourceDevicesBluetoothAddresses FROM PhoneNumbers ORDER BY PhoneNumber"),
             QStringList({"0301|", "0891|"}));
    QCOMPARE(inspect().count("EntitiesRelationships"), 2);
    QCOMPARE(inspect().count("Statistics"), 2);

    m_office->addCall(makeCall("0891", 12, 3, phoneA));
    QVERIFY2(warnings().isEmpty(), qPrintable(warnings().join('\n')));
    QCOMPARE(inspect().rows("SELECT SourceDevicesBluetoothAddresses FROM Contacts WHERE FirstName='Ann'"),
             QStringList{"a1a2a3a4a5a6"});
    QCOMPARE(inspect().rows("SELECT SourceDevicesBluetoothAddresses FROM PhoneNumbers WHERE PhoneNumber='0891'"),
             QStringList{"a1a2a3a4a5a6"});
    QCOMPARE(inspect().count("Statistics"), 3);
}

// A write that the database refuses inside the batch is a warning with its reason, and the harvest
// is not reported as in: the calls are taken again at the next check.
void TestMobileOfficeHarvester::failedWriteIsNotHarvested()
{
    startManager(false);
    QVERIFY(inspect().exec("CREATE TRIGGER refuseCalls BEFORE INSERT ON Statistics "
                           "BEGIN SELECT RAISE(ABORT, 'no statistics today'); END"));
    m_office->setCalls({makeCall("0891", 12, 1), makeCall("0301", 40, 2)});
    LogCapture log;
    QSignalSpy told(m_manager.get(), &ContextManager::harvestedChanged);
    deliverSubscriptions();
    const QStringList warnings = log.messages(QtWarningMsg);
    const QStringList statistics = warnings.filter(QStringLiteral("Could not insert statistic for phone number"));
    QVERIFY2(statistics.size() == 2, qPrintable(warnings.join('\n')));
    QVERIFY2(statistics.filter(QStringLiteral("no statistics today")).size() == 2, qPrintable(statistics.join('\n')));
    QVERIFY(!m_manager->isHarvested());
    QCOMPARE(told.count(), 0);

    QVERIFY(inspect().exec("DROP TRIGGER refuseCalls"));
    log.clear();
    harvester()->checkAllCalls();
    QVERIFY2(log.messages(QtWarningMsg).filter(QStringLiteral("Could not")).isEmpty(), qPrintable(log.messages(QtWarningMsg).join('\n')));
    QVERIFY(m_manager->isHarvested());
    QCOMPARE(told.count(), 1);
    QCOMPARE(inspect().count("Statistics"), 2);
    QCOMPARE(inspect().count("Contacts"), 2);
    QCOMPARE(inspect().count("PhoneNumbers"), 2);
    QCOMPARE(inspect().count("EntitiesRelationships"), 2);
}

void TestMobileOfficeHarvester::purge_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("kept");
    QTest::newRow("one more than the limit") << 50001 << 5000;
    QTest::newRow("at the limit") << 50000 << 50000;
}

void TestMobileOfficeHarvester::purge()
{
    QFETCH(int, stored);
    QFETCH(int, kept);
    startManager(false);
    QVERIFY(inspect().addStatistics(1, stored, t0));
    deliverSubscriptions();
    QCOMPARE(inspect().count("Statistics"), kept);
    // The newest are kept.
    QCOMPARE(inspect().value("SELECT MAX(LastAccess) FROM Statistics").toDateTime(), t0.addSecs(stored - 1));
    QCOMPARE(inspect().value("SELECT MIN(LastAccess) FROM Statistics").toDateTime(), t0.addSecs(stored - kept));
    // Once in the harvester's life.
    QVERIFY(inspect().addStatistics(2, 1, t0.addDays(-1)));
    harvester()->checkAllCalls();
    QCOMPARE(inspect().count("Statistics"), kept + 1);
}

void TestMobileOfficeHarvester::failedPurgeIsRetried()
{
    startManager(false);
    QVERIFY(inspect().addStatistics(1, 50001, t0));
    QVERIFY(inspect().exec("CREATE TRIGGER refusePurge BEFORE DELETE ON Statistics "
                           "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END"));
    LogCapture log;
    deliverSubscriptions();
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("An error occured while purging.")));
    QCOMPARE(inspect().count("Statistics"), 50001);

    QVERIFY(inspect().exec("DROP TRIGGER refusePurge"));
    harvester()->checkAllCalls();
    QCOMPARE(inspect().count("Statistics"), 5000);
}

void TestMobileOfficeHarvester::failedCommitKeepsTheCallsForTheNextCheck()
{
    startManager(false);
    QVERIFY(inspect().exec("CREATE TRIGGER refuseCalls BEFORE INSERT ON Statistics "
                           "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END"));
    m_office->setCalls({makeCall("0891", 12, 1), makeCall("0301", 40, 2)});
    LogCapture log;
    deliverSubscriptions();
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("harvested again at the next check")));
    QCOMPARE(inspect().count("Statistics"), 0);

    QVERIFY(inspect().exec("DROP TRIGGER refuseCalls"));
    harvester()->checkAllCalls();
    QCOMPARE(inspect().count("Statistics"), 2);
    QCOMPARE(inspect().count("Contacts"), 2);
    QCOMPARE(inspect().count("PhoneNumbers"), 2);
    QCOMPARE(inspect().count("EntitiesRelationships"), 2);
}

void TestMobileOfficeHarvester::readOnlyDatabaseKeepsTheCalls()
{
    { ContextDatabase create(ContextDatabase::defaultPath()); }
    // Root ignores permissions: the harvest runs in a child that gives up its rights, on a
    // database whose folders and file it may only read.
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    QStringList folders;
    for (QString folder = QFileInfo(ContextDatabase::defaultPath()).path(); folder.startsWith(m_root->root());
         folder = QFileInfo(folder).path())
        folders.append(folder);
    for (const QString& folder : folders)
        QVERIFY(QFile::setPermissions(folder, readOnly));
    QVERIFY(QFile::setPermissions(ContextDatabase::defaultPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    const ChildResult child = runInChildProcess(harvestIntoReadOnlyDatabase);
    for (const QString& folder : folders)
        QFile::setPermissions(folder, readOnly | QFile::WriteOwner);
    QFile::setPermissions(ContextDatabase::defaultPath(), QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY2(child.exited, child.stdErr.constData());
    QVERIFY2(child.exitCode == 0, qPrintable(QStringLiteral("exit %1: %2").arg(child.exitCode).arg(QString::fromLocal8Bit(child.stdErr))));
}

void TestMobileOfficeHarvester::signalsFromTheServiceThread()
{
    m_office->setCalls({makeCall("0891", 12, 1)});
    startManager();
    m_office->setDelivery(QueryService::Later);
    m_pim->setDelivery(QueryService::Later);
    m_office->clearCalls();
    m_office->addCall(makeCall("0891", 12, 2));
    QVERIFY(m_office->waitForDeliveries());
    QCOMPARE(m_office->callCount("calls"), 0); // not in the service's thread
    deliverSubscriptions();
    QCOMPARE(m_office->callCount("calls"), 1);
    QCOMPARE(m_office->calls("calls").at(0).thread, QThread::currentThreadId());
    QCOMPARE(inspect().count("Statistics"), 2);

    // The address book's reload also leads to a check.
    m_office->clearCalls();
    m_pim->setContacts({ann, bob, carl, nameless});
    QVERIFY(m_pim->waitForDeliveries());
    deliverSubscriptions();
    QCOMPARE(m_office->callCount("calls"), 1);

    // A service that goes away is no longer asked.
    m_office.reset();
    LogCapture log;
    harvester()->checkAllCalls();
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("MobileOfficeController not initialized here.")));
}

void TestMobileOfficeHarvester::callListsMissingOnlyWhenNotRegistered_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The address book's subscription arrives first and checks the calls before the call lists'
    // subscription: the host registered them, so nothing is missing.
    QTest::newRow("both registered") << QStringList{QStringLiteral("--with-call-lists")};
    QTest::newRow("call lists not registered") << QStringList();
}

void TestMobileOfficeHarvester::callListsMissingOnlyWhenNotRegistered()
{
    QFETCH(QStringList, arguments);
    const ChildResult child = runInChildProcess(callListsWarning, arguments);
    QVERIFY2(child.exited, child.stdErr.constData());
    QVERIFY2(child.exitCode == 0, qPrintable(QString::number(child.exitCode) + QLatin1Char('\n')
                                            + QString::fromUtf8(child.stdErr)));
}

void TestMobileOfficeHarvester::managerTellsWhenTheCallsAreIn_data()
{
    QTest::addColumn<QList<Call>>("calls");
    QTest::addColumn<int>("runs");       // managers made one after the other on one database
    QTest::addColumn<bool>("harvested"); // what the last one says
    QTest::addColumn<int>("statistics"); // in the database when it says so

    const QList<Call> two{makeCall("0891", 12, 1), makeCall("0301", 40, 2)};
    QTest::newRow("calls of known contacts") << two << 1 << true << 2;
    // A later run finds the calls stored already: nothing is new, and they are in all the same.
    QTest::newRow("a database used before") << two << 2 << true << 2;
    QTest::newRow("no calls") << QList<Call>{} << 1 << true << 0;
    // The call list need not say which phone a call came from.
    QTest::newRow("calls without a device address")
        << QList<Call>{makeCall("0891", 12, 1, QByteArray()), makeCall("0301", 40, 2, QByteArray())} << 1 << true << 2;
    // The address book may still be loading the contact: not in yet.
    QTest::newRow("calls of unknown contacts") << QList<Call>{makeCall("0891", 77, 1)} << 1 << false << 0;
}

// The manager says when the call history is in the database, so a host need not poll for a count.
void TestMobileOfficeHarvester::managerTellsWhenTheCallsAreIn()
{
    QFETCH(QList<Call>, calls);
    QFETCH(int, runs);
    QFETCH(bool, harvested);
    QFETCH(int, statistics);

    m_office->setCalls(calls);
    for (int run = 0; run < runs; ++run) {
        m_inspector.reset();
        m_manager.reset();
        startManager(false);
        QCOMPARE(m_manager->property("harvested").toBool(), false);
        int countWhenTold = -1;
        connect(m_manager.get(), &ContextManager::harvestedChanged, this,
                [&] { countWhenTold = m_manager->database()->count<Statistic>(); });
        QSignalSpy told(m_manager.get(), &ContextManager::harvestedChanged);
        deliverSubscriptions();
        QCOMPARE(m_manager->isHarvested(), harvested);
        QCOMPARE(told.count(), harvested ? 1 : 0);
        if (harvested && run == runs - 1)
            QCOMPARE(countWhenTold, statistics);
    }
    // A check that brings nothing new tells nothing again.
    QSignalSpy again(m_manager.get(), &ContextManager::harvestedChanged);
    harvester()->checkAllCalls();
    QCOMPARE(again.count(), 0);
    QCOMPARE(inspect().count("Statistics"), statistics);
}

KOV_TEST_MAIN(TestMobileOfficeHarvester)
#include "tst_mobileofficeharvester.moc"
