// Recognition-result parsing on any answer text, and the recording result on any data: whatever
// the text, the parse ends, logs a bounded number of messages and gives a consistent result, the
// same each time.
#include "fuzzsupport.h"
#include "recognizerresultdifference.h"

#include "speech/nuance/nlu/recognizerresultparser.h"

#include <cstdio>

namespace {

// The parse of one answer through the public entry point, with the messages it logged.
RecognizerResult parseOutcome(const QByteArray& json, QStringList& messages)
{
    KovFuzz::recordQtMessages(&messages);
    RecognizerResult::ResultType type = RecognizerResult::NotRecognized;
    RecognizerResult result;
    KOV_FUZZ_CHECK(RecognizerResultParser::convertRecognitionOutcome(RecognizerResultParser::OutcomeOk,
                                                                     json, type, result));
    KOV_FUZZ_CHECK(type == RecognizerResult::Recognized);
    KovFuzz::recordQtMessages(nullptr);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));

    QStringList messages;
    const RecognizerResult result = parseOutcome(json, messages);
    QStringList again;
    const RecognizerResult second = parseOutcome(json, again);
    const QString difference = KovTest::resultDifference(result, second);
    if (!difference.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(difference));
    KOV_FUZZ_CHECK(difference.isEmpty());
    KOV_FUZZ_CHECK(messages == again);
    // At most 100 messages of the answer's parts, one that counts those left out, and one saying
    // why the answer as a whole was refused.
    KOV_FUZZ_CHECK(messages.size() <= 102);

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
