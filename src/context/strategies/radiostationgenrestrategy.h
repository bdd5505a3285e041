#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include "core/radiostation.h"

#include <QList>
#include <QObject>

#include <memory>

class RadioStationGenreStrategyPrivate;

/// Turns a request for a station by genre into one hint per station of that genre, each with the
/// station's name and tuning data; a station name is offered only once per intent.
///
/// Created and owned by the ContextManager, it lives in the manager's thread, where its slots run;
/// run() executes in the manager's worker. The radio service is not owned.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT RadioStationGenreStrategy final : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    /// Creates the strategy and asks the service registry for the radio service.
    RadioStationGenreStrategy();
    /// Disconnects from the radio service.
    ~RadioStationGenreStrategy() override;

    using AbstractStrategy::run;
    /// Expands the hints of a station-by-genre intent (gen::INTENT_Radio_SetRadioStationbyGenre); always true for
    /// it, false for other intents.
    ///
    /// A hint with no genre (slot gen::RECOG_SLOT_Ent_StationGenre), or whose genre has no station (as without
    /// the service), stays as it is. Each new hint holds only the genre, the station's name, its band code and
    /// its tuning data.
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    /// The radio service's stations of that genre; empty without a service (a warning) or for no
    /// genre (logged at debug level). Any thread.
    QList<RadioStation> findByGenre(RadioStation::Genre genre) const;

private:
    /// Takes the radio service registered now (or none), forgetting the one held before, and
    /// follows its destruction. Called by the service registry, queued in the strategy's thread,
    /// for the service present at construction and for each one registered later.
    void subscribeToService();
    /// Forgets the radio service and disconnects from it. Called for the end of a service (in the
    /// strategy's thread), it forgets only that one, not a successor already taken.
    void unsubscribeFromService();

protected:
    /// The work of run() for a station-by-genre intent; always true.
    bool processValue(RecognizerIntent& intent);

private:
    Q_DISABLE_COPY(RadioStationGenreStrategy)
    friend class RadioStationGenreStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    RadioStationGenreStrategyPrivate* const d;
};
