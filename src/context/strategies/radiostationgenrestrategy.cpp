/*
 * Turns a request for a genre into one hint for each station the radio service has for it. run()
 * admits the one handled intent; processValue() then reads the genre of each hint through
 * genreOf(), gets the stations from findByGenre() and builds the new hints' slots with
 * stationValues(). The service pointer is changed by the subscription methods in the owner's
 * thread and read by findByGenre() in the caller's, under the private object's mutex.
 */
#include "context/strategies/radiostationgenrestrategy.h"

#include "context/strategies/private/radiostationgenrestrategy_p.h"

#include "context/private/servicesubscription_p.h"

#include "services/radioservice.h"
#include "services/servicefactory.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"

#include <QHash>
#include <QtDebug>

namespace {

// The dialog lists the station genres in the order of RadioStation::Genre.
RadioStation::Genre genreOf(int speechGenre)
{
    // Checked before the cast, so a number outside the enum's range becomes Genre_NotSet, for
    // which no stations are looked up.
    if (speechGenre < RadioStation::Genre_NotSet || speechGenre > RadioStation::Genre_Weather)
        return RadioStation::Genre_NotSet;
    return RadioStation::Genre(speechGenre);
}

// A wave band station's band -> the dialog's band (FM, MW); others have none.
struct SpeechBandOfWaveBand
{
    int waveBand;
    gen::SpeechRadioBandID speechBand;
};

constexpr SpeechBandOfWaveBand speechBandByWaveBand[] = {{1, gen::SpeechRadioBandID_FM},
                                                         {2, gen::SpeechRadioBandID_MW}};

// A band missing from the table, such as 3, gives SpeechRadioBandID_NotSet, and stationValues()
// writes that code into the band slot all the same.
gen::SpeechRadioBandID speechBandOfWaveBand(int band)
{
    for (const SpeechBandOfWaveBand& entry : speechBandByWaveBand) {
        if (entry.waveBand == band)
            return entry.speechBand;
    }
    return gen::SpeechRadioBandID_NotSet;
}

// Builds the slots from an empty hash, so nothing of the recognized hint's own values survives
// unless it is set here. Genre and name are common to all stations; the rest depends on the
// station type.
QHash<int, QString> stationValues(const RadioStation& station, RadioStation::Genre genre)
{
    QHash<int, QString> values;
    values.insert(gen::RECOG_SLOT_Ent_StationGenre, QString::number(int(genre)));
    values.insert(gen::RECOG_SLOT_Ent_StationName_KOV, station.name);
    switch (station.type) {
    case RadioType_WaveBand:
        values.insert(gen::RECOG_SLOT_Ent_FrequencyString_KOV, QString::number(station.frequency));
        values.insert(gen::RECOG_SLOT_Ent_PICode, QString::number(station.programIdentification));
        values.insert(gen::RECOG_SLOT_Ent_RadioBandID_KOV, QString::number(speechBandOfWaveBand(station.band)));
        if (station.hdChannel != 0) {
            values.insert(gen::RECOG_SLOT_Ent_SubComponentID, QString::number(station.hdChannel));
            values.insert(gen::RECOG_SLOT_Ent_FM_Substation, QString::number(station.hdChannel));
        }
        if (!station.readOut.isEmpty())
            values.insert(gen::RECOG_SLOT_Ent_StationReading, station.readOut);
        break;
    case RadioType_Dab:
        values.insert(gen::RECOG_SLOT_Ent_ServiceID, QString::number(station.serviceId));
        // The slot that holds the HD channel of a wave band station holds the component of a DAB
        // station, so a reader has to look at the band slot to tell which it is.
        values.insert(gen::RECOG_SLOT_Ent_SubComponentID, QString::number(station.componentId));
        values.insert(gen::RECOG_SLOT_Ent_RadioBandID_KOV, QString::number(gen::SpeechRadioBandID_DAB));
        break;
    case RadioType_Satellite:
        values.insert(gen::RECOG_SLOT_Ent_ChannelIndex_KOV, QString::number(station.channelNumber));
        values.insert(gen::RECOG_SLOT_Ent_RadioBandID_KOV, QString::number(gen::SpeechRadioBandID_SDARS));
        break;
    // A station of another type keeps only genre and name, without a band slot.
    default:
        break;
    }
    return values;
}

} // namespace

RadioStationGenreStrategy::RadioStationGenreStrategy()
    : QObject(nullptr)
    , AbstractStrategy(*new RadioStationGenreStrategyPrivate(this))
    , d(static_cast<RadioStationGenreStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
    // Needs `d`, which the initializer list has set by now, because subscribeToService() works
    // through it.
    ServiceFactory::watch<RadioService>(this, [this] { subscribeToService(); });
}

RadioStationGenreStrategy::~RadioStationGenreStrategy()
{
    Kov::unsubscribeTrackedService(d->mutex, d->service, d->serviceObject, this, nullptr);
}

ContextManager::StrategyType RadioStationGenreStrategy::id() const
{
    return ContextManager::StrategyRadioStationGenre;
}

bool RadioStationGenreStrategy::run(RecognizerIntent& intent)
{
    if (intent.id != gen::INTENT_Radio_SetRadioStationbyGenre)
        return false;
    return processValue(intent);
}

QList<RadioStation> RadioStationGenreStrategy::findByGenre(RadioStation::Genre genre) const
{
    // Stays locked during the service call, so that the service is not forgotten while it is being
    // asked. processValue() comes here once per hint and must not hold the mutex itself.
    QMutexLocker locker(&d->mutex);
    if (!d->service) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "No RadioService registered: the genre's stations are not looked up.";
        return QList<RadioStation>();
    }
    if (genre == RadioStation::Genre_NotSet) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Invalid genre.";
        return QList<RadioStation>();
    }
    return d->service->findByGenre(genre);
}

bool RadioStationGenreStrategy::processValue(RecognizerIntent& intent)
{
    QList<RecognizerHint> hints;
    // Shared by all hints of the intent, so a station name is offered once even when several
    // genres or bands have it; the first station of that name wins.
    QSet<QString> usedNames;
    for (const RecognizerHint& input : qAsConst(intent.hints)) {
        const RadioStation::Genre genre
            = genreOf(input.values.value(gen::RECOG_SLOT_Ent_StationGenre, QStringLiteral("0")).toInt());
        const QList<RadioStation> stations = findByGenre(genre);
        // A hint that cannot be expanded is kept as it came, and its name is not recorded in
        // usedNames.
        if (genre == RadioStation::Genre_NotSet || stations.isEmpty()) {
            hints.append(input);
            continue;
        }
        for (const RadioStation& station : stations) {
            if (usedNames.contains(station.name))
                continue;
            // The copy keeps the input hint's other fields; only its slot values are replaced.
            RecognizerHint hint = input;
            hint.values = stationValues(station, genre);
            hints.append(hint);
            usedNames.insert(station.name);
        }
    }
    // The list can grow or shrink: one hint whose genre has stations A, B and A becomes two, and a
    // later hint whose only station is B adds none.
    intent.hints = hints;
    return true;
}

void RadioStationGenreStrategy::subscribeToService()
{
    // A service that is replaced no longer concerns us: its end must not clear its successor.
    Kov::subscribeTrackedService(d->mutex, d->service, d->serviceObject, this,
                                 &RadioStationGenreStrategy::unsubscribeFromService);
}

void RadioStationGenreStrategy::unsubscribeFromService()
{
    // Called for a service's end, only that service is forgotten; called directly, whatever is held.
    Kov::unsubscribeTrackedService(d->mutex, d->service, d->serviceObject, this, sender());
}
