#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompter.h"

#include <QObject>

#include <memory>

class OffboardSynthesizerInterface;
class PrompterBackend;
class PrompterStrategyPrivate;

/// \file
/// The player of one prompt for the prompter, on board or off board.
/// \ingroup kov_speech

/// Plays one prompt for the prompter: on the speech server (onboard) or chunk by chunk from the
/// host's off-board synthesiser. The prompter creates one per prompt and deletes it when the
/// prompt has ended.
/// Lives in the prompter's thread.
/// \ingroup kov_speech
class KOVSPEECH_EXPORT PrompterStrategy : public QObject
{
    Q_OBJECT

public:
    /// The strategy's state.
    enum State {
        Initializing = 0, ///< Created; the prompt has not started.
        Playing = 1, ///< The prompt plays.
        Paused = 2, ///< The prompt is paused.
        Finished = 3 ///< The prompt has ended (off-board strategy; the onboard one ends with finished() alone).
    };
    Q_ENUM(State)

    /// A strategy for an off-board (`offboard` true) or onboard prompt. Neither pointer is owned.
    ///
    /// The off-board strategy needs both (without them a prompt ends at once, logged as critical);
    /// the onboard one uses the back end only.
    PrompterStrategy(bool offboard, OffboardSynthesizerInterface* synthesizer, PrompterBackend* backend);
    /// Deletes the strategy; the prompt is not stopped.
    ~PrompterStrategy() override;

    /// Prepares the strategy; initialized() follows when it is ready to play.
    void initialize();
    /// Plays the prompt (after initialized()).
    ///
    /// Onboard: hands text, mode, context and the delete flag to the back end and plays it.
    /// Off board: has the synthesiser split and synthesise the prompt and plays each chunk's file
    /// as it is ready, in order (a chunk whose file fails is played once more from its text).
    void play(const PromptData& prompt, PromptContext context);
    /// Pauses the prompt.
    void pause();
    /// Resumes the prompt.
    void resume();
    /// Ends the prompt; finished() follows.
    void stop();
    /// Jumps to sentence (off board: chunk) `position`, from 0.
    void setPosition(int position);

    /// The current state.
    State state() const;
    /// The progress of the prompt (off board: chunks).
    Prompter::Progress progress() const;
    /// The sentence (off board: chunk) to go on from.
    int position() const;

Q_SIGNALS:
    /// state() changed.
    void stateChanged();
    /// progress() changed.
    void progressChanged();
    /// position() changed.
    void positionChanged();
    /// The strategy is ready for play().
    void initialized();
    /// The prompt has ended (played to its end, stopped or failed); once.
    void finished();

private:
    friend class PrompterStrategyPrivate;
    Q_DISABLE_COPY(PrompterStrategy)
    std::unique_ptr<PrompterStrategyPrivate> const d;
};

/// Writes "PrompterStrategy::State { " and the enumerator's name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, PrompterStrategy::State state);
