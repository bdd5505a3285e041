#include "context/strategies/navigationstrategy.h"

#include "context/strategies/private/nlu/navigation/navigationstrategy_p.h"

#include "core/applicationexit.h"

NavigationStrategy::NavigationStrategy()
    : AbstractStrategy(nullptr, false)
    , d(NavigationStrategyAbstractPrivate::create(this))
{
    // A report in the background pool may wait on the service for long; it must not outlive
    // the application object (nor keep its destructor waiting).
    if (d)
        ApplicationExit::add(this, [this] { d->shutDown(); });
}

NavigationStrategy::~NavigationStrategy()
{
    ApplicationExit::remove(this);
}

bool NavigationStrategy::run(RecognizerIntent& intent)
{
    if (!d || !NavigationStrategyAbstractPrivate::isNavigationIntent(intent.id))
        return false;
    return d->run(intent);
}

ContextManager::StrategyType NavigationStrategy::id() const
{
    return ContextManager::StrategyNavigation;
}

void NavigationStrategy::abort()
{
    if (d)
        d->abort();
}

void NavigationStrategy::sendResultsToNavigation()
{
    if (d)
        d->sendResultsToNavigation();
}

void NavigationStrategy::setSpecialCitiesMapping(const QHash<QByteArray, QByteArray>& mapping)
{
    if (d)
        d->setSpecialCitiesMapping(mapping);
}

void NavigationStrategy::setNavigationFilter(const QHash<unsigned short, QByteArray>& filter)
{
    if (d)
        d->setNavigationFilter(filter);
}

void NavigationStrategy::setNavigationContext(const NavigationContext& context)
{
    if (d)
        d->setNavigationContext(context);
}

void NavigationStrategy::setEcoFilePath(const QString& path)
{
    if (d)
        d->setEcoFilePath(path);
}
