#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompterbackend.h"

#include <QPointer>
#include <QSignalTransition>

class QAbstractState;

// The transition that follows a prompter back end's state.

// Fires on a back end's stateChanged() when that back end has reached the state given at
// construction.
// Owned by the prompter state that it leaves; lives in the prompter's thread.
class KOVSPEECH_AUTOTEST_EXPORT PrompterBackendTransition : public QSignalTransition
{
public:
    // A transition on `backend`'s stateChanged() for `state`; the back end is not owned, and a
    // deleted back end never fires it.
    PrompterBackendTransition(PrompterBackend* backend, PrompterBackend::State state);
    // A new transition to `target`; the caller adds it to the source state, which then owns it.
    static PrompterBackendTransition* create(QAbstractState* target, PrompterBackend* backend,
                                             PrompterBackend::State state);

protected:
    // True on the back end's signal when its state equals the one given.
    bool eventTest(QEvent* event) override;

private:
    QPointer<PrompterBackend> m_backend;
    PrompterBackend::State m_state;
};
