// The life of the recognizer's request: the machine's table, and the bookkeeping of aborts and
// abandoned requests.

#include "speech/nuance/nlu/private/recognizerrequest_p.h"

#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nlutransitions_p.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "speech/private/logging_p.h"

#include <QDebug>
#include <QPointer>
#include <QState>

#include <algorithm>

namespace {

using MS = RecognizerRequest::MachineState;
using On = RecognizerRequest::On;
constexpr MS Unavailable = RecognizerRequest::Unavailable;
constexpr MS Loading = RecognizerRequest::Loading;
constexpr MS Ready = RecognizerRequest::Ready;
constexpr MS Starting = RecognizerRequest::Starting;
constexpr MS Listening = RecognizerRequest::Listening;
constexpr MS SpeechDetected = RecognizerRequest::SpeechDetected;
constexpr MS Processing = RecognizerRequest::Processing;
constexpr MS Aborting = RecognizerRequest::Aborting;

// Every transition of the machine. A state takes the first of its rows whose condition holds.
// A request can be aborted in each state it passes through, Processing included: the server
// still ends it with an outcome then, which is dropped.
const RecognizerRequest::Transition transitionTable[] = {
    {Unavailable, On::ServiceState, NluServiceManager::Preparing, Loading},
    {Unavailable, On::ServiceState, NluServiceManager::Available, Ready},
    {Loading, On::ServiceState, NluServiceManager::Available, Ready},

    {Ready, On::Activity, NluServiceManager::Recognizing, Starting},
    {Ready, On::Activity, NluServiceManager::Dictating, Starting},
    {Ready, On::Activity, NluServiceManager::Recording, Starting},
    {Ready, On::RequestStarted, 0, Starting},
    {Ready, On::ServiceState, NluServiceManager::Disconnecting, Unavailable},
    {Ready, On::Activity, NluServiceManager::RecognizerLanguageChanging, Unavailable},
    {Ready, On::Activity, NluServiceManager::PrompterLanguageChanging, Unavailable},

    {Starting, On::OwnAbort, 0, Aborting},
    {Starting, On::AbortAsked, 0, Aborting},
    {Starting, On::SignalState, nuance_natp_SIGNAL_STATE_RECOG_START, Listening},
    {Starting, On::Finished, 0, Ready},
    {Starting, On::OutcomeDropped, 0, Ready},

    {Listening, On::OwnAbort, 0, Aborting},
    {Listening, On::AbortAsked, 0, Aborting},
    {Listening, On::SignalState, nuance_natp_SIGNAL_STATE_SPEECH_DETECTED, SpeechDetected},
    {Listening, On::SignalState, nuance_natp_SIGNAL_STATE_RECOG_END, Processing},
    {Listening, On::Finished, 0, Ready},
    {Listening, On::OutcomeDropped, 0, Ready},

    {SpeechDetected, On::OwnAbort, 0, Aborting},
    {SpeechDetected, On::AbortAsked, 0, Aborting},
    {SpeechDetected, On::SignalState, nuance_natp_SIGNAL_STATE_RECOG_END, Processing},
    {SpeechDetected, On::Finished, 0, Ready},
    {SpeechDetected, On::OutcomeDropped, 0, Ready},

    {Processing, On::OwnAbort, 0, Aborting},
    {Processing, On::AbortAsked, 0, Aborting},
    {Processing, On::Finished, 0, Ready},
    {Processing, On::OutcomeDropped, 0, Ready},

    {Aborting, On::Activity, NluServiceManager::Idle, Ready},
    {Aborting, On::AbortedEnded, 0, Ready},
    {Aborting, On::Aborted, 0, Ready},
};

// Leads into Aborting only while an abort that ends the recognizer's activity runs (an abort of
// its kind of request, or the service's general abort): the service's Aborting flag is shared by
// every abort (phonetization, navigation vocabularies, ...), and following a foreign one would
// drop this recognizer's result.
class OwnAbortTransition : public BusyStateTransition
{
public:
    OwnAbortTransition(QObject* owner, NluServiceManager* service)
        : BusyStateTransition(NluServiceManager::Aborting)
        , m_owner(owner)
        , m_service(service)
    {
    }

protected:
    bool eventTest(QEvent* event) override
    {
        return m_owner && BusyStateTransition::eventTest(event)
            && RecognizerRequest::isOwnAbortRunning(m_service);
    }

private:
    // The machine may outlive the recognizer by a step (see RecognizerNluPrivate::machine).
    QPointer<QObject> m_owner;
    QPointer<NluServiceManager> m_service;
};

} // namespace

