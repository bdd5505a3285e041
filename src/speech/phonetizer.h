#pragma once

#include "speech/kovspeech_export.h"
#include "speech/phonetizerdatafile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class PhonetizerPrivate;

/// \file
/// The phonetizer of address books, media libraries and playlists.
/// \ingroup kov_speech

/// Has the speech server phonetize, load or unload address books, media libraries and playlist
/// vocabularies, one file at a time from a queue. Files may be queued and the queue queried from
/// any thread; requests and results run in the thread that owns the object.
///
/// A file whose content the server holds already (same checksum, loaded by this connection) is
/// skipped; one the server phonetized before is only loaded. A failed job is tried once more as a
/// full update; an aborted one waits in the queue again. Nothing is sent while the phonetizer is
/// disabled (it starts disabled) or the speech service is busy; a refused request is retried
/// after a growing pause (1 s doubling up to 60 s).
/// Created and owned by its user (the host); it uses the process's speech service, created on
/// first use in the calling thread.
/// \ingroup kov_speech
class KOVSPEECH_EXPORT Phonetizer : public QObject
{
    Q_OBJECT
    /// Why the last failure happened, in words: set, and errorStringChanged() emitted, before
    /// error() reports it; empty before the first failure, and kept until the next one. Read it in
    /// the phonetizer's thread.
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)

public:
    /// What error() reports.
    enum Error {
        RequestRefused = 0, ///< The server refused to start a request; the job was dropped.
        PhonetizationFailed = 1, ///< The server failed a job, also when it was tried once more as a full update (an unload is not tried again); the job was dropped and its file's words are not heard.
        AbortFailed = 2 ///< The server refused or failed the abort of the running job; the job goes on.
    };
    Q_ENUM(Error)

    /// A disabled phonetizer with an empty queue.
    explicit Phonetizer(QObject* parent = nullptr);
    /// Deletes the phonetizer; a request with the server is not aborted.
    ~Phonetizer() override;

    /// Whether jobs are sent (see enable()).
    bool isEnabled() const;
    /// Whether a request is with the server.
    bool isActive() const;
    /// Whether no job waits; the running job does not count.
    bool isEmpty() const;
    /// Whether a waiting job (not the running one) concerns the media library.
    bool isMediaPhonetizationQueued() const;
    /// Why the last failure happened (the property `errorString`).
    QString errorString() const;

public Q_SLOTS:
    /// Lets jobs be sent, starting with the next waiting one; emits enabledChanged() when it changes.
    void enable();
    /// Stops sending further jobs (a running one goes on); emits enabledChanged() when it changes.
    void disable();
    /// Queues one file.
    void enqueue(QString filename, PhonetizerFileType type);
    /// Queues the files (each once) in the given order.
    void enqueue(QStringList filenames, PhonetizerFileType type);
    /// Queues one job.
    void enqueue(PhonetizerDataFile dataFile);
    /// Queues the jobs at the end of the queue; a waiting job for the same file is dropped (the
    /// newer request replaces it). Safe from any thread; the sending runs in the object's thread.
    void enqueue(QList<PhonetizerDataFile> dataFiles);
    /// Drops the waiting jobs of that file (not a running one).
    void dequeue(QString filename);

Q_SIGNALS:
    /// isEnabled() changed.
    void enabledChanged();
    /// isActive() changed.
    void activeChanged();
    /// A request failed to start (the next job follows after a pause), a job failed, or an abort
    /// was refused (see Error); errorString() says which file and why.
    void error(Phonetizer::Error error);
    /// A server result left the queue empty.
    void finished();
    /// errorString() changed: error() reports a failure next.
    void errorStringChanged();

private Q_SLOTS:
    void _q_phonetize();
    void _q_abortProcessing();

private:
    Q_DISABLE_COPY(Phonetizer)
    friend class PhonetizerPrivate;
    std::unique_ptr<PhonetizerPrivate> const d;
};
