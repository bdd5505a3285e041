/*
 * Plays a prompt by handing it to the back end and following that back end's state in a small
 * state machine. initialize() builds and starts the machine; after play() it moves between playing
 * and paused as the back end does, and ends when the back end is idle again or gives up. Requests
 * that come too early wait in pending until carryOutPending() can act on them. At the end
 * takeBackendOutcome() records the result before finished() goes out.
 */
#include "speech/prompter/private/prompterstrategyonboard_p.h"

#include "speech/prompter/private/prompterbackendtransition_p.h"
#include "speech/prompterbackend.h"
#include "speech/private/prompterbackend_p.h"
#include "speech/private/logging_p.h"

#include <QFinalState>
#include <QState>

PrompterStrategyOnboardPrivate::PrompterStrategyOnboardPrivate(PrompterBackend* backend)
    : PrompterStrategyPrivate(backend)
{
    if (!backend) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "No prompter backend, strategy will not work properly!";
        return;
    }
    connect(backend, &PrompterBackend::progressChanged, this, &PrompterStrategyOnboardPrivate::forwardProgressChanged);
    connect(backend, &PrompterBackend::positionChanged, this, &PrompterStrategyOnboardPrivate::forwardPositionChanged);
    connect(backend, &PrompterBackend::error, this, &PrompterStrategyOnboardPrivate::backendFailed);
    connect(backend, &PrompterBackend::stateChanged, this, &PrompterStrategyOnboardPrivate::carryOutPending);
}

PrompterStrategyOnboardPrivate::~PrompterStrategyOnboardPrivate()
{
    qCDebug(lcKovSpeech) << "virtual PrompterStrategyOnboardPrivate::~PrompterStrategyOnboardPrivate()";
}

void PrompterStrategyOnboardPrivate::initializeStateMachine()
{
    QState* initializing = new QState(&machine);
    QState* playing = new QState(&machine);
    QState* paused = new QState(&machine);
    QFinalState* done = new QFinalState(&machine);

    initializing->assignProperty(this, "state", QVariant::fromValue(PrompterStrategy::Initializing));
    playing->assignProperty(this, "state", QVariant::fromValue(PrompterStrategy::Playing));
    paused->assignProperty(this, "state", QVariant::fromValue(PrompterStrategy::Paused));
    // Only once this machine follows the back end: a pause carried out earlier would not be seen.
    connect(playing, &QState::entered, this, &PrompterStrategyOnboardPrivate::carryOutPending);

    initializing->addTransition(this, &PrompterStrategyOnboardPrivate::playingStarted, playing);
    initializing->addTransition(this, &PrompterStrategyOnboardPrivate::cancelled, done);
    if (backend) {
        initializing->addTransition(this, &PrompterStrategyOnboardPrivate::backendGaveUp, done);

        // These transitions follow the back end, not the request: pause() sets no state here, so a
        // refused pause leaves the machine in playing. Idle means the prompt is over, because the
        // back end keeps Playing until the end is reported.
        playing->addTransition(PrompterBackendTransition::create(paused, backend, PrompterBackend::Paused));
        playing->addTransition(PrompterBackendTransition::create(done, backend, PrompterBackend::Idle));
        playing->addTransition(this, &PrompterStrategyOnboardPrivate::backendGaveUp, done);

        paused->addTransition(PrompterBackendTransition::create(playing, backend, PrompterBackend::Playing));
        paused->addTransition(PrompterBackendTransition::create(done, backend, PrompterBackend::Idle));
        paused->addTransition(this, &PrompterStrategyOnboardPrivate::backendGaveUp, done);
    }

    machine.setInitialState(initializing);
}

void PrompterStrategyOnboardPrivate::initialize()
{
    initializeStateMachine();
    connect(&machine, &QStateMachine::started, q, &PrompterStrategy::initialized);
    // Connected before the line below, as slots run in the order of their connection: endedEarly
    // and failed are settled when finished() reaches its listeners.
    connect(&machine, &QStateMachine::finished, this, &PrompterStrategyOnboardPrivate::takeBackendOutcome);
    connect(&machine, &QStateMachine::finished, q, &PrompterStrategy::finished);
    machine.start();
}

