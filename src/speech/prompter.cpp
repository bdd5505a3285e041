/*
 * Takes a host's requests to speak, plays one prompt at a time and reports its course through
 * signals. The public object checks the arguments and passes them to the private one, where play()
 * makes a strategy object that lives until its prompt has ended. A state machine follows the back
 * end and the strategy and sets the state; setState() derives the signals of a prompt's life from
 * each change. Failures go through fail(), which sets the error text before it emits error(). A
 * prompt's text, mode and context must be set before play(), which copies them.
 */
#include "speech/prompter.h"

#include "core/private/sentence_p.h"
#include "speech/offboardsynthesizerinterface.h"
#include "speech/private/languagecodes_p.h"
#include "speech/private/prompter_p.h"
#include "speech/private/prompterbackend_p.h"
#include "speech/private/setandnotify_p.h"
#include "speech/private/speechinstances_p.h"
#include "speech/prompter/private/prompterbackendtransition_p.h"
#include "speech/prompter/prompterstrategy.h"
#include "speech/prompter/private/prompterstrategy_p.h"
#include "speech/prompter/private/prompterstrategytransition_p.h"
#include "speech/prompterbackend.h"
#include "speech/private/logging_p.h"

#include <QFinalState>
#include <QMetaEnum>
#include <QPointer>
#include <QSignalTransition>
#include <QState>

#include <limits>

namespace {

// State and error values travel through state machines and queued connections.
void registerPrompterMetaTypes()
{
    // The state machine carries its values in QVariants and queued connections copy their
    // arguments, and both need these types known to the meta-object system.
    qRegisterMetaType<Prompter::Error>("Prompter::Error");
    qRegisterMetaType<Prompter::State>("Prompter::State");
    qRegisterMetaType<Prompter::Progress>("Prompter::Progress");
    qRegisterMetaType<PrompterBackend::State>("PrompterBackend::State");
    qRegisterMetaType<PrompterStrategy::State>("PrompterStrategy::State");
}

// A sentence index from a position and a signed step, kept inside int.
int offsetPosition(int current, qint64 step)
{
    // The sum is made in 64 bits, since a count is a uint: 3 plus 4294967295 would overflow an int
    // and is cut to 2147483647 instead. Only the range of int is kept, not that of the prompt: 3
    // with a step of -5 gives -2.
    const qint64 target = qint64(current) + step;
    return int(qBound(qint64(std::numeric_limits<int>::min()), target, qint64(std::numeric_limits<int>::max())));
}

} // namespace

// Runs when the library is loaded, so the types are registered before the first prompter exists.
Q_CONSTRUCTOR_FUNCTION(registerPrompterMetaTypes)

// ---- Prompter -----------------------------------------------------------------------------------

Prompter::Prompter(OffboardSynthesizerInterface* synthesizer)
    : QObject(nullptr)
    , d(new PrompterPrivate(synthesizer))
{
    // Set before initialize(), which connects the back end's language signals straight to the
    // public object.
    d->q = this;
    // Looked at before this object is added to the list, so that a first prompter does not count
    // itself.
    if (!SpeechInstances::prompters().isEmpty())
        qCWarning(lcKovSpeech) << Q_FUNC_INFO
                               << "A second Prompter in this process: the speech service plays one "
                                  "prompt at a time and reports its end to every Prompter. Create one "
                                  "Prompter and share it.";
    SpeechInstances::prompters().append(this);
    d->initialize();
    SpeechInstances::updateReadiness();
}

// Leaves the list before the recognizers look again, so that their readiness no longer depends on
// this prompter. Clearing q then tells the private object that nobody is left to notify, which
// matters when it outlives this object below.
Prompter::~Prompter()
{
    SpeechInstances::prompters().removeAll(this);
    SpeechInstances::updateReadiness();
    d->q = nullptr;
    if (d->emitting > 0) {
        // Deleted from one of its own signals: a state machine of the private object is still on
        // the stack. It goes once the emission is over; nothing reaches this object meanwhile.
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "deleted from its own signal; cleaning up later";
        d.release()->deleteLater();
    }
}

Prompter::State Prompter::state() const
{
    return d->state;
}

