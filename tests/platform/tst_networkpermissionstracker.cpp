/*
 * Checks that the tracker starts with no capabilities and no active third party, and that a setter
 * signals only when it changes the stored value.
 */
#include "services/http/networkpermissionstracker.h"

#include <QSignalSpy>
#include <QtTest>

class TestNetworkPermissionsTracker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportsChangesOnly();
};

void TestNetworkPermissionsTracker::reportsChangesOnly()
{
    NetworkPermissionsTracker tracker;
    QCOMPARE(tracker.currentCapabilities(), quint16(0));
    QVERIFY(!tracker.isThirdPartyActive());
    QSignalSpy capabilities(&tracker, &NetworkPermissionsTracker::capabilitiesChanged);
    QSignalSpy thirdParty(&tracker, &NetworkPermissionsTracker::thirdPartyActiveChanged);

    tracker.setCapabilities(NetworkPermissionsTracker::NetworkAvailable | NetworkPermissionsTracker::OnlineSpeech);
    // 3 equals the two flags just set, so this call must stay silent. 2 then differs, which makes
    // two signals from three calls.
    tracker.setCapabilities(3);
    tracker.setCapabilities(2);
    QCOMPARE(capabilities.count(), 2);
    QCOMPARE(capabilities.at(0).at(0).value<quint16>(), quint16(3));
    QCOMPARE(tracker.currentCapabilities(), quint16(2));

    tracker.setThirdPartyActive(true);
    // The repeated true is silent; only the later false adds the second signal.
    tracker.setThirdPartyActive(true);
    QCOMPARE(thirdParty.count(), 1);
    QVERIFY(tracker.isThirdPartyActive());
    tracker.setThirdPartyActive(false);
    QCOMPARE(thirdParty.count(), 2);
    QVERIFY(!tracker.isThirdPartyActive());
}

QTEST_GUILESS_MAIN(TestNetworkPermissionsTracker)
#include "tst_networkpermissionstracker.moc"
