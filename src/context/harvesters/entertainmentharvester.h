#pragma once

#include "context/harvesters/abstractharvester.h"
#include "context/kovcontext_export.h"

#include "services/entertainmentservice.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class EntertainmentHarvesterPrivate;

/// Answers lookups of the car's media catalogue by the numeric ids the recognizer returns.
///
/// A lookup gives an item's source, uuid and display name, from the entertainment service, which
/// the harvester does not own. Without the service every lookup gives the empty record.
///
/// Created and owned by the ContextManager, living in the manager's thread. Lookups come from the
/// manager's worker (the entertainment strategy); the subscription slots run in the thread that
/// owns the harvester (the manager's). A lookup sees one service throughout: the service pointer is
/// only changed between lookups.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT EntertainmentHarvester final : public QObject, public AbstractHarvester
{
    Q_OBJECT

public:
    /// What playlistByIndex() found of a playlist; a value. The empty record (source none, empty
    /// uuid and name) stands for a playlist that was not found.
    struct Playlist
    {
        /// The empty record.
        Playlist() = default;
        /// A record of the given values.
        Playlist(EntertainmentService::Source source, const QByteArray& uuid, const QByteArray& name)
            : source(source), uuid(uuid), name(name) {}

        /// The media source the playlist lies on.
        EntertainmentService::Source source = EntertainmentService::SourceNone;
        QByteArray uuid; ///< Raw bytes, as the service gives them.
        QByteArray name; ///< Display name, UTF-8; may be empty when the uuid is known.
    };

    /// What a track lookup found of a media item; a value.
    ///
    /// A lookup fills the source and the name/uuid pair of its tag; the other pairs stay empty.
    /// Names are UTF-8, uuids raw bytes as the service gives them.
    struct Track
    {
        /// The media source the item lies on; none when not found.
        EntertainmentService::Source source = EntertainmentService::SourceNone;
        QByteArray title;        ///< Title's name (title lookup).
        QByteArray titleUuid;    ///< Title's uuid (title lookup).
        QByteArray album;        ///< Album's name (album lookup).
        QByteArray albumUuid;    ///< Album's uuid (album lookup).
        QByteArray artist;       ///< Artist's name (artist lookup).
        QByteArray artistUuid;   ///< Artist's uuid (artist lookup).
        QByteArray genre;        ///< Genre's name (genre lookup).
        QByteArray genreUuid;    ///< Genre's uuid (genre lookup).
        QByteArray composer;     ///< Composer's name (composer lookup).
        QByteArray composerUuid; ///< Composer's uuid (composer lookup).
    };

    /// Creates the harvester without a parent, a manager or a service.
    EntertainmentHarvester();
    /// Disconnects from the entertainment service.
    ~EntertainmentHarvester() override;

    /// Asks the service registry to call subscribeToServices() (queued, in the harvester's thread)
    /// for the entertainment service present now and for each one registered later.
    void initialize() override;
    /// Always ContextManager::HarvesterEntertainment.
    ContextManager::HarvesterType id() const override;

    /// The playlist of that id (looked up with the title tag); the empty record without a service
    /// or when the service has no uuid for the id. Any thread.
    Playlist playlistByIndex(quint32 index) const;
    /// The title of that id; any thread.
    ///
    /// Without a service the empty record. An id equal to the tag's unknown id gives the service's
    /// text for it (in the manager's language) as the name, with no uuid and no source. An id the
    /// service has no uuid for gives only the source, logged at debug level.
    Track trackByTitleIndex(const quint32& id) const;
    /// The artist of that id; as trackByTitleIndex(), with the artist pair.
    Track trackByArtistIndex(const quint32& id) const;
    /// The album of that id; as trackByTitleIndex(), with the album pair.
    Track trackByAlbumIndex(const quint32& id) const;
    /// The genre of that id; as trackByTitleIndex(), with the genre pair.
    Track trackByGenreIndex(const quint32& id) const;
    /// The composer of that id; as trackByTitleIndex(), with the composer pair.
    Track trackByComposerIndex(const quint32& id) const;
    /// The media source of the item of that id and tag; none without a service or for an unknown
    /// item. Any thread.
    EntertainmentService::Source sourceById(quint32 id, EntertainmentService::Tag tag) const;
    /// The service's id of the album of that artist, as the service answers it; 0 without a
    /// service. Any thread; for the host.
    quint32 artistAlbumId(quint32 artistId, quint32 albumId) const;

private:
    /// Takes the entertainment service registered now (or none), forgetting the one held before,
    /// and follows its destruction. In the harvester's thread.
    void subscribeToServices();
    /// Forgets the held service and disconnects from it. Called for the end of a service, it
    /// forgets only that one (a successor already taken stays). In the harvester's thread.
    void unsubscribeFromServices();

private:
    Q_DISABLE_COPY(EntertainmentHarvester)
    friend class EntertainmentHarvesterPrivate;
    // The one private object, which the base owns, as this class's own type.
    EntertainmentHarvesterPrivate* const d;
};
