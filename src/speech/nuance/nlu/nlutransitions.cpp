/*
 * Lets a QStateMachine react to the speech service. Each transition is bound to one signal of the
 * service singleton; its eventTest() has QSignalTransition check the event first and then compares
 * with the value fixed at construction. The first two ask the service for its current state or
 * flags, while the last reads the signal's own argument.
 */
#include "speech/nuance/nlu/private/nlutransitions_p.h"

#include "speech/private/transitionto_p.h"

#include <QState>
#include <QStateMachine>

NluStateTransition::NluStateTransition(const NluServiceManager::State& value)
    : QSignalTransition(NluServiceManager::instance(), &NluServiceManager::stateChanged)
    , m_value(value)
{
}

QAbstractTransition* NluStateTransition::create(QState* target, const NluServiceManager::State& value)
{
    return Kov::transitionTo<NluStateTransition>(target, value);
}

bool NluStateTransition::eventTest(QEvent* event)
{
    if (!QSignalTransition::eventTest(event))
        return false;
    // The state is read when the event is tested, not when the signal was emitted, so a state
    // already left by then does not match.
    return NluServiceManager::instance()->state() == m_value;
}

BusyStateTransition::BusyStateTransition(const NluServiceManager::ActivityFlag& value)
    : QSignalTransition(NluServiceManager::instance(), &NluServiceManager::activityFlagsChanged)
    , m_value(value)
{
}

QAbstractTransition* BusyStateTransition::create(QState* target, const NluServiceManager::ActivityFlag& value)
{
    return Kov::transitionTo<BusyStateTransition>(target, value);
}

bool BusyStateTransition::eventTest(QEvent* event)
{
    if (!QSignalTransition::eventTest(event))
        return false;
    const uint flags = NluServiceManager::instance()->activityFlags();
    const uint value = uint(m_value);
    // Flags 6 contain value 2, flags 4 do not. Value 0 passes this test whatever the flags and is
    // settled below.
    if ((flags & value) != value)
        return false;
    if ((flags & value) != 0)
        return true;
    // Only Idle gets here: it waits for no flag at all.
    return flags == 0;
}

RecognitionStateTransition::RecognitionStateTransition(const NluState& value)
    : QSignalTransition(NluServiceManager::instance(), &NluServiceManager::recognitionStateChanged)
    , m_value(value)
{
}

QAbstractTransition* RecognitionStateTransition::create(QState* target, const NluState& value)
{
    return Kov::transitionTo<RecognitionStateTransition>(target, value);
}

bool RecognitionStateTransition::eventTest(QEvent* event)
{
    if (!QSignalTransition::eventTest(event))
        return false;
    // The base test has accepted the event, so it is a SignalEvent and the cast holds.
    const QStateMachine::SignalEvent* signalEvent = static_cast<QStateMachine::SignalEvent*>(event);
    if (signalEvent->arguments().isEmpty())
        return false;
    return signalEvent->arguments().at(0).value<NluState>() == m_value;
}
