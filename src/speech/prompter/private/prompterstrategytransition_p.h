#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompter/prompterstrategy.h"

#include <QSignalTransition>

class PrompterPrivate;
class QAbstractState;

// The transition that follows the state of a prompter's current strategy.

// Fires on the prompter's strategyStateChanged() when the prompter's current strategy has reached
// the state given at construction.
// Owned by the prompter state that it leaves; lives in the prompter's thread.
class KOVSPEECH_AUTOTEST_EXPORT PrompterStrategyTransition : public QSignalTransition
{
public:
    // A transition on the prompter's strategyStateChanged() for `state`; the prompter is not
    // owned and must outlive the transition.
    PrompterStrategyTransition(PrompterPrivate* prompter, PrompterStrategy::State state);
    // A new transition to `target`; the caller adds it to the source state, which then owns it.
    static PrompterStrategyTransition* create(QAbstractState* target, PrompterPrivate* prompter,
                                              PrompterStrategy::State state);

protected:
    // True on the signal when the current strategy's state equals the one given; false, with a
    // warning, while the prompter has no strategy.
    bool eventTest(QEvent* event) override;

private:
    PrompterPrivate* m_prompter;
    PrompterStrategy::State m_state;
};
