/*
 * Rewrites a result that asks for a destination by point of interest into a single online search
 * for the spoken phrase. run() works in two phases: it first collects the matching intents and
 * checks every hint while reading the phrase, then removes the old intents and inserts the new
 * one. Keeping the checks ahead of the first removal is what leaves the result intact on failure.
 */
#include "context/strategies/japandestinationbypoistrategy.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"

#include <QtDebug>

#include <algorithm>

namespace {

// The point-of-interest intents in the result's ranking; any the order does not name follow by id.
QList<int> poiIntentsInOrder(const RecognizerResult& result)
{
    QList<int> ids;
    // An id counts only if its intent really exists, and only once. Order [X, Slot, POI, Slot]
    // gives [Slot, POI].
    for (int id : result.order) {
        if ((id == gen::INTENT_Nav_SetDestinationByPOI || id == gen::INTENT_Nav_SetDestinationByPOISlot)
            && result.intents.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    for (int id : {gen::INTENT_Nav_SetDestinationByPOI, gen::INTENT_Nav_SetDestinationByPOISlot}) {
        if (result.intents.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

} // namespace

JapanDestinationByPoiStrategy::JapanDestinationByPoiStrategy()
    : AbstractStrategy(nullptr, false)
{
}

JapanDestinationByPoiStrategy::~JapanDestinationByPoiStrategy() = default;

ContextManager::StrategyType JapanDestinationByPoiStrategy::id() const
{
    return ContextManager::StrategyJapanDestinationByPoi;
}

bool JapanDestinationByPoiStrategy::run(RecognizerResult& result, RecognizerResult::ResultType type)
{
    Q_UNUSED(type)
    if (result.order.isEmpty())
        return false;
    const QList<int> poiIntents = poiIntentsInOrder(result);
    if (poiIntents.isEmpty())
        return true;
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Processing Set destination by POI intent";

    // The phrase of the last hint read counts.
    QString phrase;
    // The lookup by id below cannot create an empty intent, since the list holds only ids found in
    // the result.
    for (int id : poiIntents) {
        const RecognizerIntent& intent = result.intents[id];
        if (intent.hints.isEmpty()) {
            qCCritical(lcKovContext) << Q_FUNC_INFO << "No slots found. Stopping.";
            return false;
        }
        // Every hint must carry a phrase although only the last one is used: "ramen" followed by
        // "sushi" searches for "sushi", but an empty first phrase still stops the run.
        for (const RecognizerHint& hint : intent.hints) {
            if (!hint.values.contains(gen::RECOG_SLOT_Nav_Search_Phrase)) {
                qCCritical(lcKovContext) << Q_FUNC_INFO << int(gen::RECOG_SLOT_Nav_Search_Phrase)
                                         << "slot is missing. Stopping.";
                return false;
            }
            phrase = hint.values.value(gen::RECOG_SLOT_Nav_Search_Phrase);
            if (phrase.isEmpty()) {
                qCCritical(lcKovContext) << Q_FUNC_INFO << "Got empty search phrase. Stopping.";
                return false;
            }
        }
    }

    qCDebug(lcKovContext) << Q_FUNC_INFO << "Removing unwanted result.";
    int position = 0;
    for (int id : {gen::INTENT_Nav_SetDestinationByPOI, gen::INTENT_Nav_SetDestinationByPOISlot,
                   gen::INTENT_Nav_POI_OnlineSearch_Slot}) {
        if (!result.intents.contains(id))
            continue;
        // The index is taken after the earlier ids have left the order, so it needs no correction
        // for them. The last id present decides: from [POI, X, Slot], POI gives 0, then Slot is
        // found at 1, and the search lands behind X.
        position = result.order.indexOf(id);
        result.intents.remove(id);
        result.order.removeAll(id);
    }
    // An intent missing from the order gives no place; the search then goes within the list.
    position = std::clamp(position, 0, int(result.order.size()));

    RecognizerIntent search;
    search.id = gen::INTENT_Nav_POI_OnlineSearch_Slot;
    search.confidence = 6000;
    search.orthography = phrase;
    RecognizerHint hint;
    hint.origin = QStringLiteral("onboard");
    hint.confidence = 0;
    hint.values.insert(gen::RECOG_SLOT_Main_SearchString_KOV, phrase);
    search.hints.append(hint);
    result.intents.insert(gen::INTENT_Nav_POI_OnlineSearch_Slot, search);
    // The position may equal the list size, which appends. Order [A, POI, B] shrinks to [A, B] and
    // becomes [A, search, B].
    result.order.insert(position, gen::INTENT_Nav_POI_OnlineSearch_Slot);
    return true;
}
