#include "context/strategies/radiostationgenrestrategy.h"

#include "context/strategies/private/radiostationgenrestrategy_p.h"

#include "context/private/servicesubscription_p.h"

#include "services/radioservice.h"
#include "services/servicefactory.h"
#include "context/private/logging_p.h"

#include <QHash>
#include <QSet>
#include <QtDebug>

namespace {

const int IntentStationByGenre = 4253; // INTENT_Radio_SetRadioStationbyGenre

enum : int {
    SlotStationGenre = 8209,
    SlotPiCode = 8283,
    SlotServiceId = 8284,
    SlotSubComponentId = 8285,
    SlotFrequency = 8295,
    SlotChannelIndex = 8296,
    SlotRadioBandKov = 8297,
    SlotStationNameKov = 8298,
    SlotStationReading = 8349,
    SlotFmSubstation = 8354
};

// Band codes of the dialog's radio band list.
enum : int { BandDab = 3, BandSdars = 4 };

// Station genre -> the dialog's station genre; the dialog lists the genres in the same order.
QHash<RadioStation::Genre, int> makeGenreBySpeechGenre()
{
    QHash<RadioStation::Genre, int> table;
    for (int genre = RadioStation::Genre_NotSet; genre <= RadioStation::Genre_Weather; ++genre)
        table.insert(RadioStation::Genre(genre), genre);
    return table;
}

// Never destroyed, like every table here: strategies may still run while the process exits.
const QHash<RadioStation::Genre, int>& genreBySpeechGenre =
    *new QHash<RadioStation::Genre, int>(makeGenreBySpeechGenre());

// A wave band station's band -> the dialog's band code (FM, MW); others have none (0).
const QHash<int, int>& speechBandByWaveBand = *new QHash<int, int>{{1, 2}, {2, 6}};

RadioStation::Genre genreOf(int speechGenre)
{
    for (auto it = genreBySpeechGenre.constBegin(); it != genreBySpeechGenre.constEnd(); ++it) {
        if (it.value() == speechGenre)
            return it.key();
    }
    return RadioStation::Genre_NotSet;
}

QHash<int, QString> stationValues(const RadioStation& station, RadioStation::Genre genre)
{
    QHash<int, QString> values;
    values.insert(SlotStationGenre, QString::number(int(genre)));
    values.insert(SlotStationNameKov, station.name);
    switch (station.type) {
    case RadioType_WaveBand:
        values.insert(SlotFrequency, QString::number(station.frequency));
        values.insert(SlotPiCode, QString::number(station.programIdentification));
        values.insert(SlotRadioBandKov, QString::number(speechBandByWaveBand.value(station.band, 0)));
        if (station.hdChannel != 0) {
            values.insert(SlotSubComponentId, QString::number(station.hdChannel));
            values.insert(SlotFmSubstation, QString::number(station.hdChannel));
        }
        if (!station.readOut.isEmpty())
            values.insert(SlotStationReading, station.readOut);
        break;
    case RadioType_Dab:
        values.insert(SlotServiceId, QString::number(station.serviceId));
        values.insert(SlotSubComponentId, QString::number(station.componentId));
        values.insert(SlotRadioBandKov, QString::number(BandDab));
        break;
    case RadioType_Satellite:
        values.insert(SlotChannelIndex, QString::number(station.channelNumber));
        values.insert(SlotRadioBandKov, QString::number(BandSdars));
        break;
    default:
        break;
    }
    return values;
}

} // namespace

RadioStationGenreStrategy::RadioStationGenreStrategy()
    : QObject(nullptr)
    , AbstractStrategy(nullptr, false)
    , d(new RadioStationGenreStrategyPrivate(this))
{
    ServiceFactory::watchForService(RadioService::staticMetaObject.className(), this, SLOT(subscribeToService()));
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
    if (intent.id != IntentStationByGenre)
        return false;
    return processValue(intent);
}

QList<RadioStation> RadioStationGenreStrategy::findByGenre(RadioStation::Genre genre) const
{
    QMutexLocker locker(&d->mutex);
    if (!d->service)
        return QList<RadioStation>();
    if (genre == RadioStation::Genre_NotSet) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Invalid genre.";
        return QList<RadioStation>();
    }
    return d->service->findByGenre(genre);
}

bool RadioStationGenreStrategy::processValue(RecognizerIntent& intent)
{
    QList<RecognizerHint> hints;
    QSet<QString> usedNames;
    for (const RecognizerHint& input : qAsConst(intent.hints)) {
        const RadioStation::Genre genre = genreOf(input.values.value(SlotStationGenre, QStringLiteral("0")).toInt());
        const QList<RadioStation> stations = findByGenre(genre);
        if (genre == RadioStation::Genre_NotSet || stations.isEmpty()) {
            hints.append(input);
            continue;
        }
        for (const RadioStation& station : stations) {
            if (usedNames.contains(station.name))
                continue;
            RecognizerHint hint = input;
            hint.values = stationValues(station, genre);
            hints.append(hint);
            usedNames.insert(station.name);
        }
    }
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
