// Recognition-result parsing on any answer text, and the recording result on any data.
#include "fuzzsupport.h"

#include "speech/nuance/nlu/recognizerresultparser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));

    RecognizerResult::ResultType type = RecognizerResult::NotRecognized;
    RecognizerResult result;
    KOV_FUZZ_CHECK(RecognizerResultParser::convertRecognitionOutcome(RecognizerResultParser::OutcomeOk,
                                                                     json, type, result));
    KOV_FUZZ_CHECK(type == RecognizerResult::Recognized);
    // Every id in the order has its intent; the printer walks all of them.
    for (int id : qAsConst(result.order))
        KOV_FUZZ_CHECK(result.intents.contains(id));
    QString printed;
    QDebug(&printed) << result;

    RecognizerResult recording;
    KOV_FUZZ_CHECK(RecognizerResultParser::createRecordingResult(RecognizerResultParser::StatusOk, json,
                                                                 size % 2 == 0, recording)
                   == RecognizerResult::Recognized);
    KOV_FUZZ_CHECK(recording.order.size() == 1);
    return 0;
}
