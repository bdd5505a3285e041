#include "speech/nuance/nlu/private/navigationvocabularynlu_p.h"

#include "speech/nuance/nlu/nluservicemanager.h"

#include "core/speechchecksummanager.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

const NluStatus StatusAborted = nuance_natp_FB_STATUS_ABORTED;
const NluStatus StatusFailed = nuance_natp_FB_STATUS_FAILED;
const NluStatus StatusIgnored = nuance_natp_FB_STATUS_IGNORED;
const NluStatus StatusInvalid = nuance_natp_FB_STATUS_INVALID;
const NluStatus StatusOk = nuance_natp_FB_STATUS_OK;
const NluStatus StatusPartial = nuance_natp_FB_STATUS_PARTIAL;

// Abort kinds of the navigation load and of the general abort.
const int AbortNavigationVocabulary = 6;
const int AbortAll = 2;

} // namespace

NavigationVocabularyNluPrivate::NavigationVocabularyNluPrivate()
    : QObject(nullptr)
{
}

NavigationVocabularyNluPrivate::~NavigationVocabularyNluPrivate()
{
    if (q)
        QObject::disconnect(q, nullptr, this, nullptr);
    if (m_service)
        QObject::disconnect(m_service, nullptr, this, nullptr);
}

void NavigationVocabularyNluPrivate::initialize()
{
    m_service = NluServiceManager::instance();
    connect(q, &NavigationVocabulary::enabledChanged, this, &NavigationVocabularyNluPrivate::resumeLoading);
    retry.watch(m_service);
    connect(m_service, &NluServiceManager::navigationFilterChanged, this,
            &NavigationVocabularyNluPrivate::checkFilterResult);
    connect(m_service, &NluServiceManager::navigationContextChanged, this,
            &NavigationVocabularyNluPrivate::checkResult);
    connect(m_service, &NluServiceManager::aborted, this, &NavigationVocabularyNluPrivate::checkAborted);
}

void NavigationVocabularyNluPrivate::add(const QString& filePath, NavigationVocabularyType type,
                                         FileType fileType, UpdateAction action)
{
    qDebug() << Q_FUNC_INFO << filePath << type << fileType << action;
    VocabularyDataFile file;
    file.append(NluTypes::navigationVocabularyTpes.value(type, nuance_natp_Nav_Data_Type_enum_(0)),
                filePath.toLatin1(), fileType, action);
    add(file);
}

void NavigationVocabularyNluPrivate::setNavigationOneShotFilter()
{
    add(VocabularyDataFile());
}

void NavigationVocabularyNluPrivate::resumeLoading()
{
    if (m_service->isAvailable(NluServiceManager::NavigationContextChanging))
        QMetaObject::invokeMethod(q, "_q_load", Qt::QueuedConnection);
}

NluStatus NavigationVocabularyNluPrivate::loadVocabulary(const VocabularyDataFile& file)
{
    if (file.entries.isEmpty())
        return m_service->updateNavigationOneShotFilter();

    NluNavigationVocabularies vocabularies;
    for (const VocabularyData& entry : file.entries) {
        vocabularies.append(nuance_natp_Nav_Data_Type_enum_(entry.type), entry.filePath,
                            NluTypes::fileTypes.value(FileType(entry.fileType), nuance_natp_File_Type_enum_(0)),
                            NluTypes::updateActions.value(UpdateAction(entry.updateAction), NluUpdateAction(0)));
    }
    m_service->setNavigationVocabularies(vocabularies);
    return m_service->updateNavigationVocabularies();
}

void NavigationVocabularyNluPrivate::retryRefused(const VocabularyDataFile& file)
{
    {
        QMutexLocker locker(&mutex);
        queue.enqueue(file);
    }
    if (retry.refused()) {
        qWarning() << Q_FUNC_INFO << "Still refused after" << retry.burst << "retries:" << file.entries;
        emit q->error(NavigationVocabulary::LoadFailed);
    }
}

void NavigationVocabularyNluPrivate::load()
{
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
    file.state = 1;
    for (VocabularyData& entry : file.entries)
        entry.checksum = SpeechChecksumManager::generateChecksum(QString::fromLatin1(entry.filePath));

    const NluStatus status = loadVocabulary(file);
    switch (status) {
    case StatusOk:
        file.state = 2;
        current = file;
        break;
    case StatusAborted:
    case StatusIgnored:
    case StatusInvalid:
        retryRefused(file);
        break;
    default:
        qWarning() << Q_FUNC_INFO << "Unable to load" << file.entries;
        emit q->error(NavigationVocabulary::LoadFailed);
        resumeLoading();
        break;
    }
    updateActive();
}

void NavigationVocabularyNluPrivate::checkResult(NluStatus result)
{
    qDebug() << Q_FUNC_INFO << result;
    if (current.state != 2) {
        qWarning() << Q_FUNC_INFO << "Got unexpected results for NavigationVocabularies.";
        return;
    }

    bool queueEmpty;
    {
        QMutexLocker locker(&mutex);
        queueEmpty = queue.isEmpty();
    }
    const bool requestedAbort = abortRequested;
    abortRequested = false;
    VocabularyDataFile file = current;
    switch (result) {
    case StatusOk:
        retry.accepted();
        qDebug() << Q_FUNC_INFO << "Loaded:" << file.entries;
        m_service->updateChecksums(file);
        break;
    case StatusFailed:
    case StatusInvalid:
    case StatusPartial:
        qWarning() << Q_FUNC_INFO << "Failed to load:" << file.entries;
        break;
    default:
        if (requestedAbort) {
            // Stopped on request, not refused: it waits its turn again.
            add(file);
            queueEmpty = true;
        } else {
            retryRefused(file);
            queueEmpty = true;
        }
        break;
    }

    current.clear();
    updateActive();
    if (queueEmpty)
        emit q->finished();
    else if (result != StatusAborted)
        resumeLoading();
}

void NavigationVocabularyNluPrivate::checkFilterResult(bool success)
{
    checkResult(success ? StatusOk : StatusIgnored);
}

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
    if (int(type) == AbortNavigationVocabulary || int(type) == AbortAll)
        emit q->aborted(result == StatusOk);
}

void NavigationVocabularyNluPrivate::updateActive()
{
    bool changed = false;
    {
        QMutexLocker locker(&mutex);
        const bool nowActive = current.state == 2;
        changed = nowActive != active;
        active = nowActive;
    }
    if (changed)
        emit q->activeChanged();
}
