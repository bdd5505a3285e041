/*
 * Plays prompts through the speech service and turns the service's signals into the prompter's
 * states and signals. The state machine alone decides the state: the service's Prompting activity
 * leads to Playing, and the back end's own paused(), resumed() and promptFinished() lead on from
 * there. A prompt's end is pieced together from the server's result and, after stop(), the abort's
 * confirmation; these come in either order, and both handlers call tryEmitPromptFinished(), which
 * waits for the missing one. A language change is asked for in setLanguage() and usually taken
 * over later, in updateLanguage(). initialize() has to run first, since it fetches the service,
 * connects its signals and starts the machine.
 */
#include "speech/nuance/nlu/private/prompterbackendnlu_p.h"

#include "speech/nuance/nlu/private/nlutransitions_p.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/private/logging_p.h"

#include <QFile>
#include <QFinalState>
#include <QSignalTransition>
#include <QState>

#include <algorithm>

namespace {

bool isOk(NluStatus status)
{
    return status == nuance_natp_FB_STATUS_OK;
}

// Abort kinds that end a prompt: everything, a prompter language change, the prompt itself.
bool isPromptAbortKind(NluType kind)
{
    return kind == nuance_natp_FB_ALL || kind == nuance_natp_FB_PROMPT_LANGUAGE_CHANGED
           || kind == nuance_natp_FB_PROMPT_PLAY;
}

} // namespace

PrompterBackendNluPrivate::PrompterBackendNluPrivate()
{
    qCDebug(lcKovSpeech) << "PrompterBackendNluPrivate::PrompterBackendNluPrivate()";
}

PrompterBackendNluPrivate::~PrompterBackendNluPrivate()
{
    // Cuts the connections while the members still exist; QObject's own destructor would do it
    // only after they are gone.
    if (service)
        QObject::disconnect(service.data(), nullptr, this, nullptr);
}

void PrompterBackendNluPrivate::initialize()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    NluServiceManager* nlu = NluServiceManager::instance();
    service = nlu;
    language = nlu->prompterLanguage();

    initializeStateMachine();
    initializeAvailableLanguages();

    connect(nlu, &NluServiceManager::prompterLanguageChanged, this, &PrompterBackendNluPrivate::updateLanguage);
    connect(nlu, &NluServiceManager::availableLanguagesChanged, this,
            &PrompterBackendNluPrivate::initializeAvailableLanguages);
    // The signal reaches all users of the service, so the refused language is matched with the one
    // asked for here. The request is forgotten and refusedLanguage set before the error goes out,
    // so that a listener finds both up to date.
    connect(nlu, &NluServiceManager::prompterLanguageRefused, this, [this](NluStatus, Language refused) {
        if (refused != requestedLanguage)
            return; // another user's request
        requestedLanguage = Language_None;
        refusedLanguage = refused;
        Q_EMIT q->error(Prompter::LanguageChangeFailed);
    });
    connect(nlu, &NluServiceManager::promptPositionChanged, this, &PrompterBackendNluPrivate::updateProgress);
    connect(nlu, &NluServiceManager::aborted, this, &PrompterBackendNluPrivate::notifyAborted);
    connect(nlu, &NluServiceManager::promptFinished, this, &PrompterBackendNluPrivate::nluPromptFinished);

    // Comes last, so that whatever the connecting sets off finds the machine built and the signals
    // connected.
    if (!nlu->isConnected())
        nlu->connectToServer();
}

void PrompterBackendNluPrivate::initializeStateMachine()
{
    QState* initializing = new QState(&machine);
    QState* idle = new QState(&machine);
    QState* playing = new QState(&machine);
    QState* paused = new QState(&machine);
    QState* unknown = new QState(&machine);

    initializing->assignProperty(this, "state", QVariant::fromValue(PrompterBackend::Initializing));
    idle->assignProperty(this, "state", QVariant::fromValue(PrompterBackend::Idle));
    playing->assignProperty(this, "state", QVariant::fromValue(PrompterBackend::Playing));
    paused->assignProperty(this, "state", QVariant::fromValue(PrompterBackend::Paused));
    unknown->assignProperty(this, "state", QVariant::fromValue(PrompterBackend::UnknownState));

    initializing->addTransition(NluStateTransition::create(idle, NluServiceManager::Available));

    idle->addTransition(BusyStateTransition::create(playing, NluServiceManager::Prompting));
    // Only Idle goes back to Initializing, on a disconnect or on a change of either language, the
    // recognizer's included; Available then leads to Idle again.
    idle->addTransition(NluStateTransition::create(initializing, NluServiceManager::Disconnecting));
    idle->addTransition(BusyStateTransition::create(initializing, NluServiceManager::PrompterLanguageChanging));
    idle->addTransition(BusyStateTransition::create(initializing, NluServiceManager::RecognizerLanguageChanging));

    // A prompt stays Playing until its end is reported, whatever the service does meanwhile.
    playing->addTransition(q, &PrompterBackend::paused, paused);
    playing->addTransition(q, &PrompterBackend::promptFinished, idle);

    paused->addTransition(q, &PrompterBackend::resumed, playing);
    paused->addTransition(q, &PrompterBackend::promptFinished, idle);

    // A service that is already initialized needs no wait for Available, so the machine begins in
    // Idle. start() only schedules the first step: `state` is written once the event loop runs.
    machine.setInitialState(NluServiceManager::instance()->isInitialized() ? idle : initializing);
    machine.start();
}

