#pragma once

#include "context/private/contextmanager_p.h"

// The fixed order of the strategies: the manager of the cars we build for creates every strategy
// and harvester, each group by its own function, and gives each strategy its place in the order.
class ContextManagerMostPrivate : public ContextManagerPrivate
{
public:
    explicit ContextManagerMostPrivate(ContextManager* manager);

    void initialize() override;

private:
    void initializeHotlineDetails();
    void initializeContactDetails();
    void initializeRadio();
    void initializeMobileOffice();
    void initializeEntertainment();
    void initializeMessageDictation();
    void initializeGoogleLocalSearch();
    void initializeNavigation();
    void initializeWeather();
    void initializePrefixSuffix();
    void initializeDestinationByContact();
    void initializeJapanDestinationByPoi();
    void initializePhonetizationStatus();
    void initializeOffboardResultStatus();
    void initializeThirdParty();

    // Registers the strategy and gives its id the next place in the order (even when the
    // registration is refused; a refused strategy is deleted).
    void addStrategy(AbstractStrategy* strategy);
    // Initializes the harvester, then registers it (a refused harvester is deleted).
    void addHarvester(AbstractHarvester* harvester);
};
