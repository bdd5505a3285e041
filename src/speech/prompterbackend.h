#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompter.h"

#include <QObject>

#include <memory>

class PrompterBackendPrivate;

// The one player of prompts on the speech server: plays a single text, prompt-file or audio-file
// prompt at a time, tracks the sentence being spoken, pauses, resumes, jumps and aborts, and
// reports how each prompt ended. The prompter owns one; its strategies drive it.
// Lives in the prompter's thread (the host's event loop).
class KOVSPEECH_EXPORT PrompterBackend : public QObject
{
    Q_OBJECT

public:
    // There is no 3: the prompter's Aborting has no counterpart here.
    enum State { Initializing = 0, Idle = 1, Playing = 2, Paused = 4, UnknownState = 5 };
    Q_ENUM(State)

    PrompterBackend();
    ~PrompterBackend() override;

    void initialize();
    void play();
    void pause();
    void resume();
    void stop();

    void setLanguage(Language language);
    void setProgress(const Prompter::Progress& progress);
    void setPosition(int position);
    void setText(const QString& text);
    void setMode(PromptMode mode);
    void setContext(PromptContext context);
    // Remove the audio file named by the text once the prompt has ended (audio prompts only).
    void setIsDeleteNeeded(bool isDeleteNeeded);

    Language language() const;
    const QList<Language>& availableLanguages() const;
    Prompter::Progress progress() const;
    int position() const;
    QString text() const;
    PromptMode mode() const;
    PromptContext context() const;
    State state() const;

Q_SIGNALS:
    void error(Prompter::Error error);
    void paused();
    void resumed();
    void aborted();
    void stateChanged();
    void languageChanged();
    void availableLanguagesChanged();
    void progressChanged();
    void positionChanged();
    void textChanged();
    void modeChanged();
    void contextChanged();
    // How the prompt ended: `aborted` after a confirmed abort, `failed` when the server reported
    // anything but success.
    void promptFinished(bool aborted, bool failed);

private:
    friend class PrompterBackendPrivate;
    Q_DISABLE_COPY(PrompterBackend)
    std::unique_ptr<PrompterBackendPrivate> const d;
};

KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, PrompterBackend::State state);
