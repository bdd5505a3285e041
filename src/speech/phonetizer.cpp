/*
 * Keeps a mutex-guarded queue of phonetization jobs and leaves the work itself to a back end
 * obtained in the constructor. Callers change the queue or the enabled flag, and queueChanged()
 * then tells the back end; enqueue() also has phonetize() run in the object's thread when no job
 * is running or starting. The mutex is not recursive, so it is released before signals are emitted
 * or the back end is called.
 */
#include "speech/phonetizer.h"

#include "speech/private/backends_p.h"
#include "speech/private/phonetizer_p.h"

#include "core/private/sentence_p.h"
#include "speech/private/logging_p.h"

#include <QMutexLocker>
#include <QPointer>
#include <QSet>

namespace {

// Types that travel in queued signals.
void registerPhonetizerMetaTypes()
{
    // The string must match the type as spelled in the signal's signature, or a queued connection
    // cannot find it.
    qRegisterMetaType<Phonetizer::Error>("Phonetizer::Error");
    qRegisterMetaType<PhonetizerFileType>("PhonetizerFileType");
    qRegisterMetaType<PhonetizerDataFile>("PhonetizerDataFile");
    qRegisterMetaType<QList<PhonetizerDataFile>>("QList<PhonetizerDataFile>");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerPhonetizerMetaTypes)

PhonetizerPrivate::~PhonetizerPrivate() = default;

void PhonetizerPrivate::initialize()
{
}

void PhonetizerPrivate::phonetize()
{
}

void PhonetizerPrivate::abortProcessing()
{
}

void PhonetizerPrivate::reportError(Phonetizer::Error error, const QString& why)
{
    const QString text = Kov::sentence(why);
    qCWarning(lcKovSpeech).noquote() << text;
    bool changed;
    {
        // The inner scope unlocks before the signals, so a handler can call errorString() without
        // deadlocking.
        QMutexLocker locker(&mutex);
        changed = errorString != text;
        errorString = text;
    }
    // A handler may delete the phonetizer.
    const QPointer<Phonetizer> alive(q);
    if (changed)
        emit q->errorStringChanged();
    if (alive)
        emit q->error(error);
}

Phonetizer::Phonetizer(QObject* parent)
    : QObject(parent)
    , d(Kov::Backends::createPhonetizer())
{
    // Set before initialize(), since the back end reaches its facade only through q.
    d->q = this;
    d->initialize();
}

Phonetizer::~Phonetizer() = default;

bool Phonetizer::isEnabled() const
{
    return d->enabled.loadRelaxed() != 0;
}

bool Phonetizer::isActive() const
{
    QMutexLocker locker(&d->mutex);
    return d->active;
}

bool Phonetizer::isEmpty() const
{
    QMutexLocker locker(&d->mutex);
    return d->queue.isEmpty();
}

QString Phonetizer::errorString() const
{
    QMutexLocker locker(&d->mutex);
    return d->errorString;
}

bool Phonetizer::isMediaPhonetizationQueued() const
{
    QMutexLocker locker(&d->mutex);
    for (const PhonetizerDataFile& job : qAsConst(d->queue)) {
        if (job.type == PhonetizerFileType_MediaLibrary || job.type == PhonetizerFileType_UnloadMediaLibrary)
            return true;
    }
    return false;
}

void Phonetizer::enable()
{
    // Only the call that flips the flag from 0 to 1 goes on, so simultaneous calls emit one
    // signal.
    if (!d->enabled.testAndSetRelaxed(0, 1))
        return;
    d->queueChanged();
    emit enabledChanged();
}

void Phonetizer::disable()
{
    if (!d->enabled.testAndSetRelaxed(1, 0))
        return;
    d->queueChanged();
    emit enabledChanged();
}

void Phonetizer::enqueue(QString filename, PhonetizerFileType type)
{
    enqueue(QStringList{filename}, type);
}

void Phonetizer::enqueue(QStringList filenames, PhonetizerFileType type)
{
    // The list overload compares new jobs with waiting ones, not with each other, so repeats must
    // go here: a, b, a becomes a, b.
    filenames.removeDuplicates();
    QList<PhonetizerDataFile> jobs;
    for (const QString& filename : qAsConst(filenames))
        jobs.append(PhonetizerDataFile(filename, type));
    enqueue(jobs);
}

void Phonetizer::enqueue(PhonetizerDataFile dataFile)
{
    enqueue(QList<PhonetizerDataFile>{dataFile});
}

void Phonetizer::enqueue(QList<PhonetizerDataFile> dataFiles)
{
    QSet<QString> names;
    for (const PhonetizerDataFile& job : qAsConst(dataFiles))
        names.insert(job.fileName);

    // Matching is by file name alone, so an unload replaces a waiting load. With A, B waiting,
    // enqueuing A leaves B, A.
    QMutexLocker locker(&d->mutex);
    // A newer request replaces an older one for the same file.
    for (auto it = d->queue.begin(); it != d->queue.end();) {
        if (names.contains(it->fileName))
            it = d->queue.erase(it);
        else
            ++it;
    }
    d->queue.append(dataFiles);
    const bool start = !d->isBusy() && !d->queue.isEmpty();
    locker.unlock();
    d->queueChanged();
    // In the object's own thread this runs at once, otherwise from its event loop.
    if (start)
        QMetaObject::invokeMethod(this, [this] { _q_phonetize(); }, Qt::AutoConnection);
}

void Phonetizer::dequeue(QString filename)
{
    QMutexLocker locker(&d->mutex);
    for (auto it = d->queue.begin(); it != d->queue.end();) {
        if (it->fileName == filename)
            it = d->queue.erase(it);
        else
            ++it;
    }
    locker.unlock();
    d->queueChanged();
}

void Phonetizer::_q_phonetize()
{
    // Checked when the call runs, so a disable() made after enqueue() still holds the job back.
    if (isEnabled())
        d->phonetize();
}

void Phonetizer::_q_abortProcessing()
{
    d->abortProcessing();
}
