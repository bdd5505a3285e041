#include "context/strategies/favoritecontactstrategy.h"

#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include "context/private/servicesubscription_p.h"

#include "context/private/contactlookup_p.h"
#include "context/strategies/private/favoritecontactstrategy_p.h"
#include "context/strategies/private/hintslot_p.h"

#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "context/private/hostneeds_p.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"
#include "context/strategies/private/standalonerun_p.h"

#include <QVector>
#include <QtDebug>

#include <algorithm>
#include <limits>

namespace {

// A hint's score (its context confidence) and its place before sorting.
struct Ranked
{
    int score;
    int index;
};

bool hasHigherContextConfidence(const Ranked& a, const Ranked& b)
{
    return a.score > b.score;
}

// The contact ranking: the hints in the order of their scores (the calls of each contact), most
// first, equal scores in their order. Each score is written as the hint's context confidence and
// read once from there rather than on every comparison; the scores are gone again afterwards.
void rankContacts(QList<RecognizerHint>& hints, const QList<int>& scores)
{
    for (int i = 0; i < hints.size(); ++i)
        hints[i].values.insert(gen::RECOG_SLOT_Main_Context_Confidence, QString::number(scores.at(i)));
    QVector<Ranked> ranked;
    ranked.reserve(hints.size());
    for (int i = 0; i < hints.size(); ++i)
        ranked.append(Ranked{Kov::slotNumber(hints.at(i), gen::RECOG_SLOT_Main_Context_Confidence), i});
    std::stable_sort(ranked.begin(), ranked.end(), hasHigherContextConfidence);
    QList<RecognizerHint> sorted;
    sorted.reserve(hints.size());
    for (const Ranked& entry : qAsConst(ranked))
        sorted.append(hints.at(entry.index));
    // The sorted list holds the hints' only copies now: removing the scores copies nothing.
    hints = std::move(sorted);
    for (RecognizerHint& hint : hints)
        hint.values.remove(gen::RECOG_SLOT_Main_Context_Confidence);
}

} // namespace

PimService* FavoriteContactStrategyPrivate::service() const
{
    QMutexLocker locker(&mutex);
    return pim;
}

int FavoriteContactStrategyPrivate::calculateScore(int contactId)
{
    ContextRun* run = AbstractStrategyPrivate::runOf(q);
    if (!run)
        return -1;
    PimService* book = service();
    if (!book) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "PimService not available: contacts are not ranked by calls.";
        Kov::warnMissing(Kov::HostNeed::AddressBook, Q_FUNC_INFO);
        return -1;
    }
    const PimContact contact = ContextRun::addressBookContact(run, book, quint16(contactId));
    if (contact.id() == 0)
        return -1;
    // The calls of every number of every stored contact of that name, in the run's state of the
    // database.
    ContextDatabase* database = run->database();
    int score = 0;
    const QVector<qint64> numbers = ContactLookup::phoneNumberIdsOfContactsNamed(
        database, contact.firstName(), contact.lastName(), run->numbersByNames());
    for (qint64 number : numbers)
        score += ContactLookup::callCount(database, number);
    return score;
}

bool FavoriteContactStrategyPrivate::processValue(QList<RecognizerHint>& hints)
{
    // Every candidate is scored in the same state of the database: the run's.
    QList<int> scores;
    for (const RecognizerHint& hint : qAsConst(hints)) {
        if (hint.values.contains(gen::RECOG_SLOT_Com_Contact_Prefix)
            || hint.values.contains(gen::RECOG_SLOT_Com_Contact_Suffix)) {
            qCDebug(lcKovContext) << Q_FUNC_INFO << "No need to sort the results which contain prefix/suffix slots.";
            return false;
        }
        const int contactId = Kov::slotNumber(hint, gen::RECOG_SLOT_Com_ContactID);
        if (contactId == 0)
            return false;
        if (hint.values.contains(gen::RECOG_SLOT_Com_ContactRelation)) {
            scores.append(std::numeric_limits<qint32>::max());
            continue;
        }
        const int score = calculateScore(contactId);
        if (score < 0)
            return false;
        scores.append(score);
    }
    rankContacts(hints, scores);
    return true;
}

FavoriteContactStrategy::FavoriteContactStrategy()
    : QObject(nullptr)
    , AbstractStrategy(*new FavoriteContactStrategyPrivate(this))
    , d(static_cast<FavoriteContactStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
    Kov::followService(this, d->mutex, d->pim);
}

FavoriteContactStrategy::~FavoriteContactStrategy()
{
    Kov::unsubscribeService(d->mutex, d->pim, this);
}

ContextManager::StrategyType FavoriteContactStrategy::id() const
{
    return ContextManager::StrategyFavoriteContact;
}

bool FavoriteContactStrategy::run(RecognizerIntent& intent)
{
    const StandaloneRun standalone(this);
    if (intent.id != gen::INTENT_Phone_DialByContact || intent.hints.size() < 2)
        return false;
    return d->processValue(intent.hints);
}