void PrompterStrategyOnboardPrivate::play(const PromptData& prompt, PromptContext context)
{
    // start() only schedules the machine, which begins to run from the event loop; a play()
    // straight after initialize() is refused, so callers wait for initialized().
    if (!machine.isRunning()) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Called, but state machine not yet running";
        return;
    }
    if (!backend) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "No prompter backend, cannot play";
        return;
    }
    // A stop() that came before the start ends the prompt here: cancelled() takes the machine from
    // initializing to done, and nothing reaches the back end.
    if (pending == Pending::Stop) {
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "stopped before it started; not played";
        pending = Pending::Nothing;
        endedEarly = true;
        Q_EMIT cancelled();
        return;
    }
    backend->setText(prompt.text);
    backend->setMode(prompt.mode);
    backend->setContext(context);
    backend->setIsDeleteNeeded(prompt.isDeleteNeeded);
    // Set before the call, so that backendFailed() already counts a PlayFailed raised during it.
    played = true;
    backend->play();
    Q_EMIT playingStarted();
}

bool PrompterStrategyOnboardPrivate::backendPlays() const
{
    return backend
           && (backend->state() == PrompterBackend::Playing || backend->state() == PrompterBackend::Paused);
}

// Runs on back end state changes and on entry to playing, as either side may get there last. After
// a pause() before play(), pending is Pause: calls return while state is still Initializing, and
// backend->pause() follows once both sides play.
void PrompterStrategyOnboardPrivate::carryOutPending()
{
    if (pending == Pending::Nothing || state != PrompterStrategy::Playing || !backendPlays())
        return;
    const Pending request = pending;
    // Cleared first, because the request below may change the back end's state and so call this
    // method again.
    pending = Pending::Nothing;
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << (request == Pending::Stop ? "stop" : "pause") << "asked before the start";
    if (request == Pending::Stop)
        backend->stop();
    else
        backend->pause();
}

void PrompterStrategyOnboardPrivate::pause()
{
    if (!backend)
        return;
    if (ended)
        return; // the prompt has ended
    if (backend->state() == PrompterBackend::Paused)
        return; // already paused: one resume() continues it
    if (!backendPlays() || state != PrompterStrategy::Playing) {
        // Not yet with the server, or this machine does not follow it yet: paused as soon as both
        // play.
        if (pending != Pending::Stop)
            pending = Pending::Pause;
        return;
    }
    backend->pause();
}

void PrompterStrategyOnboardPrivate::resume()
{
    if (pending == Pending::Pause) {
        pending = Pending::Nothing;
        // A pause that waited for the start is cancelled; one the server carried out is resumed.
        if (!backend || backend->state() != PrompterBackend::Paused)
            return;
    }
    if (backend)
        backend->resume();
}

// Unlike pause(), this needs only the back end to play, not this machine. A waiting pause is
// replaced by the stop, while pause() never replaces a waiting stop.
void PrompterStrategyOnboardPrivate::stop()
{
    if (!backend)
        return;
    if (ended)
        return; // the prompt has ended
    if (!backendPlays()) {
        // Not yet with the server: not started, or aborted as soon as it plays.
        pending = Pending::Stop;
        return;
    }
    backend->stop();
}

void PrompterStrategyOnboardPrivate::takeBackendOutcome()
{
    ended = true;
    // Read here, not from promptFinished(): the back end's own machine reaches this machine's end
    // before that signal reaches this object.
    if (played && backend) {
        const PrompterBackendPrivate* outcome = PrompterBackendPrivate::get(backend);
        // Values set earlier by play() or backendFailed() are kept. An abort outranks a failure:
        // with both outcome flags true, endedEarly becomes true and failed stays as it was.
        endedEarly = endedEarly || outcome->lastPromptAborted;
        failed = failed || (outcome->lastPromptFailed && !outcome->lastPromptAborted);
    }
}

void PrompterStrategyOnboardPrivate::backendFailed(Prompter::Error error)
{
    // The back end also serves other prompts, so an error before this strategy's own play() does
    // not mark it as failed.
    if (played && error == Prompter::PlayFailed)
        failed = true;
    // A stop the server refused leaves its prompt playing: the prompt ends when the server ends it.
    // So does a refused language, pause, resume or move.
    if (!leavesPromptGoingOn(error))
        Q_EMIT backendGaveUp();
}

void PrompterStrategyOnboardPrivate::setPosition(int newPosition)
{
    // The position is not stored here: the back end may clamp it, and forwardPositionChanged()
    // takes over the result.
    if (backend)
        backend->setPosition(newPosition);
}

void PrompterStrategyOnboardPrivate::forwardProgressChanged()
{
    progress = backend->progress();
    if (q)
        Q_EMIT q->progressChanged();
}

void PrompterStrategyOnboardPrivate::forwardPositionChanged()
{
    position = backend->position();
    if (q)
        Q_EMIT q->positionChanged();
}
