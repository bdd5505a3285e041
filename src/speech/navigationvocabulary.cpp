/*
 * Passes public calls to a private object from the backend factory and turns queued files into
 * load attempts in the owning object's thread. The private add() stores a file under the mutex and
 * posts _q_load(), which reaches load() only while the vocabulary is enabled. The base versions of
 * the backend methods do nothing.
 */
#include "speech/navigationvocabulary.h"

#include "speech/private/backends_p.h"
#include "speech/private/navigationvocabulary_p.h"
#include "speech/private/logging_p.h"
#include "speech/private/setandnotify_p.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

// Types that travel in queued signals.
void registerNavigationVocabularyMetaTypes()
{
    qRegisterMetaType<NavigationVocabulary::Error>("NavigationVocabulary::Error");
}

} // namespace

// Runs during static initialization, so no caller has to register the type before a queued signal
// carries it.
Q_CONSTRUCTOR_FUNCTION(registerNavigationVocabularyMetaTypes)

NavigationVocabularyPrivate::~NavigationVocabularyPrivate() = default;

void NavigationVocabularyPrivate::initialize()
{
}

void NavigationVocabularyPrivate::add(const QString&, NavigationVocabularyType, FileType, UpdateAction)
{
}

void NavigationVocabularyPrivate::setNavigationOneShotFilter()
{
}

void NavigationVocabularyPrivate::load()
{
}

bool NavigationVocabularyPrivate::tryToAbort()
{
    return false;
}

void NavigationVocabularyPrivate::add(const VocabularyDataFile& file)
{
    QMutexLocker locker(&mutex);
    queue.enqueue(file);
    // Posted with the mutex still held; this only queues an event, so load() cannot run inside
    // this call.
    postLoad();
}

void NavigationVocabularyPrivate::reportError(NavigationVocabulary::Error error, const QString& why)
{
    Kov::reportFailure(q, errorString, error, why);
}

void NavigationVocabularyPrivate::postLoad()
{
    NavigationVocabulary* const vocabulary = q;
    // Queued even when called from the owning thread. With the vocabulary as context object, Qt
    // drops the call if it is destroyed first.
    QMetaObject::invokeMethod(vocabulary, [vocabulary] { vocabulary->_q_load(); }, Qt::QueuedConnection);
}

NavigationVocabulary::NavigationVocabulary()
    : QObject(nullptr)
    , d(Kov::Backends::createNavigationVocabulary())
{
    d->q = this;
    // Must follow the assignment of q, so that initialize() can already reach the owner.
    d->initialize();
}

NavigationVocabulary::~NavigationVocabulary() = default;

void NavigationVocabulary::add(const QString& filePath, NavigationVocabularyType type, FileType fileType,
                               UpdateAction action)
{
    d->add(filePath, type, fileType, action);
}

void NavigationVocabulary::setNavigationOneShotFilter()
{
    d->setNavigationOneShotFilter();
}

bool NavigationVocabulary::tryToAbort()
{
    return d->tryToAbort();
}

bool NavigationVocabulary::isEnabled() const
{
    return d->enabled;
}

bool NavigationVocabulary::isActive() const
{
    QMutexLocker locker(&d->mutex);
    return d->active;
}

bool NavigationVocabulary::isEmpty() const
{
    QMutexLocker locker(&d->mutex);
    return d->queue.isEmpty();
}

QString NavigationVocabulary::errorString() const
{
    return d->errorString;
}

void NavigationVocabulary::enable()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    if (d->enabled)
        return;
    d->enabled = true;
    emit enabledChanged();
}

void NavigationVocabulary::disable()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    if (!d->enabled)
        return;
    d->enabled = false;
    emit enabledChanged();
}

void NavigationVocabulary::_q_load()
{
    // Checked on delivery rather than when posted: a disable() in between turns the pending call
    // into a no-op, and the file stays queued.
    if (d->enabled)
        d->load();
}

void NavigationVocabulary::_q_abortLoading()
{
    d->tryToAbort();
}
