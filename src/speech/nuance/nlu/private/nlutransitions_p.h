#pragma once

// Transitions that let a state machine follow the speech service: its state, its activity flags
// and the server's signal state during a recognition. Each is bound to the service's signal and
// tests the value fixed at construction.

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

#include <QSignalTransition>

class QState;

// Fires on the speech service's stateChanged() when the service has reached the given state.
// Owned by the state that it leaves; lives in the service's thread.
class KOVSPEECH_AUTOTEST_EXPORT NluStateTransition : public QSignalTransition
{
public:
    // A transition on NluServiceManager::instance()'s stateChanged() (creating the service if
    // need be) for the state `value`; without a target until one is set.
    explicit NluStateTransition(const NluServiceManager::State& value);
    // A new transition to `target`; the caller adds it to the source state, which then owns it.
    static QAbstractTransition* create(QState* target, const NluServiceManager::State& value);

protected:
    // True on the service's signal when its state equals the value exactly.
    bool eventTest(QEvent* event) override;

private:
    NluServiceManager::State m_value;
};

// Fires on the speech service's activityFlagsChanged() once the given activity flags are all set
// (Idle: once no flag is set).
// Owned by the state that it leaves; lives in the service's thread.
class KOVSPEECH_AUTOTEST_EXPORT BusyStateTransition : public QSignalTransition
{
public:
    // A transition on NluServiceManager::instance()'s activityFlagsChanged() for the flags `value`.
    explicit BusyStateTransition(const NluServiceManager::ActivityFlag& value);
    // A new transition to `target`; the caller adds it to the source state, which then owns it.
    static QAbstractTransition* create(QState* target, const NluServiceManager::ActivityFlag& value);

protected:
    // True on the service's signal when all the value's flags are set (Idle: when none is).
    bool eventTest(QEvent* event) override;

private:
    NluServiceManager::ActivityFlag m_value;
};

// Fires on the speech service's recognitionStateChanged() with the given signal state.
// Owned by the state that it leaves; lives in the service's thread.
class KOVSPEECH_AUTOTEST_EXPORT RecognitionStateTransition : public QSignalTransition
{
public:
    // A transition on NluServiceManager::instance()'s recognitionStateChanged() for the signal state `value`.
    explicit RecognitionStateTransition(const NluState& value);
    // A new transition to `target`; the caller adds it to the source state, which then owns it.
    static QAbstractTransition* create(QState* target, const NluState& value);

protected:
    // True when the signal's argument equals the value.
    bool eventTest(QEvent* event) override;

private:
    NluState m_value;
};
