#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QByteArray>

#include <memory>

class EntertainmentStrategyPrivate;

/// Rewrites the hints of the playlist and music intents with what the entertainment harvester knows
/// of their media ids.
///
/// Each id becomes the item's uuid in hexadecimal, the name slot gets the item's name and the
/// source slot the speech dialog's entertainment source. Music hints whose items lie on more than
/// one source are dropped first, unless that would drop them all. Without an attached harvester the
/// intents are left as they are.
///
/// Created and owned by the ContextManager, which attaches its EntertainmentHarvester (not owned);
/// not a QObject. run() executes in the manager's worker.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT EntertainmentStrategy final : public AbstractStrategy
{
public:
    /// Creates the strategy without a manager or a harvester.
    EntertainmentStrategy();
    /// Destroys the strategy; the attached harvester is not touched.
    ~EntertainmentStrategy() override;

    using AbstractStrategy::run;
    /// Rewrites a playlist intent (gen::INTENT_Ent_PlayList, gen::INTENT_Ent_PlayListSlot) or a music intent
    /// (gen::INTENT_Ent_PlayMusic, gen::INTENT_Ent_PlayMusicSlot, gen::INTENT_Ent_PlayMusicBySource,
    /// gen::INTENT_Ent_PlayMusicByAlbumSlot, gen::INTENT_Ent_PlayMusicByArtistSlot,
    /// gen::INTENT_Ent_PlayMusicByGenreSlot, gen::INTENT_Ent_PlayMusicByComposerSlot,
    /// gen::INTENT_Ent_PlayMusicByTitleSlot).
    ///
    /// False for other intents and, logged as a warning, without an attached harvester; the intent
    /// is then untouched. A music intent always gives true; a playlist intent gives false when a
    /// hint has no playlist id (see processPlaylistValue()).
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;
    /// Only an EntertainmentHarvester is taken; it may be attached from another thread than the one
    /// that runs the strategy.
    ///
    /// A null harvester, or another class with the entertainment harvester's id, is refused with a
    /// warning; a harvester of another id is ignored. The harvester stays owned by the manager.
    void attachHarvester(AbstractHarvester* harvester) override;
    /// Forgets the attached harvester when `type` is ContextManager::HarvesterEntertainment; other
    /// types are ignored. Any thread.
    void detachHarvester(int type) override;

    /// The uuid in lower-case hexadecimal, two digits per byte, as the host expects ids.
    QByteArray convertToHmiId(const QByteArray& uuid) const;

protected:
    /// Rewrites each hint's playlist id (slot gen::RECOG_SLOT_Ent_PlaylistID) to the playlist's uuid in
    /// hexadecimal, with its name (gen::RECOG_SLOT_Ent_PlaylistName) and source (gen::RECOG_SLOT_Ent_Source_KOV);
    /// a playlist not found only gets source gen::SpeechEntertainmentSource_MusicCollection.
    ///
    /// Returns false, logged as critical, at the first hint without a playlist id (the hints before
    /// it stay rewritten), and false without a harvester.
    bool processPlaylistValue(RecognizerIntent& intent);
    /// Drops the hints with items of several sources, then rewrites each title, artist, album,
    /// genre and composer id of every hint; true, or false without a harvester.
    ///
    /// A hint gets the source of the last id it has in that order. An id equal to the tag's unknown
    /// id keeps its value and gets the unknown text as its name and source 0.
    bool processMediumValue(RecognizerIntent& intent);
    /// Whether all media ids of the hint lie on one source.
    ///
    /// Ids that are no number, unknown ids and ids without a source are skipped, with a warning for
    /// the first and last; a hint without countable ids is unique.
    bool isHintWithUniqueSource(const RecognizerHint& hint) const;
    /// Removes the hints whose media ids lie on more than one source; when that would remove every
    /// hint, all are kept in their order (logged as a warning).
    void eraseHintsWithNonUniqueSources(RecognizerIntent& intent) const;

private:
    Q_DISABLE_COPY(EntertainmentStrategy)
    friend class EntertainmentStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    EntertainmentStrategyPrivate* const d;
};
