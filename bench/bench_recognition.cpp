// Recognition-result parsing into the result model against QJsonDocument::fromJson alone.
#include "benchsupport.h"

#include "speech/dialogspec.h"
#include "speech/nuance/nlu/recognizerresultparser.h"

#include <QJsonDocument>

namespace {

// An answer of `intents` intents of `hints` hints each, with the catalogue's own intent, slot and
// enumeration names, as the speech server sends it.
QByteArray answer(int intents, int hints)
{
    QByteArray json = "{\"result\":[";
    int written = 0;
    for (int id = 4097; written < intents; ++id) {
        const DialogSpec::Intent intent = DialogSpec::intentById(id);
        if (intent.name.empty()) {
            id = 4096; // wrap round: the large answer repeats intents
            continue;
        }
        if (intent.slotIds.empty())
            continue;
        if (written++)
            json += ',';
        json += "{\"intent\":\"" + QByteArray::fromStdString(intent.name) + "\",\"tconf\":\""
            + QByteArray::number(7000 - written) + "\",\"intent_ortho\":\"call anna on mobile\","
            + "\"entrylist\":[";
        for (int h = 0; h < hints; ++h) {
            if (h)
                json += ',';
            json += "{\"origin\":\"onboard\",\"slot_conf\":" + QByteArray::number(5000 - h)
                + ",\"amountMoreEntrys\":0";
            int used = 0;
            for (int slotId : intent.slotIds) {
                if (used++ == 4)
                    break;
                const DialogSpec::Slot slot = DialogSpec::slotById(slotId);
                json += ",\"" + QByteArray::fromStdString(slot.name) + "\":\"";
                if (!slot.values.empty())
                    json += QByteArray::fromStdString(slot.values.at(h % slot.values.size()));
                else
                    json += "Hauptstrasse " + QByteArray::number(h);
                json += '"';
            }
            json += '}';
        }
        json += "]}";
    }
    return json + "]}";
}

KovBench::Body ours(const QByteArray& json, int expectedIntents)
{
    return [json, expectedIntents](benchmark::State& state) {
        for (auto _ : state) {
            const RecognizerResult result = RecognizerResultParser::parseRecognizerResults(json);
            if (result.order.size() != expectedIntents)
                state.SkipWithError("intents lost");
            KovBench::keep(result);
        }
        state.SetBytesProcessed(state.iterations() * json.size());
    };
}

KovBench::Body baseline(const QByteArray& json)
{
    return [json](benchmark::State& state) {
        for (auto _ : state)
            KovBench::keep(QJsonDocument::fromJson(json));
        state.SetBytesProcessed(state.iterations() * json.size());
    };
}

const bool registered = [] {
    // Both sides parse memory in the benchmark's thread and wait for nothing (the page faults of
    // the result's memory count in its processor time), so the thread's processor time judges
    // the rows; the realistic answer is a job of a tenth of a millisecond and runs as a short pair.
    const QByteArray realistic = answer(10, 5);
    KovBench::registerShortPair("recognition_10x5", 1.5, ours(realistic, 10), baseline(realistic), 20, 0.1);
    KovBench::judgeByProcessorTime("recognition_10x5");
    const QByteArray large = answer(200, 50);
    KovBench::registerPair("recognition_200x50", 1.5, ours(large, 200), baseline(large));
    KovBench::judgeByProcessorTime("recognition_200x50");
    return true;
}();

} // namespace
