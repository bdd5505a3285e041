/*
 * Sends queued phonetizer jobs to the speech service one at a time and acts on the answers.
 * phonetize() takes a job from the queue, picks its update action from the file's checksum and
 * makes it current. checkResult() later records the checksum, queues the job again or reports its
 * failure, then carries on with the queue or emits finished(). The mutex guards queue, current and
 * starting, and is released before files are read, requests are sent or signals are emitted.
 * initialize() has to run first, because it sets the service the other methods use.
 */
#include "speech/nuance/nlu/private/phonetizernlu_p.h"

#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluqueuebackend_p.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "core/speechchecksummanager.h"
#include "speech/private/logging_p.h"
#include "speech/private/speechinstances_p.h"

#include <QDebug>
#include <QMutexLocker>

using namespace NluQueueBackend;

namespace {

// Types numbered 256 and up are unload requests: 255 would still be a load, 256 an unload. Such
// jobs skip the checksum and get the UNLOAD action.
bool isUnload(const PhonetizerDataFile& job)
{
    return int(job.type) >= 256;
}

// Drops every waiting job of that file, so that a job put back afterwards is its only entry. The
// caller holds the mutex.
void removeWaiting(QQueue<PhonetizerDataFile>& queue, const QString& fileName)
{
    // erase() already returns the following element, so the iterator advances only when nothing
    // was removed.
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->fileName == fileName)
            it = queue.erase(it);
        else
            ++it;
    }
}

bool isWaiting(const QQueue<PhonetizerDataFile>& queue, const QString& fileName)
{
    for (const PhonetizerDataFile& job : queue) {
        if (job.fileName == fileName)
            return true;
    }
    return false;
}

} // namespace

PhonetizerNluPrivate::PhonetizerNluPrivate()
    : QObject(nullptr)
{
}

PhonetizerNluPrivate::~PhonetizerNluPrivate()
{
    // Gives back the one count this object may still hold; without it the number of pending
    // uploads would stay raised after its end.
    bool counted;
    {
        QMutexLocker locker(&mutex);
        queue.clear();
        counted = m_pendingCounted;
        m_pendingCounted = false;
    }
    detach(this, q, m_service);
    if (counted)
        SpeechInstances::vocabularyUploadsChanged(-1, m_service);
}

void PhonetizerNluPrivate::queueChanged()
{
    updatePending();
}

// Reports only changes, +1 when work appears and -1 when it is gone. With two jobs queued in turn,
// the first call sends +1, the second finds pending equal to m_pendingCounted and returns, and the
// call after the last job sends -1. Takes the mutex itself, so callers must have released it.
void PhonetizerNluPrivate::updatePending()
{
    bool pending;
    {
        QMutexLocker locker(&mutex);
        // A disabled phonetizer counts as having nothing pending, even with jobs in its queue.
        pending = enabled.loadRelaxed() && (!queue.isEmpty() || isBusy());
        if (pending == m_pendingCounted)
            return;
        m_pendingCounted = pending;
    }
    SpeechInstances::vocabularyUploadsChanged(pending ? 1 : -1, m_service);
}

void PhonetizerNluPrivate::initialize()
{
    m_service = attach(q, this, &PhonetizerNluPrivate::resumePhonetize, retry);
    connect(m_service, &NluServiceManager::addressBookPhonetized, this,
            qOverload<NluStatus>(&PhonetizerNluPrivate::checkResult));
    connect(m_service, &NluServiceManager::mediaLibraryPhonetized, this,
            qOverload<NluStatus>(&PhonetizerNluPrivate::checkResult));
    // Playlists are sent as static vocabularies, so their results arrive through this signal and
    // the overload that filters by job type.
    connect(m_service, &NluServiceManager::staticVocabulariesChanged, this,
            qOverload<NluStatus, QList<NluStaticVocabularyType>>(&PhonetizerNluPrivate::checkResult));
    connect(m_service, &NluServiceManager::aborted, this, &PhonetizerNluPrivate::checkAborted);
}