PromptContext Prompter::context() const
{
    return d->context;
}

// Asks the running strategy, so it has an answer only during a prompt; lastPosition() keeps the
// last reported value after the end, until the next play() resets it.
int Prompter::position() const
{
    if (!d->strategy) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Requested position, but there is no prompting at the moment";
        return 0;
    }
    return d->strategy->position();
}

// As position(): without a strategy it warns and returns a default Progress, while
// progressCurrent() and progressTotal() keep the last reported values.
Prompter::Progress Prompter::progress() const
{
    if (!d->strategy) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Requested progress, but there is no prompting at the moment";
        return Progress();
    }
    return d->strategy->progress();
}

Language Prompter::language() const
{
    return d->backend->language();
}

QList<Language> Prompter::availableLanguages() const
{
    return d->backend->availableLanguages();
}

QString Prompter::languageCode() const
{
    return QString::fromLatin1(convertLanguageIdToIso(language()));
}

// An empty code is refused whatever the conversion makes of it. A refused code does not reach the
// back end, so the language stays as it is.
void Prompter::setLanguageCode(const QString& code)
{
    const Language language = convertIsoToLanguageId(code.toLatin1());
    if (language == Language_None || code.isEmpty()) {
        d->fail(LanguageChangeFailed,
                QStringLiteral("Unknown language code \"%1\"; codes look like \"en_US\"").arg(code));
        return;
    }
    setLanguage(language);
}

QString Prompter::errorString() const
{
    return d->errorString;
}

QString Prompter::stateName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<Prompter::State>().valueToKey(int(d->state)));
}

QStringList Prompter::availableLanguageCodes() const
{
    return Kov::languageCodes(d->backend->availableLanguages());
}

// Reads the stored copy and not the strategy, so a screen bound to it needs no running prompt and
// causes no warning.
int Prompter::progressCurrent() const
{
    return d->lastProgress.current;
}

int Prompter::progressTotal() const
{
    return d->lastProgress.total;
}

int Prompter::lastPosition() const
{
    return d->lastPosition;
}

// The outcome comes from the back end: languageChanged() when the language changes, or
// LanguageChangeFailed through backendError() when it is refused.
void Prompter::setLanguage(Language language)
{
    d->setLanguage(language);
}

QString Prompter::text() const
{
    return d->prompt.text;
}

PromptMode Prompter::mode() const
{
    return d->prompt.mode;
}

// A plain cast between two enums, so their values must stay equal number for number;
// contextValue() relies on the same.
Prompter::Mode Prompter::modeValue() const
{
    return Prompter::Mode(d->prompt.mode);
}

Prompter::Context Prompter::contextValue() const
{
    return Prompter::Context(d->context);
}

// Both differences are taken before the data is stored, and the data is stored before the first
// signal, so a slot of textChanged() already reads the new mode. A prompt that is under way is not
// touched, because play() took its own copy.
void Prompter::setPromptData(PromptData data)
{
    const bool textChanges = d->prompt.text != data.text;
    const bool modeChanges = d->prompt.mode != data.mode;
    d->prompt = data;
    if (textChanges)
        emit textChanged();
    if (modeChanges)
        emit modeChanged();
}

void Prompter::setContext(PromptContext context)
{
    Kov::setAndNotify(d->context, context, this, &Prompter::contextChanged);
}

// The mode is what parse() makes of the text and the prompter's current context; playWithMode() is
// the way to set the mode by hand.
void Prompter::playText(QString text)
{
    play(PromptData::parse(text, d->context), d->context);
}

namespace {

// A context from a number: 0 to 19.
bool isPromptContext(int context)
{
    return context >= 0 && context <= int(PromptContext_AppsMarkup);
}

} // namespace

// The number is checked before the cast, and a refused one changes neither text nor context. An
// accepted context stays set for later prompts too.
void Prompter::playTextInContext(QString text, int context)
{
    if (!isPromptContext(context)) {
        d->fail(PlayFailed, QStringLiteral("Prompt context %1 is out of range (0 to 19); nothing played").arg(context));
        return;
    }
    const PromptContext promptContext = PromptContext(context);
    play(PromptData::parse(text, promptContext), promptContext);
}

