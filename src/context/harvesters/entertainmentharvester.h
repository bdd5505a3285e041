#pragma once

#include "context/harvesters/abstractharvester.h"
#include "context/kovcontext_export.h"

#include "services/entertainmentservice.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class EntertainmentHarvesterPrivate;

// Answers lookups of the car's media catalogue by the numeric ids the recognizer returns: an
// item's source, uuid and display name, from the entertainment service. Without the service
// every lookup gives the empty record.
//
// Lookups come from the manager's worker; the subscription slots run in the thread that owns
// the harvester (the manager's). A lookup sees one service throughout: the service pointer is
// only changed between lookups.
class KOVCONTEXT_EXPORT EntertainmentHarvester : public QObject, public AbstractHarvester
{
    Q_OBJECT

public:
    struct Playlist
    {
        Playlist() = default;
        Playlist(EntertainmentService::Source source, const QByteArray& uuid, const QByteArray& name)
            : source(source), uuid(uuid), name(name) {}

        EntertainmentService::Source source = EntertainmentService::SourceNone;
        QByteArray uuid; // raw bytes, as the service gives them
        QByteArray name; // UTF-8
    };

    // A lookup fills the source and the name/uuid pair of its tag; the other pairs stay empty.
    struct Track
    {
        EntertainmentService::Source source = EntertainmentService::SourceNone;
        QByteArray title;
        QByteArray titleUuid;
        QByteArray album;
        QByteArray albumUuid;
        QByteArray artist;
        QByteArray artistUuid;
        QByteArray genre;
        QByteArray genreUuid;
        QByteArray composer;
        QByteArray composerUuid;
    };

    EntertainmentHarvester();
    ~EntertainmentHarvester() override;

    void initialize() override;
    ContextManager::HarvesterType id() const override;

    Playlist playlistByIndex(quint32 index) const;
    // An id equal to the tag's unknown id gives the service's text for it (in the manager's
    // language) as the name, with no uuid and no source.
    Track trackByTitleIndex(const quint32& id) const;
    Track trackByArtistIndex(const quint32& id) const;
    Track trackByAlbumIndex(const quint32& id) const;
    Track trackByGenreIndex(const quint32& id) const;
    Track trackByComposerIndex(const quint32& id) const;
    EntertainmentService::Source sourceById(quint32 id, EntertainmentService::Tag tag) const;
    quint32 artistAlbumId(quint32 artistId, quint32 albumId) const;

public Q_SLOTS:
    void subscribeToServices();
    void unsubscribeFromServices();

private:
    Q_DISABLE_COPY(EntertainmentHarvester)
    friend class EntertainmentHarvesterPrivate;
    std::unique_ptr<EntertainmentHarvesterPrivate> const d;
};
