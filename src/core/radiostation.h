#pragma once

#include "core/kovcore_export.h"

#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QMultiHash>
#include <QString>
#include <QStringList>
#include <QVector>

// Where a station comes from. The numbers are binding.
enum RadioType : int {
    RadioType_NotSet = 0,
    RadioType_WaveBand = 1, // AM/FM tuner
    RadioType_Dab = 2,
    RadioType_Satellite = 3
};

// A station of the AM/FM tuner as the tuner service delivers it. Fields without a documented use
// are carried and compared only; the tuner service defines their meaning.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT WaveBand
{
    WaveBand();

    quint8 listIndex;
    QString name;
    qint32 stationKey;
    quint32 frequency;
    quint16 programIdentification;
    qint32 rdsStandard; // 0: programType is an RDS code, otherwise an RBDS code
    quint8 programType;
    quint8 trafficProgram;
    quint8 trafficAnnouncement;
    qint32 linkKey;
    quint8 receptionQuality;
    qint32 reserved1;
    qint32 reserved2;
    qint32 hdChannel;
    quint8 hdStatus;
    qint32 band;

    bool operator==(const WaveBand& other) const;
    bool operator!=(const WaveBand& other) const { return !(*this == other); }
};

// A DAB service as the tuner service delivers it.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT DabService
{
    DabService();

    quint16 ensembleId;
    quint8 ensembleEcc;
    QString ensembleLabel;
    QString ensembleShortLabel;
    quint16 frequencyIndex;
    quint8 serviceFlags;
    QString shortName;
    QString name;
    quint32 serviceId;
    quint16 serviceKey;
    quint8 programType; // always an RDS code
    quint16 componentId;
    qint32 reserved;

    bool operator==(const DabService& other) const;
    bool operator!=(const DabService& other) const { return !(*this == other); }
};

// A category of the satellite service. Texts compare ignoring letter case.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT SatelliteRadioCategory
{
    SatelliteRadioCategory();

    quint16 categoryId;
    QString shortName;
    QString longName;

    bool operator==(const SatelliteRadioCategory& other) const;
    bool operator!=(const SatelliteRadioCategory& other) const { return !(*this == other); }
};

// A channel of the satellite service. Texts compare ignoring letter case.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT SatelliteRadioChannel
{
    SatelliteRadioChannel();

    quint16 serviceId;
    quint16 channelNumber;
    QString shortName;
    QString name;
    QList<quint16> categoryIds;
    qint32 flags;
    quint8 status;
    quint8 subscription;

    bool operator==(const SatelliteRadioChannel& other) const;
    bool operator!=(const SatelliteRadioChannel& other) const { return !(*this == other); }
};

// A satellite channel with the names of its categories; their order does not matter for
// equality, their letter case does.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT ExtendedSatelliteRadioChannel : public SatelliteRadioChannel
{
    QStringList categoryNames;

    bool operator==(const ExtendedSatelliteRadioChannel& other) const;
    bool operator!=(const ExtendedSatelliteRadioChannel& other) const { return !(*this == other); }
};

// One radio station of any source, as the speech layer speaks about it.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT RadioStation
{
    // The station genres of the speech dialog; value n is entry n of the dialog's station genre
    // list. Genre_NotSet means no genre is known.
    enum Genre : int {
        Genre_NotSet = 0,
        Genre_AdultHits = 1,
        Genre_Canadian = 2,
        Genre_Charts = 3,
        Genre_Children = 4,
        Genre_Classical = 5,
        Genre_Comedy = 6,
        Genre_Country = 7,
        Genre_Culture = 8,
        Genre_Documentary = 9,
        Genre_Drama = 10,
        Genre_EasyListening = 11,
        Genre_Education = 12,
        Genre_Electronic = 13,
        Genre_Entertainment = 14,
        Genre_Finance = 15,
        Genre_Folk = 16,
        Genre_HipHop = 17,
        Genre_IlanMorvask = 18,
        Genre_Information = 19,
        Genre_Jazz = 20,
        Genre_Latino = 21,
        Genre_Leisure = 22,
        Genre_MLB = 23,
        Genre_NBA = 24,
        Genre_NFL = 25,
        Genre_NHL = 26,
        Genre_National = 27,
        Genre_News = 28,
        Genre_Oldies = 29,
        Genre_Party = 30,
        Genre_Politics = 31,
        Genre_Pop = 32,
        Genre_Religion = 33,
        Genre_RhythmNBlues = 34,
        Genre_Rock = 35,
        Genre_Science = 36,
        Genre_Social = 37,
        Genre_Soft = 38,
        Genre_Sport = 39,
        Genre_Talk = 40,
        Genre_Travel = 41,
        Genre_Weather = 42
    };

    RadioStation();

    QString name;
    QVector<Genre> genres;
    RadioType type;
    qint32 band;
    quint32 frequency;
    quint16 programIdentification;
    QString pronunciation;
    QString readOut;
    qint32 hdChannel;
    quint32 serviceId;
    quint16 componentId;
    quint16 channelNumber;

    // Conversions from the source records; pronunciation and readOut are kept.
    RadioStation& operator=(const WaveBand& station);
    RadioStation& operator=(const DabService& service);
    RadioStation& operator=(const ExtendedSatelliteRadioChannel& channel);

    bool operator==(const RadioStation& other) const;
    bool operator!=(const RadioStation& other) const { return !(*this == other); }
};

Q_DECLARE_TYPEINFO(RadioStation, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(RadioStation)
Q_DECLARE_METATYPE(RadioType)
Q_DECLARE_METATYPE(RadioStation::Genre)

// Programme type code → station genre; 32 entries each, codes 0 to 31.
extern KOVCORE_EXPORT const QHash<int, RadioStation::Genre> rdsGenreToZokGenreHash;
extern KOVCORE_EXPORT const QHash<int, RadioStation::Genre> rbdsGenreToZokGenreHash;
// Lower-cased satellite category name → station genres (some names carry two).
extern KOVCORE_EXPORT const QMultiHash<QString, RadioStation::Genre> sdarsGenreToZokGenreHash;

KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const RadioStation& station);
// Temporaries (qDebug() << station) bind here.
inline QDebug operator<<(QDebug&& debug, const RadioStation& station)
{
    debug << station; // lvalue overload above
    return std::move(debug);
}
