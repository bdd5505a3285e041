/*
 * Picks how a prompt is played, on the speech server or chunk by chunk through the off-board
 * synthesiser, and hides that choice behind one public object. The choice falls once, at
 * construction; from then on requests go straight to the private object, and the getters read the
 * state, progress and position it keeps. State changes travel back through the public object's
 * stateChanged(). Two signal transitions let state machines wait until a back end, or the
 * prompter's current strategy, has reached a given state.
 */
#include "speech/prompter/prompterstrategy.h"

#include "speech/private/prompter_p.h"
#include "speech/private/setandnotify_p.h"
#include "speech/private/transitionto_p.h"
#include "speech/prompter/private/prompterbackendtransition_p.h"
#include "speech/prompter/private/prompterstrategyoffboard_p.h"
#include "speech/prompter/private/prompterstrategyonboard_p.h"
#include "speech/prompter/private/prompterstrategytransition_p.h"
#include "speech/private/logging_p.h"

#include <QMetaEnum>

// ---- PrompterStrategy ---------------------------------------------------------------------------

namespace {

// The synthesiser matters only to an off-board prompt; with `offboard` false it is dropped here,
// so it may then be null.
PrompterStrategyPrivate* createStrategy(bool offboard, OffboardSynthesizerInterface* synthesizer,
                                        PrompterBackend* backend)
{
    if (offboard)
        return new PrompterStrategyOffboardPrivate(synthesizer, backend);
    return new PrompterStrategyOnboardPrivate(backend);
}

} // namespace

PrompterStrategy::PrompterStrategy(bool offboard, OffboardSynthesizerInterface* synthesizer, PrompterBackend* backend)
    : QObject(nullptr)
    , d(createStrategy(offboard, synthesizer, backend))
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << offboard;
    // Until this line q is null, so the private constructors must not change the state: setState()
    // emits through q.
    d->q = this;
}

PrompterStrategy::~PrompterStrategy()
{
    qCDebug(lcKovSpeech) << "virtual PrompterStrategy::~PrompterStrategy()";
}

void PrompterStrategy::initialize()
{
    d->initialize();
}

void PrompterStrategy::play(const PromptData& prompt, PromptContext context)
{
    d->play(prompt, context);
}

void PrompterStrategy::pause()
{
    d->pause();
}

void PrompterStrategy::resume()
{
    d->resume();
}

void PrompterStrategy::stop()
{
    d->stop();
}

void PrompterStrategy::setPosition(int position)
{
    d->setPosition(position);
}

PrompterStrategy::State PrompterStrategy::state() const
{
    return d->state;
}

Prompter::Progress PrompterStrategy::progress() const
{
    return d->progress;
}

int PrompterStrategy::position() const
{
    return d->position;
}

QDebug operator<<(QDebug debug, PrompterStrategy::State state)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "PrompterStrategy::State { "
                    << QMetaEnum::fromType<PrompterStrategy::State>().valueToKey(int(state)) << " }";
    return debug;
}

// ---- PrompterStrategyPrivate ----------------------------------------------------------------------

PrompterStrategyPrivate::PrompterStrategyPrivate(PrompterBackend* backend)
    : QObject(nullptr)
    , backend(backend)
{
}

PrompterStrategyPrivate::~PrompterStrategyPrivate() = default;

// Also the WRITE accessor of the `state` property, so a state machine can set it by property name.
// Strategies should change the state through here, since a direct write to the field would not
// tell the prompter.
void PrompterStrategyPrivate::setState(const PrompterStrategy::State& newState)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << state << "->" << newState;
    Kov::setAndNotify(state, newState, q, &PrompterStrategy::stateChanged);
}

// ---- Transitions ----------------------------------------------------------------------------------

PrompterBackendTransition::PrompterBackendTransition(PrompterBackend* backend, PrompterBackend::State state)
    : QSignalTransition(backend, &PrompterBackend::stateChanged)
    , m_backend(backend)
    , m_state(state)
{
}

PrompterBackendTransition* PrompterBackendTransition::create(QAbstractState* target, PrompterBackend* backend,
                                                             PrompterBackend::State state)
{
    return Kov::transitionTo<PrompterBackendTransition>(target, backend, state);
}

// The base test only establishes that the event is this back end's stateChanged(). The state is
// then read live, not taken from the signal, so of two transitions waiting for Idle and Playing on
// the same signal, only the one matching the present state fires.
bool PrompterBackendTransition::eventTest(QEvent* event)
{
    if (!QSignalTransition::eventTest(event))
        return false;
    // The pointer is null once the back end has been deleted.
    return m_backend && m_backend->state() == m_state;
}

PrompterStrategyTransition::PrompterStrategyTransition(PrompterPrivate* prompter, PrompterStrategy::State state)
    : QSignalTransition(prompter, &PrompterPrivate::strategyStateChanged)
    , m_prompter(prompter)
    , m_state(state)
{
}

PrompterStrategyTransition* PrompterStrategyTransition::create(QAbstractState* target, PrompterPrivate* prompter,
                                                               PrompterStrategy::State state)
{
    return Kov::transitionTo<PrompterStrategyTransition>(target, prompter, state);
}

bool PrompterStrategyTransition::eventTest(QEvent* event)
{
    // The strategy is looked up through the prompter at every test, so one transition serves each
    // successive strategy. This check must stay ahead of the dereference below.
    if (!m_prompter->strategy) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "There is currently no existing prompter strategy";
        return false;
    }
    if (!QSignalTransition::eventTest(event))
        return false;
    return m_prompter->strategy->state() == m_state;
}
