/*
 * Replaces the recognizer's numeric media ids by uuids, names and sources looked up in the
 * attached harvester. run() sorts an intent into the playlist or the music branch; the music
 * branch first drops hints that mix sources and then fills the slots driven by the tagSlots table.
 * The harvester pointer is the state shared between attaching, detaching and running, and it is
 * read and written through load() and store(). Filtering has to come before rewriting, because it
 * still needs the numeric ids.
 */
#include "context/strategies/entertainmentstrategy.h"

#include "context/harvesters/entertainmentharvester.h"
#include "context/strategies/private/entertainmentstrategy_p.h"
#include "context/strategies/private/hintslot_p.h"
#include "context/strategies/private/intentset_p.h"
#include "context/private/logging_p.h"

#include <QHash>
#include <QSet>
#include <QtDebug>

namespace {

constexpr gen::NluIntent PlaylistIntents[] = {gen::INTENT_Ent_PlayList, gen::INTENT_Ent_PlayListSlot};

constexpr gen::NluIntent MediumIntents[] = {
    gen::INTENT_Ent_PlayMusic, gen::INTENT_Ent_PlayMusicSlot, gen::INTENT_Ent_PlayMusicBySource,
    gen::INTENT_Ent_PlayMusicByAlbumSlot, gen::INTENT_Ent_PlayMusicByArtistSlot, gen::INTENT_Ent_PlayMusicByGenreSlot,
    gen::INTENT_Ent_PlayMusicByComposerSlot, gen::INTENT_Ent_PlayMusicByTitleSlot};

// Service source -> the dialog's entertainment source; both snap-in slots are one source there.
struct SpeechSourceOfSource
{
    EntertainmentService::Source source;
    gen::SpeechEntertainmentSource speechSource;
};

// A source missing from this table is reported as NotSet by speechSource(), so a new service
// source needs a row here.
constexpr SpeechSourceOfSource speechSourceBySource[] = {
    {EntertainmentService::SourceNone, gen::SpeechEntertainmentSource_NotSet},
    {EntertainmentService::SourceUsb, gen::SpeechEntertainmentSource_USB},
    {EntertainmentService::SourceSnapIn, gen::SpeechEntertainmentSource_SnapIn},
    {EntertainmentService::SourceJukebox, gen::SpeechEntertainmentSource_MusicCollection},
    {EntertainmentService::SourceBluetooth, gen::SpeechEntertainmentSource_Bluetooth},
    {EntertainmentService::SourceOnline, gen::SpeechEntertainmentSource_Online},
    {EntertainmentService::SourceSnapIn2, gen::SpeechEntertainmentSource_SnapIn},
    {EntertainmentService::SourceUsb2, gen::SpeechEntertainmentSource_USB2},
};

QString speechSource(EntertainmentService::Source source)
{
    for (const SpeechSourceOfSource& entry : speechSourceBySource) {
        if (entry.source == source)
            return QString::number(entry.speechSource);
    }
    return QString::number(gen::SpeechEntertainmentSource_NotSet);
}

// One row ties a media id slot to its lookup and to the track fields that belong to it, so
// processMediumValue() handles all tags with the same code. A new tag needs a new row, and its
// position decides when it may overwrite the source.
struct TagSlots
{
    int idSlot;
    int nameSlot;
    EntertainmentService::Tag tag;
    // Member function called on the harvester with the numeric id; it returns the track by value.
    EntertainmentHarvester::Track (EntertainmentHarvester::*lookup)(const quint32&) const;
    // Picks the field of that track which goes into nameSlot; uuid does the same for idSlot.
    QByteArray EntertainmentHarvester::Track::*name;
    QByteArray EntertainmentHarvester::Track::*uuid;
};

// In the order a hint's ids are processed; a hint keeps the source of the last one it has.
const TagSlots tagSlots[] = {
    {gen::RECOG_SLOT_Ent_TitleID, gen::RECOG_SLOT_Ent_TitleName, EntertainmentService::TagTitle,
     &EntertainmentHarvester::trackByTitleIndex,
     &EntertainmentHarvester::Track::title, &EntertainmentHarvester::Track::titleUuid},
    {gen::RECOG_SLOT_Ent_ArtistID, gen::RECOG_SLOT_Ent_ArtistName, EntertainmentService::TagArtist,
     &EntertainmentHarvester::trackByArtistIndex,
     &EntertainmentHarvester::Track::artist, &EntertainmentHarvester::Track::artistUuid},
    {gen::RECOG_SLOT_Ent_AlbumID, gen::RECOG_SLOT_Ent_AlbumName, EntertainmentService::TagAlbum,
     &EntertainmentHarvester::trackByAlbumIndex,
     &EntertainmentHarvester::Track::album, &EntertainmentHarvester::Track::albumUuid},
    {gen::RECOG_SLOT_Ent_GenreID, gen::RECOG_SLOT_Ent_GenreName, EntertainmentService::TagGenre,
     &EntertainmentHarvester::trackByGenreIndex,
     &EntertainmentHarvester::Track::genre, &EntertainmentHarvester::Track::genreUuid},
    {gen::RECOG_SLOT_Ent_ComposerID, gen::RECOG_SLOT_Ent_ComposerName, EntertainmentService::TagComposer,
     &EntertainmentHarvester::trackByComposerIndex, &EntertainmentHarvester::Track::composer,
     &EntertainmentHarvester::Track::composerUuid},
};

// Null means that the slot carries no media id, which is how isHintWithUniqueSource() passes over
// names and other slots.
const TagSlots* tagSlotsOf(int idSlot)
{
    for (const TagSlots& entry : tagSlots) {
        if (entry.idSlot == idSlot)
            return &entry;
    }
    return nullptr;
}

} // namespace

