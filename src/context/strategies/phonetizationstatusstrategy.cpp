/*
 * Marks music intents with "1" or "0" for whether media phonetization is ready. run() filters the
 * intents, addPhonetizationStatus() gathers three conditions, and the private class asks the
 * speech service in that service's own thread. The question and its answer meet in a shared Answer
 * object, where a ticket pairs them and abort() can wake the waiting run.
 */
#include "context/strategies/phonetizationstatusstrategy.h"

#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/private/hintslot_p.h"
#include "context/strategies/private/phonetizationstatusstrategy_p.h"

#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/phonetizer.h"

#include "services/entertainmentservice.h"
#include "services/servicefactory.h"
#include "services/speechmanager.h"
#include "context/private/hostneeds_p.h"
#include "context/strategies/private/intentset_p.h"
#include "context/private/logging_p.h"
#include "context/strategies/private/standalonerun_p.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QThread>
#include <QtDebug>

namespace {

constexpr gen::NluIntent MusicIntents[] = {
    gen::INTENT_Ent_SearchMusicByArtist, gen::INTENT_Ent_SearchMusicByComposer, gen::INTENT_Ent_PlayMusicByTitleSlot,
    gen::INTENT_Ent_MusicSearch, gen::INTENT_Ent_PlayMusicByGenreSlot, gen::INTENT_Ent_PlayMusicByComposerSlot,
    gen::INTENT_Ent_PlayMusicByAlbumSlot, gen::INTENT_Ent_SearchMusicByGenre, gen::INTENT_Ent_PlayMusicByArtistSlot,
    gen::INTENT_Ent_SearchMusicByTitle, gen::INTENT_Ent_PlayMusic, gen::INTENT_Ent_SearchMusicByAlbum};

} // namespace

bool PhonetizationStatusStrategyPrivate::isMediaPhonetizationAvailable(NluServiceManager* service) const
{
    // In the service's own thread a queued question could not be delivered while this function
    // waits, so it is asked directly.
    if (service->thread() == QThread::currentThread())
        return service->isAvailable(NluServiceManager::PhonetizingMediaLibrary);

    // The queued lambda shares ownership of the answer, because it may run after this wait has
    // given up.
    const std::shared_ptr<Answer> shared = answer;
    quint64 ticket = 0;
    {
        QMutexLocker locker(&shared->mutex);
        // Numbers the question. If question 1 times out and question 2 is asked, a late answer to
        // 1 finds asked at 2 and is discarded.
        ticket = ++shared->asked;
    }
    QMetaObject::invokeMethod(service, [service, shared, ticket] {
        const bool available = service->isAvailable(NluServiceManager::PhonetizingMediaLibrary);
        QMutexLocker locker(&shared->mutex);
        if (ticket != shared->asked)
            return; // a later question is waiting; this run has given up
        shared->answeredFor = ticket;
        shared->available = available;
        shared->answered.wakeAll();
    }, Qt::QueuedConnection);

    // One deadline covers the whole wait: a wake-up after 1500 of the 2000 ms leaves 500 for the
    // next round.
    QDeadlineTimer deadline(PhonetizationStatusStrategy::AvailabilityTimeoutMs);
    QMutexLocker locker(&shared->mutex);
    // The ticket is tested before sleeping, since the answer may already be there, and again after
    // each wake-up, which need not mean an answer.
    while (shared->answeredFor != ticket && !deadline.hasExpired()) {
        if (!q->waitUnlessAborted(shared->answered, shared->mutex, int(deadline.remainingTime())))
            break;
    }
    // Decides by the ticket, not by how the loop ended, so an answer that arrived just as time ran
    // out still counts.
    if (shared->answeredFor != ticket) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Nlu service manager did not tell its availability";
        return false;
    }
    return shared->available;
}

PhonetizationStatusStrategy::PhonetizationStatusStrategy()
    : AbstractStrategy(*new PhonetizationStatusStrategyPrivate(this))
    , d(static_cast<PhonetizationStatusStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
}

PhonetizationStatusStrategy::~PhonetizationStatusStrategy() = default;

ContextManager::StrategyType PhonetizationStatusStrategy::id() const
{
    return ContextManager::StrategyPhonetizationStatus;
}

void PhonetizationStatusStrategy::abort()
{
    // The lock keeps the wake-up from slipping in between the run's check and its sleep.
    QMutexLocker locker(&d->answer->mutex);
    d->answer->answered.wakeAll();
}

bool PhonetizationStatusStrategy::run(RecognizerIntent& intent)
{
    const StandaloneRun standalone(this);
    if (!Kov::isIntentIn(MusicIntents, intent.id))
        return false;
    return addPhonetizationStatus(intent);
}

bool PhonetizationStatusStrategy::addPhonetizationStatus(RecognizerIntent& intent)
{
    // Never created from here: a service made in a pool thread would have no event loop.
    NluServiceManager* service = NluServiceManager::existingInstance();
    if (!service) {
        qCCritical(lcKovContext) << Q_FUNC_INFO << "Nlu service manager not available";
        return false;
    }

    // Stays false without an entertainment service, so a missing service does not force the status
    // to "0".
    bool initializing = false;
    auto* entertainment = qobject_cast<EntertainmentService*>(
        ServiceFactory::instanceOf(EntertainmentService::staticMetaObject.className()));
    if (entertainment) {
        initializing = entertainment->isAnyDeviceInInitialization();
        if (initializing)
            qCDebug(lcKovContext) << Q_FUNC_INFO << "There's a device which is initializing";
    } else {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Entertainment service not available";
    }

    bool queued = false;
    // The speech manager is reached through the current run; with no run, manager or phonetizer,
    // queued stays false.
    const ContextRun* run = AbstractStrategyPrivate::runOf(this);
    SpeechManager* speechManager = run ? run->speechManager() : nullptr;
    Phonetizer* phonetizer = speechManager ? speechManager->phonetizer() : nullptr;
    if (phonetizer) {
        queued = phonetizer->isMediaPhonetizationQueued();
        if (queued)
            qCDebug(lcKovContext) << Q_FUNC_INFO << "Media phonetization is queued";
    } else {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Cannot access phonetizer";
        if (!speechManager)
            Kov::warnMissing(Kov::HostNeed::SpeechManager, Q_FUNC_INFO);
    }

    // Asked last, as this is the step that can block.
    const bool available = d->isMediaPhonetizationAvailable(service);
    // A single obstacle is enough for "0": available but still queued gives "0". The function
    // returns true for either status, as the slot was written.
    const QString status = available && !initializing && !queued ? QStringLiteral("1") : QStringLiteral("0");

    if (intent.hints.isEmpty())
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Adding hint for phonetization status slot";
    Kov::setSlotOfEveryHint(intent, gen::RECOG_SLOT_Main_Data_Phonetized_KOV, status);
    return true;
}
