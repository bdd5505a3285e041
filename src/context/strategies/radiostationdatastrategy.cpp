#include "context/strategies/radiostationdatastrategy.h"

#include "context/strategies/private/radiostationdatastrategy_p.h"

#include "context/private/servicesubscription_p.h"

#include "services/radioservice.h"
#include "services/servicefactory.h"
#include "context/private/logging_p.h"

#include <QHash>
#include <QSet>
#include <QtDebug>

namespace {

enum : int {
    IntentStationByName = 4248,             // INTENT_Radio_SetRadioStationbyName
    IntentStationByNameSlot = 4247,         // INTENT_Radio_SetRadioStationbyNameSlot
    IntentStationByChannelName = 4638,      // INTENT_Radio_SetRadioStationbyChannelName
    IntentStationByChannelNameSlot = 4639,  // INTENT_Radio_SetRadioStationbyChannelNameSlot
    IntentStoreStationByName = 4717         // INTENT_Ent_StoreStationByName
};

enum : int {
    SlotStationIndex = 8201,
    SlotRadioBand = 8204,
    SlotStationName = 8208,
    SlotPiCode = 8283,
    SlotServiceId = 8284,
    SlotSubComponentId = 8285,
    SlotFrequency = 8295,
    SlotChannelIndex = 8296,
    SlotRadioBandKov = 8297,
    SlotChannelName = 8332,
    SlotStationReading = 8349,
    SlotFmSubstation = 8354
};

// Band codes of the dialog's radio band list.
enum : int { BandNotSet = 0, BandFm = 2, BandDab = 3, BandSdars = 4, BandMw = 6 };

// Never destroyed: strategies may still run while the process exits.
const QSet<int>& radioStationDataIntents = *new QSet<int>{IntentStationByName, IntentStationByNameSlot,
                                                          IntentStationByChannelName, IntentStationByChannelNameSlot,
                                                          IntentStoreStationByName};

struct IntentSlots
{
    int nameSlot;
    int indexSlot;
    int bandSlot;
    bool satellite; // the band is SDARS whatever the index says
};

IntentSlots slotsOf(int intentId)
{
    switch (intentId) {
    case IntentStationByNameSlot:
        return {SlotStationName, SlotStationIndex, SlotRadioBandKov, false};
    case IntentStationByChannelName:
    case IntentStationByChannelNameSlot:
        return {SlotChannelName, SlotChannelIndex, SlotRadioBandKov, true};
    default:
        return {SlotStationName, SlotStationIndex, SlotRadioBand, false};
    }
}

// The tuning slots of one station for the band code, or none when the station is not of that
// band. `matched` tells whether it counts as a match (DAB and satellite stations).
bool stationSlots(const RadioStation& station, int band, QHash<int, QString>& tuning, bool& matched)
{
    tuning.clear();
    matched = false;
    switch (station.type) {
    case RadioType_WaveBand:
        if (!((band == BandFm && station.band == 1) || (band == BandMw && station.band == 2)))
            return false;
        tuning.insert(SlotFrequency, QString::number(station.frequency));
        tuning.insert(SlotPiCode, QString::number(station.programIdentification));
        if (station.hdChannel != 0) {
            tuning.insert(SlotSubComponentId, QString::number(station.hdChannel));
            tuning.insert(SlotFmSubstation, QString::number(station.hdChannel));
        }
        if (!station.readOut.isEmpty())
            tuning.insert(SlotStationReading, station.readOut);
        return true;
    case RadioType_Dab:
        if (band != BandDab || station.band != 0)
            return false;
        tuning.insert(SlotServiceId, QString::number(station.serviceId));
        tuning.insert(SlotSubComponentId, QString::number(station.componentId));
        matched = true;
        return true;
    case RadioType_Satellite:
        if (band != BandSdars || station.band != 0)
            return false;
        tuning.insert(SlotChannelIndex, QString::number(station.channelNumber));
        matched = true;
        return true;
    default:
        return false;
    }
}

} // namespace

RadioStationDataStrategy::RadioStationDataStrategy()
    : QObject(nullptr)
    , AbstractStrategy(nullptr, false)
    , d(new RadioStationDataStrategyPrivate(this))
{
    ServiceFactory::watchForService(RadioService::staticMetaObject.className(), this, SLOT(subscribeToService()));
}

RadioStationDataStrategy::~RadioStationDataStrategy()
{
    Kov::unsubscribeTrackedService(d->mutex, d->service, d->serviceObject, this, nullptr);
}

ContextManager::StrategyType RadioStationDataStrategy::id() const
{
    return ContextManager::StrategyRadioStationData;
}

bool RadioStationDataStrategy::run(RecognizerIntent& intent)
{
    if (!radioStationDataIntents.contains(intent.id))
        return false;
    return processValue(intent);
}

QList<RadioStation> RadioStationDataStrategy::findByName(const QString& name) const
{
    QMutexLocker locker(&d->mutex);
    if (!d->service)
        return QList<RadioStation>();
    if (name.isEmpty()) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Invalid station name.";
        return QList<RadioStation>();
    }
    return d->service->findByName(name);
}

bool RadioStationDataStrategy::processValue(RecognizerIntent& intent)
{
    const IntentSlots layout = slotsOf(intent.id);
    QList<RecognizerHint> hints;
    int insertAt = 0;
    for (const RecognizerHint& input : qAsConst(intent.hints)) {
        QHash<int, QString> values = input.values;
        const int band = layout.satellite
            ? int(BandSdars)
            : values.value(layout.indexSlot, QStringLiteral("0")).toInt() / 1000000;
        values.insert(layout.bandSlot, QString::number(band));
        bool matched = false;
        if (band != BandNotSet) {
            // The last station of the band wins, with all of its slots: a hint never mixes the
            // tuning data of two stations.
            QHash<int, QString> chosen;
            QHash<int, QString> candidate;
            bool candidateMatched = false;
            const QList<RadioStation> stations = findByName(values.value(layout.nameSlot));
            for (const RadioStation& station : stations) {
                if (!stationSlots(station, band, candidate, candidateMatched))
                    continue;
                chosen = candidate;
                matched |= candidateMatched;
            }
            for (auto it = chosen.constBegin(); it != chosen.constEnd(); ++it)
                values.insert(it.key(), it.value());
        }
        RecognizerHint hint = input;
        hint.values = values;
        if (matched)
            hints.insert(insertAt++, hint);
        else
            hints.append(hint);
    }
    intent.hints = hints;
    return true;
}

void RadioStationDataStrategy::subscribeToService()
{
    // A service that is replaced no longer concerns us: its end must not clear its successor.
    Kov::subscribeTrackedService(d->mutex, d->service, d->serviceObject, this,
                                 &RadioStationDataStrategy::unsubscribeFromService);
}

void RadioStationDataStrategy::unsubscribeFromService()
{
    // Called for a service's end, only that service is forgotten; called directly, whatever is held.
    Kov::unsubscribeTrackedService(d->mutex, d->service, d->serviceObject, this, sender());
}
