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
class KOVSPEECH_EXPORT NluStateTransition : public QSignalTransition
{
public:
    explicit NluStateTransition(const NluServiceManager::State& value);
    static QAbstractTransition* create(QState* target, const NluServiceManager::State& value);

protected:
    bool eventTest(QEvent* event) override;

private:
    NluServiceManager::State m_value;
};

// Fires on the speech service's activityFlagsChanged() once the given activity flags are all set
// (Idle: once no flag is set).
// Owned by the state that it leaves; lives in the service's thread.
class KOVSPEECH_EXPORT BusyStateTransition : public QSignalTransition
{
public:
    explicit BusyStateTransition(const NluServiceManager::ActivityFlag& value);
    static QAbstractTransition* create(QState* target, const NluServiceManager::ActivityFlag& value);

protected:
    bool eventTest(QEvent* event) override;

private:
    NluServiceManager::ActivityFlag m_value;
};

// Fires on the speech service's recognitionStateChanged() with the given signal state.
// Owned by the state that it leaves; lives in the service's thread.
class KOVSPEECH_EXPORT RecognitionStateTransition : public QSignalTransition
{
public:
    explicit RecognitionStateTransition(const NluState& value);
    static QAbstractTransition* create(QState* target, const NluState& value);

protected:
    bool eventTest(QEvent* event) override;

private:
    NluState m_value;
};