Recognizer::State RecognizerRequest::writtenState(MachineState state)
{
    switch (state) {
    case Unavailable: // the service is not ready
    case Loading:     // the service is initialised and prepares
        return Recognizer::Initializing;
    case Ready:    // no request runs
    case Starting: // a request was accepted; the server has not begun listening
        return Recognizer::Idle;
    case Listening:
        return Recognizer::Listening;
    case SpeechDetected:
        return Recognizer::SpeechDetected;
    case Processing: // the server has stopped listening and computes the outcome
        return Recognizer::Processing;
    case Aborting: // the running request was aborted; it ends with aborted() alone
    case StateCount:
        break;
    }
    return Recognizer::Aborting;
}

RecognizerRequest::Table RecognizerRequest::transitions()
{
    return {transitionTable, sizeof(transitionTable) / sizeof(transitionTable[0])};
}

QAbstractTransition* RecognizerRequest::serviceTransition(const Transition& row, QState* target, QObject* owner,
                                                          NluServiceManager* service)
{
    switch (row.on) {
    case On::ServiceState:
        return NluStateTransition::create(target, NluServiceManager::State(row.value));
    case On::Activity:
        return BusyStateTransition::create(target, NluServiceManager::ActivityFlag(row.value));
    case On::SignalState:
        return RecognitionStateTransition::create(target, NluState(row.value));
    case On::OwnAbort: {
        auto* transition = new OwnAbortTransition(owner, service);
        transition->setTargetState(target);
        return transition;
    }
    default:
        return nullptr; // on the recognizer's own signals
    }
}

uint RecognizerRequest::requestActivities()
{
    return NluServiceManager::Recognizing | NluServiceManager::Dictating | NluServiceManager::Recording;
}

bool RecognizerRequest::isWatchedAbortKind(int kind)
{
    switch (kind) {
    case 1:  // address-book phonetization
    case 2:  // general abort
    case 3:  // dictation
    case 5:  // media-library phonetization
    case 6:  // navigation vocabulary loading
    case 9:
    case 10: // recognition
    case 11: // recording
        return true;
    default:
        return false;
    }
}

bool RecognizerRequest::endsRequest(int kind)
{
    return kind == nuance_natp_FB_DICTATION_RECOG || kind == nuance_natp_FB_RECOG
        || kind == nuance_natp_FB_RECORD_AUDIO || kind == nuance_natp_FB_ALL;
}

bool RecognizerRequest::isOwnAbortRunning(const NluServiceManager* service)
{
    if (!service)
        return false;
    const auto& kinds = NluServiceManagerPrivate::get(service)->results.pendingAbortKinds;
    return std::any_of(kinds.cbegin(), kinds.cend(), [](NluType kind) { return endsRequest(kind); });
}

void RecognizerRequest::abortStarted()
{
    m_aborting = true;
    m_abortedOutcomeCame = false;
}

bool RecognizerRequest::isRunning(const NluServiceManager* service) const
{
    return m_aborting || (service->activityFlags() & requestActivities()) != 0;
}

RecognizerRequest::Outcome RecognizerRequest::takeOutcome(const NluServiceManager* service, bool inAborting)
{
    if (m_aborting || inAborting) {
        m_abortedOutcomeCame = true;
        return DropAborted;
    }
    if (NluServiceManagerPrivate::get(service)->results.isAnnouncingAbandoned())
        return DropAbandoned;
    return Report;
}

bool RecognizerRequest::takeAbortedEnd(const NluServiceManager* service)
{
    if (!m_aborting || !m_abortedOutcomeCame || isOwnAbortRunning(service))
        return false;
    m_aborting = false;
    m_abortedOutcomeCame = false;
    m_owned = false;
    return true;
}

void RecognizerRequest::abandon(NluServiceManager* service) const
{
    const uint running = service->activityFlags() & requestActivities();
    if (!m_owned || !running)
        return;
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Deleted while its request runs; its outcome will be dropped";
    NluServiceManagerPrivate::get(service)->results.abandon(running);
}
