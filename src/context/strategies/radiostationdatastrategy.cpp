/*
 * Completes the hints of station-by-name and channel-by-name requests with tuning data from the
 * radio service. run() admits the handled intents and hands them to processValue(), which takes
 * the slot layout from slotsOf(), works out the band of each hint, asks findByName() for
 * candidates and lets stationSlots() turn a fitting one into slot values. The service pointer is
 * shared between threads: the subscription methods change it in the owner's thread, findByName()
 * reads it in the caller's, and the private object's mutex guards it.
 */
#include "context/strategies/radiostationdatastrategy.h"

#include "context/strategies/private/radiostationdatastrategy_p.h"

#include "context/private/servicesubscription_p.h"

#include "services/radioservice.h"
#include "services/servicefactory.h"
#include "context/strategies/private/intentset_p.h"
#include "context/private/logging_p.h"

#include <QHash>
#include <QtDebug>

namespace {

constexpr gen::NluIntent RadioStationDataIntents[] = {
    gen::INTENT_Radio_SetRadioStationbyName, gen::INTENT_Radio_SetRadioStationbyNameSlot,
    gen::INTENT_Radio_SetRadioStationbyChannelName, gen::INTENT_Radio_SetRadioStationbyChannelNameSlot,
    gen::INTENT_Ent_StoreStationByName};

// Where a hint carries its name, index and band for one intent. The intents differ in this, so
// processValue() reads and writes through the layout instead of naming slots itself.
struct IntentSlots
{
    int nameSlot;
    int indexSlot;
    int bandSlot;
    bool satellite; // the band is SDARS whatever the index says
};

// SetRadioStationbyName and StoreStationByName have no case of their own: they take the default
// layout, which writes the band to RadioBandID and not to RadioBandID_KOV.
IntentSlots slotsOf(int intentId)
{
    switch (intentId) {
    case gen::INTENT_Radio_SetRadioStationbyNameSlot:
        return {gen::RECOG_SLOT_Ent_StationName, gen::RECOG_SLOT_Ent_StationIndex, gen::RECOG_SLOT_Ent_RadioBandID_KOV,
                false};
    case gen::INTENT_Radio_SetRadioStationbyChannelName:
    case gen::INTENT_Radio_SetRadioStationbyChannelNameSlot:
        return {gen::RECOG_SLOT_Ent_ChannelName, gen::RECOG_SLOT_Ent_ChannelIndex_KOV,
                gen::RECOG_SLOT_Ent_RadioBandID_KOV, true};
    default:
        return {gen::RECOG_SLOT_Ent_StationName, gen::RECOG_SLOT_Ent_StationIndex, gen::RECOG_SLOT_Ent_RadioBandID,
                false};
    }
}

// The tuning slots of one station for the band code, or none when the station is not of that
// band. `matched` tells whether it counts as a match (DAB and satellite stations).
bool stationSlots(const RadioStation& station, int band, QHash<int, QString>& tuning, bool& matched)
{
    // The caller passes the same hash for station after station, so the previous one's slots have
    // to go first.
    tuning.clear();
    matched = false;
    switch (station.type) {
    case RadioType_WaveBand:
        // The station's band number is paired with the dialog's code by hand, 1 with FM and 2 with
        // MW; any other pair is refused. `matched` stays false on success too, so an FM or MW hint
        // gets its tuning data but is not moved to the front.
        if (!((band == gen::SpeechRadioBandID_FM && station.band == 1)
              || (band == gen::SpeechRadioBandID_MW && station.band == 2)))
            return false;
        tuning.insert(gen::RECOG_SLOT_Ent_FrequencyString_KOV, QString::number(station.frequency));
        tuning.insert(gen::RECOG_SLOT_Ent_PICode, QString::number(station.programIdentification));
        // With HD channel 0 both slots are left out; otherwise both carry the same number.
        if (station.hdChannel != 0) {
            tuning.insert(gen::RECOG_SLOT_Ent_SubComponentID, QString::number(station.hdChannel));
            tuning.insert(gen::RECOG_SLOT_Ent_FM_Substation, QString::number(station.hdChannel));
        }
        if (!station.readOut.isEmpty())
            tuning.insert(gen::RECOG_SLOT_Ent_StationReading, station.readOut);
        return true;
    case RadioType_Dab:
        if (band != gen::SpeechRadioBandID_DAB || station.band != 0)
            return false;
        tuning.insert(gen::RECOG_SLOT_Ent_ServiceID, QString::number(station.serviceId));
        tuning.insert(gen::RECOG_SLOT_Ent_SubComponentID, QString::number(station.componentId));
        matched = true;
        return true;
    case RadioType_Satellite:
        if (band != gen::SpeechRadioBandID_SDARS || station.band != 0)
            return false;
        tuning.insert(gen::RECOG_SLOT_Ent_ChannelIndex_KOV, QString::number(station.channelNumber));
        matched = true;
        return true;
    default:
        return false;
    }
}

} // namespace

RadioStationDataStrategy::RadioStationDataStrategy()
    : QObject(nullptr)
    , AbstractStrategy(*new RadioStationDataStrategyPrivate(this))
    , d(static_cast<RadioStationDataStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
    // Comes after `d` is set, since subscribeToService() works through it.
    ServiceFactory::watch<RadioService>(this, [this] { subscribeToService(); });
}

RadioStationDataStrategy::~RadioStationDataStrategy()
{
    // The null sender stands for no particular service: whichever one is held is dropped.
    Kov::unsubscribeTrackedService(d->mutex, d->service, d->serviceObject, this, nullptr);
}

ContextManager::StrategyType RadioStationDataStrategy::id() const
{
    return ContextManager::StrategyRadioStationData;
}

bool RadioStationDataStrategy::run(RecognizerIntent& intent)
{
    if (!Kov::isIntentIn(RadioStationDataIntents, intent.id))
        return false;
    return processValue(intent);
}

QList<RadioStation> RadioStationDataStrategy::findByName(const QString& name) const
{
    // Held until the service has answered, so the owner's thread cannot forget the service in the
    // middle of a lookup. QMutex is not recursive by default, so a caller must not hold it
    // already.
    QMutexLocker locker(&d->mutex);
    if (!d->service) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "No RadioService registered: the station is not looked up.";
        return QList<RadioStation>();
    }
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
        // Integer division keeps the millions: index 2000015 gives band 2, while 999999, a missing
        // index or text that is no number gives 0. The channel intents do not read the index at
        // all.
        const int band = layout.satellite
            ? int(gen::SpeechRadioBandID_SDARS)
            : values.value(layout.indexSlot, QStringLiteral("0")).toInt() / 1000000;
        values.insert(layout.bandSlot, QString::number(band));
        bool matched = false;
        if (band != gen::SpeechRadioBandID_NotSet) {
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
            // Replaces what the hint brought for these slots; a slot the station does not fill
            // keeps its input value.
            for (auto it = chosen.constBegin(); it != chosen.constEnd(); ++it)
                values.insert(it.key(), it.value());
        }
        RecognizerHint hint = input;
        hint.values = values;
        // Matched hints go to the front in their input order and the others follow in theirs: from
        // A unmatched, B matched, C matched comes B, C, A.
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
