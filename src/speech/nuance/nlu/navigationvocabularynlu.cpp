/*
 * Sends queued navigation vocabulary files, and the one-shot filter, to the speech service one
 * batch at a time. load() takes a batch from the queue; once the service accepts it, it stays in
 * current with state 2 until the service's answer reaches checkResult(), which ends the batch and
 * lets the queue go on. A refused batch returns to the queue and waits for the retry's back-off, a
 * failed one is reported and dropped. The queue is touched under the mutex, while errors and
 * signals go out with it released. A batch without entries stands for the one-shot filter
 * throughout.
 */
#include "speech/nuance/nlu/private/navigationvocabularynlu_p.h"

#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluabortkinds_p.h"
#include "speech/nuance/nlu/private/nluqueuebackend_p.h"
#include "speech/private/logging_p.h"

#include <QDebug>
#include <QMutexLocker>
#include <QPointer>

using namespace NluQueueBackend;

NavigationVocabularyNluPrivate::NavigationVocabularyNluPrivate()
    : QObject(nullptr)
{
}

NavigationVocabularyNluPrivate::~NavigationVocabularyNluPrivate()
{
    detach(this, q, m_service);
    // Passes false as the pending state, so that a vocabulary deleted with files still queued is
    // not left counted as pending at the service.
    countPending(m_pendingCounted, false, m_service);
}

void NavigationVocabularyNluPrivate::initialize()
{
    // Has to come first: the connections below need the service that attach() returns.
    // resumeLoading is handed over as the way to start the queue again.
    m_service = attach(q, this, &NavigationVocabularyNluPrivate::resumeLoading, retry);
    // Filter and context answers arrive by different signals but end in the same checkResult(), as
    // both kinds of batch share the queue and current.
    connect(m_service, &NluServiceManager::navigationFilterChanged, this,
            &NavigationVocabularyNluPrivate::checkFilterResult);
    connect(m_service, &NluServiceManager::navigationContextChanged, this,
            &NavigationVocabularyNluPrivate::checkResult);
    connect(m_service, &NluServiceManager::aborted, this, &NavigationVocabularyNluPrivate::checkAborted);
    // The pending state depends on enabled, so it is worked out anew when that changes, even if
    // the queue does not.
    connect(q, &NavigationVocabulary::enabledChanged, this, &NavigationVocabularyNluPrivate::updatePending);
}

void NavigationVocabularyNluPrivate::add(const QString& filePath, NavigationVocabularyType type,
                                         FileType fileType, UpdateAction action)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << filePath << type << fileType << action;
    VocabularyDataFile file;
    // A type missing from the table falls back to the enum value 0 instead of being rejected. The
    // path is handed on as Latin-1, so it must not hold characters outside that set.
    file.append(NluTypes::navigationVocabularyTpes.value(type, nuance_natp_Nav_Data_Type_enum_(0)),
                filePath.toLatin1(), fileType, action);
    add(file);
}

void NavigationVocabularyNluPrivate::setNavigationOneShotFilter()
{
    // The empty batch is the marker for the filter; loadVocabulary() and the error texts recognise
    // it by its missing entries.
    add(VocabularyDataFile());
}

void NavigationVocabularyNluPrivate::resumeLoading()
{
    // Loading is posted rather than run here, so load() checks the service again: it may have
    // become busy in between.
    if (m_service->isAvailable(NluServiceManager::NavigationContextChanging))
        postLoad();
}

NluStatus NavigationVocabularyNluPrivate::loadVocabulary(const VocabularyDataFile& file)
{
    if (file.entries.isEmpty())
        return m_service->updateNavigationOneShotFilter();

    // The update call takes no arguments and works on what was set just before, so these two calls
    // must stay in this order and together.
    m_service->setNavigationVocabularies(engineVocabularies<nuance_natp_Nav_Data_Type_enum_>(file));
    return m_service->updateNavigationVocabularies();
}

// The batch goes to the end of the queue before the retry is told, so files queued meanwhile are
// sent ahead of it. If the retry asks for a report, a handler may delete this object; callers
// therefore check a QPointer before touching any member again.
void NavigationVocabularyNluPrivate::retryRefused(const VocabularyDataFile& file)
{
    {
        QMutexLocker locker(&mutex);
        queue.enqueue(file);
    }
    if (retry.refused()) {
        reportError(NavigationVocabulary::LoadFailed,
                    file.entries.isEmpty()
                        ? QStringLiteral("The speech server keeps refusing the navigation one-shot filter; it is "
                                         "tried again after a pause")
                        : QStringLiteral("The speech server keeps refusing the navigation vocabulary files %1; they "
                                         "are tried again after a pause")
                              .arg(fileNames(file)));
    }
}

