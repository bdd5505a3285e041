/*
 * Turns the numeric ids of recognised media entries into names, uuids and sources by asking the
 * entertainment service. The service pointer is the shared state: subscribeToServices() sets it,
 * unsubscribeFromServices() and the destructor clear it, and the lookups read it, each under the
 * same mutex. The five track lookups share one helper and differ only in the tag and the Track
 * fields they fill. Without a service a lookup returns an empty object, SourceNone or 0 instead of
 * failing.
 */
#include "context/harvesters/entertainmentharvester.h"

#include "context/harvesters/private/abstractharvester_p.h"
#include "context/harvesters/private/entertainmentharvester_p.h"

#include "services/servicefactory.h"
#include "context/private/logging_p.h"

#include <QtDebug>

quint32 EntertainmentHarvesterPrivate::unknownId(EntertainmentService::Tag tag)
{
    // Fixed for the life of the process; local statics are initialised once, also when two
    // threads arrive together.
    static const quint32 title = EntertainmentService::unknownId(EntertainmentService::TagTitle).toUInt();
    static const quint32 artist = EntertainmentService::unknownId(EntertainmentService::TagArtist).toUInt();
    static const quint32 album = EntertainmentService::unknownId(EntertainmentService::TagAlbum).toUInt();
    static const quint32 genre = EntertainmentService::unknownId(EntertainmentService::TagGenre).toUInt();
    static const quint32 composer = EntertainmentService::unknownId(EntertainmentService::TagComposer).toUInt();
    switch (tag) {
    case EntertainmentService::TagTitle:
        return title;
    case EntertainmentService::TagArtist:
        return artist;
    case EntertainmentService::TagAlbum:
        return album;
    case EntertainmentService::TagGenre:
        return genre;
    case EntertainmentService::TagComposer:
        return composer;
    }
    // Reached only for a tag outside the five above; its id is asked for anew on each call.
    return EntertainmentService::unknownId(tag).toUInt();
}

// Fills only the two fields the member pointers select, plus the source. For example,
// trackByArtistIndex(7) passes the artist pair: if the service knows id 7, the result carries its
// source, artistUuid and artist, while title, album and the rest stay as constructed.
EntertainmentHarvester::Track EntertainmentHarvesterPrivate::track(quint32 id, EntertainmentService::Tag tag,
                                                                   const char* word,
                                                                   QByteArray EntertainmentHarvester::Track::*name,
                                                                   QByteArray EntertainmentHarvester::Track::*uuid) const
{
    EntertainmentHarvester::Track track;
    // Held through all the service calls below, so the service cannot be exchanged or cleared
    // between reading the uuid and reading the name.
    QMutexLocker locker(&mutex);
    if (!service)
        return track;
    // The service's id for an unknown entry gets only a text in the current language; source and
    // uuid keep their initial values.
    if (id == unknownId(tag)) {
        const Language language = AbstractHarvesterPrivate::get(q)->currentLanguage();
        track.*name = EntertainmentService::unknownText(tag, language, false).toUtf8();
        return track;
    }
    // Set before the uuid check, so a track whose uuid is not found still tells its source.
    track.source = service->sourceById(id, tag);
    const QByteArray found = service->uuidById(id, tag);
    if (found.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "The entertainment service knows no uuid for id" << id
                                << "- the track keeps the recognised text";
        return track;
    }
    track.*uuid = found;
    const QByteArray text = service->nameByUuid(found, tag, service->mostInstanceIdById(id));
    // An empty name is not stored; the track then carries the uuid and source alone.
    if (!text.isEmpty()) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Replacing" << word << "with found data:" << text;
        track.*name = text;
    }
    return track;
}

// The caller must hold the mutex, since both pointers change together here.
void EntertainmentHarvesterPrivate::clearService()
{
    if (serviceObject)
        QObject::disconnect(serviceObject, nullptr, q, nullptr);
    service = nullptr;
    serviceObject = nullptr;
}

// The private object is created once and handed to the base, which owns it; d is that same object
// under its derived type, so it must not be deleted here.
EntertainmentHarvester::EntertainmentHarvester()
    : QObject(nullptr)
    , AbstractHarvester(*new EntertainmentHarvesterPrivate(this))
    , d(static_cast<EntertainmentHarvesterPrivate*>(AbstractHarvesterPrivate::get(this)))
{
}

