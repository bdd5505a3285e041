/*
 * Keeps the current phonetizer and a count of its reads behind one mutex, so getter, setter and
 * counter can run in different threads.
 */
#include "services/speechmanager.h"

#include "speech/phonetizer.h"

#include <QMutex>
#include <QPointer>

class SpeechManagerPrivate
{
public:
    mutable QMutex mutex;
    QPointer<Phonetizer> phonetizer;
    // Mutable, like the mutex, because the const getter counts its own calls, null answers
    // included.
    mutable int reads = 0;
};

SpeechManager::SpeechManager(QObject* parent)
    : QObject(parent)
    , d(new SpeechManagerPrivate)
{
}

SpeechManager::~SpeechManager() = default;

Phonetizer* SpeechManager::phonetizer() const
{
    QMutexLocker locker(&d->mutex);
    ++d->reads;
    return d->phonetizer.data();
}

void SpeechManager::setPhonetizer(Phonetizer* phonetizer)
{
    QMutexLocker locker(&d->mutex);
    d->phonetizer = phonetizer;
}

int SpeechManager::phonetizerReads() const
{
    QMutexLocker locker(&d->mutex);
    return d->reads;
}