// The range check relies on FilePrompt being the lowest and OffboardPrompt the highest mode. The
// text is taken as it is, without parse().
void Prompter::playWithMode(QString text, int mode)
{
    if (mode < int(FilePrompt) || mode > int(OffboardPrompt)) {
        d->fail(PlayFailed, QStringLiteral("Prompt mode %1 is not one of Prompter.Mode; nothing played").arg(mode));
        return;
    }
    play(PromptData(text, PromptMode(mode)), d->context);
}

// A refused number is reported as PlayFailed and leaves the context unchanged.
void Prompter::setContextValue(int context)
{
    if (!isPromptContext(context)) {
        d->fail(PlayFailed, QStringLiteral("Prompt context %1 is out of range (0 to 19); the context stays %2")
                                .arg(context)
                                .arg(int(d->context)));
        return;
    }
    setContext(PromptContext(context));
}

void Prompter::setPosition(int position)
{
    d->setPosition(position);
}

void Prompter::play()
{
    d->play();
}

// Text, mode and context are stored before play() decides. If it refuses because a prompt is under
// way, text() already returns the new text while the old prompt goes on.
void Prompter::play(PromptData data, PromptContext context)
{
    setPromptData(data);
    setContext(context);
    play();
}

// For a FilePrompt the text field holds the path of the audio file, so text() returns the path
// afterwards.
void Prompter::playFromFile(QString path, PromptContext context)
{
    setPromptData(PromptData(path, FilePrompt));
    setContext(context);
    play();
}

void Prompter::pause()
{
    d->pause();
}

void Prompter::resume()
{
    d->resume();
}

void Prompter::stop()
{
    d->stop();
}

// Turns a direction into a sentence index. At sentence 2 of 10, Forward by 3 asks for 5, Backward
// by 1 for 1, ToStart for 0 and ToEnd for 9, as indexes start at 0; count plays no part in the
// last two. Without a prompt, setPosition() reports MoveFailed.
void Prompter::moveTo(Prompter::Direction direction, uint count)
{
    // A host can pass a plain number as the direction, so it is checked as an int; the check
    // relies on Forward being the first and ToEnd the last enumerator.
    if (int(direction) < int(Forward) || int(direction) > int(ToEnd)) {
        d->fail(MoveFailed,
                QStringLiteral("Direction %1 is not one of Prompter.Direction; no jump").arg(int(direction)));
        return;
    }
    switch (direction) {
    case Forward:
        setPosition(offsetPosition(progress().current, qint64(count)));
        break;
    case Backward:
        setPosition(offsetPosition(progress().current, -qint64(count)));
        break;
    case ToStart:
        setPosition(0);
        break;
    case ToEnd:
        setPosition(progress().total - 1);
        break;
    }
}

QDebug operator<<(QDebug debug, const Prompter::Progress& progress)
{
    debug.nospace() << "Prompter::Progress {" << " current = " << progress.current << ", total = "
                    << progress.total << " }";
    return debug.space();
}

QDebug operator<<(QDebug debug, Prompter::Error error)
{
    // Puts the caller's spacing back on return, as nospace() would otherwise stay in force for
    // whatever is streamed next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Prompter::Error { " << QMetaEnum::fromType<Prompter::Error>().valueToKey(int(error)) << " }";
    return debug;
}

QDebug operator<<(QDebug debug, Prompter::State state)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Prompter::State { " << QMetaEnum::fromType<Prompter::State>().valueToKey(int(state)) << " }";
    return debug;
}

// ---- PrompterPrivate ------------------------------------------------------------------------------

namespace {

// Leaves the prompter's Initializing at start when its back end was already idle before the
// prompter's machine ran (a prompter created while the speech service is up).
class BackendIdleAtStartTransition : public QSignalTransition
{
public:
    BackendIdleAtStartTransition(QStateMachine* machine, PrompterBackend* backend)
        : QSignalTransition(machine, &QStateMachine::started)
        , m_backend(backend)
    {
    }

protected:
    // The base class confirms that the event is the machine's started() signal; the back end's
    // state is then read at that moment. If it is not Idle yet, the prompter stays in Initializing
    // until the back end's own transition fires.
    bool eventTest(QEvent* event) override
    {
        return QSignalTransition::eventTest(event) && m_backend && m_backend->state() == PrompterBackend::Idle;
    }

private:
    // The private object's destructor deletes the back end while the machine, a member, still
    // exists with this transition in it; the pointer then turns null by itself.
    QPointer<PrompterBackend> m_backend;
};

} // namespace

