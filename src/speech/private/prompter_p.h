#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompter.h"

#include <QStateMachine>

class OffboardSynthesizerInterface;
class PrompterBackend;
class PrompterStrategy;

class KOVSPEECH_AUTOTEST_EXPORT PrompterPrivate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Prompter::State state READ prompterState WRITE setState)

public:
    explicit PrompterPrivate(OffboardSynthesizerInterface* synthesizer);
    ~PrompterPrivate() override;

    void initialize();
    void play();
    void pause();
    void resume();
    void stop();
    void setPosition(int position);
    void setLanguage(Language language);

    Prompter::State prompterState() const { return state; }
    void setState(const Prompter::State& newState);

    Prompter* q = nullptr;
    // The private object behind a public one: how back ends and tests reach it.
    static PrompterPrivate* get(const Prompter* object) { return object->d.get(); }
    QStateMachine machine;
    PrompterBackend* backend = nullptr;
    OffboardSynthesizerInterface* synthesizer = nullptr;
    PrompterStrategy* strategy = nullptr;
    PromptData prompt;
    PromptContext context = PromptContext_Default;
    Prompter::State state = Prompter::Initializing;
    // What the current strategy was created for: a refused play() that stores a new prompt must
    // not change what a strategy that has not started yet will play.
    PromptData strategyPrompt;
    PromptContext strategyContext = PromptContext_Default;
    // stop() was asked while a prompt played: its end is also reported as aborted().
    bool stopRequested = false;

Q_SIGNALS:
    void strategyStateChanged();
    void strategyDestroyed();
    void strategyInitialized();
    void strategyFinished();

public Q_SLOTS:
    void backendError(Prompter::Error error);
    void destroyStrategy();
    void invalidateStrategy();
    void startPlaying();

private:
    void initializeStateMachine();
};
