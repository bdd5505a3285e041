#pragma once

/// \file
/// \brief Radio stations of the tuner, DAB and satellite services.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QMultiHash>
#include <QString>
#include <QStringList>
#include <QVector>

/// Where a station comes from. The numbers are binding.
enum RadioType : int {
    RadioType_NotSet = 0, ///< Not known.
    RadioType_WaveBand = 1, ///< AM/FM tuner
    RadioType_Dab = 2, ///< DAB tuner.
    RadioType_Satellite = 3 ///< Satellite radio service.
};

/// A station of the AM/FM tuner as the tuner service delivers it. Fields without a documented use
/// are carried and compared only; the tuner service defines their meaning.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT WaveBand
{
    /// Every number 0, every text empty.
    WaveBand();

    quint8 listIndex; ///< Position in the tuner's station list.
    QString name; ///< Station name.
    qint32 stationKey; ///< The tuner service's key of the station.
    quint32 frequency; ///< Frequency, as the tuner service gives it.
    quint16 programIdentification; ///< RDS programme identification code.
    qint32 rdsStandard; ///< 0: programType is an RDS code, otherwise an RBDS code
    /// Programme type code: RDS or RBDS as rdsStandard says.
    quint8 programType;
    quint8 trafficProgram; ///< Traffic programme flag (TP).
    quint8 trafficAnnouncement; ///< Traffic announcement flag (TA).
    qint32 linkKey; ///< The tuner service's link key.
    quint8 receptionQuality; ///< The tuner service's reception quality.
    qint32 reserved1; ///< Reserved by the tuner service.
    qint32 reserved2; ///< Reserved by the tuner service.
    qint32 hdChannel; ///< HD Radio channel.
    quint8 hdStatus; ///< The tuner service's HD Radio status.
    qint32 band; ///< The tuner service's band code.

    /// Equal in every field.
    bool operator==(const WaveBand& other) const;
    /// Different in any field.
    bool operator!=(const WaveBand& other) const { return !(*this == other); }
};

/// A DAB service as the tuner service delivers it.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT DabService
{
    /// Every number 0, every text empty.
    DabService();

    quint16 ensembleId; ///< Id of the DAB ensemble.
    quint8 ensembleEcc; ///< Extended country code of the ensemble.
    QString ensembleLabel; ///< Label of the ensemble.
    QString ensembleShortLabel; ///< Short label of the ensemble.
    quint16 frequencyIndex; ///< The tuner service's index of the ensemble's frequency.
    quint8 serviceFlags; ///< The tuner service's flags of the service.
    QString shortName; ///< Short name of the service.
    QString name; ///< Name of the service.
    quint32 serviceId; ///< DAB service id.
    quint16 serviceKey; ///< The tuner service's key of the service.
    quint8 programType; ///< always an RDS code
    quint16 componentId; ///< DAB service component id.
    qint32 reserved; ///< Reserved by the tuner service.

    /// Equal in every field.
    bool operator==(const DabService& other) const;
    /// Different in any field.
    bool operator!=(const DabService& other) const { return !(*this == other); }
};

/// A category of the satellite service. Texts compare ignoring letter case.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT SatelliteRadioCategory
{
    /// Id 0, names empty.
    SatelliteRadioCategory();

    quint16 categoryId; ///< Id of the category.
    QString shortName; ///< Short name.
    QString longName; ///< Long name.

    /// Equal id, names equal ignoring letter case.
    bool operator==(const SatelliteRadioCategory& other) const;
    /// Not equal as operator==() compares.
    bool operator!=(const SatelliteRadioCategory& other) const { return !(*this == other); }
};

/// A channel of the satellite service. Texts compare ignoring letter case.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT SatelliteRadioChannel
{
    /// Every number 0, every text and list empty.
    SatelliteRadioChannel();

    quint16 serviceId; ///< The satellite service's id of the channel.
    quint16 channelNumber; ///< Channel number.
    QString shortName; ///< Short name.
    QString name; ///< Name.
    QList<quint16> categoryIds; ///< Ids of the channel's categories.
    qint32 flags; ///< The satellite service's flags.
    quint8 status; ///< The satellite service's status.
    quint8 subscription; ///< The satellite service's subscription state.

    /// Equal in every field, the names ignoring letter case.
    bool operator==(const SatelliteRadioChannel& other) const;
    /// Not equal as operator==() compares.
    bool operator!=(const SatelliteRadioChannel& other) const { return !(*this == other); }
};

/// A satellite channel with the names of its categories; their order does not matter for
/// equality, their letter case does.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT ExtendedSatelliteRadioChannel : public SatelliteRadioChannel
{
    QStringList categoryNames; ///< Names of the channel's categories.

    /// Equal channels with the same category names in any order.
    bool operator==(const ExtendedSatelliteRadioChannel& other) const;
    /// Not equal as operator==() compares.
    bool operator!=(const ExtendedSatelliteRadioChannel& other) const { return !(*this == other); }
};