// Takes ownership of the synthesizer, which the destructor deletes; it may be null, and then only
// off-board prompts are refused.
PrompterPrivate::PrompterPrivate(OffboardSynthesizerInterface* synthesizer)
    : QObject(nullptr)
    , backend(new PrompterBackend)
    , synthesizer(synthesizer)
{
    qCDebug(lcKovSpeech) << "PrompterPrivate::PrompterPrivate(OffboardSynthesizerInterface*)";
}

// The strategy goes first because it was given both the synthesizer and the back end. It is
// disconnected before that, or its destroyed() signal would run invalidateStrategy() and emit into
// the machine.
PrompterPrivate::~PrompterPrivate()
{
    qCDebug(lcKovSpeech) << "virtual PrompterPrivate::~PrompterPrivate()";
    if (strategy) {
        // Gone at once: nothing may reach the machine while the prompter is being torn down.
        disconnect(strategy, nullptr, this, nullptr);
        delete strategy;
        strategy = nullptr;
    }
    delete synthesizer;
    synthesizer = nullptr;
    delete backend;
    backend = nullptr;
}

// The language signals pass straight through to the host, but errors take the way through
// backendError(), which adds the reason in words. The machine starts last, when the connections
// are in place.
void PrompterPrivate::initialize()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    connect(backend, &PrompterBackend::error, this, &PrompterPrivate::backendError);
    connect(backend, &PrompterBackend::languageChanged, q, &Prompter::languageChanged);
    connect(backend, &PrompterBackend::availableLanguagesChanged, q, &Prompter::availableLanguagesChanged);
    initializeStateMachine();
}

// A prompt runs through idle, starting, playing, aborting and back to idle, with paused as a side
// step from playing. A prompt that plays to its end passes through aborting as well; endedEarly
// tells the two apart.
void PrompterPrivate::initializeStateMachine()
{
    QState* initializing = new QState(&machine);
    QState* idle = new QState(&machine);
    QState* starting = new QState(&machine);
    QState* playing = new QState(&machine);
    QState* paused = new QState(&machine);
    QState* aborting = new QState(&machine);
    QState* unknown = new QState(&machine);

    initializing->assignProperty(this, "state", QVariant::fromValue(Prompter::Initializing));
    idle->assignProperty(this, "state", QVariant::fromValue(Prompter::Idle));
    // Starting and playing carry the same public value, so the host sees one change to Playing and
    // none between the two.
    starting->assignProperty(this, "state", QVariant::fromValue(Prompter::Playing));
    playing->assignProperty(this, "state", QVariant::fromValue(Prompter::Playing));
    paused->assignProperty(this, "state", QVariant::fromValue(Prompter::Paused));
    aborting->assignProperty(this, "state", QVariant::fromValue(Prompter::Aborting));
    unknown->assignProperty(this, "state", QVariant::fromValue(Prompter::UnknownState));

    initializing->addTransition(PrompterBackendTransition::create(idle, backend, PrompterBackend::Idle));
    QSignalTransition* idleAtStart = new BackendIdleAtStartTransition(&machine, backend);
    idleAtStart->setTargetState(idle);
    initializing->addTransition(idleAtStart);

    // The public state stays Idle from play() until the strategy has reported that it is
    // initialized.
    idle->addTransition(this, &PrompterPrivate::strategyInitialized, starting);
    idle->addTransition(PrompterBackendTransition::create(initializing, backend, PrompterBackend::Initializing));

    // A prompt asked for in the turn its connection dropped never started: it ends here.
    connect(initializing, &QState::entered, this, &PrompterPrivate::dropUnstartedPrompt);
    // The strategy is told to play on entry to this state alone. Resuming goes from paused to
    // playing and so does not start the prompt again.
    connect(starting, &QState::entered, this, &PrompterPrivate::startPlaying);
    // Has no condition: the machine moves on as soon as starting has been entered.
    starting->addTransition(playing);

    // A pause asked before the prompt started may have paused the strategy while this machine was
    // still starting it: told again once Playing, it is not missed.
    connect(playing, &QState::entered, this, [this] {
        if (strategy && strategy->state() == PrompterStrategy::Paused)
            Q_EMIT strategyStateChanged();
    });
    playing->addTransition(PrompterStrategyTransition::create(paused, this, PrompterStrategy::Paused));
    playing->addTransition(this, &PrompterPrivate::strategyFinished, aborting);

    paused->addTransition(PrompterStrategyTransition::create(playing, this, PrompterStrategy::Playing));
    paused->addTransition(this, &PrompterPrivate::strategyFinished, aborting);

    // Idle is reached only after the strategy is really gone. If it came earlier, a play() from a
    // slot of the host would find the old strategy and be refused.
    connect(aborting, &QState::entered, this, &PrompterPrivate::destroyStrategy);
    aborting->addTransition(this, &PrompterPrivate::strategyDestroyed, idle);

    machine.setInitialState(initializing);
    // start() only schedules the start: the initial state is entered once the event loop runs. The
    // back end may have become Idle by then, which idleAtStart covers.
    machine.start();
}

