#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include "core/navigationcontext.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

class NavigationStrategyAbstractPrivate;

// Completes the address-entry and spelling intents with the navigation's texts and phonetics
// behind the database ids the recognizer delivers, and removes duplicate readings. Which
// navigation service it talks to follows the car's navigation variant, read once when the
// strategy is made; on a car without one of ours it changes nothing.
//
// The setters and sendResultsToNavigation() are the host's, called while no analysis runs.
class KOVCONTEXT_EXPORT NavigationStrategy : public AbstractStrategy
{
public:
    NavigationStrategy();
    ~NavigationStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;
    void abort() override;

    // Reports a stored incomplete address input to the navigation, in the background; returns
    // at once.
    void sendResultsToNavigation();

    void setSpecialCitiesMapping(const QHash<QByteArray, QByteArray>& mapping);
    void setNavigationFilter(const QHash<unsigned short, QByteArray>& filter);
    void setNavigationContext(const NavigationContext& context);
    void setEcoFilePath(const QString& path);

private:
    Q_DISABLE_COPY(NavigationStrategy)
    friend class NavigationStrategyAbstractPrivate;
    std::unique_ptr<NavigationStrategyAbstractPrivate> const d;
};
