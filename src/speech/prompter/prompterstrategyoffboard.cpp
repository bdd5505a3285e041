#include "speech/prompter/private/prompterstrategyoffboard_p.h"

#include "speech/offboardsynthesizerinterface.h"
#include "speech/prompterbackend.h"
#include "speech/private/prompterbackend_p.h"
#include "speech/private/logging_p.h"

#include <QFile>

PrompterStrategyOffboardPrivate::PrompterStrategyOffboardPrivate(OffboardSynthesizerInterface* synthesizer,
                                                                 PrompterBackend* backend)
    : PrompterStrategyPrivate(backend)
    , synthesizer(synthesizer)
{
    if (!backend) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "No prompter backend, cannot play";
        return;
    }
    if (!synthesizer) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "No offboard synthesizer, cannot play";
        return;
    }
    connect(synthesizer, &OffboardSynthesizerInterface::splittingFinished, this,
            &PrompterStrategyOffboardPrivate::setupChunks);
    connect(synthesizer, &OffboardSynthesizerInterface::singleChunkFinished, this,
            &PrompterStrategyOffboardPrivate::setupSynthesizedChunk);
    // Queued: the next chunk starts once the back end's machine is back in Idle.
    connect(backend, &PrompterBackend::promptFinished, this, &PrompterStrategyOffboardPrivate::backendFinished,
            Qt::QueuedConnection);
    // A stop the server refused leaves the chunk playing: its end reaches backendFinished(). A
    // refused language, pause, resume or move leaves it playing too.
    connect(backend, &PrompterBackend::error, this, [this](Prompter::Error error) {
        if (!leavesPromptGoingOn(error))
            setFinishedState();
    });
    connect(backend, &PrompterBackend::stateChanged, this, &PrompterStrategyOffboardPrivate::_q_backendStateChanged);
}

PrompterStrategyOffboardPrivate::~PrompterStrategyOffboardPrivate() = default;

void PrompterStrategyOffboardPrivate::initialize()
{
    if (q)
        Q_EMIT q->initialized();
}

void PrompterStrategyOffboardPrivate::play(const PromptData& data, PromptContext promptContext)
{
    prompt.text = data.text;
    prompt.mode = data.mode;
    prompt.language = data.language;
    prompt.genre = data.genre;
    prompt.isDeleteNeeded = data.isDeleteNeeded;
    context = promptContext;

    if (!synthesizer || !backend) {
        // Nothing can be synthesised or played: the prompt ends at once.
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Cannot play an offboard prompt without synthesizer and backend";
        setState(PrompterStrategy::Playing);
        setFinishedState();
        return;
    }
    synthesizer->synthesize(data, data.isDeleteNeeded);
    setState(PrompterStrategy::Playing);
}

void PrompterStrategyOffboardPrivate::setupChunks(QStringList texts)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << texts;
    chunks.reserve(chunks.size() + texts.size());
    for (const QString& text : qAsConst(texts))
        chunks.append(Chunk(text));
    progress.total = chunks.size();
}

void PrompterStrategyOffboardPrivate::setupSynthesizedChunk(QString wavFilePath, int chunkIndex)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << chunkIndex << wavFilePath;
    if (chunkIndex < 0 || chunkIndex >= chunks.size()) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid chunk index, ignoring";
        return;
    }
    chunks[chunkIndex].wavFilePath = wavFilePath;
    // The first report of any chunk starts playback at the current position.
    if (!chunkPlaybackStarted && state != PrompterStrategy::Finished)
        playNextChunk();
}

void PrompterStrategyOffboardPrivate::playNextChunk()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "position =" << position;
    if (position >= chunks.size() || position < 0) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "invalid position";
        return;
    }
    chunkPlaybackStarted = true;
    const Chunk& chunk = chunks.at(position);
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << chunk.text << "(file:" << chunk.wavFilePath << ")";

    if (chunk.wavFilePath.isEmpty() || retryWithText) {
        backend->setText(chunk.text);
        backend->setMode(prompt.mode);
        backend->setIsDeleteNeeded(false);
    } else {
        backend->setText(chunk.wavFilePath);
        backend->setMode(AudioPrompt);
        backend->setIsDeleteNeeded(true);
    }
    backend->setContext(context);

    progress.current = position;
    backend->play();
    if (q) {
        Q_EMIT q->progressChanged();
        Q_EMIT q->positionChanged();
    }
}