void PrompterPrivate::setState(const Prompter::State& newState)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << state << "->" << newState;
    // Kept because the signal depends on where the change came from: Playing means resumed() only
    // after Paused, and Idle means finished() only after Aborting. After a host's stop the order
    // is Aborting, Idle, aborted(), finished().
    const Prompter::State previous = state;
    if (state == newState)
        return;
    state = newState;
    // Every signal below may be the last thing this object does for a host that deletes the
    // prompter in its slot: each goes through notify(), which stops once the prompter is gone.
    notify(&Prompter::stateChanged, newState);
    SpeechInstances::updateReadiness();
    if (newState == Prompter::Aborting && !failure.isEmpty()) {
        // Told as soon as the prompt has ended, before the host sees Idle and moves on.
        const QString why = failure;
        // Emptied before it is told, so that one failure is reported once.
        failure.clear();
        fail(Prompter::PlayFailed, why);
    } else if (newState == Prompter::Paused) {
        notify(&Prompter::paused);
    } else if (previous == Prompter::Paused && newState == Prompter::Playing) {
        notify(&Prompter::resumed);
    } else if (previous == Prompter::Aborting && newState == Prompter::Idle) {
        // Copied and cleared before the signals go out, since a slot of aborted() may already
        // start the next prompt.
        const bool early = endedEarly;
        endedEarly = false;
        if (early)
            notify(&Prompter::aborted);
        notify(&Prompter::finished);
    }
}

void PrompterPrivate::clearErrorString()
{
    if (errorString.isEmpty())
        return;
    errorString.clear();
    notify(&Prompter::errorStringChanged);
}

// The text is stored before error() is emitted, so a handler of error() can read the reason. When
// the same reason comes twice in a row, errorStringChanged() is left out but error() is still
// emitted.
void PrompterPrivate::fail(Prompter::Error error, const QString& reason)
{
    const QString why = Kov::sentence(reason);
    qCWarning(lcKovSpeech).noquote() << Q_FUNC_INFO << why;
    if (errorString != why) {
        errorString = why;
        notify(&Prompter::errorStringChanged);
    }
    notify(&Prompter::error, error);
}

