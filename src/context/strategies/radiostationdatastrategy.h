#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include "core/radiostation.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class RadioStationDataStrategyPrivate;

/// Completes requests for a station by name or by satellite channel name with the tuning data of
/// the radio service's stations of the recognized band, so that the host can tune at once. Each
/// hint gets the band code; a hint that matched a DAB or satellite station moves to the front.
///
/// Created and owned by the ContextManager, it lives in the manager's thread, where its slots run;
/// run() executes in the manager's worker. The radio service is not owned.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT RadioStationDataStrategy final : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    /// Creates the strategy and asks the service registry for the radio service.
    RadioStationDataStrategy();
    /// Disconnects from the radio service.
    ~RadioStationDataStrategy() override;

    using AbstractStrategy::run;
    /// Completes the hints of a station-by-name, channel-by-name or store-station intent
    /// (gen::INTENT_Radio_SetRadioStationbyNameSlot, gen::INTENT_Radio_SetRadioStationbyName,
    /// gen::INTENT_Radio_SetRadioStationbyChannelName, gen::INTENT_Radio_SetRadioStationbyChannelNameSlot,
    /// gen::INTENT_Ent_StoreStationByName); always true for them, false for other intents.
    ///
    /// The band code is the station index slot divided by 1000000 (satellite for the channel
    /// intents). When several stations of that name are of the band, the last one's tuning data
    /// counts. Without the service, or for band 0, a hint only gets the band code.
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    /// The radio service's stations of that name; empty without a service (a warning) or for an
    /// empty name (logged at debug level). Any thread.
    QList<RadioStation> findByName(const QString& name) const;

private:
    /// Takes the radio service registered now (or none), forgetting the one held before, and
    /// follows its destruction. Called by the service registry, queued in the strategy's thread,
    /// for the service present at construction and for each one registered later.
    void subscribeToService();
    /// Forgets the radio service and disconnects from it. Called for the end of a service (in the
    /// strategy's thread), it forgets only that one, not a successor already taken.
    void unsubscribeFromService();

protected:
    /// The work of run() for an intent it handles: every hint gets the band code and, for a station
    /// of that band, its tuning data; always true.
    bool processValue(RecognizerIntent& intent);

private:
    Q_DISABLE_COPY(RadioStationDataStrategy)
    friend class RadioStationDataStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    RadioStationDataStrategyPrivate* const d;
};
