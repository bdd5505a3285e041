#pragma once

#include "speech/kovspeech_export.h"
#include "speech/recognizer.h"
#include "speech/recognizerresult.h"

#include <QString>

#include <cstddef>

class NluServiceManager;
class QAbstractTransition;
class QObject;
class QState;

// The life of the recognizer's request, from the start the speech service accepted to its one
// end: the machine's states and its one table of transitions, and the bookkeeping of aborts and
// abandoned requests. RecognizerNluPrivate builds the machine from the table and ends every
// request through its one exit, RecognizerNluPrivate::endRequest(), which tells the host:
//
//   accepted start   Idle (the server has not begun) -> Listening -> SpeechDetected -> Processing
//   outcome          [errorString] -> result -> finished() -> Idle [-> error() when the server failed]
//   abort            Aborting -> (outcome dropped, every abort that ends it confirmed) -> Idle -> aborted()
//   deletion         the service marks the outcome nobody's; a recognizer that follows it drops it -> Idle
//   second start     refused: errorString -> error(RecognitionFailed); the running request carries on
//   refused start    errorString -> error(RecognitionFailed); no request
class KOVSPEECH_AUTOTEST_EXPORT RecognizerRequest
{
public:
    // The machine's states; each writes writtenState() when entered.
    enum MachineState { Unavailable, Loading, Ready, Starting, Listening, SpeechDetected, Processing, Aborting, StateCount };
    static Recognizer::State writtenState(MachineState state);

    // What leads from one state to another.
    enum class On {
        ServiceState,   // the service's state becomes `value`
        Activity,       // the activity flag `value` is set (Idle: no flag is)
        SignalState,    // the server sends the signal state `value`
        OwnAbort,       // the service's Aborting flag, while an abort that ends the request runs
        AbortAsked,     // an abort that ends the running request was asked for
        RequestStarted, // a request already runs when Ready is entered
        Finished,       // the host heard finished()
        Aborted,        // the host heard aborted()
        AbortedEnded,   // the aborted request is over, before the host hears aborted()
        OutcomeDropped  // a deleted recognizer's outcome went to nobody
    };
    struct Transition
    {
        MachineState from;
        On on;
        int value;
        MachineState to;
    };
    struct Table
    {
        const Transition* rows;
        std::size_t count;
        const Transition* begin() const { return rows; }
        const Transition* end() const { return rows + count; }
    };
    // Every transition of the machine. A state takes the first of its rows whose condition holds.
    static Table transitions();
    // The transition of a row on the speech service (ServiceState, Activity, SignalState,
    // OwnAbort); null for a row on the recognizer's own signals. `owner` is the object whose
    // state the machine writes: once it is gone, no abort leads anywhere.
    static QAbstractTransition* serviceTransition(const Transition& row, QState* target, QObject* owner,
                                                  NluServiceManager* service);

    // What becomes of an outcome the server just reported.
    enum Outcome {
        Report,       // the host's: the request ends with finished()
        DropAborted,  // an aborted request's: dropped, the request ends with aborted()
        DropAbandoned // a deleted recognizer's: dropped, nobody hears of it
    };

    // How a request ends, handed to the one exit.
    struct End
    {
        enum Kind { Finished, Aborted, Dropped };
        Kind kind = Finished;
        RecognizerResult::ResultType type = RecognizerResult::NotRecognized;
        RecognizerResult result;
        // Finished only: why the server failed; error(RecognitionFailed) follows finished().
        QString why;
        const char* function = nullptr;
    };

    // The service's activities of the recognizer's requests.
    static uint requestActivities();
    // The abort kinds whose confirmation the recognizer passes on to the host.
    static bool isWatchedAbortKind(int kind);
    // The abort kinds that end the recognizer's request: its own, and the service's general abort.
    static bool endsRequest(int kind);
    // Whether an abort that ends the request waits for its confirmation, whoever asked for it:
    // the service queues an abort's kind before it announces its flag.
    static bool isOwnAbortRunning(const NluServiceManager* service);

    // The service accepted a start of this recognizer.
    void accept() { m_owned = true; }
    // The machine entered Aborting: the running request now ends with aborted() alone.
    void abortStarted();
    bool isAborting() const { return m_aborting; }
    // Whether a recognition, dictation or recording of the recognizer has not ended yet.
    bool isRunning(const NluServiceManager* service) const;
    // Sorts the outcome that just arrived; `inAborting`: the recognizer state is Aborting.
    Outcome takeOutcome(const NluServiceManager* service, bool inAborting);
    // Whether the aborted request ends now: its outcome came and no abort that ends it still
    // waits for its confirmation. Forgets the request when so.
    bool takeAbortedEnd(const NluServiceManager* service);
    // The request ended with finished().
    void finish() { m_owned = false; }
    // The recognizer goes: a request of its own still running leaves its outcome to nobody, and
    // no other recognizer may report it as its own.
    void abandon(NluServiceManager* service) const;

private:
    // A request this recognizer started has not ended yet.
    bool m_owned = false;
    // The running request is being aborted: it ends with aborted() alone.
    bool m_aborting = false;
    // The aborted request's outcome came (and was dropped).
    bool m_abortedOutcomeCame = false;
};