// Called at the start and again whenever the service reports a change, so the list is rebuilt from
// empty. The signal goes out even when the languages are the same as before.
void PrompterBackendNluPrivate::initializeAvailableLanguages()
{
    const QSet<Language>& languages = NluServiceManager::instance()->availablePrompterLanguages();
    availableLanguages.clear();
    for (Language available : languages)
        availableLanguages.append(available);
    // Ascending, not in the set's order, so that hosts see one order.
    std::sort(availableLanguages.begin(), availableLanguages.end());
    Q_EMIT q->availableLanguagesChanged();
}

// Success is not announced here: the state becomes Playing when the service shows its Prompting
// activity. A refused prompt is told by error(PlayFailed), and this method emits no
// promptFinished() for it.
void PrompterBackendNluPrivate::play()
{
    // Written directly, because setPosition() treats a change while Playing as a jump within the
    // prompt.
    position = 0;
    lastPromptAborted = false;
    lastPromptFailed = false;
    const NluStatus status = NluServiceManager::instance()->promptPlay(text, promptContextToNluDomain(context),
                                                                       promptModeToNluType(mode));
    if (!isOk(status))
        Q_EMIT q->error(Prompter::PlayFailed);
}

void PrompterBackendNluPrivate::pause()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    // Makes a resume without a move in between a jump of 0: paused at sentence 3, both values are
    // 3 and resume() computes 3 - 3.
    position = progress.current;
    if (isOk(NluServiceManager::instance()->promptPause()))
        Q_EMIT q->paused();
    else
        Q_EMIT q->error(Prompter::PauseFailed); // the prompt plays on
}

// Serves two callers: the owner continuing a paused prompt, and setPosition() jumping within a
// playing one. The state is noted before the service is called, because it decides which error or
// signal follows.
void PrompterBackendNluPrivate::resume()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    const PrompterBackend::State stateBefore = state;
    if (stateBefore != PrompterBackend::Playing && stateBefore != PrompterBackend::Paused)
        return;

    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "position =" << position << ", progress =" << progress;
    // The service takes a distance in sentences, not a target: from sentence 3, position 5 gives 2
    // (forwards) and position 1 gives -2 (backwards).
    const int relative = position - progress.current;
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "relative =" << relative;
    const NluStatus status = NluServiceManager::instance()->promptResume(relative);
    // A jump while playing is no resume the owner needs to hear about.
    if (!isOk(status)) {
        // The prompt stays where it was: paused, or playing its sentence.
        Q_EMIT q->error(stateBefore == PrompterBackend::Paused ? Prompter::ResumeFailed : Prompter::MoveFailed);
        return;
    }
    if (stateBefore == PrompterBackend::Paused)
        Q_EMIT q->resumed();
}

bool PrompterBackendNluPrivate::isConnected() const
{
    return service && service->isConnected();
}

void PrompterBackendNluPrivate::setPosition(int newPosition)
{
    if (newPosition == position)
        return;
    // Has to come before resume(), which works out the jump from `position`.
    PrompterBackendPrivate::setPosition(newPosition);
    // While paused the jump waits for the next resume.
    if (state == PrompterBackend::Playing)
        resume();
}

void PrompterBackendNluPrivate::stop()
{
    qCDebug(lcKovSpeech) << "virtual void PrompterBackendNluPrivate::stop()";
    if (abortRequested) {
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "prompter is already aborting; ignoring";
        return;
    }
    if (state != PrompterBackend::Playing && state != PrompterBackend::Paused)
        return;

    // The flag makes tryEmitPromptFinished() hold back the prompt's end until the confirmation
    // arrives. It is therefore set only for an abort the service accepted; after a refused one the
    // end could be held back for good.
    if (isOk(NluServiceManager::instance()->abortPromptPlay()))
        abortRequested = true;
    else
        Q_EMIT q->error(Prompter::StopFailed);
}

