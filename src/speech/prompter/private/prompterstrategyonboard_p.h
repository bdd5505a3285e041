#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompter/private/prompterstrategy_p.h"

#include <QStateMachine>

// Hands the prompt to the back end unchanged and follows the back end's state until the prompt
// has ended there.
class KOVSPEECH_AUTOTEST_EXPORT PrompterStrategyOnboardPrivate : public PrompterStrategyPrivate
{
    Q_OBJECT

public:
    explicit PrompterStrategyOnboardPrivate(PrompterBackend* backend);
    ~PrompterStrategyOnboardPrivate() override;

    void initialize() override;
    void play(const PromptData& prompt, PromptContext context) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setPosition(int position) override;

    QStateMachine machine;
    // A pause() or stop() that came before the server had the prompt playing: carried out as
    // soon as the back end plays it (a stop before play() keeps the prompt from starting).
    enum class Pending { Nothing, Pause, Stop };
    Pending pending = Pending::Nothing;
    bool played = false;     // play() gave the prompt to the back end
    bool ended = false;      // the machine has finished: the prompt is over

Q_SIGNALS:
    void playingStarted();
    void cancelled();
    // The back end failed in a way that ends the prompt (any error but a refused stop).
    void backendGaveUp();

public Q_SLOTS:
    void forwardProgressChanged();
    void forwardPositionChanged();
    void takeBackendOutcome();
    void backendFailed(Prompter::Error error);
    void carryOutPending();

private:
    void initializeStateMachine();
    bool backendPlays() const;
};
