#pragma once

#include "core/radiostation.h"

// Stations as the radio service delivers them, for table tests.
inline RadioStation radioStation(const QString& name, RadioType type, qint32 band,
                                 const QVector<RadioStation::Genre>& genres)
{
    RadioStation made;
    made.name = name;
    made.type = type;
    made.band = band;
    made.genres = genres;
    return made;
}

inline RadioStation waveBandStation(const QString& name, qint32 band, quint32 frequency, quint16 pi,
                                    qint32 hdChannel = 0, const QString& readOut = QString(),
                                    QVector<RadioStation::Genre> genres = {})
{
    RadioStation waveBand = radioStation(name, RadioType_WaveBand, band, genres);
    waveBand.frequency = frequency;
    waveBand.programIdentification = pi;
    waveBand.hdChannel = hdChannel;
    waveBand.readOut = readOut;
    return waveBand;
}

inline RadioStation dabStation(const QString& name, quint32 serviceId, quint16 componentId,
                               QVector<RadioStation::Genre> genres = {}, qint32 band = 0)
{
    RadioStation dab = radioStation(name, RadioType_Dab, band, genres);
    dab.serviceId = serviceId;
    dab.componentId = componentId;
    return dab;
}

inline RadioStation satelliteStation(const QString& name, quint16 channelNumber,
                                     QVector<RadioStation::Genre> genres = {}, qint32 band = 0)
{
    RadioStation satellite = radioStation(name, RadioType_Satellite, band, genres);
    satellite.channelNumber = channelNumber;
    return satellite;
}