// All three activities must be available, although a single job uses just one of them.
bool PhonetizerNluPrivate::serviceAvailable() const
{
    return m_service->isAvailable(NluServiceManager::PhonetizingAddressBook)
        && m_service->isAvailable(NluServiceManager::PhonetizingMediaLibrary)
        && m_service->isAvailable(NluServiceManager::StaticVocabulariesChanging);
}

void PhonetizerNluPrivate::resumePhonetize()
{
    if (enabled.loadRelaxed() && serviceAvailable())
        phonetize();
}

// True only if the file is among the loaded files and its checksum is accepted too; phonetize()
// then drops the job without a request. An unload job never counts as loaded, so it is always
// sent.
bool PhonetizerNluPrivate::isLoaded(const PhonetizerDataFile& dataFile, const QByteArray& fileChecksum) const
{
    const NluServiceVocabularies& vocabularies = NluServiceManagerPrivate::get(m_service)->vocabularies;
    if (isUnload(dataFile) || !vocabularies.loadedFiles.contains(dataFile.fileName))
        return false;
    return vocabularies.isPhonetized(dataFile.fileName, vocabularies.checksumType(dataFile), fileChecksum);
}

// An unload job gives UNLOAD, a file already phonetized with this checksum LOAD, anything else
// FULLUPDATE. The job's fullUpdateRetried flag plays no part here: for a retry, checkResult()
// calls cleanupChecksums() before the job is queued again.
NluUpdateAction PhonetizerNluPrivate::phonetizationAction(const PhonetizerDataFile& dataFile,
                                                          const QByteArray& fileChecksum) const
{
    if (isUnload(dataFile))
        return nuance_natp_UPDATE_ACTION_UNLOAD;
    const NluServiceVocabularies& vocabularies = NluServiceManagerPrivate::get(m_service)->vocabularies;
    return vocabularies.isPhonetized(dataFile.fileName, vocabularies.checksumType(dataFile), fileChecksum)
        ? nuance_natp_UPDATE_ACTION_LOAD
        : nuance_natp_UPDATE_ACTION_FULLUPDATE;
}

// Same three outcomes for callers without a checksum at hand; the service is asked with the job
// itself.
NluUpdateAction PhonetizerNluPrivate::phonetizationAction(PhonetizerDataFile dataFile)
{
    if (isUnload(dataFile))
        return nuance_natp_UPDATE_ACTION_UNLOAD;
    return m_service->isPhonetized(dataFile) ? nuance_natp_UPDATE_ACTION_LOAD : nuance_natp_UPDATE_ACTION_FULLUPDATE;
}

NluStatus PhonetizerNluPrivate::sendRequest(const PhonetizerDataFile& dataFile, NluUpdateAction action)
{
    switch (dataFile.type) {
    case PhonetizerFileType_AddressBook:
    case PhonetizerFileType_AddressBookNoAbort:
    case PhonetizerFileType_UnloadAddressBook:
        return m_service->phonetizeAddressBook(dataFile.fileName, action);
    case PhonetizerFileType_MediaLibrary:
    case PhonetizerFileType_UnloadMediaLibrary:
        return m_service->phonetizeMediaLibrary(dataFile.fileName, action);
    case PhonetizerFileType_Playlist:
    case PhonetizerFileType_UnloadPlaylist:
        return m_service->phonetizeVocabulary(dataFile.fileName, nuance_natp_STATIC_VOCAB_ENT_PLAYLIST, action);
    }
    // Reached only by a type not listed above; the service is not called and the caller gets a
    // failure.
    qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid type:" << int(dataFile.type) << "for file" << dataFile.fileName;
    return StatusFailed;
}

