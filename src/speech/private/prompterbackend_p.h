#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompterbackend.h"

#include <QList>
#include <QObject>
#include <QString>

// Whether the back end's error leaves its prompt as it was (playing or paused): a refused stop,
// pause, resume, move or language. Any other error ends the prompt.
inline bool leavesPromptGoingOn(Prompter::Error error)
{
    return error == Prompter::StopFailed || error == Prompter::LanguageChangeFailed || error == Prompter::PauseFailed
        || error == Prompter::ResumeFailed || error == Prompter::MoveFailed;
}

// Data and setters of the prompter back end; the engine back end overrides the operations, which
// do nothing here.
class KOVSPEECH_AUTOTEST_EXPORT PrompterBackendPrivate : public QObject
{
    Q_OBJECT

public:
    PrompterBackendPrivate();
    ~PrompterBackendPrivate() override;

    virtual void initialize();
    virtual void play();
    virtual void pause();
    virtual void resume();
    virtual void stop();
    virtual void setLanguage(Language language);
    virtual void setProgress(const Prompter::Progress& progress);
    virtual void setPosition(int position);
    virtual void setText(const QString& text);
    virtual void setMode(PromptMode mode);
    virtual void setContext(PromptContext context);
    // Whether the service behind the back end is connected: a back end that is not Idle while it
    // is not connected comes back only with a new connection.
    virtual bool isConnected() const { return true; }

    void setState(const PrompterBackend::State& newState);
    void setIsDeleteNeeded(bool isDeleteNeeded);

    PrompterBackend* q = nullptr;
    // The private object behind a public one: how back ends and tests reach it.
    static PrompterBackendPrivate* get(const PrompterBackend* object) { return object->d.get(); }
    Language language = Language_None;
    // The language whose change was last refused, for the error's text.
    Language refusedLanguage = Language_None;
    QList<Language> availableLanguages;
    Prompter::Progress progress;
    int position = 0; // the sentence from which a resume continues
    QString text;     // the prompt text, or the path of the audio file of an audio prompt
    PromptMode mode = TextPrompt;
    PromptContext context = PromptContext_Default;
    bool isDeleteNeeded = false;
    PrompterBackend::State state = PrompterBackend::Initializing;
    // How the last prompt ended, as promptFinished() reports it; set before that signal, so that
    // whoever the back end's own state change reaches first can read it.
    bool lastPromptAborted = false;
    bool lastPromptFailed = false;
};
