#include "speech/prompter.h"

#include "speech/offboardsynthesizerinterface.h"
#include "speech/private/prompter_p.h"
#include "speech/private/setandnotify_p.h"
#include "speech/private/speechinstances_p.h"
#include "speech/prompter/prompterbackendtransition.h"
#include "speech/prompter/prompterstrategy.h"
#include "speech/prompter/prompterstrategytransition.h"
#include "speech/prompterbackend.h"
#include "speech/private/logging_p.h"

#include <QFinalState>
#include <QMetaEnum>
#include <QPointer>
#include <QSignalTransition>
#include <QState>

#include <limits>

namespace {

// State and error values travel through state machines and queued connections.
void registerPrompterMetaTypes()
{
    qRegisterMetaType<Prompter::Error>("Prompter::Error");
    qRegisterMetaType<Prompter::State>("Prompter::State");
    qRegisterMetaType<Prompter::Progress>("Prompter::Progress");
    qRegisterMetaType<PrompterBackend::State>("PrompterBackend::State");
    qRegisterMetaType<PrompterStrategy::State>("PrompterStrategy::State");
}

// A sentence index from a position and a signed step, kept inside int.
int offsetPosition(int current, qint64 step)
{
    const qint64 target = qint64(current) + step;
    return int(qBound(qint64(std::numeric_limits<int>::min()), target, qint64(std::numeric_limits<int>::max())));
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerPrompterMetaTypes)

// ---- Prompter -----------------------------------------------------------------------------------

Prompter::Prompter(OffboardSynthesizerInterface* synthesizer)
    : QObject(nullptr)
    , d(new PrompterPrivate(synthesizer))
{
    d->q = this;
    if (!SpeechInstances::prompters().isEmpty())
        qCWarning(lcKovSpeech) << Q_FUNC_INFO
                               << "A second Prompter in this process: the speech service plays one "
                                  "prompt at a time and reports its end to every Prompter. Create one "
                                  "Prompter and share it.";
    SpeechInstances::prompters().append(this);
    d->initialize();
    SpeechInstances::updateReadiness();
}

Prompter::~Prompter()
{
    SpeechInstances::prompters().removeAll(this);
    SpeechInstances::updateReadiness();
}

Prompter::State Prompter::state() const
{
    return d->state;
}

PromptContext Prompter::context() const
{
    return d->context;
}

int Prompter::position() const
{
    if (!d->strategy) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Requested position, but there is no prompting at the moment";
        return 0;
    }
    return d->strategy->position();
}

Prompter::Progress Prompter::progress() const
{
    if (!d->strategy) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Requested progress, but there is no prompting at the moment";
        return Progress();
    }
    return d->strategy->progress();
}

Language Prompter::language() const
{
    return d->backend->language();
}

QList<Language> Prompter::availableLanguages() const
{
    return d->backend->availableLanguages();
}

void Prompter::setLanguage(Language language)
{
    d->setLanguage(language);
}

QString Prompter::text() const
{
    return d->prompt.text;
}

PromptMode Prompter::mode() const
{
    return d->prompt.mode;
}

void Prompter::setPromptData(PromptData data)
{
    const bool textChanges = d->prompt.text != data.text;
    const bool modeChanges = d->prompt.mode != data.mode;
    d->prompt = data;
    if (textChanges)
        emit textChanged();
    if (modeChanges)
        emit modeChanged();
}

void Prompter::setContext(PromptContext context)
{
    Kov::setAndNotify(d->context, context, this, &Prompter::contextChanged);
}

void Prompter::playText(QString text)
{
    play(PromptData::parse(text, d->context), d->context);
}

void Prompter::setPosition(int position)
{
    d->setPosition(position);
}

void Prompter::play()
{
    d->play();
}

void Prompter::play(PromptData data, PromptContext context)
{
    setPromptData(data);
    setContext(context);
    play();
}

void Prompter::playFromFile(QString path, PromptContext context)
{
    setPromptData(PromptData(path, FilePrompt));
    setContext(context);
    play();
}

void Prompter::pause()
{
    d->pause();
}

void Prompter::resume()
{
    d->resume();
}

void Prompter::stop()
{
    d->stop();
}

