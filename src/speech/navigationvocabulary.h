#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluplatformtypes.h"

#include <QObject>
#include <QString>

#include <memory>

class NavigationVocabularyPrivate;

/// \file
/// The speech server's navigation vocabularies and one-shot filter.
/// \ingroup kov_speech

/// Sends navigation data files and one-shot filter requests to the speech server, one at a time.
/// Files may be queued from any thread; sending and results run in the thread that owns the object.
///
/// A file the server reported loaded and that is unchanged is skipped. A request the server
/// refuses is retried after a growing pause (1 s doubling up to 60 s).
/// Created and owned by the recognizer.
/// \ingroup kov_speech
class KOVSPEECH_EXPORT NavigationVocabulary final : public QObject
{
    Q_OBJECT
    /// Why the last failure happened, in words, naming the files: set, and errorStringChanged()
    /// emitted, before error() reports it; empty before the first failure, and kept until the next
    /// one. Read it in the vocabulary's thread.
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)

public:
    /// What error() reports.
    enum Error {
        LoadFailed = 0, ///< The server refused to start loading a file or filter (at once, or still after three retries).
        NotLoaded = 1 ///< The server answered that it did not load a file; the file was dropped and its words are not heard.
    };
    Q_ENUM(Error)

    /// An enabled vocabulary with an empty queue, following the speech service (created on first
    /// use in this thread).
    NavigationVocabulary();
    /// Deletes the vocabulary; a request in flight is not aborted.
    ~NavigationVocabulary() override;

    /// Queues one navigation data file.
    void add(const QString& filePath, NavigationVocabularyType type, FileType fileType, UpdateAction action);
    /// Queues a request that sends the one-shot filter stored in the speech service.
    void setNavigationOneShotFilter();
    /// Asks the server to abort the request in flight; true when the request went out.
    ///
    /// False when nothing is in flight; the aborted request waits in the queue again, and the
    /// confirmation comes with aborted().
    bool tryToAbort();

    /// Whether requests are sent.
    bool isEnabled() const;
    /// Whether a request is in flight.
    bool isActive() const;
    /// Whether no request waits; the request in flight does not count.
    bool isEmpty() const;
    /// Why the last failure happened (the property `errorString`).
    QString errorString() const;

public Q_SLOTS:
    /// Lets requests be sent; emits enabledChanged() when it changes.
    void enable();
    /// Stops sending further requests; emits enabledChanged() when it changes.
    void disable();

Q_SIGNALS:
    /// isEnabled() changed.
    void enabledChanged();
    /// isActive() changed.
    void activeChanged();
    /// A request failed to start, or was still refused after three retries, or the server did not
    /// load a file (see Error); errorString() says which.
    void error(NavigationVocabulary::Error error);
    /// The queue has run empty after a result (also after an aborted or refused request, which waits in the queue again).
    void finished();
    /// An abort of the navigation load, or a general abort, was confirmed; true when it succeeded.
    void aborted(bool success);
    /// errorString() changed: error() reports a failure next.
    void errorStringChanged();

private Q_SLOTS:
    void _q_load();
    void _q_abortLoading();

private:
    Q_DISABLE_COPY(NavigationVocabulary)
    friend class NavigationVocabularyPrivate;
    std::unique_ptr<NavigationVocabularyPrivate> const d;
};