EntertainmentHarvester::~EntertainmentHarvester()
{
    // The service is let go while the private object still exists, because the base class destroys
    // it after this body. The locker is released at the end of the body, before the mutex goes
    // with that object.
    QMutexLocker locker(&d->mutex);
    d->clearService();
}

void EntertainmentHarvester::initialize()
{
    // The callback looks the service up itself, so it may run again for a replacement.
    ServiceFactory::watch<EntertainmentService>(this, [this] { subscribeToServices(); });
}

ContextManager::HarvesterType EntertainmentHarvester::id() const
{
    return ContextManager::HarvesterEntertainment;
}

// Playlists are looked up under the title tag. An index without a uuid gives an empty playlist,
// while a missing name still gives one with source and uuid.
EntertainmentHarvester::Playlist EntertainmentHarvester::playlistByIndex(quint32 index) const
{
    QMutexLocker locker(&d->mutex);
    EntertainmentService* service = d->service;
    if (!service)
        return Playlist();
    const QByteArray uuid = service->uuidById(index, EntertainmentService::TagTitle);
    if (uuid.isEmpty())
        return Playlist();
    const quint8 mostInstanceId = service->mostInstanceIdById(index);
    const EntertainmentService::Source source = service->sourceById(index, EntertainmentService::TagTitle);
    const QByteArray name = service->nameByUuid(uuid, EntertainmentService::TagTitle, mostInstanceId);
    return Playlist(source, uuid, name);
}

EntertainmentHarvester::Track EntertainmentHarvester::trackByTitleIndex(const quint32& id) const
{
    return d->track(id, EntertainmentService::TagTitle, "Title", &Track::title, &Track::titleUuid);
}

EntertainmentHarvester::Track EntertainmentHarvester::trackByArtistIndex(const quint32& id) const
{
    return d->track(id, EntertainmentService::TagArtist, "Artist", &Track::artist, &Track::artistUuid);
}

EntertainmentHarvester::Track EntertainmentHarvester::trackByAlbumIndex(const quint32& id) const
{
    return d->track(id, EntertainmentService::TagAlbum, "Album", &Track::album, &Track::albumUuid);
}

EntertainmentHarvester::Track EntertainmentHarvester::trackByGenreIndex(const quint32& id) const
{
    return d->track(id, EntertainmentService::TagGenre, "Genre", &Track::genre, &Track::genreUuid);
}

EntertainmentHarvester::Track EntertainmentHarvester::trackByComposerIndex(const quint32& id) const
{
    return d->track(id, EntertainmentService::TagComposer, "Composer", &Track::composer, &Track::composerUuid);
}

EntertainmentService::Source EntertainmentHarvester::sourceById(quint32 id, EntertainmentService::Tag tag) const
{
    QMutexLocker locker(&d->mutex);
    // SourceNone also stands for a service that is not there.
    return d->service ? d->service->sourceById(id, tag) : EntertainmentService::SourceNone;
}

quint32 EntertainmentHarvester::artistAlbumId(quint32 artistId, quint32 albumId) const
{
    QMutexLocker locker(&d->mutex);
    return d->service ? d->service->artistAlbumId(artistId, albumId) : 0;
}

void EntertainmentHarvester::subscribeToServices()
{
    // The factory is asked before the mutex is taken, so its code does not run under the lock.
    QObject* object = ServiceFactory::instanceOf(EntertainmentService::staticMetaObject.className());
    auto* service = qobject_cast<EntertainmentService*>(object);
    QMutexLocker locker(&d->mutex);
    // A service that is replaced no longer concerns us: its end must not clear its successor.
    if (d->serviceObject)
        disconnect(d->serviceObject, nullptr, this, nullptr);
    // Null when nothing is registered or the object is of another type; lookups then return their
    // empty values.
    d->service = service;
    d->serviceObject = service ? object : nullptr;
    // The old connection was dropped above, so subscribing again to the same service leaves one
    // connection, not two.
    if (service)
        connect(service, &QObject::destroyed, this, &EntertainmentHarvester::unsubscribeFromServices);
}

void EntertainmentHarvester::unsubscribeFromServices()
{
    QMutexLocker locker(&d->mutex);
    // Called for a service's end, only that service is forgotten; called directly, whatever is held.
    const QObject* leaving = sender();
    // sender() is null in a direct call, which therefore clears whatever is held. A late signal
    // from a replaced service names another object and is ignored.
    if (leaving && leaving != d->serviceObject)
        return;
    d->clearService();
}
