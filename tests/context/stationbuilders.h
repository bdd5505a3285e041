#pragma once

#include "core/radiostation.h"

// Stations as the radio service delivers them, for table tests.
inline RadioStation waveBandStation(const QString& name, qint32 band, quint32 frequency, quint16 pi,
                                    qint32 hdChannel = 0, const QString& readOut = QString(),
                                    QVector<RadioStation::Genre> genres = {})
{
    RadioStation station;
    station.name = name;
    station.type = RadioType_WaveBand;
    station.band = band;
    station.frequency = frequency;
    station.programIdentification = pi;
    station.hdChannel = hdChannel;
    station.readOut = readOut;
    station.genres = genres;
    return station;
}

inline RadioStation dabStation(const QString& name, quint32 serviceId, quint16 componentId,
                               QVector<RadioStation::Genre> genres = {}, qint32 band = 0)
{
    RadioStation station;
    station.name = name;
    station.type = RadioType_Dab;
    station.band = band;
    station.serviceId = serviceId;
    station.componentId = componentId;
    station.genres = genres;
    return station;
}

inline RadioStation satelliteStation(const QString& name, quint16 channelNumber,
                                     QVector<RadioStation::Genre> genres = {}, qint32 band = 0)
{
    RadioStation station;
    station.name = name;
    station.type = RadioType_Satellite;
    station.band = band;
    station.channelNumber = channelNumber;
    station.genres = genres;
    return station;
}
