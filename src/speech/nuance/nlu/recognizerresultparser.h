#pragma once

#include "speech/dialogspecgen.h"
#include "speech/kovspeech_export.h"
#include "speech/recognizerresult.h"

#include <QByteArray>
#include <QJsonObject>

/// \file
/// The conversion of the speech server's outcomes and JSON answers into recognition results.
/// \ingroup kov_speech

/// Turns the speech server's outcomes into results: the outcome of a recognition or dictation
/// (with the JSON answer of a successful one) and the end of an audio recording. Intents, slots and
/// enumeration members are named in the answer and become dialog-catalogue ids here.
///
/// The answer is outside input: whatever its shape, parsing only shrinks the result (unknown or
/// malformed parts are logged and left out) and never fails.
/// Static functions only; called in the recognizer's thread (they keep nothing between calls and
/// may run in any thread).
/// \ingroup kov_speech
class KOVSPEECH_EXPORT RecognizerResultParser
{
public:
    /// The speech server's recognition outcomes (the vendor's values).
    enum Outcome {
        OutcomeAborted = 0, ///< The request was aborted; reported as NotRecognized.
        OutcomeFailed = 1, ///< The request failed; reported as NotRecognized.
        OutcomeInitialTimeout = 2, ///< Nothing was said in time; reported as TimedOut.
        OutcomeOk = 3, ///< Recognised; the answer is parsed.
        OutcomeOkNoOffboard = 4, ///< Recognised without the online recognizer; the answer is parsed.
        OutcomeRejected = 5, ///< The recognition was rejected; reported as NotRecognized.
        OutcomeUtteranceTimeout = 6 ///< The utterance timed out; reported as TimedOut.
    };

    /// The speech server's status of a finished request that counts as success (the vendor's value).
    static constexpr int StatusOk = 4;

    /// Intents and slots of a recording result.
    enum RecordingIds {
        /// The online point-of-interest search's recording.
        OnlineSearchIntent = gen::INTENT_Nav_POI_OnlineSearch_Slot,
        /// An external application's recording.
        ThirdPartySubdialogIntent = gen::INTENT_Gen_ThirdParty_Subdialog,
        /// The recorded file of the online search.
        RecordedFileSlot = gen::RECOG_SLOT_Main_RecordedFile_KOV,
        /// The recorded file of an external application.
        PayloadSlot = gen::RECOG_SLOT_Gen_Payload
    };

    /// Maps a recognition or dictation outcome to what the recognizer reports: false when the
    /// outcome is not one to report. Successful outcomes carry the parsed answer (possibly without
    /// intents), timeouts and failures an empty result.
    ///
    /// `type` and `result` are written only when true is returned.
    static bool convertRecognitionOutcome(int outcome, const QByteArray& json, RecognizerResult::ResultType& type,
                                          RecognizerResult& result);

    /// Why the server could not hear, from the answer of a failed recognition or dictation: the
    /// text of the document's member "error" (`{"results":[],"error":"cannot open the microphone:
    /// ..."}`), at most MaxFailureReasonSize characters; empty when the answer names no reason (an
    /// empty answer, no such member, not a text, malformed or larger than MaxAnswerSize).
    static QString failureReason(const QByteArray& json);
    /// The longest reason failureReason() gives, in characters; a longer one is cut.
    static constexpr int MaxFailureReasonSize = 1000;

    /// The result of an audio recording: with status StatusOk one intent whose single hint carries
    /// the recorded file's name (data up to its first zero byte, UTF-8); otherwise NotRecognized
    /// and an empty result. thirdPartyRecording picks the external applications' subdialog intent
    /// over the online point-of-interest search.
    ///
    /// Returns Recognized with the one-intent result, or NotRecognized; `result` is always replaced.
    static RecognizerResult::ResultType createRecordingResult(int status, const QByteArray& data,
                                                              bool thirdPartyRecording, RecognizerResult& result);

    /// The largest answer accepted, in bytes (4 MiB).
    ///
    /// What one answer may cost. An answer above MaxAnswerSize bytes is refused. An array slot value
    /// is kept as indented JSON text, which may be tens of times the size of its part of the answer:
    /// one such text above MaxSlotTextSize bytes, or all of them in one answer together above
    /// MaxSlotTextTotal bytes, refuses the answer too. A refused answer is logged as a warning and
    /// gives an empty result, as any other malformed answer.
    static constexpr int MaxAnswerSize = 4 * 1024 * 1024;
    /// The longest text of one array slot value, in bytes (64 KiB); see MaxAnswerSize.
    static constexpr int MaxSlotTextSize = 64 * 1024;
    /// The most text of all array slot values of one answer together, in bytes (16 MiB); see MaxAnswerSize.
    static constexpr int MaxSlotTextTotal = 16 * 1024 * 1024;

    /// The JSON answer: an object with exactly one member whose value is the array of intent objects.
    ///
    /// Intents whose name the catalogue lacks, and readings with an unknown enumeration member,
    /// are left out (logged as critical). An answer that is too large, nested more than 32 levels
    /// deep or not of that shape gives an empty result, logged as a warning.
    static RecognizerResult parseRecognizerResults(const QByteArray& json);
    /// Fills `intent` from one intent object of the answer: id from "intent", confidence from
    /// "tconf", orthography from "intent_ortho", and a reading for each object of "entrylist"
    /// (an empty object among several is left out with a warning).
    ///
    /// False when the dialog catalogue has no intent of the object's name (logged as critical).
    static bool parseIntent(const QJsonObject& object, RecognizerIntent& intent);
    /// Fills `hint` from one reading object: "origin", "slot_conf" and every member that names a
    /// slot of the catalogue (other members are logged as critical and skipped).
    ///
    /// An enumeration slot's member name becomes its decimal position; an array value becomes its
    /// indented JSON text; other values are taken as text.
    /// False when an enumeration slot holds a text that is not one of its members, or an array
    /// slot value's text would be longer than MaxSlotTextSize.
    static bool parseHint(const QJsonObject& object, RecognizerHint& hint);
};