void NavigationVocabularyNluPrivate::load()
{
    // A file added from any thread is counted here, in the facade's thread, before it is sent.
    updatePending();
    // State 2 means a batch is with the service and its answer is due, so no second one is sent
    // until checkResult() has dealt with it.
    if (!enabled || !m_service->isAvailable(NluServiceManager::NavigationContextChanging) || current.state == 2)
        return;
    // A refused file waits out its back-off; the retry resumes loading.
    if (retry.isWaiting())
        return;

    VocabularyDataFile file;
    {
        QMutexLocker locker(&mutex);
        if (queue.isEmpty())
            return;
        file = queue.dequeue();
    }
    takeBatch(file);

    // Acceptance says just that the service took the request; whether the words were loaded is
    // decided later in checkResult().
    switch (replyTo(loadVocabulary(file))) {
    case Reply::Accepted:
        file.state = 2;
        current = file;
        break;
    case Reply::Refused: {
        const QPointer<NavigationVocabularyNluPrivate> alive(this);
        retryRefused(file);
        if (!alive)
            return;
        break;
    }
    case Reply::Failed: {
        const QPointer<NavigationVocabularyNluPrivate> alive(this);
        reportError(NavigationVocabulary::LoadFailed,
                    file.entries.isEmpty()
                        ? QStringLiteral("The speech server refused the navigation one-shot filter; it was dropped")
                        : QStringLiteral("The speech server refused to load the navigation vocabulary files %1; they "
                                         "were dropped")
                              .arg(fileNames(file)));
        if (!alive)
            return;
        // No answer will come for a request that failed outright, so the next batch has to be
        // started from here.
        resumeLoading();
        break;
    }
    }
    updateActive();
}

void NavigationVocabularyNluPrivate::checkResult(NluStatus result)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << result;
    // Without a batch in flight there is nothing the answer could belong to, and going on would
    // end a batch that was not sent.
    if (current.state != 2) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Got unexpected results for NavigationVocabularies.";
        return;
    }

    bool queueEmpty;
    {
        QMutexLocker locker(&mutex);
        queueEmpty = queue.isEmpty();
    }
    const bool requestedAbort = abortRequested;
    // Cleared before the result is looked at, so one abort request excuses one answer and a later
    // refusal counts as a refusal again.
    abortRequested = false;
    // A copy, because current is cleared before the error text asks for the file names.
    VocabularyDataFile file = current;
    bool dropped = false;
    const QPointer<NavigationVocabularyNluPrivate> alive(this);
    switch (result) {
    case StatusOk:
        retry.accepted();
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Loaded:" << file.entries;
        m_service->updateChecksums(file);
        break;
    case StatusFailed:
    case StatusInvalid:
    case StatusPartial:
        // Reported (and logged) below, with the files' names.
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Failed to load:" << file.entries;
        dropped = true;
        break;
    // Ignored answers land here, among them the failed filter that checkFilterResult() turns into
    // StatusIgnored. Such a batch is put back in the queue, unlike the failed, invalid or partial
    // ones, which are dropped.
    default:
        if (requestedAbort) {
            // Stopped on request, not refused: it waits its turn again.
            add(file);
            queueEmpty = true;
        } else {
            retryRefused(file);
            if (!alive)
                return;
            queueEmpty = true;
        }
        break;
    }

    if (dropped) {
        // Heard before the queue goes on or reports its end; a handler may delete the vocabulary.
        current.clear();
        updateActive();
        reportError(NavigationVocabulary::NotLoaded,
                    file.entries.isEmpty()
                        ? QStringLiteral("The speech server did not take the navigation one-shot filter")
                        : QStringLiteral("The speech server did not load the navigation vocabulary files %1; their "
                                         "words are not heard")
                              .arg(fileNames(file)));
        if (!alive)
            return;
    }
    finishBatch(*this, result, queueEmpty);
}

void NavigationVocabularyNluPrivate::checkFilterResult(bool success)
{
    checkResult(success ? StatusOk : StatusIgnored);
}

// True means the service took the abort, or ignored it without failing; the batch itself stays in
// current until its answer comes, and abortRequested then makes checkResult() queue it again.
bool NavigationVocabularyNluPrivate::tryToAbort()
{
    if ((m_service->activityFlags() & NluServiceManager::NavigationContextChanging) == 0 || current.state != 2)
        return false;
    const NluStatus status = m_service->abortLoadNavigationVocabulary();
    if (status != StatusOk && status != StatusIgnored)
        return false;
    abortRequested = true;
    return true;
}

void NavigationVocabularyNluPrivate::checkAborted(NluStatus result, NluType type)
{
    if (type == NluAbortKind::NavigationVocabulary || type == NluAbortKind::All)
        emit q->aborted(result == StatusOk);
}

void NavigationVocabularyNluPrivate::updateActive()
{
    bool changed = false;
    {
        QMutexLocker locker(&mutex);
        // The change is worked out under the lock but signalled after it, so that a slot calling
        // back into this object can take the mutex.
        changed = setActive(active, current.state == 2);
    }
    if (changed)
        emit q->activeChanged();
    updatePending();
}

void NavigationVocabularyNluPrivate::updatePending()
{
    bool pending;
    {
        QMutexLocker locker(&mutex);
        // Disabled vocabularies count as not pending: three queued files with enabled false give
        // false, and true once it is switched on.
        pending = enabled && (!queue.isEmpty() || current.state == 2);
    }
    countPending(m_pendingCounted, pending, m_service);
}
