/*
 * Sorts a finished request by its outcome number or status first, so only successful recognitions
 * reach the parsing of intents. Raw answers are measured against MaxAnswerSize here before
 * RecognizerAnswerReader sees them, while single objects are turned back into text for that same
 * reader. Nothing is kept between calls.
 */
#include "speech/nuance/nlu/recognizerresultparser.h"

#include "speech/nuance/nlu/private/recognizeranswerreader_p.h"
#include "speech/private/logging_p.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

bool RecognizerResultParser::convertRecognitionOutcome(int outcome, const QByteArray& json,
                                                       RecognizerResult::ResultType& type, RecognizerResult& result)
{
    switch (outcome) {
    case OutcomeOk:
    case OutcomeOkNoOffboard:
        type = RecognizerResult::Recognized;
        // An answer that is refused or malformed still ends as Recognized and true, with an empty
        // result, so callers have to check for intents themselves.
        result = parseRecognizerResults(json);
        return true;
    case OutcomeInitialTimeout:
    case OutcomeUtteranceTimeout:
        type = RecognizerResult::TimedOut;
        result = RecognizerResult();
        return true;
    case OutcomeAborted:
    case OutcomeFailed:
    case OutcomeRejected:
        type = RecognizerResult::NotRecognized;
        result = RecognizerResult();
        return true;
    // Numbers outside 0 to 6, such as 7, end here with both output arguments untouched.
    default:
        return false;
    }
}

QString RecognizerResultParser::failureReason(const QByteArray& json)
{
    if (json.isEmpty() || json.size() > MaxAnswerSize)
        return QString();
    return RecognizerAnswerReader::failureReason(json).left(MaxFailureReasonSize);
}

RecognizerResult::ResultType RecognizerResultParser::createRecordingResult(int status, const QByteArray& data,
                                                                           bool thirdPartyRecording,
                                                                           RecognizerResult& result)
{
    // Cleared before the status check, so a failed recording cannot leave an earlier result behind
    // and the append below yields exactly one intent.
    result = RecognizerResult();
    if (status != StatusOk)
        return RecognizerResult::NotRecognized;

    // indexOf gives -1 without a zero byte, and then all the data is the name; for "a.wav", a zero
    // byte and padding, end is 5 and "a.wav" remains.
    const int end = data.indexOf('\0');
    RecognizerHint hint;
    hint.values.insert(thirdPartyRecording ? PayloadSlot : RecordedFileSlot,
                       QString::fromUtf8(end < 0 ? data : data.left(end)));
    RecognizerIntent intent;
    intent.id = thirdPartyRecording ? ThirdPartySubdialogIntent : OnlineSearchIntent;
    intent.hints.append(hint);
    result.append(intent);
    return RecognizerResult::Recognized;
}

RecognizerResult RecognizerResultParser::parseRecognizerResults(const QByteArray& json)
{
    // Exactly 4194304 bytes still pass; one more is refused unparsed.
    if (json.size() > MaxAnswerSize) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Unexpected results" << "answer of" << json.size()
                               << "bytes, more than" << MaxAnswerSize;
        return RecognizerResult();
    }
    return RecognizerAnswerReader::readAnswer(json);
}

// The two readers of single objects take the object's text: one reader reads every answer.
bool RecognizerResultParser::parseIntent(const QJsonObject& object, RecognizerIntent& intent)
{
    // A QJsonObject holds one value per name, so this text never repeats a member within an
    // object, as a raw answer might.
    return RecognizerAnswerReader::readIntent(QJsonDocument(object).toJson(QJsonDocument::Compact), intent);
}

bool RecognizerResultParser::parseHint(const QJsonObject& object, RecognizerHint& hint)
{
    return RecognizerAnswerReader::readHint(QJsonDocument(object).toJson(QJsonDocument::Compact), hint);
}