void Prompter::moveTo(Prompter::Direction direction, uint count)
{
    switch (direction) {
    case Forward:
        setPosition(offsetPosition(progress().current, qint64(count)));
        break;
    case Backward:
        setPosition(offsetPosition(progress().current, -qint64(count)));
        break;
    case ToStart:
        setPosition(0);
        break;
    case ToEnd:
        setPosition(progress().total - 1);
        break;
    }
}

QDebug operator<<(QDebug debug, const Prompter::Progress& progress)
{
    debug.nospace() << "Prompter::Progress {" << " current = " << progress.current << ", total = "
                    << progress.total << " }";
    return debug.space();
}

QDebug operator<<(QDebug debug, Prompter::Error error)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Prompter::Error { " << QMetaEnum::fromType<Prompter::Error>().valueToKey(int(error)) << " }";
    return debug;
}

QDebug operator<<(QDebug debug, Prompter::State state)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Prompter::State { " << QMetaEnum::fromType<Prompter::State>().valueToKey(int(state)) << " }";
    return debug;
}

// ---- PrompterPrivate ------------------------------------------------------------------------------

namespace {

// Leaves the prompter's Initializing at start when its back end was already idle before the
// prompter's machine ran (a prompter created while the speech service is up).
class BackendIdleAtStartTransition : public QSignalTransition
{
public:
    BackendIdleAtStartTransition(QStateMachine* machine, PrompterBackend* backend)
        : QSignalTransition(machine, SIGNAL(started()))
        , m_backend(backend)
    {
    }

protected:
    bool eventTest(QEvent* event) override
    {
        return QSignalTransition::eventTest(event) && m_backend && m_backend->state() == PrompterBackend::Idle;
    }

private:
    QPointer<PrompterBackend> m_backend;
};

} // namespace

PrompterPrivate::PrompterPrivate(OffboardSynthesizerInterface* synthesizer)
    : QObject(nullptr)
    , backend(new PrompterBackend)
    , synthesizer(synthesizer)
{
    qCDebug(lcKovSpeech) << "PrompterPrivate::PrompterPrivate(OffboardSynthesizerInterface*)";
}

PrompterPrivate::~PrompterPrivate()
{
    qCDebug(lcKovSpeech) << "virtual PrompterPrivate::~PrompterPrivate()";
    if (strategy) {
        // Gone at once: nothing may reach the machine while the prompter is being torn down.
        disconnect(strategy, nullptr, this, nullptr);
        delete strategy;
        strategy = nullptr;
    }
    delete synthesizer;
    synthesizer = nullptr;
    delete backend;
    backend = nullptr;
}

void PrompterPrivate::initialize()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    connect(backend, &PrompterBackend::error, this, &PrompterPrivate::backendError);
    connect(backend, &PrompterBackend::languageChanged, q, &Prompter::languageChanged);
    connect(backend, &PrompterBackend::availableLanguagesChanged, q, &Prompter::availableLanguagesChanged);
    initializeStateMachine();
}

void PrompterPrivate::initializeStateMachine()
{
    QState* initializing = new QState(&machine);
    QState* idle = new QState(&machine);
    QState* starting = new QState(&machine);
    QState* playing = new QState(&machine);
    QState* paused = new QState(&machine);
    QState* aborting = new QState(&machine);
    QState* unknown = new QState(&machine);

    initializing->assignProperty(this, "state", QVariant::fromValue(Prompter::Initializing));
    idle->assignProperty(this, "state", QVariant::fromValue(Prompter::Idle));
    starting->assignProperty(this, "state", QVariant::fromValue(Prompter::Playing));
    playing->assignProperty(this, "state", QVariant::fromValue(Prompter::Playing));
    paused->assignProperty(this, "state", QVariant::fromValue(Prompter::Paused));
    aborting->assignProperty(this, "state", QVariant::fromValue(Prompter::Aborting));
    unknown->assignProperty(this, "state", QVariant::fromValue(Prompter::UnknownState));

    initializing->addTransition(PrompterBackendTransition::create(idle, backend, PrompterBackend::Idle));
    QSignalTransition* idleAtStart = new BackendIdleAtStartTransition(&machine, backend);
    idleAtStart->setTargetState(idle);
    initializing->addTransition(idleAtStart);

    idle->addTransition(this, &PrompterPrivate::strategyInitialized, starting);
    idle->addTransition(PrompterBackendTransition::create(initializing, backend, PrompterBackend::Initializing));

    connect(starting, &QState::entered, this, &PrompterPrivate::startPlaying);
    starting->addTransition(playing);

    playing->addTransition(PrompterStrategyTransition::create(paused, this, PrompterStrategy::Paused));
    playing->addTransition(this, &PrompterPrivate::strategyFinished, aborting);

    paused->addTransition(PrompterStrategyTransition::create(playing, this, PrompterStrategy::Playing));
    paused->addTransition(this, &PrompterPrivate::strategyFinished, aborting);

    connect(aborting, &QState::entered, this, &PrompterPrivate::destroyStrategy);
    aborting->addTransition(this, &PrompterPrivate::strategyDestroyed, idle);

    machine.setInitialState(initializing);
    machine.start();
}

