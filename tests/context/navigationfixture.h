#pragma once

// What the navigation strategy's tests share: a clean platform for each test, intents made of
// slot values and back, and the strategy made and run the way the manager's worker runs it.

#include "context/strategies/navigationstrategy.h"

#include "context/strategies/private/navigationstrategy_p.h"

#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include "recognizerintents.h"
#include "tempplatformroot.h"

#include <QCoreApplication>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

using Values = QHash<int, QString>;
using HintList = QList<Values>;

Q_DECLARE_METATYPE(HintList)

// A platform root of its own, no services and the default settings while it lives.
class NavigationTestPlatform
{
public:
    NavigationTestPlatform()
    {
        ServiceFactory::reset();
        SystemSettings::reset();
    }

    ~NavigationTestPlatform()
    {
        ServiceFactory::reset();
        SystemSettings::reset();
    }

    TempPlatformRoot& root() { return m_root; }

private:
    TempPlatformRoot m_root;
};

inline HintList valuesOf(const RecognizerIntent& intent)
{
    HintList result;
    for (const RecognizerHint& hint : intent.hints)
        result.append(hint.values);
    return result;
}

// The names of the calls a service stand-in journaled, in order.
template <class Service>
QStringList callNames(const Service& service)
{
    QStringList names;
    for (const auto& call : service.calls())
        names.append(QString::fromLatin1(call.name));
    return names;
}

// A strategy made on the current navigation variant with its subscriptions delivered, and its
// back end, or null when the back end is not of type BackEnd.
template <class BackEnd>
struct NavigationStrategyUnderTest
{
    NavigationStrategyUnderTest()
        : strategy(new NavigationStrategy)
        , backEnd(dynamic_cast<BackEnd*>(NavigationStrategyAbstractPrivate::get(strategy.get())))
    {
        QCoreApplication::sendPostedEvents();
    }

    // Runs the strategy in another thread; false when it has not returned within a minute.
    bool runWithin(RecognizerIntent& intent, bool* result)
    {
        QFuture<bool> future = QtConcurrent::run([this, &intent] { return strategy->run(intent); });
        QFutureWatcher<bool> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcher<bool>::finished);
        watcher.setFuture(future);
        if (!future.isFinished() && !finished.wait(60000))
            return false;
        *result = future.result();
        return true;
    }

    std::unique_ptr<NavigationStrategy> strategy;
    BackEnd* const backEnd;
};