// Three outcomes: refused at once (error), accepted (the service reports the change or its refusal
// later), or skipped by the service, in which case there is no report to wait for and the language
// is taken over here.
void PrompterBackendNluPrivate::setLanguage(Language newLanguage)
{
    NluServiceManager* nlu = NluServiceManager::instance();
    // The same language again reconnects a service that lost its connection.
    if (newLanguage == language && nlu->isConnected())
        return;

    bool skipped = false;
    const NluStatus status = nlu->setPrompterLanguage(newLanguage, skipped);
    if (!isOk(status)) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << newLanguage << "status" << status;
        // Stored before the signal, so that a listener of the error can read which language
        // failed.
        refusedLanguage = newLanguage;
        Q_EMIT q->error(Prompter::LanguageChangeFailed);
        return;
    }
    if (!skipped) {
        // Lets the handler of prompterLanguageRefused tell this request from another user's.
        requestedLanguage = newLanguage;
        return; // taken over when the service reports the change
    }

    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Language change skipped";
    requestedLanguage = Language_None;
    if (newLanguage != language) {
        language = newLanguage;
        Q_EMIT q->languageChanged();
    }
    if (!nlu->isConnected())
        nlu->connectToServer();
}

void PrompterBackendNluPrivate::updateLanguage(NluStatus status)
{
    Q_UNUSED(status)
    requestedLanguage = Language_None;
    // Read from the service rather than from the request, since another user may have caused the
    // change.
    language = NluServiceManager::instance()->prompterLanguage();
    Q_EMIT q->languageChanged();
}

void PrompterBackendNluPrivate::updateProgress(int sentenceCount, int currentSentence)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "sentenceCount =" << sentenceCount << ", currentSentence =" << currentSentence;
    // The server counts sentences from 1.
    Prompter::Progress newProgress;
    // The first of four sentences arrives as 1 and is stored as 0, the last as 3; `position`
    // counts from 0 too.
    newProgress.current = currentSentence - 1;
    newProgress.total = sentenceCount;
    q->setProgress(newProgress);
}

// Only `status` decides whether the prompt failed; `result` is just logged. The end is not
// reported directly, as an abort may still wait for its confirmation.
void PrompterBackendNluPrivate::nluPromptFinished(NluStatus status, NluPrompterStatus result)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << result;
    promptFailed = !isOk(status);
    promptResultReceived = true;
    tryEmitPromptFinished();
}

// Receives the confirmations of all the service's aborts and keeps those that can end a prompt. It
// may run before or after nluPromptFinished().
void PrompterBackendNluPrivate::notifyAborted(NluStatus status, NluType kind)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << kind;
    if (!isPromptAbortKind(kind))
        return;

    if (!isOk(status)) {
        // A lost connection fails the abort as it fails the prompt: the prompt's own failure says so.
        if (isConnected())
            Q_EMIT q->error(Prompter::StopFailed);
        // The refused abort will never be confirmed: the prompt's end is reported as it comes.
        if (abortRequested) {
            // Cleared first, or tryEmitPromptFinished() would keep waiting. If the result is
            // already here the end is reported now, otherwise nluPromptFinished() reports it
            // later.
            abortRequested = false;
            tryEmitPromptFinished();
        }
        return;
    }

    Q_EMIT q->aborted();
    // A confirmation that concerns no prompt of ours (a general abort while nothing plays) must
    // not mark the next prompt as aborted.
    const bool concernsPrompt = abortRequested || promptResultReceived || state == PrompterBackend::Playing
                                || state == PrompterBackend::Paused;
    if (!concernsPrompt) {
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "no prompt to abort; confirmation not kept";
        return;
    }
    // Set without a stop() as well: a general abort or a prompter language change also makes a
    // running prompt end as aborted.
    abortConfirmed = true;
    tryEmitPromptFinished();
}

// Reports the prompt's end once nothing is outstanding. If the result comes first after a stop(),
// the second check returns, and the confirmation calls again and emits with aborted true; if the
// confirmation comes first, the first check returns until the result is there.
void PrompterBackendNluPrivate::tryEmitPromptFinished()
{
    if (!promptResultReceived)
        return;
    if (abortRequested && !abortConfirmed)
        return;

    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "prompting has finished";
    const bool aborted = abortConfirmed;
    const bool failed = promptFailed;
    // Taken before the signal: a listener may already hand the back end its next prompt.
    const bool removeFile = isDeleteNeeded && mode == AudioPrompt;
    // For an AudioPrompt `text` is the file's path. The copy still names the finished prompt's
    // file after the signal, when `text` may belong to the next one.
    const QString path = text;
    // All four flags are reset before the signal, so that a prompt started from a listener begins
    // clean and this end cannot be reported twice.
    promptResultReceived = false;
    promptFailed = false;
    abortRequested = false;
    abortConfirmed = false;
    lastPromptAborted = aborted;
    lastPromptFailed = failed;

    Q_EMIT q->promptFinished(aborted, failed);

    if (removeFile && !QFile::remove(path))
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Could not remove unnecessary file:" << path;
}
