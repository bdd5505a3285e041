#include "context/strategies/entertainmentstrategy.h"

#include "context/harvesters/entertainmentharvester.h"
#include "context/strategies/private/entertainmentstrategy_p.h"
#include "context/private/logging_p.h"

#include <QHash>
#include <QSet>
#include <QtDebug>

namespace {

enum : int {
    SlotAlbumId = 8288,
    SlotArtistId = 8289,
    SlotComposerId = 8290,
    SlotGenreId = 8291,
    SlotTitleId = 8292,
    SlotPlaylistId = 8293,
    SlotArtistName = 8254,
    SlotAlbumName = 8255,
    SlotTitleName = 8256,
    SlotGenreName = 8257,
    SlotComposerName = 8258,
    SlotPlaylistName = 8265,
    SlotSource = 8299
};

// Never destroyed, like every table here: strategies may still run while the process exits.

// INTENT_Ent_PlayList, INTENT_Ent_PlayListSlot.
const QSet<int>& playlistIntents = *new QSet<int>{4223, 4224};

// INTENT_Ent_PlayMusic, ...Slot, ...BySource, ...ByAlbumSlot, ...ByArtistSlot, ...ByGenreSlot,
// ...ByComposerSlot, ...ByTitleSlot.
const QSet<int>& mediumIntents = *new QSet<int>{4197, 4198, 4199, 4205, 4206, 4207, 4208, 4209};

// Service source -> the dialog's entertainment source; both snap-in slots are one source there.
const QHash<int, int>& speechSourceBySource = *new QHash<int, int>{
    {EntertainmentService::SourceNone, 0},      // NotSet
    {EntertainmentService::SourceUsb, 2},       // USB
    {EntertainmentService::SourceSnapIn, 3},    // SnapIn
    {EntertainmentService::SourceJukebox, 1},   // MusicCollection
    {EntertainmentService::SourceBluetooth, 4}, // Bluetooth
    {EntertainmentService::SourceOnline, 6},    // Online
    {EntertainmentService::SourceSnapIn2, 3},   // SnapIn
    {EntertainmentService::SourceUsb2, 7},      // USB2
};

QString speechSource(EntertainmentService::Source source)
{
    return QString::number(speechSourceBySource.value(int(source), 0));
}

struct TagSlots
{
    int idSlot;
    int nameSlot;
    EntertainmentService::Tag tag;
    EntertainmentHarvester::Track (EntertainmentHarvester::*lookup)(const quint32&) const;
    QByteArray EntertainmentHarvester::Track::*name;
    QByteArray EntertainmentHarvester::Track::*uuid;
};

// In the order a hint's ids are processed; a hint keeps the source of the last one it has.
const TagSlots tagSlots[] = {
    {SlotTitleId, SlotTitleName, EntertainmentService::TagTitle, &EntertainmentHarvester::trackByTitleIndex,
     &EntertainmentHarvester::Track::title, &EntertainmentHarvester::Track::titleUuid},
    {SlotArtistId, SlotArtistName, EntertainmentService::TagArtist, &EntertainmentHarvester::trackByArtistIndex,
     &EntertainmentHarvester::Track::artist, &EntertainmentHarvester::Track::artistUuid},
    {SlotAlbumId, SlotAlbumName, EntertainmentService::TagAlbum, &EntertainmentHarvester::trackByAlbumIndex,
     &EntertainmentHarvester::Track::album, &EntertainmentHarvester::Track::albumUuid},
    {SlotGenreId, SlotGenreName, EntertainmentService::TagGenre, &EntertainmentHarvester::trackByGenreIndex,
     &EntertainmentHarvester::Track::genre, &EntertainmentHarvester::Track::genreUuid},
    {SlotComposerId, SlotComposerName, EntertainmentService::TagComposer,
     &EntertainmentHarvester::trackByComposerIndex, &EntertainmentHarvester::Track::composer,
     &EntertainmentHarvester::Track::composerUuid},
};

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
    const int id = text.toInt(&ok);
    if (ok)
        return quint32(id);
    const quint32 unsignedId = text.toUInt(&ok);
    return ok ? unsignedId : 0;
}

EntertainmentStrategy::EntertainmentStrategy()
    : AbstractStrategy(nullptr, false)
    , d(new EntertainmentStrategyPrivate(this))
{
}

EntertainmentStrategy::~EntertainmentStrategy() = default;

ContextManager::StrategyType EntertainmentStrategy::id() const
{
    return ContextManager::StrategyEntertainment;
}

bool EntertainmentStrategy::run(RecognizerIntent& intent)
{
    const bool playlist = playlistIntents.contains(intent.id);
    if (!playlist && !mediumIntents.contains(intent.id))
        return false;
    if (!d->harvester.load()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "No harvester attached, intent left unchanged:" << intent.id;
        return false;
    }
    return playlist ? processPlaylistValue(intent) : processMediumValue(intent);
}