void PrompterPrivate::setState(const Prompter::State& newState)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << state << "->" << newState;
    const Prompter::State previous = state;
    if (!Kov::setAndNotify(state, newState, q, &Prompter::stateChanged))
        return;
    SpeechInstances::updateReadiness();
    if (newState == Prompter::Paused) {
        emit q->paused();
    } else if (previous == Prompter::Paused && newState == Prompter::Playing) {
        emit q->resumed();
    } else if (previous == Prompter::Aborting && newState == Prompter::Idle) {
        const bool stopped = stopRequested;
        stopRequested = false;
        if (stopped)
            emit q->aborted();
        emit q->finished();
    }
}

void PrompterPrivate::play()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    if (state != Prompter::Idle || strategy) {
        Q_EMIT q->error(Prompter::PlayFailed);
        return;
    }

    const bool offboard = prompt.mode == OffboardPrompt;
    if (offboard && !synthesizer) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "No offboard synthesizer, cannot play";
        Q_EMIT q->error(Prompter::PlayFailed);
        return;
    }

    strategyPrompt = prompt;
    strategyContext = context;
    strategy = new PrompterStrategy(offboard, synthesizer, backend);
    connect(strategy, &QObject::destroyed, this, &PrompterPrivate::invalidateStrategy, Qt::DirectConnection);
    connect(strategy, &PrompterStrategy::stateChanged, this, &PrompterPrivate::strategyStateChanged);
    connect(strategy, &PrompterStrategy::progressChanged, q, &Prompter::progressChanged);
    connect(strategy, &PrompterStrategy::positionChanged, q, &Prompter::positionChanged);
    connect(strategy, &PrompterStrategy::initialized, this, &PrompterPrivate::strategyInitialized);
    connect(strategy, &PrompterStrategy::finished, this, &PrompterPrivate::strategyFinished);
    strategy->initialize();
}

void PrompterPrivate::startPlaying()
{
    if (strategy)
        strategy->play(strategyPrompt, strategyContext);
}

void PrompterPrivate::pause()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    if (strategy)
        strategy->pause();
    else
        Q_EMIT q->error(Prompter::PauseFailed);
}

void PrompterPrivate::resume()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    if (strategy)
        strategy->resume();
    else
        Q_EMIT q->error(Prompter::ResumeFailed);
}

void PrompterPrivate::stop()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    if (strategy) {
        stopRequested = state == Prompter::Playing || state == Prompter::Paused;
        strategy->stop();
    } else {
        Q_EMIT q->error(Prompter::StopFailed);
    }
}

void PrompterPrivate::setPosition(int position)
{
    if (strategy)
        strategy->setPosition(position);
    else
        Q_EMIT q->error(Prompter::MoveFailed);
}

void PrompterPrivate::setLanguage(Language language)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << language;
    backend->setLanguage(language);
}

void PrompterPrivate::backendError(Prompter::Error error)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << error;
    switch (error) {
    case Prompter::NotInitialized:
    case Prompter::LanguageChangeFailed:
        Q_EMIT q->error(error);
        break;
    case Prompter::StopFailed:
        break;
    default:
        // A prompt the back end cannot play shows as the end of that prompt.
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "unknown errror";
        break;
    }
}

void PrompterPrivate::invalidateStrategy()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    strategy = nullptr;
    Q_EMIT strategyDestroyed();
}

void PrompterPrivate::destroyStrategy()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    if (strategy)
        strategy->deleteLater();
    else
        QMetaObject::invokeMethod(this, &PrompterPrivate::strategyDestroyed, Qt::QueuedConnection);
}