quint32 EntertainmentStrategyPrivate::mediaId(const QString& text)
{
    // The recognizer writes ids as signed numbers; ids past the signed range are taken as they
    // stand rather than as 0, which would name another item.
    bool ok = false;
    // For example "-1" becomes 4294967295 here, while "3000000000" does not fit a signed int and
    // is read by the second conversion. Text that is no number at all ends as 0.
    const int id = text.toInt(&ok);
    if (ok)
        return quint32(id);
    const quint32 unsignedId = text.toUInt(&ok);
    return ok ? unsignedId : 0;
}

EntertainmentStrategy::EntertainmentStrategy()
    : AbstractStrategy(*new EntertainmentStrategyPrivate(this))
    , d(static_cast<EntertainmentStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
}

EntertainmentStrategy::~EntertainmentStrategy() = default;

ContextManager::StrategyType EntertainmentStrategy::id() const
{
    return ContextManager::StrategyEntertainment;
}

bool EntertainmentStrategy::run(RecognizerIntent& intent)
{
    const bool playlist = Kov::isIntentIn(PlaylistIntents, intent.id);
    if (!playlist && !Kov::isIntentIn(MediumIntents, intent.id))
        return false;
    // Asked only after the intent is known to be ours, so other intents cause no warning.
    if (!d->harvester.load()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "No harvester attached, intent left unchanged:" << intent.id;
        return false;
    }
    // Both branches load the pointer again and return false if the harvester was detached in the
    // meantime.
    return playlist ? processPlaylistValue(intent) : processMediumValue(intent);
}

void EntertainmentStrategy::attachHarvester(AbstractHarvester* harvester)
{
    if (!harvester) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not attach to a non initialized harvester.";
        return;
    }
    // Silent, unlike the refusals around it: a harvester of another kind is no error here.
    if (harvester->id() != ContextManager::HarvesterEntertainment)
        return;
    // Another class may carry the id (a host's stand-in); only ours can answer the lookups.
    auto* entertainment = dynamic_cast<EntertainmentHarvester*>(harvester);
    if (!entertainment) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Harvester is no entertainment harvester, not attached.";
        return;
    }
    // Replaces a harvester attached earlier without touching it, as it is not owned.
    d->harvester.store(entertainment);
}

void EntertainmentStrategy::detachHarvester(int type)
{
    if (type == ContextManager::HarvesterEntertainment)
        d->harvester.store(nullptr);
}

// The bytes 0x0A 0xFF give "0aff", so the text is twice as long as the uuid; an empty uuid gives
// an empty text.
QByteArray EntertainmentStrategy::convertToHmiId(const QByteArray& uuid) const
{
    return uuid.toHex();
}

bool EntertainmentStrategy::processPlaylistValue(RecognizerIntent& intent)
{
    // Loaded once for the loop, so all hints are answered by the same harvester.
    const EntertainmentHarvester* harvester = d->harvester.load();
    if (!harvester)
        return false;
    for (RecognizerHint& hint : intent.hints) {
        if (!hint.values.contains(gen::RECOG_SLOT_Ent_PlaylistID)) {
            qCCritical(lcKovContext) << Q_FUNC_INFO << "No playlist ID returned";
            return false;
        }
        // Read before the slot is overwritten with the uuid further down.
        const quint32 index = EntertainmentStrategyPrivate::mediaId(hint.values.value(gen::RECOG_SLOT_Ent_PlaylistID));
        const EntertainmentHarvester::Playlist playlist = harvester->playlistByIndex(index);
        // An empty uuid marks a playlist that was not found. The hint then keeps its numeric id
        // and any name it had, and only the source is set.
        if (!playlist.uuid.isEmpty()) {
            hint.values.insert(gen::RECOG_SLOT_Ent_PlaylistName, QString::fromUtf8(playlist.name));
            hint.values.insert(gen::RECOG_SLOT_Ent_Source_KOV, speechSource(playlist.source));
            hint.values.insert(gen::RECOG_SLOT_Ent_PlaylistID, QString::fromLatin1(convertToHmiId(playlist.uuid)));
        } else {
            hint.values.insert(gen::RECOG_SLOT_Ent_Source_KOV,
                               QString::number(gen::SpeechEntertainmentSource_MusicCollection));
        }
    }
    return true;
}