void PrompterPrivate::play()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    clearErrorString();
    // The state alone is not enough: it is still Idle while a strategy made by an earlier play()
    // initializes, and a second call would overwrite that pointer.
    if (state != Prompter::Idle || strategy) {
        fail(Prompter::PlayFailed,
             state == Prompter::Initializing
                 ? QStringLiteral("The speech service is not available yet; wait for the state Idle before play()")
                 : QStringLiteral("A prompt is playing; play() is taken once the prompter is Idle again"));
        return;
    }

    const bool offboard = prompt.mode == OffboardPrompt;
    if (offboard && !synthesizer) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "No offboard synthesizer, cannot play";
        fail(Prompter::PlayFailed, QStringLiteral("An off-board prompt needs the Prompter to be created with a "
                                                  "synthesizer; none was given"));
        return;
    }

    // startPlaying() runs later, from the state machine. The copies keep this prompt as it was
    // asked for, even if the host sets another text or context meanwhile.
    strategyPrompt = prompt;
    strategyContext = context;
    strategy = new PrompterStrategy(offboard, synthesizer, backend);
    // A direct connection, so the pointer is cleared while the strategy is being destroyed and no
    // later call can use it.
    connect(strategy, &QObject::destroyed, this, &PrompterPrivate::invalidateStrategy, Qt::DirectConnection);
    connect(strategy, &PrompterStrategy::stateChanged, this, &PrompterPrivate::strategyStateChanged);
    connect(strategy, &PrompterStrategy::progressChanged, this, &PrompterPrivate::forwardProgress);
    connect(strategy, &PrompterStrategy::positionChanged, this, &PrompterPrivate::forwardPosition);
    connect(strategy, &PrompterStrategy::initialized, this, &PrompterPrivate::strategyInitialized);
    // Goes through takeStrategyOutcome() and not straight to strategyFinished(), because the
    // outcome must be read before the machine has the strategy deleted.
    connect(strategy, &PrompterStrategy::finished, this, &PrompterPrivate::takeStrategyOutcome);
    endedEarly = false;
    failure.clear();
    // What is left of the previous prompt is reset, so that a screen does not show its progress
    // and sentence for the new one.
    if (lastProgress != Prompter::Progress()) {
        lastProgress = Prompter::Progress();
        notify(&Prompter::progressChanged);
    }
    if (lastPosition != 0) {
        lastPosition = 0;
        notify(&Prompter::positionChanged);
    }
    // Comes last, so that whatever the strategy emits from here on finds the connections made and
    // the values reset.
    strategy->initialize();
}

void PrompterPrivate::startPlaying()
{
    if (strategy)
        strategy->play(strategyPrompt, strategyContext);
}

// Looks for a strategy and not for the state Playing, so a pause asked for between play() and the
// start still reaches the prompt. The state follows only when the strategy reports Paused.
void PrompterPrivate::pause()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    clearErrorString();
    if (strategy)
        strategy->pause();
    else
        fail(Prompter::PauseFailed, QStringLiteral("No prompt is playing; nothing to pause"));
}

void PrompterPrivate::resume()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    clearErrorString();
    if (strategy)
        strategy->resume();
    else
        fail(Prompter::ResumeFailed, QStringLiteral("No prompt is paused; nothing to resume"));
}

// Only passes the request on: the state leaves Playing or Paused when the strategy reports its
// end. If the service refuses, backendError() reports StopFailed and the prompt continues.
void PrompterPrivate::stop()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    clearErrorString();
    if (strategy)
        strategy->stop();
    else
        fail(Prompter::StopFailed, QStringLiteral("No prompt is playing; nothing to stop"));
}

// The index is handed on unchecked, and a move that takes effect comes back through
// forwardPosition().
void PrompterPrivate::setPosition(int position)
{
    clearErrorString();
    if (strategy)
        strategy->setPosition(position);
    else
        fail(Prompter::MoveFailed, QStringLiteral("No prompt is playing; no sentence to move to"));
}

// Needs no strategy, so a language can be asked for between prompts too.
void PrompterPrivate::setLanguage(Language language)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << language;
    clearErrorString();
    backend->setLanguage(language);
}

