#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompterbackend.h"

#include <QPointer>
#include <QSignalTransition>

class QAbstractState;

// Fires on a back end's stateChanged() when that back end has reached the state given at
// construction.
// Owned by the prompter state that it leaves; lives in the prompter's thread.
class KOVSPEECH_EXPORT PrompterBackendTransition : public QSignalTransition
{
public:
    PrompterBackendTransition(PrompterBackend* backend, PrompterBackend::State state);
    static PrompterBackendTransition* create(QAbstractState* target, PrompterBackend* backend,
                                             PrompterBackend::State state);

protected:
    bool eventTest(QEvent* event) override;

private:
    QPointer<PrompterBackend> m_backend;
    PrompterBackend::State m_state;
};
