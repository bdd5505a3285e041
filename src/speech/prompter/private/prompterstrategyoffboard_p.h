#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompter/private/prompterstrategy_p.h"

#include <QPointer>
#include <QStringList>
#include <QVector>

class OffboardSynthesizerInterface;

// Plays an off-board prompt: has the host's synthesiser split and synthesise it, plays each
// chunk's WAV file in order through the back end, falls back to speaking a chunk's text when its
// file is not there in time or failed to play, and counts progress in chunks.
class KOVSPEECH_AUTOTEST_EXPORT PrompterStrategyOffboardPrivate : public PrompterStrategyPrivate
{
    Q_OBJECT

public:
    struct Chunk
    {
        Chunk() = default;
        explicit Chunk(const QString& text)
            : text(text)
        {
        }

        QString text;
        QString wavFilePath; // empty until the synthesiser reports it
    };

    PrompterStrategyOffboardPrivate(OffboardSynthesizerInterface* synthesizer, PrompterBackend* backend);
    ~PrompterStrategyOffboardPrivate() override;

    void initialize() override;
    void play(const PromptData& prompt, PromptContext context) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setPosition(int position) override;

    void playNextChunk();

    OffboardSynthesizerInterface* synthesizer = nullptr;
    PromptData prompt;
    PromptContext context = PromptContext_Default;
    bool chunkPlaybackStarted = false;
    bool retryWithText = false;
    QVector<Chunk> chunks;
    // A chunk ended while the back end was busy elsewhere (a language change): the next one
    // starts as soon as the back end is idle again.
    bool waitingForIdleBackend = false;

public Q_SLOTS:
    void setFinishedState();
    void setupChunks(QStringList chunks);
    void setupSynthesizedChunk(QString wavFilePath, int chunkIndex);
    void backendFinished(bool aborted, bool failed);
    void tryPlayingNextChunk();

private Q_SLOTS:
    void _q_backendStateChanged();
    // Ends the prompt as failed when the connection behind the back end is gone; true then.
    bool endAtLostConnection();
};
