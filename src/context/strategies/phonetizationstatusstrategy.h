#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <memory>

class NluServiceManager;
class PhonetizationStatusStrategyPrivate;

/// Tells the dialog, for music requests, whether the media library can already be searched by
/// voice.
///
/// It writes "1" when the speech service may phonetize media now, no media device is still being
/// initialised and no media phonetization waits in the queue; "0" otherwise.
///
/// The speech service lives in the host's thread: its availability is asked there (queued) and
/// waited for a bounded time, never read from the worker directly, and the service is never created
/// from here.
///
/// Created and owned by the ContextManager; not a QObject. run() executes in the manager's worker;
/// the phonetizer is reached through the run's speech manager (the one set on the manager).
/// \ingroup kov_context
class KOVCONTEXT_EXPORT PhonetizationStatusStrategy final : public AbstractStrategy
{
public:
    /// How long a run waits for the speech service's answer before it counts as not available, in
    /// milliseconds.
    static constexpr int AvailabilityTimeoutMs = 2000;

    /// Creates the strategy without a manager.
    PhonetizationStatusStrategy();
    /// Destroys the strategy.
    ~PhonetizationStatusStrategy() override;

    using AbstractStrategy::run;
    /// Writes the status into the phonetization slot (gen::RECOG_SLOT_Main_Data_Phonetized_KOV) of every hint of
    /// a music intent (gen::INTENT_Ent_PlayMusic, gen::INTENT_Ent_SearchMusicByArtist,
    /// gen::INTENT_Ent_SearchMusicByGenre, gen::INTENT_Ent_SearchMusicByComposer,
    /// gen::INTENT_Ent_SearchMusicByTitle, gen::INTENT_Ent_PlayMusicByAlbumSlot,
    /// gen::INTENT_Ent_PlayMusicByArtistSlot, gen::INTENT_Ent_PlayMusicByGenreSlot,
    /// gen::INTENT_Ent_PlayMusicByComposerSlot, gen::INTENT_Ent_PlayMusicByTitleSlot,
    /// gen::INTENT_Ent_MusicSearch, gen::INTENT_Ent_SearchMusicByAlbum); an intent without hints gets one onboard
    /// hint of confidence 0 that carries only the slot.
    ///
    /// False for other intents and, logged as critical with nothing written, when the speech
    /// service has not been created. A missing entertainment service or phonetizer is logged as a
    /// warning and counts as nothing initialising or queued; an unanswered availability question
    /// (warning) or a cancelled run counts as not available. Blocks the worker for at most
    /// AvailabilityTimeoutMs.
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;
    /// Wakes a run that waits for the speech service's answer; from the manager's thread.
    void abort() override;

protected:
    /// The work of run() for a music intent.
    bool addPhonetizationStatus(RecognizerIntent& intent);

private:
    Q_DISABLE_COPY(PhonetizationStatusStrategy)
    friend class PhonetizationStatusStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    PhonetizationStatusStrategyPrivate* const d;
};
