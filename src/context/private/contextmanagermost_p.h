#pragma once

#include "context/private/contextmanager_p.h"

// The manager of the cars we build for: every strategy and harvester, in the fixed order.
// Each group is set up by its own function; all of them live in contextmanagermost.cpp.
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
