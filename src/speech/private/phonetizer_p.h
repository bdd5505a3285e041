#pragma once

#include "speech/kovspeech_export.h"
#include "speech/phonetizer.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QMutex>
#include <QQueue>
#include <QString>

// Engine-independent part of the phonetizer; an engine back end overrides the operations.
class KOVSPEECH_AUTOTEST_EXPORT PhonetizerPrivate
{
public:
    PhonetizerPrivate() = default;
    virtual ~PhonetizerPrivate();

    virtual void initialize();
    virtual void phonetize();
    virtual void abortProcessing();
    // The queue or the enabled flag changed (from any thread): the back end updates what it
    // counts as waiting for the server.
    virtual void queueChanged() {}

    // Sets errorString (errorStringChanged() when it changed) and logs it, then emits error();
    // called without the mutex. The phonetizer may be deleted on return.
    void reportError(Phonetizer::Error error, const QString& why);

    // Whether a job is running or being started; call with the mutex held.
    bool isBusy() const { return current.isRunning() || starting; }

    Phonetizer* q = nullptr;
    // The private object behind a public one: how back ends and tests reach it.
    static PhonetizerPrivate* get(const Phonetizer* object) { return object->d.get(); }
    QAtomicInt enabled = 0;
    bool active = false; // a job is running
    QQueue<PhonetizerDataFile> queue;
    PhonetizerDataFile current;
    QByteArray checksum; // of the file of the running job
    // A job has left the queue and its request is being made.
    bool starting = false;
    // Why the last failure happened, as a sentence.
    QString errorString;
    // Guards queue, current, checksum, starting, active and errorString; not recursive.
    mutable QMutex mutex;

private:
    Q_DISABLE_COPY(PhonetizerPrivate)
};
