#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include "core/navigationcontext.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

class NavigationStrategyAbstractPrivate;

/// Completes the address-entry and spelling intents with the navigation's texts and phonetics
/// behind the database ids the recognizer delivers, and removes duplicate readings. Which
/// navigation service it talks to follows the car's navigation variant, read once when the strategy
/// is made; on a car without one of ours it changes nothing.
///
/// The setters and sendResultsToNavigation() are the host's, called while no analysis runs.
///
/// Variants 1 and 2 talk to the navigation proxy, variants 3 to 7 to the MOST navigation
/// controller. Created and owned by the ContextManager, in the manager's thread; not a QObject.
/// run() executes in the manager's worker and waits for each navigation-service answer for at most
/// 10 seconds. Its background work is ended when the application object is destroyed.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT NavigationStrategy final : public AbstractStrategy
{
public:
    /// Creates the strategy with the back end of the system settings' navigation variant, or none.
    NavigationStrategy();
    /// Ends the back end's waits and waits for its background work.
    ~NavigationStrategy() override;

    using AbstractStrategy::run;
    /// Completes an address-entry or spelling intent (gen::INTENT_Nav_SetDestinationByAddress,
    /// gen::INTENT_Nav_SetDestinationByAddressSlot, gen::INTENT_Nav_SpellCity, gen::INTENT_Nav_SpellStreet,
    /// gen::INTENT_Nav_SpellIntersection, gen::INTENT_Nav_EnterCountrySlot, gen::INTENT_Nav_EnterCitySlot,
    /// gen::INTENT_Nav_SpellCitySlot, gen::INTENT_Nav_EnterZIPSlot, gen::INTENT_Nav_EnterStreetSlot,
    /// gen::INTENT_Nav_SpellStreetSlot, gen::INTENT_Nav_EnterIntersectionSlot,
    /// gen::INTENT_Nav_SpellIntersectionSlot, gen::INTENT_Nav_EnterHousenumberSlot,
    /// gen::INTENT_Nav_EnterStateProvinceSlot, gen::INTENT_Nav_EnterDistrictSlot) with the navigation's texts and
    /// phonetics; false without a back end or its navigation service, for other intents, and when the run is
    /// cancelled while it waits.
    ///
    /// With the navigation proxy, an address one-shot that the recognizer marks as incomplete is
    /// kept for sendResultsToNavigation() instead.
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;
    /// Wakes a run that waits for the navigation service; from the manager's thread.
    void abort() override;

    /// Reports a stored incomplete address input to the navigation, in the background; returns at
    /// once.
    ///
    /// Only with the navigation proxy, which keeps the last incomplete input; the input is
    /// forgotten once taken, and nothing is reported when none is kept.
    void sendResultsToNavigation();

    /// Sets the table from a city id to the id of the state or province that the city also is (read
    /// by the MOST navigation); the table is copied and kept until replaced.
    void setSpecialCitiesMapping(const QHash<QByteArray, QByteArray>& mapping);
    /// Sets the navigation filter, selection-criterion code to id, from which the MOST navigation
    /// takes the province, city and district of a one-shot; copied and kept until replaced.
    void setNavigationFilter(const QHash<unsigned short, QByteArray>& filter);
    /// Stores the host's current navigation context (mode, descriptors, language), copied and kept
    /// until replaced. Neither navigation service takes it, so it changes no result: a context
    /// other than the default is warned about (once per strategy).
    void setNavigationContext(const NavigationContext& context);
    /// Sets the path of the ECO orthography file that the navigation proxy's intersection intents
    /// are completed from; kept until replaced.
    void setEcoFilePath(const QString& path);

private:
    explicit NavigationStrategy(NavigationStrategyAbstractPrivate* backEnd);
    Q_DISABLE_COPY(NavigationStrategy)
    friend class NavigationStrategyAbstractPrivate;
    // The one private object, which the base owns, as this class's own type.
    NavigationStrategyAbstractPrivate* const d;
};
