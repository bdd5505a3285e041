#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompter.h"

#include <QObject>

#include <memory>

class PrompterBackendPrivate;

/// \file
/// The player of prompts on the speech server.
/// \ingroup kov_speech

/// The one player of prompts on the speech server: plays a single text, prompt-file or audio-file
/// prompt at a time, tracks the sentence being spoken, pauses, resumes, jumps and aborts, and
/// reports how each prompt ended. The prompter owns one; its strategies drive it.
/// Lives in the prompter's thread (the host's event loop); its signals come from there.
/// \ingroup kov_speech
class KOVSPEECH_EXPORT PrompterBackend : public QObject
{
    Q_OBJECT

public:
    /// The back end's state, derived from the speech service.
    ///
    /// There is no 3: the prompter's Aborting has no counterpart here.
    enum State {
        Initializing = 0, ///< The speech service is not available (connecting, changing a language).
        Idle = 1, ///< Ready to play.
        Playing = 2, ///< A prompt plays; kept until its end is reported.
        Paused = 4, ///< The prompt is paused.
        UnknownState = 5 ///< Never entered.
    };
    Q_ENUM(State)

    /// Creates the back end and runs initialize(), which asks the speech service to connect when it
    /// is not connected yet.
    PrompterBackend();
    /// Stops following the speech service; a playing prompt is not aborted.
    ~PrompterBackend() override;

    /// Follows the speech service (its state, languages, prompt progress and ends); the
    /// constructor runs it, and it is not meant to run again.
    void initialize();
    /// Plays the set text in the set mode and context from its first sentence;
    /// error(PlayFailed) when the speech service refuses.
    void play();
    /// Pauses the playing prompt and emits paused() when the server accepts.
    void pause();
    /// Resumes from position(), and emits resumed() when the server accepts and the prompt was
    /// paused; nothing unless a prompt plays or is paused.
    void resume();
    /// Aborts the playing or paused prompt; its end comes with promptFinished(aborted true).
    /// error(StopFailed) when the server refuses the abort or reports it failed; nothing when no
    /// prompt plays or an abort is already asked for.
    void stop();

    /// Asks the speech service for the prompter language; languageChanged() when it has changed,
    /// error(LanguageChangeFailed) when refused.
    void setLanguage(Language language);
    /// Sets the progress (and moves position() to its current sentence); emits progressChanged() when it changes.
    void setProgress(const Prompter::Progress& progress);
    /// Sets the sentence to go on from, kept within the prompt's sentences; while playing it jumps
    /// there at once, while paused on resume.
    void setPosition(int position);
    /// Sets the prompt's text (an audio prompt: the file's path); emits textChanged() when it changes.
    void setText(const QString& text);
    /// Sets the prompt's mode; emits modeChanged() when it changes.
    void setMode(PromptMode mode);
    /// Sets the prompt's context; emits contextChanged() when it changes.
    void setContext(PromptContext context);
    /// Remove the audio file named by the text once the prompt has ended (audio prompts only).
    ///
    /// A file that cannot be removed is logged as a warning.
    void setIsDeleteNeeded(bool isDeleteNeeded);

    /// The prompter language, as the speech server has it.
    Language language() const;
    /// The prompter languages installed, as known when the back end was created.
    const QList<Language>& availableLanguages() const;
    /// The progress of the playing prompt, as the server reports it (sentences from 0).
    Prompter::Progress progress() const;
    /// The sentence to go on from.
    int position() const;
    /// The prompt's text.
    QString text() const;
    /// The prompt's mode.
    PromptMode mode() const;
    /// The prompt's context.
    PromptContext context() const;
    /// The current state.
    State state() const;

Q_SIGNALS:
    /// A request was refused or failed: PlayFailed, StopFailed or LanguageChangeFailed.
    void error(Prompter::Error error);
    /// The server accepted a pause.
    void paused();
    /// The server accepted a resume of a paused prompt.
    void resumed();
    /// The speech service confirmed an abort that ends prompts (the prompt's own, a prompter
    /// language change's or a general abort).
    void aborted();
    /// state() changed.
    void stateChanged();
    /// language() changed.
    void languageChanged();
    /// availableLanguages() changed.
    void availableLanguagesChanged();
    /// progress() changed.
    void progressChanged();
    /// position() changed.
    void positionChanged();
    /// text() changed.
    void textChanged();
    /// mode() changed.
    void modeChanged();
    /// context() changed.
    void contextChanged();
    /// How the prompt ended: `aborted` after a confirmed abort, `failed` when the server reported
    /// anything but success.
    ///
    /// Once per prompt, after the server's result (and, for a stop(), its abort's confirmation);
    /// a listener may hand over the next prompt from it.
    void promptFinished(bool aborted, bool failed);

private:
    friend class PrompterBackendPrivate;
    Q_DISABLE_COPY(PrompterBackend)
    std::unique_ptr<PrompterBackendPrivate> const d;
};

/// Writes "PrompterBackend::State { " and the enumerator's name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, PrompterBackend::State state);
