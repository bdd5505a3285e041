#pragma once

#include "speech/kovspeech_export.h"
#include "speech/prompter/prompterstrategy.h"

#include <QObject>

class PrompterBackend;

// What every playing strategy keeps and does; the onboard and off-board strategies implement it.
class KOVSPEECH_AUTOTEST_EXPORT PrompterStrategyPrivate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PrompterStrategy::State state READ strategyState WRITE setState)

public:
    explicit PrompterStrategyPrivate(PrompterBackend* backend);
    ~PrompterStrategyPrivate() override;

    virtual void initialize() = 0;
    virtual void play(const PromptData& prompt, PromptContext context) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void setPosition(int position) = 0;

    PrompterStrategy::State strategyState() const { return state; }
    void setState(const PrompterStrategy::State& newState);

    PrompterStrategy* q = nullptr;
    // The private object behind a public one: how back ends and tests reach it.
    static PrompterStrategyPrivate* get(const PrompterStrategy* object) { return object->d.get(); }
    PrompterStrategy::State state = PrompterStrategy::Initializing;
    PrompterBackend* backend = nullptr;
    Prompter::Progress progress;
    int position = 0;
    // How the prompt ended, read by the prompter when finished() comes: cut short (stopped, or
    // never started), or failed by the server.
    bool endedEarly = false;
    bool failed = false;
};
