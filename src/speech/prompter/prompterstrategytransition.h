#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompter/prompterstrategy.h"

#include <QSignalTransition>

class PrompterPrivate;
class QAbstractState;

// Fires on the prompter's strategyStateChanged() when the prompter's current strategy has reached
// the state given at construction.
// Owned by the prompter state that it leaves; lives in the prompter's thread.
class KOVSPEECH_EXPORT PrompterStrategyTransition : public QSignalTransition
{
public:
    PrompterStrategyTransition(PrompterPrivate* prompter, PrompterStrategy::State state);
    static PrompterStrategyTransition* create(QAbstractState* target, PrompterPrivate* prompter,
                                              PrompterStrategy::State state);

protected:
    bool eventTest(QEvent* event) override;

private:
    PrompterPrivate* m_prompter;
    PrompterStrategy::State m_state;
};
