#include "speech/nuance/nlu/nluservicemanager.h"

#include <QtTest>

// Its own process: the speech service must not exist before the test asks for it.
class TestNluServiceManagerExistingInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void doesNotCreateTheService()
    {
        QCOMPARE(NluServiceManager::existingInstance(), nullptr);
        QCOMPARE(NluServiceManager::existingInstance(), nullptr);
        NluServiceManager* service = NluServiceManager::instance();
        QVERIFY(service);
        QCOMPARE(NluServiceManager::existingInstance(), service);
    }
};

QTEST_GUILESS_MAIN(TestNluServiceManagerExistingInstance)
#include "tst_nluservicemanager_existinginstance.moc"