void PrompterStrategyOffboardPrivate::backendFinished(bool aborted, bool failed)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << aborted << failed;
    if (state == PrompterStrategy::Finished)
        return;

    if (aborted) {
        // stop() or setPosition() has already set where to go on, also during a retry.
        retryWithText = false;
    } else if (failed && !retryWithText) {
        // Once more from the text, at the same position.
        retryWithText = true;
    } else {
        retryWithText = false;
        ++position;
    }
    tryPlayingNextChunk();
}

void PrompterStrategyOffboardPrivate::tryPlayingNextChunk()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "backend->state() =" << backend->state();
    if (backend->state() != PrompterBackend::Idle) {
        if (endAtLostConnection())
            return;
        // Picked up again when the back end returns to Idle.
        waitingForIdleBackend = true;
        return;
    }
    waitingForIdleBackend = false;
    if (position < chunks.size()) {
        playNextChunk();
    } else {
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Last chunk has been played, so aborting";
        setFinishedState();
    }
}

void PrompterStrategyOffboardPrivate::_q_backendStateChanged()
{
    if (state == PrompterStrategy::Finished)
        return;
    const PrompterBackend::State backendState = backend->state();
    if (waitingForIdleBackend && backendState == PrompterBackend::Idle)
        tryPlayingNextChunk();
    else if (backendState != PrompterBackend::Idle && backendState != PrompterBackend::Playing
             && backendState != PrompterBackend::Paused)
        endAtLostConnection(); // no chunk with the back end: none will report an end
}

bool PrompterStrategyOffboardPrivate::endAtLostConnection()
{
    // The back end returns to Idle only with a new connection: the prompt must not wait for it,
    // nor play its remaining chunks into a later connection.
    if (PrompterBackendPrivate::get(backend)->isConnected())
        return false;
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "the connection to the speech service was lost";
    failed = true;
    setFinishedState();
    return true;
}

void PrompterStrategyOffboardPrivate::setFinishedState()
{
    if (state == PrompterStrategy::Finished)
        return; // ended already; the synthesiser was told once
    waitingForIdleBackend = false;
    if (synthesizer)
        synthesizer->stopSynthesis();
    for (const Chunk& chunk : qAsConst(chunks)) {
        if (!chunk.wavFilePath.isEmpty() && !QFile::remove(chunk.wavFilePath))
            qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Could not remove unnecessary WAVE file:" << chunk.wavFilePath;
    }
    setState(PrompterStrategy::Finished);
    if (q)
        Q_EMIT q->finished();
}

void PrompterStrategyOffboardPrivate::stop()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    if (state != PrompterStrategy::Finished)
        endedEarly = true;
    // No chunk is with the back end (none handed over yet, or the next one waits for an idle
    // back end): nothing will report an end, so end now.
    if (!chunkPlaybackStarted || waitingForIdleBackend) {
        setFinishedState();
        return;
    }
    position = chunks.size();
    if (backend)
        backend->stop();
}

void PrompterStrategyOffboardPrivate::setPosition(int newPosition)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "position =" << position << ", _position =" << newPosition;
    if (newPosition < 0) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Negative position, ignoring";
        return;
    }
    if (newPosition == position || newPosition >= chunks.size())
        return;
    position = newPosition;
    if (backend)
        backend->stop();
}

void PrompterStrategyOffboardPrivate::pause()
{
    if (backend)
        backend->pause();
    setState(PrompterStrategy::Paused);
}

void PrompterStrategyOffboardPrivate::resume()
{
    if (backend)
        backend->resume();
    setState(PrompterStrategy::Playing);
}
