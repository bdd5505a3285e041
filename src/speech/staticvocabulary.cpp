/*
 * Forwards the public vocabulary calls to a private object that Kov::Backends creates, and keeps
 * the enabled flag in it. The private class's own initialize(), add() and load() do nothing here
 * and its tryToAbort() answers false. A load is requested through postLoad(), which goes through
 * the event loop to _q_load(), and that slot passes it on only while the vocabulary is enabled.
 */
#include "speech/staticvocabulary.h"

#include "speech/private/backends_p.h"
#include "speech/private/staticvocabulary_p.h"

#include "speech/private/logging_p.h"
#include "speech/private/setandnotify_p.h"

#include <QDebug>
#include <QMetaObject>

namespace {

// Types that travel in queued signals.
void registerStaticVocabularyMetaTypes()
{
    qRegisterMetaType<StaticVocabulary::Error>("StaticVocabulary::Error");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerStaticVocabularyMetaTypes)

StaticVocabularyPrivate::~StaticVocabularyPrivate() = default;

void StaticVocabularyPrivate::initialize()
{
}

void StaticVocabularyPrivate::add(const QString&, StaticVocabularyType, FileType, UpdateAction)
{
}

void StaticVocabularyPrivate::add(const VocabularyDataFile&, bool)
{
}

void StaticVocabularyPrivate::load()
{
}

void StaticVocabularyPrivate::reportError(StaticVocabulary::Error error, const QString& why)
{
    Kov::reportFailure(q, errorString, error, why);
}

void StaticVocabularyPrivate::postLoad()
{
    StaticVocabulary* const vocabulary = q;
    // The vocabulary is the context object, so a call still waiting is dropped when the vocabulary
    // is destroyed. Because the flag is read when the call runs, a disable() after posting still
    // stops the load.
    QMetaObject::invokeMethod(vocabulary, [vocabulary] { vocabulary->_q_load(); }, Qt::QueuedConnection);
}

bool StaticVocabularyPrivate::tryToAbort()
{
    return false;
}

StaticVocabulary::StaticVocabulary()
    : QObject(nullptr)
    , d(Kov::Backends::createStaticVocabulary())
{
    // The back pointer must be set before initialize(), since reportError() and postLoad() work
    // through it.
    d->q = this;
    d->initialize();
}

// Defined here, where StaticVocabularyPrivate is complete, as the unique_ptr needs that to delete
// it.
StaticVocabulary::~StaticVocabulary() = default;

void StaticVocabulary::add(const QString& filePath, StaticVocabularyType type, FileType fileType,
                           UpdateAction action)
{
    d->add(filePath, type, fileType, action);
}

void StaticVocabulary::add(const VocabularyDataFile& file)
{
    d->add(file, false);
}

bool StaticVocabulary::tryToAbort()
{
    return d->tryToAbort();
}

bool StaticVocabulary::isEnabled() const
{
    return d->enabled;
}

bool StaticVocabulary::isActive() const
{
    return d->active;
}

bool StaticVocabulary::isEmpty() const
{
    return d->queue.isEmpty();
}

QString StaticVocabulary::errorString() const
{
    return d->errorString;
}

void StaticVocabulary::setBrand(const QString& brand)
{
    d->brand = brand;
}

void StaticVocabulary::enable()
{
    // Returning early keeps enabledChanged() to real changes; a second enable() emits nothing.
    if (d->enabled)
        return;
    d->enabled = true;
    emit enabledChanged();
}

void StaticVocabulary::disable()
{
    if (!d->enabled)
        return;
    d->enabled = false;
    emit enabledChanged();
}

void StaticVocabulary::_q_load()
{
    if (d->enabled)
        d->load();
}

void StaticVocabulary::_q_abortLoading()
{
    d->tryToAbort();
}
