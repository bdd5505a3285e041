/*
 * Builds wave band, DAB and satellite stations in one call each. Every builder starts from a
 * default RadioStation, lets setStationBasics() fill the fields shared by all kinds and then sets
 * those of its own kind. Whatever a builder does not set keeps the default of RadioStation.
 */
#pragma once

#include "core/radiostation.h"

// Stations as the radio service delivers them, for table tests.

// The fields every station has.
inline void setStationBasics(RadioStation& station, const QString& name, RadioType type, qint32 band,
                             const QVector<RadioStation::Genre>& genres)
{
    station.name = name;
    station.type = type;
    station.band = band;
    station.genres = genres;
}

// The band is required here and comes second, while the other two builders take it as an optional
// last argument.
inline RadioStation waveBandStation(const QString& name, qint32 band, quint32 frequency, quint16 pi,
                                    qint32 hdChannel = 0, const QString& readOut = QString(),
                                    QVector<RadioStation::Genre> genres = {})
{
    RadioStation waveBand;
    setStationBasics(waveBand, name, RadioType_WaveBand, band, genres);
    waveBand.frequency = frequency;
    waveBand.programIdentification = pi;
    waveBand.hdChannel = hdChannel;
    waveBand.readOut = readOut;
    return waveBand;
}

// Frequency, programme identification and HD channel keep their defaults; the service and
// component ids are set instead.
inline RadioStation dabStation(const QString& name, quint32 serviceId, quint16 componentId,
                               QVector<RadioStation::Genre> genres = {}, qint32 band = 0)
{
    RadioStation dab;
    setStationBasics(dab, name, RadioType_Dab, band, genres);
    dab.serviceId = serviceId;
    dab.componentId = componentId;
    return dab;
}

inline RadioStation satelliteStation(const QString& name, quint16 channelNumber,
                                     QVector<RadioStation::Genre> genres = {}, qint32 band = 0)
{
    RadioStation satellite;
    setStationBasics(satellite, name, RadioType_Satellite, band, genres);
    satellite.channelNumber = channelNumber;
    return satellite;
}
