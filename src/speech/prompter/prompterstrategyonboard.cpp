#include "speech/prompter/private/prompterstrategyonboard_p.h"

#include "speech/prompter/prompterbackendtransition.h"
#include "speech/prompterbackend.h"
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

    initializing->addTransition(this, &PrompterStrategyOnboardPrivate::playingStarted, playing);
    if (backend) {
        initializing->addTransition(backend, &PrompterBackend::error, done);

        playing->addTransition(PrompterBackendTransition::create(paused, backend, PrompterBackend::Paused));
        playing->addTransition(PrompterBackendTransition::create(done, backend, PrompterBackend::Idle));
        playing->addTransition(backend, &PrompterBackend::error, done);

        paused->addTransition(PrompterBackendTransition::create(playing, backend, PrompterBackend::Playing));
        paused->addTransition(PrompterBackendTransition::create(done, backend, PrompterBackend::Idle));
        paused->addTransition(backend, &PrompterBackend::error, done);
    }

    machine.setInitialState(initializing);
}

void PrompterStrategyOnboardPrivate::initialize()
{
    initializeStateMachine();
    connect(&machine, &QStateMachine::started, q, &PrompterStrategy::initialized);
    connect(&machine, &QStateMachine::finished, q, &PrompterStrategy::finished);
    machine.start();
}

void PrompterStrategyOnboardPrivate::play(const PromptData& prompt, PromptContext context)
{
    if (!machine.isRunning()) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Called, but state machine not yet running";
        return;
    }
    if (!backend) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "No prompter backend, cannot play";
        return;
    }
    backend->setText(prompt.text);
    backend->setMode(prompt.mode);
    backend->setContext(context);
    backend->setIsDeleteNeeded(prompt.isDeleteNeeded);
    backend->play();
    Q_EMIT playingStarted();
}

void PrompterStrategyOnboardPrivate::pause()
{
    if (backend)
        backend->pause();
}

void PrompterStrategyOnboardPrivate::resume()
{
    if (backend)
        backend->resume();
}

void PrompterStrategyOnboardPrivate::stop()
{
    if (backend)
        backend->stop();
}

void PrompterStrategyOnboardPrivate::setPosition(int newPosition)
{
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