void EntertainmentStrategy::attachHarvester(AbstractHarvester* harvester)
{
    if (!harvester) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not attach to a non initialized harvester.";
        return;
    }
    if (harvester->id() != ContextManager::HarvesterEntertainment)
        return;
    // Another class may carry the id (a host's stand-in); only ours can answer the lookups.
    auto* entertainment = dynamic_cast<EntertainmentHarvester*>(harvester);
    if (!entertainment) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Harvester is no entertainment harvester, not attached.";
        return;
    }
    d->harvester.store(entertainment);
}

void EntertainmentStrategy::detachHarvester(int type)
{
    if (type == ContextManager::HarvesterEntertainment)
        d->harvester.store(nullptr);
}

QByteArray EntertainmentStrategy::convertToHmiId(const QByteArray& uuid) const
{
    return uuid.toHex();
}

bool EntertainmentStrategy::processPlaylistValue(RecognizerIntent& intent)
{
    const EntertainmentHarvester* harvester = d->harvester.load();
    if (!harvester)
        return false;
    for (RecognizerHint& hint : intent.hints) {
        if (!hint.values.contains(SlotPlaylistId)) {
            qCCritical(lcKovContext) << Q_FUNC_INFO << "No playlist ID returned";
            return false;
        }
        const quint32 index = EntertainmentStrategyPrivate::mediaId(hint.values.value(SlotPlaylistId));
        const EntertainmentHarvester::Playlist playlist = harvester->playlistByIndex(index);
        if (!playlist.uuid.isEmpty()) {
            hint.values.insert(SlotPlaylistName, QString::fromUtf8(playlist.name));
            hint.values.insert(SlotSource, speechSource(playlist.source));
            hint.values.insert(SlotPlaylistId, QString::fromLatin1(convertToHmiId(playlist.uuid)));
        } else {
            hint.values.insert(SlotSource, QStringLiteral("1"));
        }
    }
    return true;
}

bool EntertainmentStrategy::processMediumValue(RecognizerIntent& intent)
{
    const EntertainmentHarvester* harvester = d->harvester.load();
    if (!harvester)
        return false;
    eraseHintsWithNonUniqueSources(intent);
    for (RecognizerHint& hint : intent.hints) {
        for (const TagSlots& entry : tagSlots) {
            if (!hint.values.contains(entry.idSlot))
                continue;
            const quint32 id = EntertainmentStrategyPrivate::mediaId(hint.values.value(entry.idSlot));
            const EntertainmentHarvester::Track track = (harvester->*entry.lookup)(id);
            hint.values.insert(SlotSource, speechSource(track.source));
            const QByteArray& uuid = track.*entry.uuid;
            if (!uuid.isEmpty())
                hint.values.insert(entry.idSlot, QString::fromLatin1(convertToHmiId(uuid)));
            const QByteArray& name = track.*entry.name;
            if (!name.isEmpty())
                hint.values.insert(entry.nameSlot, QString::fromUtf8(name));
        }
    }
    return true;
}

bool EntertainmentStrategy::isHintWithUniqueSource(const RecognizerHint& hint) const
{
    const EntertainmentHarvester* harvester = d->harvester.load();
    EntertainmentService::Source lastSource = EntertainmentService::SourceNone;
    for (auto it = hint.values.constBegin(); it != hint.values.constEnd(); ++it) {
        const TagSlots* entry = tagSlotsOf(it.key());
        if (!entry)
            continue;
        bool ok = false;
        const quint32 id = it.value().toUInt(&ok);
        if (!ok) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Failed to convert slot value to int:" << it.value();
            continue;
        }
        if (id == EntertainmentService::unknownId(entry->tag).toUInt())
            continue;
        const EntertainmentService::Source source =
            harvester ? harvester->sourceById(id, entry->tag) : EntertainmentService::SourceNone;
        if (source == EntertainmentService::SourceNone) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "No source known for id:" << it.value();
            continue;
        }
        if (lastSource == EntertainmentService::SourceNone) {
            lastSource = source;
        } else if (source != lastSource) {
            qCDebug(lcKovContext) << Q_FUNC_INFO << "Encountered source" << int(source) << ", lastSource =" << int(lastSource)
                     << "=> source not unique, returning false";
            return false;
        }
    }
    return true;
}

void EntertainmentStrategy::eraseHintsWithNonUniqueSources(RecognizerIntent& intent) const
{
    QList<RecognizerHint> removed;
    for (auto it = intent.hints.begin(); it != intent.hints.end();) {
        if (isHintWithUniqueSource(*it)) {
            ++it;
            continue;
        }
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Removing hint with multiple sources" << *it;
        removed.append(*it);
        it = intent.hints.erase(it);
    }
    if (intent.hints.isEmpty() && !removed.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Filtered out all hints! Restoring original hints...";
        intent.hints = removed;
    }
}
