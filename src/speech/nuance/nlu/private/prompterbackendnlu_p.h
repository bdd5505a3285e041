#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/private/prompterbackend_p.h"

#include <QPointer>
#include <QStateMachine>

class NluServiceManager;

// The prompter back end on the speech server: forwards to the speech service and derives its
// state from the service's state and activity flags.
class KOVSPEECH_AUTOTEST_EXPORT PrompterBackendNluPrivate : public PrompterBackendPrivate
{
    Q_OBJECT
    Q_PROPERTY(PrompterBackend::State state READ backendState WRITE setState)

public:
    PrompterBackendNluPrivate();
    ~PrompterBackendNluPrivate() override;

    void initialize() override;
    void play() override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setLanguage(Language language) override;
    void setPosition(int position) override;
    bool isConnected() const override;

    PrompterBackend::State backendState() const { return state; }

    void updateProgress(int sentenceCount, int currentSentence);
    void updateLanguage(NluStatus status);
    void notifyAborted(NluStatus status, NluType kind);
    void tryEmitPromptFinished();
    void initializeStateMachine();
    void initializeAvailableLanguages();

    QStateMachine machine;
    bool promptResultReceived = false; // the service has reported the end of the prompt
    bool promptFailed = false;         // ... with a status other than OK
    bool abortRequested = false;       // the service accepted an abort of the prompt
    bool abortConfirmed = false;       // the service confirmed an abort
    Language requestedLanguage = Language_None; // asked of the server, its outcome still to come

public Q_SLOTS:
    void nluPromptFinished(NluStatus status, NluPrompterStatus result);

private:
    // Only to undo the connections at destruction without creating the service anew.
    QPointer<NluServiceManager> service;
};
