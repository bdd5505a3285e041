#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluplatformtypes.h"

#include <QObject>
#include <QString>

#include <memory>

struct VocabularyDataFile;
class StaticVocabularyPrivate;

/// \file
/// The speech server's static (menu) vocabularies.
/// \ingroup kov_speech

/// Keeps the speech server's static vocabularies current: the menu vocabularies generated from the
/// installed texts of the recognizer language, and any vocabulary file its owner adds. Files wait in
/// a queue and are sent one at a time. Created by the recognizer; lives in the host's event loop.
///
/// While the speech service is Preparing (after every change of the recognizer language) it
/// writes the radio genre vocabulary and the menu vocabularies of the recognizer language from
/// "staticvocab_" + ISO code + ".json" in HMI_SPEECH_DIR (default
/// "/opt/hmi/data/ro/common/speech") and loads them, the owner's manual topics last. Files the
/// server holds unchanged are skipped; a failed load is tried once more as a full update.
/// Not thread-safe: used in the recognizer's thread only. Owned by the recognizer.
/// \ingroup kov_speech
class KOVSPEECH_EXPORT StaticVocabulary final : public QObject
{
    Q_OBJECT
    /// Why the last failure happened, in words, naming the files: set, and errorStringChanged()
    /// emitted, before error() reports it; empty before the first failure, and kept until the next one.
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)

public:
    /// What error() reports.
    enum Error {
        LoadFailed = 0, ///< The server refused to start loading a batch of files.
        NotLoaded = 1 ///< The server answered that it did not load files, also when they were tried once more as a full update; they were dropped and their words are not heard.
    };
    Q_ENUM(Error)

    /// An enabled vocabulary with an empty queue, following the speech service (created on first
    /// use in this thread).
    StaticVocabulary();
    /// Deletes the vocabulary; a load in flight is not aborted.
    ~StaticVocabulary() override;

    /// Queues one vocabulary file.
    void add(const QString& filePath, StaticVocabularyType type, FileType fileType, UpdateAction action);
    /// Queues a prepared batch at the end of the queue; an empty batch is refused with a warning.
    void add(const VocabularyDataFile& file);
    /// Asks the server to abort the load in flight; true when the request went out.
    ///
    /// False when nothing is in flight; the confirmation comes with aborted().
    bool tryToAbort();

    /// Whether files are sent.
    bool isEnabled() const;
    /// Whether a file is in flight.
    bool isActive() const;
    /// Whether no file waits; the file in flight does not count.
    bool isEmpty() const;
    /// Why the last failure happened (the property `errorString`).
    QString errorString() const;

    /// Brand key that chooses brand-specific texts at the next generation.
    ///
    /// A text given per brand is taken under the member named like the brand (any case), else under "ALL".
    void setBrand(const QString& brand);

public Q_SLOTS:
    /// Lets files be sent; emits enabledChanged() when it changes.
    void enable();
    /// Stops sending further files; emits enabledChanged() when it changes.
    void disable();

Q_SIGNALS:
    /// isEnabled() changed.
    void enabledChanged();
    /// isActive() changed.
    void activeChanged();
    /// A load request was refused (while the service prepares, only once three retries have
    /// failed too), or the server did not load files (see Error); errorString() says which.
    void error(StaticVocabulary::Error error);
    /// The queue has run empty after a result, or the load in flight was aborted (it waits in the queue again).
    void finished();
    /// An abort of the static vocabulary load, or a general abort, was confirmed; true when it succeeded.
    void aborted(bool success);
    /// errorString() changed: error() reports a failure next.
    void errorStringChanged();

private Q_SLOTS:
    void _q_load();
    void _q_abortLoading();

private:
    Q_DISABLE_COPY(StaticVocabulary)
    friend class StaticVocabularyPrivate;
    std::unique_ptr<StaticVocabularyPrivate> const d;
};