// The signal carries only the kind of error; this adds the sentence that errorString() returns.
void PrompterPrivate::backendError(Prompter::Error error)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << error;
    switch (error) {
    case Prompter::NotInitialized:
        fail(error, QStringLiteral("The speech service is not initialised"));
        break;
    case Prompter::LanguageChangeFailed: {
        // The refused language is read from the back end's private object, as the signal does not
        // carry it. Where a language has no code, words stand in: "refused the prompter language
        // asked for; the prompter keeps the one it had".
        const QByteArray refused = convertLanguageIdToIso(PrompterBackendPrivate::get(backend)->refusedLanguage);
        const QByteArray kept = convertLanguageIdToIso(backend->language());
        fail(error, QStringLiteral("The speech service refused the prompter language %1; the prompter keeps %2")
                        .arg(refused.isEmpty() ? QStringLiteral("asked for") : QString::fromLatin1(refused),
                             kept.isEmpty() ? QStringLiteral("the one it had") : QString::fromLatin1(kept)));
        break;
    }
    // The refusals below leave the prompt as it was: it goes on and ends as it ends.
    case Prompter::StopFailed:
        fail(error, QStringLiteral("The speech service refused to stop the prompt; it plays on to its end"));
        break;
    case Prompter::PauseFailed:
        fail(error, QStringLiteral("The speech service refused to pause the prompt; it plays on"));
        break;
    case Prompter::ResumeFailed:
        fail(error, QStringLiteral("The speech service refused to resume the prompt; it stays paused"));
        break;
    case Prompter::MoveFailed:
        fail(error, QStringLiteral("The speech service refused to move to another sentence; the prompt plays on "
                                   "where it was"));
        break;
    case Prompter::PlayFailed:
        // The prompt ends at once; the host hears why together with its end.
        if (strategy)
            failure = QStringLiteral("The speech service refused the prompt (not connected, or busy with another "
                                     "prompt)");
        else
            fail(error, QStringLiteral("The speech service refused the prompt"));
        break;
    // Only logged: the host gets no error() for it.
    default:
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "unexpected error from the back end:" << error;
        break;
    }
}

void PrompterPrivate::takeStrategyOutcome()
{
    if (strategy) {
        // Read now, because the strategy is deleted once the machine enters aborting.
        const PrompterStrategyPrivate* outcome = PrompterStrategyPrivate::get(strategy);
        endedEarly = outcome->endedEarly;
        // A reason that backendError() has stored is kept, as it tells of the refusal itself.
        if (outcome->failed && failure.isEmpty())
            failure = QStringLiteral("The speech server could not play the prompt (no sound output, or its audio could "
                                     "not be written)");
    }
    // Emitted after the outcome is stored: it moves the machine to aborting, where setState()
    // reports the failure.
    Q_EMIT strategyFinished();
}

// Stores a copy before notifying, so that progressCurrent() and progressTotal() are up to date in
// the slot and still answer after the strategy is gone.
void PrompterPrivate::forwardProgress()
{
    if (!strategy)
        return;
    lastProgress = strategy->progress();
    notify(&Prompter::progressChanged);
}

void PrompterPrivate::forwardPosition()
{
    if (!strategy)
        return;
    lastPosition = strategy->position();
    notify(&Prompter::positionChanged);
}

// Runs from the strategy's QObject destructor, when its own part is already gone, so nothing may
// be called on it here. The pointer is cleared before strategyDestroyed() takes the machine to
// idle, where play() requires it to be null.
void PrompterPrivate::invalidateStrategy()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    strategy = nullptr;
    Q_EMIT strategyDestroyed();
}

// Also runs when the machine first starts, when there is no strategy and nothing to do.
void PrompterPrivate::dropUnstartedPrompt()
{
    if (!strategy)
        return;
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    PrompterStrategy* const unstarted = strategy;
    // Deletion comes later, and without this the destroyed() signal would run invalidateStrategy()
    // then and clear the pointer of a newer prompt. It also keeps a late initialized() from
    // starting the dropped one.
    disconnect(unstarted, nullptr, this, nullptr);
    strategy = nullptr;
    unstarted->deleteLater();
    fail(Prompter::PlayFailed,
         QStringLiteral("The connection to the speech service was lost before the prompt started; nothing was "
                        "played"));
}

// Deletion waits for the event loop, as the strategy's own finished() signal may still be on the
// stack.
void PrompterPrivate::destroyStrategy()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    // With no strategy there is no destroyed() signal to wait for, and the machine would stay in
    // aborting. The signal is then sent by hand, queued so that it arrives after this state has
    // been entered.
    if (strategy)
        strategy->deleteLater();
    else
        QMetaObject::invokeMethod(this, &PrompterPrivate::strategyDestroyed, Qt::QueuedConnection);
}