void PhonetizerNluPrivate::phonetize()
{
    // After a refusal the next job waits for the retry.
    if (!enabled.loadRelaxed() || !serviceAvailable() || retry.isWaiting())
        return;
    {
        // Testing for work and claiming the run happen under one lock, so two threads cannot both
        // start a job.
        QMutexLocker locker(&mutex);
        if (queue.isEmpty() || isBusy())
            return;
        current.clear();
        // Keeps enqueue() from starting another run while the lock is released below.
        starting = true;
    }

    // Files are read without the lock: address books and media libraries are large, and other
    // threads keep queueing and asking meanwhile. Each file is read once per job.
    PhonetizerDataFile job;
    QByteArray jobChecksum;
    bool found = false;
    while (!found) {
        {
            QMutexLocker locker(&mutex);
            if (queue.isEmpty()) {
                starting = false;
                locker.unlock();
                updatePending(); // every waiting job was loaded already
                return;
            }
            job = queue.dequeue();
        }
        // Only jobs in state 1 (waiting) are sent; one in another state has left the queue by now
        // and is dropped.
        if (job.state != 1)
            continue;
        jobChecksum = isUnload(job) ? QByteArray() : SpeechChecksumManager::generateChecksum(job.fileName);
        if (isLoaded(job, jobChecksum)) {
            qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Already loaded:" << job.fileName;
            continue;
        }
        found = true;
    }

    const NluUpdateAction action = phonetizationAction(job, jobChecksum);
    // Kept for checkResult(), which receives only a status and must still tell an unload from a
    // load.
    updateAction = action;
    const NluStatus status = sendRequest(job, action);
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Started phonetization:" << job.fileName << status;

    bool refused = false;
    {
        // starting ends and current is set under the same lock, so no other thread sees a gap
        // between the two while a job is being handed over.
        QMutexLocker locker(&mutex);
        starting = false;
        // The checksum taken before the request is the one recorded on success; the file is not
        // read again.
        checksum = jobChecksum;
        switch (replyTo(status)) {
        case Reply::Accepted:
            job.state = 2;
            current = job;
            retry.accepted();
            break;
        case Reply::Refused:
            // The job goes to the back of the queue as the only entry of its file and is not
            // reported as an error.
            removeWaiting(queue, job.fileName);
            job.state = 1;
            queue.enqueue(job);
            break;
        case Reply::Failed:
            refused = true;
            break;
        }
    }
    if (refused)
        retry.refused();
    updateActive();
    // Last, without the lock: a host slot may call straight back into the phonetizer.
    if (refused) {
        reportError(Phonetizer::RequestRefused,
                    QStringLiteral("The speech server refused to phonetize %1; the file was dropped, and the next "
                                   "one follows after a pause")
                        .arg(job.fileName));
    }
}

// Ends the current job. A result that arrives while none is running is ignored.
void PhonetizerNluPrivate::checkResult(NluStatus result)
{
    PhonetizerDataFile job;
    QByteArray jobChecksum;
    {
        QMutexLocker locker(&mutex);
        if (!current.isRunning())
            return;
        // A copy: the current slot is cleared below, the job may go back into the queue.
        job = current;
        jobChecksum = checksum;
    }

    // Hides the member of the same name, which this method therefore does not touch.
    bool retry = false;
    bool putBack = false;
    bool failed = false;
    switch (result) {
    case StatusOk:
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Phonetized:" << job.fileName;
        m_service->updateChecksums(job, jobChecksum, updateAction);
        break;
    case StatusPartial:
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Only partially phonetized:" << job.fileName << "Handling as failed ...";
        Q_FALLTHROUGH();
    case StatusFailed:
        // Retried once as a full update; a job that still fails is reported (and logged) below.
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Failed to phonetize:" << job.fileName;
        m_service->cleanupChecksums(job);
        // For example, a LOAD that fails is queued again with fullUpdateRetried set; if it fails
        // once more, the flag is found set and the failure is reported. A failed unload is
        // reported at once.
        if (updateAction != nuance_natp_UPDATE_ACTION_UNLOAD && !job.fullUpdateRetried) {
            qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Retrying to load with Full Update";
            retry = true;
        } else {
            failed = true;
        }
        break;
    // Any other status counts as an abort: the job returns to the end of the queue, with its retry
    // flag as it was.
    default:
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Aborted:" << job.fileName;
        putBack = true;
        break;
    }

    bool queueEmpty;
    {
        QMutexLocker locker(&mutex);
        current.clear();
        if (putBack) {
            removeWaiting(queue, job.fileName);
            job.state = 1;
            queue.enqueue(job);
        } else if (retry && !isWaiting(queue, job.fileName)) {
            // A newer request for the same file, queued meanwhile, replaces the retry.
            job.state = 1;
            job.fullUpdateRetried = true;
            queue.enqueue(job);
        }
        queueEmpty = queue.isEmpty();
    }
    updateActive();
    if (failed) {
        // The host hears of the dropped job before the queue's end; its handler may delete us.
        const QPointer<PhonetizerNluPrivate> alive(this);
        const bool unload = updateAction == nuance_natp_UPDATE_ACTION_UNLOAD;
        reportError(Phonetizer::PhonetizationFailed,
                    unload ? QStringLiteral("The speech server failed to unload %1").arg(job.fileName)
                           : QStringLiteral("The speech server failed to phonetize %1, also as a full update; its "
                                            "words are not heard")
                                 .arg(job.fileName));
        if (!alive)
            return;
    }
    if (queueEmpty)
        emit q->finished();
    else
        resumePhonetize();
}

