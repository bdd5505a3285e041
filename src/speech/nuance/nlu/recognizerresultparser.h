#pragma once

#include "speech/kovspeech_export.h"
#include "speech/recognizerresult.h"

#include <QByteArray>
#include <QJsonObject>

// Turns the speech server's outcomes into results: the outcome of a recognition or dictation
// (with the JSON answer of a successful one) and the end of an audio recording. Intents, slots and
// enumeration members are named in the answer and become dialog-catalogue ids here.
//
// The answer is outside input: whatever its shape, parsing only shrinks the result (unknown or
// malformed parts are logged and left out) and never fails.
// Static functions only; called in the recognizer's thread.
class KOVSPEECH_EXPORT RecognizerResultParser
{
public:
    // The speech server's recognition outcomes (the vendor's values).
    enum Outcome {
        OutcomeAborted = 0,
        OutcomeFailed = 1,
        OutcomeInitialTimeout = 2,
        OutcomeOk = 3,
        OutcomeOkNoOffboard = 4,
        OutcomeRejected = 5,
        OutcomeUtteranceTimeout = 6
    };

    // The speech server's status of a finished request that counts as success (the vendor's value).
    static constexpr int StatusOk = 4;

    // Intents and slots of a recording result.
    enum RecordingIds {
        OnlineSearchIntent = 4622, // INTENT_Nav_POI_OnlineSearch_Slot
        ThirdPartySubdialogIntent = 4911, // INTENT_Gen_ThirdParty_Subdialog
        RecordedFileSlot = 8312, // RECOG_SLOT_Main_RecordedFile_KOV
        PayloadSlot = 8435 // RECOG_SLOT_Gen_Payload
    };

    // Maps a recognition or dictation outcome to what the recognizer reports: false when the
    // outcome is not one to report. Successful outcomes carry the parsed answer (possibly without
    // intents), timeouts and failures an empty result.
    static bool convertRecognitionOutcome(int outcome, const QByteArray& json, RecognizerResult::ResultType& type,
                                          RecognizerResult& result);

    // The result of an audio recording: with status StatusOk one intent whose single hint carries
    // the recorded file's name (data up to its first zero byte, UTF-8); otherwise NotRecognized
    // and an empty result. thirdPartyRecording picks the external applications' subdialog intent
    // over the online point-of-interest search.
    static RecognizerResult::ResultType createRecordingResult(int status, const QByteArray& data,
                                                              bool thirdPartyRecording, RecognizerResult& result);

    // What one answer may cost. An answer above MaxAnswerSize bytes is refused. An array slot value
    // is kept as indented JSON text, which may be tens of times the size of its part of the answer:
    // one such text above MaxSlotTextSize bytes, or all of them in one answer together above
    // MaxSlotTextTotal bytes, refuses the answer too. A refused answer is logged as a warning and
    // gives an empty result, as any other malformed answer.
    static constexpr int MaxAnswerSize = 4 * 1024 * 1024;
    static constexpr int MaxSlotTextSize = 64 * 1024;
    static constexpr int MaxSlotTextTotal = 16 * 1024 * 1024;

    // The JSON answer: an object with exactly one member whose value is the array of intent objects.
    static RecognizerResult parseRecognizerResults(const QByteArray& json);
    // False when the dialog catalogue has no intent of the object's name.
    static bool parseIntent(const QJsonObject& object, RecognizerIntent& intent);
    // False when an enumeration slot holds a text that is not one of its members, or an array
    // slot value's text would be longer than MaxSlotTextSize.
    static bool parseHint(const QJsonObject& object, RecognizerHint& hint);
};
