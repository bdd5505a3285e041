#pragma once

#include "context/kovcontext_export.h"

#include "core/language.h"
#include "speech/recognizerresult.h"

#include <QObject>

#include <memory>

class AbstractHarvester;
class AbstractStrategy;
class ContextDatabase;
class ContextManagerPrivate;
class SpeechManager;

// The host's entry into result context processing. Every recognised result handed to analyze()
// is copied and rewritten by the strategies, in their fixed order, in one worker of the global
// thread pool; finished() (or aborted(), for a cancelled run) is then emitted in the manager's
// thread. Results of any other type come back at once, unchanged.
//
// All public functions belong to the manager's thread. Strategies and harvesters are added and
// removed only while the manager is idle (isProcessing() false). A strategy added later runs
// only at the place of a strategy with the same id in the fixed order.
class KOVCONTEXT_EXPORT ContextManager : public QObject
{
    Q_OBJECT

public:
    enum StrategyType : quint16 {
        StrategyFavoriteContact = 1,
        StrategyFavoritePhoneType = 2,
        StrategyRadioStationData = 3,
        StrategyRadioStationGenre = 4,
        StrategyEntertainment = 5,
        StrategyMessageDictation = 6,
        StrategyHotlineDetails = 7,
        StrategyContactDetails = 8,
        StrategyGoogleLocalSearch = 9,
        StrategyNavigation = 10,
        StrategyWeather = 11,
        StrategyDestinationByContact = 12,
        StrategyJapanDestinationByPoi = 13,
        StrategyPrefixSuffix = 14,
        StrategyPhonetizationStatus = 15,
        StrategyOffboardResultStatus = 16,
        StrategyThirdParty = 17
    };

    enum HarvesterType : quint16 {
        HarvesterMobileOffice = 1,
        HarvesterEntertainment = 2
    };

    ContextManager();
    ~ContextManager() override;

    // Takes ownership; false for null, a registered pointer or a second object of a registered id.
    bool add(AbstractStrategy* strategy);
    bool add(AbstractHarvester* harvester);
    // Gives ownership back; false when the object was not registered.
    bool remove(AbstractStrategy* strategy);
    bool remove(AbstractHarvester* harvester);

    AbstractStrategy* strategy(ContextManager::StrategyType type) const;
    AbstractHarvester* harvester(ContextManager::HarvesterType type) const;

    ContextDatabase* database() const;

    // May be set at any time; strategies read them from the worker.
    void setLanguage(Language language);
    Language currentLanguage() const;
    void setSpeechManager(SpeechManager* speechManager);
    SpeechManager* speechManager() const;

    // True while a run's worker is alive, including while a cancelled run winds down.
    bool isProcessing() const;

Q_SIGNALS:
    void finished(RecognizerResult::ResultType const& type, RecognizerResult const& result);
    void aborted();

public Q_SLOTS:
    void analyze(RecognizerResult::ResultType const& type, RecognizerResult const& result);
    // Cancels a running run and returns once its worker has ended.
    void abort();

private:
    Q_DISABLE_COPY(ContextManager)
    friend class ContextManagerPrivate;
    std::unique_ptr<ContextManagerPrivate> const d;
};
