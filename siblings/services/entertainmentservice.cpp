/*
 * Answers media catalogue queries from in-memory hashes that the test-side setters fill. Each
 * query is journalled with record() first and then reads under dataMutex(). Each setter changes
 * the data under the same mutex, releases it and hands a change signal to deliver(). The texts and
 * ids for unknown items come from a constant table instead, so the static functions need neither
 * lock nor journal.
 */
#include "services/entertainmentservice.h"

#include <QHash>
#include <QMutex>
#include <QPair>

namespace {

struct UnknownEntry
{
    const char* id;
    const char* english;
    const char* englishPlural;
    const char* german;
    const char* germanPlural;
};

// By tag.
const UnknownEntry unknownEntries[] = {
    {"9999990", "Unknown title", "Unknown titles", "Unbekannter Titel", "Unbekannte Titel"},
    {"9999991", "Unknown artist", "Unknown artists", "Unbekannter Interpret", "Unbekannte Interpreten"},
    {"9999992", "Unknown album", "Unknown albums", "Unbekanntes Album", "Unbekannte Alben"},
    {"9999993", "Unknown genre", "Unknown genres", "Unbekanntes Genre", "Unbekannte Genres"},
    {"9999994", "Unknown composer", "Unknown composers", "Unbekannter Komponist", "Unbekannte Komponisten"},
};

const UnknownEntry* unknownEntry(EntertainmentService::Tag tag)
{
    // The tag's number is the row number, so rows must stay in the order of the Tag values:
    // TagAlbum is 2 and finds "9999992". A number outside the table gives null, which callers turn
    // into empty text.
    const int index = int(tag);
    if (index < 0 || index >= int(sizeof(unknownEntries) / sizeof(unknownEntries[0])))
        return nullptr;
    return &unknownEntries[index];
}

} // namespace

class EntertainmentServicePrivate
{
public:
    using Key = QPair<int, quint32>; // tag, id

    // All guarded by dataMutex().
    QHash<Key, EntertainmentService::Item> items;
    // Keyed by id alone, unlike items: title 5 and artist 5 share one entry, and the one inserted
    // last decides it.
    QHash<quint32, quint8> mostInstanceIds;
    QHash<QPair<quint32, quint32>, quint32> artistAlbumIds;
    bool anyDeviceInInitialization = false;

    // The caller must hold dataMutex(). Both hashes are written together, and an item of the same
    // tag and id is replaced.
    void insert(const EntertainmentService::Item& item)
    {
        items.insert(Key(int(item.tag), item.id), item);
        mostInstanceIds.insert(item.id, item.mostInstanceId);
    }
};

EntertainmentService::EntertainmentService(QObject* parent)
    : QueryService(parent)
    , d(new EntertainmentServicePrivate)
{
}

EntertainmentService::~EntertainmentService()
{
    // Runs in the destructor body, while d still exists; members are destroyed only after it.
    stopDeliveries();
}

QByteArray EntertainmentService::uuidById(quint32 id, Tag tag) const
{
    record("uuidById", {id, int(tag)});
    QMutexLocker locker(&dataMutex());
    // A miss yields a default-constructed Item, hence an empty uuid, and adds nothing to the hash.
    return d->items.value(EntertainmentServicePrivate::Key(int(tag), id)).uuid;
}

EntertainmentService::Source EntertainmentService::sourceById(quint32 id, Tag tag) const
{
    record("sourceById", {id, int(tag)});
    QMutexLocker locker(&dataMutex());
    return d->items.value(EntertainmentServicePrivate::Key(int(tag), id)).source;
}

quint8 EntertainmentService::mostInstanceIdById(quint32 id) const
{
    record("mostInstanceIdById", {id});
    QMutexLocker locker(&dataMutex());
    return d->mostInstanceIds.value(id, 0);
}

QByteArray EntertainmentService::nameByUuid(const QByteArray& uuid, Tag tag, quint8 mostInstanceId) const
{
    record("nameByUuid", {uuid, int(tag), int(mostInstanceId)});
    // Without this, an empty uuid would match items that have none and return the name of one of
    // them.
    if (uuid.isEmpty())
        return QByteArray();
    QMutexLocker locker(&dataMutex());
    // Of several items that match, the one with the lowest id: not whichever the hash holds first.
    const Item* found = nullptr;
    // The hash is keyed by tag and id, so a uuid can only be found by walking all items. If ids 7
    // and 3 both match, 3 wins in whatever order they come.
    for (const Item& item : qAsConst(d->items)) {
        if (item.tag == tag && item.uuid == uuid && item.mostInstanceId == mostInstanceId
            && (!found || item.id < found->id))
            found = &item;
    }
    // The pointer refers into the hash and is valid only under the lock; the name is copied out
    // before the locker is released.
    return found ? found->name : QByteArray();
}

quint32 EntertainmentService::artistAlbumId(quint32 artistId, quint32 albumId) const
{
    record("artistAlbumId", {artistId, albumId});
    QMutexLocker locker(&dataMutex());
    return d->artistAlbumIds.value(qMakePair(artistId, albumId), 0);
}

bool EntertainmentService::isAnyDeviceInInitialization() const
{
    record("isAnyDeviceInInitialization");
    QMutexLocker locker(&dataMutex());
    return d->anyDeviceInInitialization;
}

QString EntertainmentService::unknownId(Tag tag)
{
    const UnknownEntry* entry = unknownEntry(tag);
    return entry ? QString::fromLatin1(entry->id) : QString();
}

QString EntertainmentService::unknownText(Tag tag, Language language, bool plural)
{
    const UnknownEntry* entry = unknownEntry(tag);
    if (!entry)
        return QString();
    // Only this language selects German; the others fall through to English.
    if (language == Language_de_DE)
        return QString::fromUtf8(plural ? entry->germanPlural : entry->german);
    return QString::fromUtf8(plural ? entry->englishPlural : entry->english);
}

void EntertainmentService::setItems(const QList<Item>& items)
{
    {
        QMutexLocker locker(&dataMutex());
        // Replaces items and instances but leaves the artist and album pairs and the
        // initialization state alone. If the list repeats a tag and id, the later item stays.
        d->items.clear();
        d->mostInstanceIds.clear();
        for (const Item& item : items)
            d->insert(item);
    }
    // Called after the inner block has released dataMutex(). The queries lock that mutex
    // themselves, so a handler of the signal must be able to take it.
    deliver([this] { emit mediaChanged(); });
}

void EntertainmentService::addItem(const Item& item)
{
    {
        QMutexLocker locker(&dataMutex());
        d->insert(item);
    }
    deliver([this] { emit mediaChanged(); });
}

void EntertainmentService::setArtistAlbumId(quint32 artistId, quint32 albumId, quint32 id)
{
    {
        QMutexLocker locker(&dataMutex());
        // Setting 0 makes the pair answer like one that was never set.
        d->artistAlbumIds.insert(qMakePair(artistId, albumId), id);
    }
    deliver([this] { emit mediaChanged(); });
}

void EntertainmentService::setAnyDeviceInInitialization(bool initializing)
{
    {
        QMutexLocker locker(&dataMutex());
        d->anyDeviceInInitialization = initializing;
    }
    // Delivered on each call, even when the value is the same as before.
    deliver([this] { emit devicesInitializationChanged(); });
}
