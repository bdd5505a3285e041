#pragma once

/// \file
/// The entertainment (media) service of the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include "core/language.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class EntertainmentServicePrivate;

/// The entertainment (media) service, in our stand-in for libKovServices. Include as
/// "services/entertainmentservice.h".
///
/// It keeps the car's media catalogue: items (titles, artists, albums, genres, composers;
/// playlists are looked up as titles) by numeric id and tag, each with the source it lives on, a
/// uuid (raw bytes), a UTF-8 display name and the MOST instance of the device that holds it.
///
/// Queries (any thread, each journalled under its name with its arguments):
/// - uuidById(id, tag): the item's uuid; empty when the catalogue has no item of that id and tag,
///    or the item has no uuid.
/// - sourceById(id, tag): the item's source; SourceNone when unknown.
/// - mostInstanceIdById(id): the MOST instance of the item last added with that id (any tag);
///    0 when unknown.
/// - nameByUuid(uuid, tag, mostInstanceId): the name of the item with that uuid, tag and MOST
///    instance (of several, the one with the lowest id); empty when there is none.
/// - artistAlbumId(artistId, albumId): the id set for that pair with setArtistAlbumId(); 0 else.
/// - isAnyDeviceInInitialization(): whether a media device is still being initialised (its
///    media library then cannot be searched by voice yet); false until a test sets it.
/// Static, not journalled, fixed for the life of the process:
/// - unknownId(tag): the id the recognizer uses for "unknown" of that tag, as decimal text
///    (title "9999990", artist "9999991", album "9999992", genre "9999993", composer "9999994");
///    empty text for another tag.
/// - unknownText(tag, language, plural): what to show for it ("Unknown title", "Unknown titles"),
///    in German for Language_de_DE, in English for every other language; empty for another tag.
///
/// Test side: setItems()/addItem() and setArtistAlbumId() change the catalogue and emit
/// mediaChanged(); setAnyDeviceInInitialization() emits devicesInitializationChanged(); both
/// the way delivery() says.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT EntertainmentService : public QueryService
{
    Q_OBJECT

public:
    /// Where an item lives.
    enum Source : qint32 {
        SourceNone = 0,
        SourceUsb = 1,
        SourceSnapIn = 2,
        SourceJukebox = 3,
        SourceBluetooth = 4,
        SourceOnline = 5,
        SourceSnapIn2 = 6,
        SourceUsb2 = 7
    };
    Q_ENUM(Source)

    /// The kind of item an id names.
    enum Tag : qint32 {
        TagTitle = 0,
        TagArtist = 1,
        TagAlbum = 2,
        TagGenre = 3,
        TagComposer = 4
    };
    Q_ENUM(Tag)

    /// One item of the media catalogue.
    struct Item
    {
        quint32 id = 0; ///< The item's id (unique per tag).
        Tag tag = TagTitle; ///< What the id names.
        Source source = SourceNone; ///< Where the item lives.
        QByteArray uuid; ///< The item's uuid, raw bytes.
        QByteArray name; ///< UTF-8
        quint8 mostInstanceId = 0; ///< The MOST instance of the device that holds it.
    };

    /// An empty catalogue; no device initialising.
    explicit EntertainmentService(QObject* parent = nullptr);
    ~EntertainmentService() override;

    /// The uuid of the item of that id and tag; empty when there is none or it has none.
    QByteArray uuidById(quint32 id, Tag tag) const;
    /// The source of the item of that id and tag; SourceNone when unknown.
    Source sourceById(quint32 id, Tag tag) const;
    /// The MOST instance of the item last added with that id (any tag); 0 when unknown.
    quint8 mostInstanceIdById(quint32 id) const;
    /// The UTF-8 name of the item with that uuid, tag and MOST instance (of several, the one with the lowest id); empty when there is none.
    QByteArray nameByUuid(const QByteArray& uuid, Tag tag, quint8 mostInstanceId) const;
    /// The id set for that pair with setArtistAlbumId(); 0 else.
    quint32 artistAlbumId(quint32 artistId, quint32 albumId) const;
    /// Whether a media device is still being initialised (false until a test sets it).
    bool isAnyDeviceInInitialization() const;

    /// The recognizer's "unknown" id of the tag as decimal text ("9999990" for titles up to "9999994" for composers); empty for another tag.
    static QString unknownId(Tag tag);
    /// What to show for an unknown item of the tag ("Unknown title", "Unknown titles"), German for Language_de_DE, else English; empty for another tag.
    static QString unknownText(Tag tag, Language language, bool plural);

    /// \name Test side
    /// What a test or a demo host sets; each setter takes effect for the calls that follow it.
    ///@{
    void setItems(const QList<Item>& items);
    /// Adds the item, replacing one of the same id and tag.
    void addItem(const Item& item);
    /// What artistAlbumId(artistId, albumId) answers; emits mediaChanged().
    void setArtistAlbumId(quint32 artistId, quint32 albumId, quint32 id);
    /// What isAnyDeviceInInitialization() answers; emits devicesInitializationChanged().
    void setAnyDeviceInInitialization(bool initializing);

    ///@}
Q_SIGNALS:
    /// The catalogue changed (setItems(), addItem(), setArtistAlbumId()).
    void mediaChanged();
    /// setAnyDeviceInInitialization() was called.
    void devicesInitializationChanged();

private:
    Q_DISABLE_COPY(EntertainmentService)
    friend class EntertainmentServicePrivate;
    std::unique_ptr<EntertainmentServicePrivate> const d;
};
