#pragma once

// What the tests of the two radio strategies share: the radio service stand-in on a platform of
// its own, how a strategy follows that service, and a run through the context manager.

#include "context/contextmanager.h"

#include "services/radioservice.h"
#include "services/servicefactory.h"

#include "strategyfixture.h"
#include "tempplatformroot.h"

#include <QCoreApplication>
#include <QtTest>

#include <memory>

// A platform root of its own and a radio service, not yet registered, while it lives.
class RadioTestPlatform
{
public:
    RadioTestPlatform()
    {
        ServiceFactory::reset();
        service.reset(new RadioService);
    }

    ~RadioTestPlatform()
    {
        service.reset();
        ServiceFactory::reset();
    }

private:
    TempPlatformRoot m_root;

public:
    std::unique_ptr<RadioService> service;
};

// A strategy made before the service is registered finds nothing (`find` is its lookup), one
// station once the service holding just that station is registered, and nothing once it is gone.
template <class Strategy, class Find>
void verifyFollowsTheService(std::unique_ptr<RadioService>& service, Find find)
{
    Strategy strategy;
    QCoreApplication::sendPostedEvents();
    QVERIFY(find(strategy).isEmpty());

    QVERIFY(service->registerService());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(find(strategy).size(), 1);

    service.reset();
    QVERIFY(find(strategy).isEmpty());
}

// The end of a service that was replaced leaves the strategy with its successor, which holds
// just `successorStation`.
template <class Strategy, class Find>
void verifyReplacedServiceLeavingKeepsItsSuccessor(std::unique_ptr<RadioService>& service,
                                                    const RadioStation& successorStation, Find find)
{
    Strategy strategy;
    QVERIFY(service->registerService());
    QCoreApplication::sendPostedEvents();

    QVERIFY(ServiceFactory::unregisterService(service.get()));
    RadioService successor;
    successor.setStations({successorStation});
    QVERIFY(successor.registerService());
    QCoreApplication::sendPostedEvents();

    service.reset();
    QCoreApplication::sendPostedEvents();
    const QList<RadioStation> found = find(strategy);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).serviceId, successorStation.serviceId);
}

// Runs `result` as a recognised result through a manager of its own, without the offboard status
// strategy that would mark every hint, and puts the manager's answer in its place; false when
// none came within 30 s.
inline bool analyzeInManager(RecognizerResult& result)
{
    ContextManager manager;
    dropStrategy(manager, ContextManager::StrategyOffboardResultStatus);
    QCoreApplication::sendPostedEvents();
    QSignalSpy finished(&manager, &ContextManager::finished);
    manager.analyze(RecognizerResult::Recognized, result);
    if (!finished.wait(30000))
        return false;
    result = finished.at(0).at(1).value<RecognizerResult>();
    return true;
}
