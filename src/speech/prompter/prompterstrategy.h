#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompter.h"

#include <QObject>

#include <memory>

class OffboardSynthesizerInterface;
class PrompterBackend;
class PrompterStrategyPrivate;

// Plays one prompt for the prompter: on the speech server (onboard) or chunk by chunk from the
// host's off-board synthesiser. The prompter creates one per prompt and deletes it when the
// prompt has ended.
// Lives in the prompter's thread.
class KOVSPEECH_EXPORT PrompterStrategy : public QObject
{
    Q_OBJECT

public:
    enum State { Initializing = 0, Playing = 1, Paused = 2, Finished = 3 };
    Q_ENUM(State)

    // Neither pointer is owned.
    PrompterStrategy(bool offboard, OffboardSynthesizerInterface* synthesizer, PrompterBackend* backend);
    ~PrompterStrategy() override;

    void initialize();
    void play(const PromptData& prompt, PromptContext context);
    void pause();
    void resume();
    void stop();
    void setPosition(int position);

    State state() const;
    Prompter::Progress progress() const;
    int position() const;

Q_SIGNALS:
    void stateChanged();
    void progressChanged();
    void positionChanged();
    void initialized();
    void finished();

private:
    friend class PrompterStrategyPrivate;
    Q_DISABLE_COPY(PrompterStrategy)
    std::unique_ptr<PrompterStrategyPrivate> const d;
};

KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, PrompterStrategy::State state);