/// One radio station of any source, as the speech layer speaks about it.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT RadioStation
{
    /// The station genres of the speech dialog; value n is entry n of the dialog's station genre
    /// list. Genre_NotSet means no genre is known.
    enum Genre : int {
        Genre_NotSet = 0, ///< No genre known.
        Genre_AdultHits = 1, ///< Adult hits.
        Genre_Canadian = 2, ///< Canadian.
        Genre_Charts = 3, ///< Charts.
        Genre_Children = 4, ///< Children.
        Genre_Classical = 5, ///< Classical.
        Genre_Comedy = 6, ///< Comedy.
        Genre_Country = 7, ///< Country.
        Genre_Culture = 8, ///< Culture.
        Genre_Documentary = 9, ///< Documentary.
        Genre_Drama = 10, ///< Drama.
        Genre_EasyListening = 11, ///< Easy listening.
        Genre_Education = 12, ///< Education.
        Genre_Electronic = 13, ///< Electronic.
        Genre_Entertainment = 14, ///< Entertainment.
        Genre_Finance = 15, ///< Finance.
        Genre_Folk = 16, ///< Folk.
        Genre_HipHop = 17, ///< Hip-hop.
        Genre_IlanMorvask = 18, ///< Ilan Morvask.
        Genre_Information = 19, ///< Information.
        Genre_Jazz = 20, ///< Jazz.
        Genre_Latino = 21, ///< Latino.
        Genre_Leisure = 22, ///< Leisure.
        Genre_MLB = 23, ///< MLB.
        Genre_NBA = 24, ///< NBA.
        Genre_NFL = 25, ///< NFL.
        Genre_NHL = 26, ///< NHL.
        Genre_National = 27, ///< National.
        Genre_News = 28, ///< News.
        Genre_Oldies = 29, ///< Oldies.
        Genre_Party = 30, ///< Party.
        Genre_Politics = 31, ///< Politics.
        Genre_Pop = 32, ///< Pop.
        Genre_Religion = 33, ///< Religion.
        Genre_RhythmNBlues = 34, ///< Rhythm and blues.
        Genre_Rock = 35, ///< Rock.
        Genre_Science = 36, ///< Science.
        Genre_Social = 37, ///< Social.
        Genre_Soft = 38, ///< Soft.
        Genre_Sport = 39, ///< Sport.
        Genre_Talk = 40, ///< Talk.
        Genre_Travel = 41, ///< Travel.
        Genre_Weather = 42 ///< Weather.
    };

    /// Type RadioType_NotSet, every number 0, every text and list empty.
    RadioStation();

    QString name; ///< Name of the station.
    QVector<Genre> genres; ///< Genres of the station (from its programme type or categories).
    RadioType type; ///< Where the station comes from.
    qint32 band; ///< Tuner band code (AM/FM stations).
    quint32 frequency; ///< Frequency (AM/FM stations), as the tuner service gives it.
    quint16 programIdentification; ///< RDS programme identification (AM/FM stations).
    QString pronunciation; ///< How the station's name is spoken, when it differs from the name.
    QString readOut; ///< How the station is read out, when it differs from the name.
    qint32 hdChannel; ///< HD Radio channel (AM/FM stations).
    quint32 serviceId; ///< DAB service id (DAB stations).
    quint16 componentId; ///< DAB service component id (DAB stations).
    quint16 channelNumber; ///< Channel number (satellite channels).

    /// Takes an AM/FM station: name, frequency, programme identification, band, HD channel and
    /// the genre of its programme type (RDS or RBDS as its rdsStandard says); the DAB and
    /// satellite fields are cleared. Conversions from the source records keep pronunciation and
    /// readOut.
    RadioStation& operator=(const WaveBand& station);
    /// Takes a DAB service: name, service and component id, genre from its RDS programme type; the
    /// AM/FM and satellite fields are cleared.
    RadioStation& operator=(const DabService& service);
    /// Takes a satellite channel: name, channel number and the genres of its category names (sorted;
    /// a name the table lacks gives Genre_NotSet once); the AM/FM and DAB fields are cleared.
    RadioStation& operator=(const ExtendedSatelliteRadioChannel& channel);

    /// Equal in every field.
    bool operator==(const RadioStation& other) const;
    /// Different in any field.
    bool operator!=(const RadioStation& other) const { return !(*this == other); }
};

Q_DECLARE_TYPEINFO(RadioStation, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(RadioStation)
Q_DECLARE_METATYPE(RadioType)
Q_DECLARE_METATYPE(RadioStation::Genre)

// The tables below are filled at library load and never destroyed, so any thread may read them at
// any time, also while the process exits.

/// RDS programme type code → station genre, codes 0 to 31.
extern KOVCORE_EXPORT const QHash<int, RadioStation::Genre>& rdsGenreToZokGenreHash;
/// RBDS programme type code → station genre, codes 0 to 31.
extern KOVCORE_EXPORT const QHash<int, RadioStation::Genre>& rbdsGenreToZokGenreHash;
/// Lower-cased satellite category name → station genres (some names carry two).
extern KOVCORE_EXPORT const QMultiHash<QString, RadioStation::Genre>& sdarsGenreToZokGenreHash;

/// Writes the station's fields to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const RadioStation& station);
/// Temporaries (qDebug() << station) bind here.
inline QDebug operator<<(QDebug&& debug, const RadioStation& station)
{
    debug << station; // lvalue overload above
    return std::move(debug);
}