// Static vocabulary results matter here only while a playlist job is running; otherwise they are
// ignored. The lock ends before the other overload is called, as that one takes it again.
void PhonetizerNluPrivate::checkResult(NluStatus result, QList<NluStaticVocabularyType> types)
{
    Q_UNUSED(types)
    {
        QMutexLocker locker(&mutex);
        if (!current.isRunning()
            || (current.type != PhonetizerFileType_Playlist && current.type != PhonetizerFileType_UnloadPlaylist))
            return;
    }
    checkResult(result);
}

// Only the plain address book and media library types can be aborted; the NoAbort, playlist and
// unload types end in the warning and run on. The job stays current until its own result arrives.
void PhonetizerNluPrivate::abortProcessing()
{
    PhonetizerDataFile job;
    {
        QMutexLocker locker(&mutex);
        if (!current.isRunning())
            return;
        job = current;
    }
    const uint flags = m_service->activityFlags();
    NluStatus status = StatusOk;
    switch (job.type) {
    case PhonetizerFileType_AddressBook:
        // The service is not busy with this activity, so there is nothing to abort.
        if (!(flags & NluServiceManager::PhonetizingAddressBook))
            return;
        status = m_service->abortPhonetizeAddressBook();
        break;
    case PhonetizerFileType_MediaLibrary:
        if (!(flags & NluServiceManager::PhonetizingMediaLibrary))
            return;
        status = m_service->abortPhonetizeMediaLibrary();
        break;
    default:
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid type:" << int(job.type) << "for file" << job.fileName;
        return;
    }
    if (status != StatusOk) {
        reportError(Phonetizer::AbortFailed,
                    QStringLiteral("The speech server refused to abort phonetizing %1; it goes on").arg(job.fileName));
        return;
    }
    // Set only once the service has accepted the abort; checkAborted() ignores answers while it is
    // empty.
    abortAsked = job.fileName;
}

void PhonetizerNluPrivate::checkAborted(NluStatus result, NluType kind)
{
    // Only the answer to our own abort: a general abort is its caller's to hear.
    if (abortAsked.isEmpty() || (kind != nuance_natp_FB_ADB_CHANGED && kind != nuance_natp_FB_MEDIA_CHANGED))
        return;
    const QString fileName = abortAsked;
    // Cleared before reporting, so one request is answered only once.
    abortAsked.clear();
    // A lost connection fails every abort in flight; the job's own failed end says so then.
    if (result != StatusOk && m_service->isConnected()) {
        reportError(Phonetizer::AbortFailed,
                    QStringLiteral("The speech server could not abort phonetizing %1; it goes on").arg(fileName));
    }
}

// Called without the mutex after current may have changed. The pending count is brought up to date
// before activeChanged() is emitted, so slots already meet the new count.
void PhonetizerNluPrivate::updateActive()
{
    bool changed;
    {
        QMutexLocker locker(&mutex);
        changed = setActive(active, current.isRunning());
    }
    updatePending();
    if (changed)
        emit q->activeChanged();
}
