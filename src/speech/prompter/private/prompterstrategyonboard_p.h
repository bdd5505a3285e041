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

Q_SIGNALS:
    void playingStarted();

public Q_SLOTS:
    void forwardProgressChanged();
    void forwardPositionChanged();

private:
    void initializeStateMachine();
};
