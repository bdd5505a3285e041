#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompter.h"

#include <QStateMachine>

#include <utility>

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
    // How the current prompt ended, taken from its strategy before the strategy is deleted:
    // reported as aborted() and error() once the prompter is Idle again.
    bool endedEarly = false;
    // Why the current prompt could not play; reported with error(PlayFailed) when it ends.
    QString failure;
    QString errorString;
    // The last prompt's progress and position, for the properties (read at any time, quietly).
    Prompter::Progress lastProgress;
    int lastPosition = 0;
    // How deep the prompter is inside its own signals to the host: a host may delete the
    // prompter from any of them, while a state machine of this object is still on the stack.
    int emitting = 0;

    // Emits a signal of the prompter, if it is still there.
    template <typename... Args, typename... Values>
    void notify(void (Prompter::*signal)(Args...), Values&&... values)
    {
        if (!q)
            return;
        ++emitting;
        (q->*signal)(std::forward<Values>(values)...);
        --emitting;
    }
    // Sets errorString (errorStringChanged() when it changes), logs `why` as a warning, then emits
    // error(`error`).
    void fail(Prompter::Error error, const QString& why);
    // Empties errorString as a request starts: it tells of the last request's failure only.
    void clearErrorString();

Q_SIGNALS:
    void strategyStateChanged();
    void strategyDestroyed();
    void strategyInitialized();
    void strategyFinished();

public Q_SLOTS:
    void backendError(Prompter::Error error);
    void destroyStrategy();
    void invalidateStrategy();
    void dropUnstartedPrompt();
    void startPlaying();
    void takeStrategyOutcome();
    void forwardProgress();
    void forwardPosition();

private:
    void initializeStateMachine();
};