bool EntertainmentStrategy::processMediumValue(RecognizerIntent& intent)
{
    const EntertainmentHarvester* harvester = d->harvester.load();
    if (!harvester)
        return false;
    // Must run before the loop: it parses the id slots as numbers, and after the rewrite they may
    // hold hexadecimal uuids.
    eraseHintsWithNonUniqueSources(intent);
    for (RecognizerHint& hint : intent.hints) {
        // Walks the table rather than the hint, which fixes the order in which the source slot is
        // overwritten. If the title lies on USB and a later genre lookup gives SourceNone, the
        // hint ends up with NotSet.
        for (const TagSlots& entry : tagSlots) {
            if (!hint.values.contains(entry.idSlot))
                continue;
            const quint32 id = EntertainmentStrategyPrivate::mediaId(hint.values.value(entry.idSlot));
            const EntertainmentHarvester::Track track = (harvester->*entry.lookup)(id);
            hint.values.insert(gen::RECOG_SLOT_Ent_Source_KOV, speechSource(track.source));
            const QByteArray& uuid = track.*entry.uuid;
            // The uuid and the name are tested separately, so a track that has only one of them
            // fills that slot and leaves the other as recognised.
            if (!uuid.isEmpty())
                hint.values.insert(entry.idSlot, QString::fromLatin1(convertToHmiId(uuid)));
            const QByteArray& name = track.*entry.name;
            if (!name.isEmpty())
                hint.values.insert(entry.nameSlot, QString::fromUtf8(name));
        }
    }
    return true;
}

// Remembers the first known source and fails at the first id that differs from it. USB, no source,
// USB is unique; USB, jukebox is not. The service's sources are compared, so the two snap-in slots
// count as different here although the dialog sees them as one.
bool EntertainmentStrategy::isHintWithUniqueSource(const RecognizerHint& hint) const
{
    const EntertainmentHarvester* harvester = d->harvester.load();
    EntertainmentService::Source lastSource = EntertainmentService::SourceNone;
    // In slot order: which sources are logged before a second one ends the walk is the same on
    // every run.
    for (const int slot : Kov::sortedSlots(hint)) {
        const TagSlots* entry = tagSlotsOf(slot);
        if (!entry)
            continue;
        const QString& value = *hint.values.constFind(slot);
        bool ok = false;
        const quint32 id = value.toUInt(&ok);
        if (!ok) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Failed to convert slot value to int:" << value;
            continue;
        }
        // The tag's unknown id stands for no real item, so it must not count as a source of its
        // own.
        if (id == EntertainmentService::unknownId(entry->tag).toUInt())
            continue;
        // Without a harvester each id yields SourceNone and is skipped, so the hint passes as
        // unique and nothing gets removed.
        const EntertainmentService::Source source =
            harvester ? harvester->sourceById(id, entry->tag) : EntertainmentService::SourceNone;
        if (source == EntertainmentService::SourceNone) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "No source known for id:" << value;
            continue;
        }
        if (lastSource == EntertainmentService::SourceNone) {
            lastSource = source;
        } else if (source != lastSource) {
            qCDebug(lcKovContext) << Q_FUNC_INFO << "Encountered source" << int(source) << ", lastSource =" << int(lastSource)
                     << "=> source not unique, returning false";
            // One conflict settles the answer, so the remaining slots are not looked up.
            return false;
        }
    }
    return true;
}

void EntertainmentStrategy::eraseHintsWithNonUniqueSources(RecognizerIntent& intent) const
{
    // Collects the dropped hints in their order, which makes it equal to the original list when
    // none is left.
    QList<RecognizerHint> removed;
    for (auto it = intent.hints.begin(); it != intent.hints.end();) {
        if (isHintWithUniqueSource(*it)) {
            ++it;
            continue;
        }
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Removing hint with multiple sources" << *it;
        // Copied before the erase, which invalidates the iterator; erase() returns the next
        // position, so the loop does not advance by itself in this case.
        removed.append(*it);
        it = intent.hints.erase(it);
    }
    // A mixed hint is better than none, so the filter is undone if it leaves nothing. An intent
    // that came in without hints has nothing removed either and stays empty without a warning.
    if (intent.hints.isEmpty() && !removed.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Filtered out all hints! Restoring original hints...";
        intent.hints = removed;
    }
}
